/*
 * Runs a child program over three pipes and collects what it prints, using fork, execve and poll.
 * The constructor makes the pipes, starts the child and sends what input fits; pump then does one
 * round of input and output, and write, readUntil and wait repeat it until their own condition or
 * the deadline. That deadline is counted from the start of the child, so time spent in one call is
 * gone for the next. A descriptor of -1 means closed throughout, and pid_ stays above 0 after
 * reaping, so reaped_ is what tells whether the child may still be waited for.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "child_process.h"

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// This process's environment with `overrides` put in, each replacing a variable of its name.
std::vector<std::string> childEnvironment(const std::vector<std::string>& overrides) {
  // "PATH=/bin" gives "PATH"; a text without '=' is taken whole, since find then gives npos.
  auto nameOf = [](std::string_view variable) { return variable.substr(0, variable.find('=')); };
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view text = *variable;
    const bool overridden =
        std::any_of(overrides.begin(), overrides.end(),
                    [&](const std::string& o) { return nameOf(o) == nameOf(text); });
    if (!overridden) variables.emplace_back(text);
  }
  variables.insert(variables.end(), overrides.begin(), overrides.end());
  return variables;
}

// The pointers lead into `texts`, so its strings must stay alive and unchanged until execve has
// used them. The closing null is how execve finds the end of the list.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Setting -1 makes a second call harmless and keeps a number the system has since reused from
// being closed by mistake.
void closeIfOpen(int& descriptor) {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
}

// The time left in whole milliseconds, held within 0 and `most`. A passed deadline must give 0,
// because poll takes a negative timeout as no limit at all.
int millisecondsUntil(Clock::time_point deadline, int most) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, most));
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, std::string_view input,
                           const ProcessOptions& options)
    : options_(options), pending_(input), closeWhenWritten_(!options.keepInputOpen) {
  // A child that exits before it reads all its input must not end this process.
  ::signal(SIGPIPE, SIG_IGN);
  started_ = Clock::now();
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  // Close-on-exec, so that children started at the same time do not hold each other's pipes.
  if (argv.empty() || ::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
      ::pipe2(err, O_CLOEXEC) != 0) {
    // errno is put into the text before the closes below, which could change it. pid_ is still -1,
    // so wait returns this result at once.
    result_.errors = argv.empty() ? "no program" : std::string("pipe2: ") + std::strerror(errno);
    for (int descriptor : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
      if (descriptor >= 0) ::close(descriptor);
    }
    return;
  }
  // Made before the fork: the child may only make async-signal-safe calls until it execs.
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = childEnvironment(options.environment);
  std::vector<char*> argumentPointers = pointersTo(arguments);
  std::vector<char*> environmentPointers = pointersTo(environment);
  const char* directory =
      options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();
  rlimit limit{};
  // Soft and hard limit are the same.
  if (options.fileSizeLimit) limit = {*options.fileSizeLimit, *options.fileSizeLimit};
  const bool ownGroup = options.ownProcessGroup;
  const bool limited = options.fileSizeLimit.has_value();

  const pid_t pid = ::fork();
  // dup2 leaves close-on-exec off on the copies, so just descriptors 0, 1 and 2 of the pipes
  // survive execve.
  if (pid == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::signal(SIGPIPE, SIG_DFL);
    // An ignored signal stays ignored across execve, so the defaults come first and the requested
    // ignores after them; the other way round would undo the requests.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
    for (int signal : options.ignoredSignals) ::signal(signal, SIG_IGN);
    if (ownGroup) ::setpgid(0, 0);
    // _exit skips the exit handlers and stdio buffers copied from the parent. A child that fails
    // here or below still counts as started: wait reports exit code 126 for a failed chdir or
    // limit, 127 for a failed execve.
    if (directory != nullptr && ::chdir(directory) != 0) ::_exit(126);
    if (limited) {
      ::signal(SIGXFSZ, SIG_DFL);
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    ::execve(arguments[0].c_str(), argumentPointers.data(), environmentPointers.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (pid < 0) {
    result_.errors = std::string("fork: ") + std::strerror(errno);
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    return;
  }
  // Set here too, so that the group is there before this process may signal it.
  if (ownGroup) ::setpgid(pid, pid);
  pid_ = pid;
  input_ = in[1];
  output_ = out[0];
  errors_ = err[0];
  result_.started = true;
  ::fcntl(input_, F_SETFL, O_NONBLOCK);
  // What fits into the pipe goes now, so that children started together get their input at once;
  // the rest while this process reads, writes or waits.
  if (!pending_.empty()) {
    // The descriptor no longer blocks, so a full pipe takes only a part, or gives an error that is
    // left for pump to meet again.
    const ssize_t sent = ::write(input_, pending_.data(), pending_.size());
    if (sent > 0) pending_.erase(0, static_cast<std::size_t>(sent));
  }
  if (pending_.empty() && closeWhenWritten_) closeIfOpen(input_);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) {
    killChild();
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  closeIfOpen(input_);
  closeIfOpen(output_);
  closeIfOpen(errors_);
}

void ChildProcess::killChild() {
  // A negative pid addresses the whole group that the child leads.
  if (pid_ > 0) ::kill(options_.ownProcessGroup ? -pid_ : pid_, SIGKILL);
}

// One round: poll, then at most one read or write per ready descriptor. Data beyond the buffer
// stays in the pipe and makes the next poll return at once. A round in which nothing happened also
// gives true, so callers must check the clock themselves.
bool ChildProcess::pump(int milliseconds) {
  pollfd watched[3];
  nfds_t count = 0;
  for (int descriptor : {output_, errors_}) {
    if (descriptor >= 0) watched[count++] = {descriptor, POLLIN, 0};
  }
  if (count == 0) return false;
  // Watched only while there is something to send: an idle pipe is nearly always writable and
  // would make every poll return at once.
  if (input_ >= 0 && !pending_.empty()) watched[count++] = {input_, POLLOUT, 0};
  if (::poll(watched, count, milliseconds) < 0) return true;  // EINTR: asked again
  char buffer[65536];
  for (nfds_t k = 0; k < count; ++k) {
    // Not limited to POLLIN: a closed far end may show as POLLHUP alone, and the read that follows
    // then gives 0.
    if (watched[k].revents == 0) continue;
    const int descriptor = watched[k].fd;
    if (descriptor == input_) {
      const ssize_t sent = ::write(input_, pending_.data(), pending_.size());
      if (sent > 0) pending_.erase(0, static_cast<std::size_t>(sent));
      // With SIGPIPE ignored, a closed far end shows up here as an EPIPE error.
      if (sent < 0 && errno != EAGAIN && errno != EINTR) {
        pending_.clear();  // the child closed its end
        closeIfOpen(input_);
      }
      if (pending_.empty() && closeWhenWritten_) closeIfOpen(input_);
      continue;
    }
    const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got > 0) {
      (descriptor == output_ ? result_.output : result_.errors)
          .append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      // The -1 left here takes the stream out of the next poll; once both are out, pump gives
      // false.
      closeIfOpen(descriptor == output_ ? output_ : errors_);
    }
  }
  return true;
}

bool ChildProcess::write(std::string_view bytes) {
  if (input_ < 0) return false;
  pending_ += bytes;
  const Clock::time_point deadline = started_ + options_.timeout;
  while (!pending_.empty()) {
    // At the deadline the unsent bytes stay in pending_.
    if (input_ < 0 || Clock::now() >= deadline) return false;
    // Waits of at most 100 ms, so that the deadline is looked at again even if the child stays
    // silent.
    if (!pump(millisecondsUntil(deadline, 100))) {
      // Nothing left to read: the input alone is waited for.
      pollfd writable{input_, POLLOUT, 0};
      ::poll(&writable, 1, millisecondsUntil(deadline, 100));
      const ssize_t sent = ::write(input_, pending_.data(), pending_.size());
      if (sent > 0) pending_.erase(0, static_cast<std::size_t>(sent));
      if (sent < 0 && errno != EAGAIN && errno != EINTR) {
        pending_.clear();
        closeIfOpen(input_);
        return false;
      }
    }
  }
  if (closeWhenWritten_) closeIfOpen(input_);
  return true;
}

void ChildProcess::closeInput() {
  closeWhenWritten_ = true;
  if (pending_.empty()) closeIfOpen(input_);
}

bool ChildProcess::readUntil(const std::function<bool()>& ready,
                             std::chrono::milliseconds timeout) {
  // Whichever comes first: with 5 s asked for and 2 s left of the child's own limit, it waits 2 s.
  const Clock::time_point deadline = std::min(Clock::now() + timeout, started_ + options_.timeout);
  while (!ready()) {
    if (Clock::now() >= deadline) return false;
    // When both streams have ended, the last bytes may still have met the condition, so it is
    // asked once more.
    if (!pump(millisecondsUntil(deadline, 1))) return ready();
  }
  return true;
}

bool ChildProcess::running() const {
  if (pid_ <= 0 || reaped_) return false;
  // Zeroed because waitid also returns 0 when WNOHANG finds no ended child; si_pid then stays 0
  // and tells the two cases apart.
  siginfo_t info{};
  return !(::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_);
}

ProcessResult ChildProcess::wait() {
  if (pid_ <= 0 || reaped_) return result_;
  const Clock::time_point deadline = started_ + options_.timeout;
  // Reads to the end of both streams before reaping, as a child blocked on a full pipe would never
  // exit. A process the child started can hold a stream open after the child's own end, and the
  // deadline bounds that wait too.
  while (output_ >= 0 || errors_ >= 0) {
    if (Clock::now() >= deadline) {
      result_.timedOut = true;
      killChild();
      break;
    }
    pump(millisecondsUntil(deadline, 100));
  }
  closeIfOpen(output_);
  closeIfOpen(errors_);
  // The output has ended; the child is on its way out, but is not trusted to get there.
  int status = 0;
  // Asked without blocking, since a child may close its output and run on; the deadline still
  // applies to it.
  for (;;) {
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (done < 0 && errno != EINTR) {
      result_.errors += std::string("waitpid: ") + std::strerror(errno);
      reaped_ = true;
      closeIfOpen(input_);
      return result_;
    }
    if (Clock::now() >= deadline) {
      result_.timedOut = true;
      killChild();
      // Blocking is fine after SIGKILL, and `status` then holds the signal for the result.
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  reaped_ = true;
  // Whatever the child left running in its group goes too.
  if (options_.ownProcessGroup) ::kill(-pid_, SIGKILL);
  closeIfOpen(input_);
  result_.seconds = std::chrono::duration<double>(Clock::now() - started_).count();
  // Just one of the two applies: a child killed by SIGKILL keeps exitCode -1 and gets signal 9.
  if (WIFEXITED(status)) result_.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  return result_;
}

ProcessResult runProcess(const std::vector<std::string>& argv, std::string_view input,
                         const ProcessOptions& options) {
  // With the input left open, a child that reads to its end would wait until the time limit.
  ProcessOptions closing = options;
  closing.keepInputOpen = false;
  ChildProcess child(argv, input, closing);
  return child.wait();
}

}  // namespace testing_support
