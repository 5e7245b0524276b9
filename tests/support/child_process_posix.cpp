#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "child_process.h"

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// The environment of a child: this process's own, with the leak checker of a sanitized build
// turned off, because it cannot work under ptrace.
std::vector<std::string> childEnvironment() {
  std::vector<std::string> variables;
  std::string asanOptions = "ASAN_OPTIONS=detect_leaks=0";
  for (char** variable = environ; *variable != nullptr; ++variable) {
    std::string_view text = *variable;
    if (text.starts_with("ASAN_OPTIONS=")) {
      asanOptions += ":";
      asanOptions += text.substr(13);
    } else {
      variables.emplace_back(text);
    }
  }
  variables.push_back(asanOptions);
  return variables;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

void closeIfOpen(int& descriptor) {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, std::string_view input,
                         double timeoutSeconds) {
  ProcessResult result;
  // A child that exits before it reads all its input must not end this process.
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  // Close-on-exec, so that children started at the same time do not hold each other's pipes.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    result.errors = std::string("pipe2: ") + std::strerror(errno);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = childEnvironment();
  std::vector<char*> argumentPointers = pointersTo(arguments);
  std::vector<char*> environmentPointers = pointersTo(environment);
  const Clock::time_point started = Clock::now();
  pid_t pid = -1;
  int spawned = ::posix_spawn(&pid, arguments[0].c_str(), &actions, &attributes,
                              argumentPointers.data(), environmentPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    result.errors = "posix_spawn " + argv[0] + ": " + std::strerror(spawned);
    return result;
  }
  result.started = true;

  int toChild = in[1];
  int fromChild = out[0];
  int errorsFromChild = err[0];
  ::fcntl(toChild, F_SETFL, O_NONBLOCK);
  std::size_t written = 0;
  if (input.empty()) closeIfOpen(toChild);
  const Clock::time_point deadline = started + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(timeoutSeconds));
  char buffer[65536];
  while (fromChild >= 0 || errorsFromChild >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(-pid, SIGKILL);
      break;
    }
    pollfd watched[3];
    nfds_t count = 0;
    for (int descriptor : {fromChild, errorsFromChild}) {
      if (descriptor >= 0) watched[count++] = {descriptor, POLLIN, 0};
    }
    if (toChild >= 0) watched[count++] = {toChild, POLLOUT, 0};
    if (::poll(watched, count, static_cast<int>(std::min<long long>(left.count(), 100))) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t k = 0; k < count; ++k) {
      if (watched[k].revents == 0) continue;
      int descriptor = watched[k].fd;
      if (descriptor == toChild) {
        ssize_t sent = ::write(toChild, input.data() + written, input.size() - written);
        if (sent > 0) written += static_cast<std::size_t>(sent);
        if (sent < 0 && errno != EAGAIN) written = input.size();  // the child closed its end
        if (written == input.size()) closeIfOpen(toChild);
        continue;
      }
      ssize_t got = ::read(descriptor, buffer, sizeof buffer);
      if (got > 0) {
        (descriptor == fromChild ? result.output : result.errors)
            .append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        closeIfOpen(descriptor == fromChild ? fromChild : errorsFromChild);
      }
    }
  }
  closeIfOpen(toChild);
  closeIfOpen(fromChild);
  closeIfOpen(errorsFromChild);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Whatever the child left running in its group goes too.
  ::kill(-pid, SIGKILL);
  result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace testing_support
