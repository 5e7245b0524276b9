#include "fault_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "console/messages.h"
#include "test_support.h"

extern char** environ;

namespace faults {

namespace fs = std::filesystem;

std::string toolPath() { return PROJDUP_BINARY; }
std::string samplePath() { return PROJDUP_SAMPLE_DIR; }
std::string stracePath() { return PROJDUP_STRACE; }

std::string normalized(std::string_view bytes, std::string_view dir) {
  std::string result;
  std::size_t pos = 0;
  for (std::size_t found; (found = bytes.find(dir, pos)) != std::string_view::npos;) {
    result.append(bytes.substr(pos, found - pos));
    result += "@DIR@";
    pos = found + dir.size();
  }
  result.append(bytes.substr(pos));
  return result;
}

std::string placed(std::string_view bytes, std::string_view dir) {
  std::string result;
  std::size_t pos = 0;
  for (std::size_t found; (found = bytes.find("@DIR@", pos)) != std::string_view::npos;) {
    result.append(bytes.substr(pos, found - pos));
    result += dir;
    pos = found + 5;
  }
  result.append(bytes.substr(pos));
  return result;
}

Fixture makeFixture(const std::string& dir) {
  std::error_code error;
  fs::create_directory(dir, error);
  if (error) ADD_FAILURE() << "cannot create " << dir << ": " << error.message();
  const fs::path sample = samplePath();
  for (const auto& entry : fs::recursive_directory_iterator(sample, error)) {
    const fs::path target = fs::path(dir) / fs::relative(entry.path(), sample);
    if (entry.is_directory()) {
      fs::create_directory(target, error);
    } else {
      testing_support::writeBytes(target.string(),
                                  placed(testing_support::readBytes(entry.path().string()), dir));
    }
  }
  if (error) ADD_FAILURE() << "cannot copy the sample to " << dir << ": " << error.message();
  return {dir, dir + "/sample.hws"};
}

Tree snapshotTree(const std::string& dir) {
  Tree tree;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(dir, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path& path = it->path();
    Entry entry;
    fs::file_status status = it->symlink_status(error);
    if (fs::is_symlink(status)) {
      entry.kind = Entry::Kind::link;
      entry.bytes = normalized(fs::read_symlink(path, error).string(), dir);
    } else if (fs::is_directory(status)) {
      entry.kind = Entry::Kind::directory;
    } else if (fs::is_regular_file(status)) {
      entry.kind = Entry::Kind::file;
      std::ifstream in(path, std::ios::binary);
      entry.bytes = normalized(
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), dir);
    }
    tree[fs::relative(path, dir).string()] = std::move(entry);
  }
  return tree;
}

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

int TracedCall::firstNumber() const {
  std::size_t end = 0;
  while (end < args.size() && args[end] >= '0' && args[end] <= '9') ++end;
  if (end == 0 || end > 9 || (end < args.size() && args[end] != ',' && args[end] != ')')) {
    return -1;
  }
  return std::stoi(args.substr(0, end));
}

std::string TracedCall::firstString() const {
  std::string bytes;
  std::size_t pos = args.find('"');
  if (pos == std::string::npos) return bytes;
  for (++pos; pos + 3 < args.size() && args[pos] == '\\' && args[pos + 1] == 'x'; pos += 4) {
    bytes += static_cast<char>(std::stoi(args.substr(pos + 2, 2), nullptr, 16));
  }
  return bytes;
}

Trace readTrace(const std::string& path) {
  Trace trace;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // Every line starts with the process id under -f.
    std::size_t pos = line.find_first_not_of("0123456789");
    pos = line.find_first_not_of(' ', pos);
    if (pos == std::string::npos) continue;
    std::string_view text = std::string_view(line).substr(pos);
    if (text.starts_with("--- ")) {
      trace.signals.emplace_back(text.substr(4, text.find(' ', 4) - 4));
      continue;
    }
    if (text.starts_with("+++ ")) {
      std::string_view rest = text.substr(4);
      trace.ending = rest.substr(0, rest.rfind(" +++"));
      continue;
    }
    std::size_t open = text.find('(');
    std::size_t close = text.rfind(") = ");
    if (open == std::string_view::npos) continue;
    TracedCall call;
    call.name = text.substr(0, open);
    call.args =
        text.substr(open + 1, close == std::string_view::npos ? text.npos : close - open - 1);
    call.injected = text.ends_with("(INJECTED)");
    if (call.name == "write" && call.firstNumber() == 1) trace.console += call.firstString();
    trace.calls.push_back(std::move(call));
  }
  return trace;
}

const std::vector<std::string>& fileCalls() {
  static const std::vector<std::string> calls = {
      "openat",     "read",      "write",  "close",    "fsync", "fdatasync", "rename",
      "renameat",   "renameat2", "unlink", "unlinkat", "mkdir", "mkdirat",   "ftruncate",
      "newfstatat", "fstat",     "lseek",  "fcntl",    "chmod", "fchmod",    "readlink"};
  return calls;
}

std::vector<std::string> tracedTool(const std::string& tracePath,
                                    const std::vector<std::string>& injections) {
  std::string traced = "clock_nanosleep,nanosleep";
  for (const std::string& call : fileCalls()) traced += "," + call;
  std::vector<std::string> command = {
      stracePath(), "-f", "-xx", "-s", "1048576", "-o", tracePath, "-e", "trace=" + traced};
  for (const std::string& injection : injections) {
    command.push_back("-e");
    command.push_back("inject=" + injection);
  }
  for (const char* pause : {"inject=clock_nanosleep:retval=0", "inject=nanosleep:retval=0"}) {
    command.push_back("-e");
    command.push_back(pause);
  }
  command.push_back(toolPath());
  return command;
}

std::size_t firstWorkCall(const Trace& trace) {
  for (std::size_t index = 0; index < trace.calls.size(); ++index) {
    const TracedCall& call = trace.calls[index];
    if ((call.name == "write" && call.firstNumber() == 1) ||
        (call.name == "read" && call.firstNumber() == 0)) {
      return index;
    }
  }
  return trace.calls.size();
}

std::vector<Occurrence> occurrencesFrom(const Trace& trace, std::size_t from) {
  std::vector<Occurrence> occurrences;
  std::map<std::string, int> counts;
  const auto& calls = fileCalls();
  for (std::size_t index = 0; index < trace.calls.size(); ++index) {
    const std::string& name = trace.calls[index].name;
    if (std::find(calls.begin(), calls.end(), name) == calls.end()) continue;
    int number = ++counts[name];
    if (index >= from) occurrences.push_back({name, number, index});
  }
  return occurrences;
}

std::string answersFor(const Fixture& fixture, std::string_view newName) {
  return fixture.workspace + "\n1\n" + std::string(newName) + "\n";
}

TracedRun runTraced(const std::string& dir, std::string_view newName,
                    const std::vector<std::string>& injections,
                    const std::function<void(const Fixture&)>& prepare) {
  TracedRun run;
  run.fixture = makeFixture(dir);
  if (prepare) prepare(run.fixture);
  run.before = snapshotTree(dir);
  const std::string tracePath = dir + ".trace";
  run.process =
      runProcess(tracedTool(tracePath, injections), answersFor(run.fixture, newName), kRunSeconds);
  run.trace = readTrace(tracePath);
  run.after = snapshotTree(dir);
  return run;
}

void runInParallel(std::size_t count, const std::function<void(std::size_t)>& job) {
  std::atomic<std::size_t> next{0};
  unsigned threads = std::max(2u, std::thread::hardware_concurrency());
  std::vector<std::thread> workers;
  for (unsigned k = 0; k < threads; ++k) {
    workers.emplace_back([&] {
      for (std::size_t index; (index = next.fetch_add(1)) < count;) job(index);
    });
  }
  for (std::thread& worker : workers) worker.join();
}

bool isTemporaryName(std::string_view path) {
  std::string_view name = path.substr(path.rfind('/') + 1);
  if (name.size() != 9 + 16 + 4 || !name.starts_with(".projdup-") || !name.ends_with(".tmp")) {
    return false;
  }
  return std::all_of(name.begin() + 9, name.end() - 4, [](char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f');
  });
}

namespace {

const Entry* find(const Tree& tree, std::string_view path) {
  auto found = tree.find(std::string(path));
  return found == tree.end() ? nullptr : &found->second;
}

bool inNewDir(std::string_view path) {
  return path == kNewDir ||
         (path.starts_with(kNewDir) && path.size() > kNewDir.size() && path[kNewDir.size()] == '/');
}

}  // namespace

std::vector<std::string> checkFiles(const Tree& before, const Tree& clean, const Tree& after,
                                    bool temporariesAllowed) {
  std::vector<std::string> broken;
  const Entry* oldWorkspace = find(before, kWorkspace);
  const Entry* newWorkspace = find(clean, kWorkspace);
  for (const auto& [path, entry] : before) {
    if (path == kWorkspace || path == kBackup) continue;
    const Entry* now = find(after, path);
    if (now == nullptr) {
      broken.push_back("the user's " + path + " is gone");
    } else if (!(*now == entry)) {
      broken.push_back("the user's " + path + " was changed");
    }
  }
  const Entry* workspace = find(after, kWorkspace);
  if (workspace == nullptr) {
    broken.push_back("the workspace file is gone");
  } else if (!(*workspace == *oldWorkspace) && !(*workspace == *newWorkspace)) {
    broken.push_back("the workspace file holds neither its old bytes nor its new content");
  }
  if (const Entry* backup = find(after, kBackup); backup != nullptr) {
    const Entry* oldBackup = find(before, kBackup);
    bool kept = oldBackup != nullptr && *backup == *oldBackup;
    if (!kept && !(*backup == *oldWorkspace)) {
      broken.push_back("the backup is neither the old backup nor the old workspace file");
    }
  } else if (find(before, kBackup) != nullptr) {
    broken.push_back("the older backup is gone");
  }
  if (workspace != nullptr && *workspace == *newWorkspace && !(*workspace == *oldWorkspace)) {
    const Entry* projectFile = find(after, kNewProjectFile);
    if (projectFile == nullptr || !(*projectFile == *find(clean, kNewProjectFile))) {
      broken.push_back("the workspace names the new project but its project file is not complete");
    }
  }
  for (const auto& [path, entry] : after) {
    if (before.count(path) != 0 || path == kBackup) continue;
    if (isTemporaryName(path)) {
      if (!temporariesAllowed) broken.push_back("a temporary file is left: " + path);
    } else if (!inNewDir(path)) {
      broken.push_back("a file appeared outside the new project: " + path);
    }
  }
  return broken;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool namesFailure(std::string_view console) {
  for (std::string_view message :
       {kCannotOpen, kCannotRead, kCannotWrite, kCannotMakeDirectory, kCannotCopy, kCannotDelete,
        kCannotReplace, kNoStartupFile, kNoMainCFile}) {
    if (contains(console, message)) return true;
  }
  return false;
}

bool holdsRefusal(std::string_view console) {
  for (std::string_view message :
       {kNotWorkspaceFile, kInvalidNumber, kNameEmpty, kNameBadCharacter, kNameDots,
        kNameEndsWithDot, kNameReserved, kNameTakenByProject, kNameTakenByPath}) {
    if (contains(console, message)) return true;
  }
  return false;
}

}  // namespace faults
