// Helpers for the end-to-end tests: running the built tool as a child process through pipes,
// and writing fixture workspaces of our own in the IDE's file format.
// Header-only, because the test program is built from the *_test.cpp files alone.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/messages.h"
#include "test_support.h"

namespace e2e {

inline constexpr std::string_view kCrLf = "\r\n";

// How the tool is started.
struct RunOptions {
  std::string workingDirectory;  // empty: the test's own working directory
  // RLIMIT_FSIZE in bytes. SIGXFSZ keeps its default action, which ends the process: the tool
  // must ignore it itself to report the failed write.
  std::optional<rlim_t> fileSizeLimit;
  std::chrono::seconds timeout{30};    // the child is killed when it runs longer
  std::vector<std::string> arguments;  // after the program's name
  // Standard input stays open, with nothing more to read, until the child has ended: a child
  // that reads it waits until its timeout.
  bool keepInputOpen = false;
};

// What one run of the tool gave.
struct RunResult {
  std::string output;  // every byte written to standard output, in order
  int exitCode = -1;   // the exit code; minus the signal number when a signal ended it
  bool timedOut = false;
  double seconds = 0;  // from the start of the child to its end
};

// A started child: its pid and the read end of its standard output. Owned by the caller, who
// must pass it to waitForTool exactly once.
struct ToolProcess {
  pid_t pid = -1;
  int output = -1;
  int input = -1;  // the write end of its standard input, when kept open
  std::chrono::steady_clock::time_point started;
  std::chrono::seconds timeout{30};
};

// Starts the tool with `input` as the whole of its standard input (written, then closed).
// A failure to start fails the current test and leaves pid at -1.
inline ToolProcess startTool(std::string_view input, const RunOptions& options = {}) {
  ToolProcess process;
  process.timeout = options.timeout;
  // The tool exits before it reads everything in some runs; a write to its closed pipe must fail
  // here rather than kill the test program.
  signal(SIGPIPE, SIG_IGN);
  int toChild[2];
  int fromChild[2];
  // Close-on-exec, so that children started concurrently do not hold each other's pipes open.
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2: " << std::strerror(errno);
    return process;
  }
  const char* binary = PROJDUP_BINARY;
  const char* directory =
      options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();
  // Made before the fork: the child may only exec.
  std::vector<char*> argv = {const_cast<char*>(binary)};
  for (const std::string& argument : options.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  process.started = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    dup2(toChild[0], STDIN_FILENO);
    dup2(fromChild[1], STDOUT_FILENO);
    signal(SIGPIPE, SIG_DFL);
    if (directory != nullptr && chdir(directory) != 0) _exit(126);
    if (options.fileSizeLimit) {
      signal(SIGXFSZ, SIG_DFL);
      rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    execv(binary, argv.data());
    _exit(127);
  }
  close(toChild[0]);
  close(fromChild[1]);
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    close(toChild[1]);
    close(fromChild[0]);
    return process;
  }
  process.pid = pid;
  process.output = fromChild[0];
  // The answers are far smaller than a pipe's buffer, so this never waits for the child.
  std::size_t written = 0;
  while (written < input.size()) {
    ssize_t count = write(toChild[1], input.data() + written, input.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    written += static_cast<std::size_t>(count);
  }
  if (options.keepInputOpen) {
    process.input = toChild[1];
  } else {
    close(toChild[1]);
  }
  return process;
}

// Collects the child's output until it ends, and its exit code. A child that outlives its
// timeout is killed and reported as timed out.
inline RunResult waitForTool(ToolProcess& process) {
  RunResult result;
  if (process.pid < 0) return result;
  auto deadline = process.started + process.timeout;
  auto remaining = [&deadline] {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
  };
  char buffer[4096];
  for (;;) {
    pollfd ready{process.output, POLLIN, 0};
    int polled = poll(&ready, 1, remaining());
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) {
      result.timedOut = true;
      break;
    }
    ssize_t count = read(process.output, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(count));
  }
  close(process.output);
  process.output = -1;
  int status = 0;
  auto killAndReap = [&] {
    kill(process.pid, SIGKILL);
    while (waitpid(process.pid, &status, 0) < 0 && errno == EINTR) {
    }
  };
  if (result.timedOut) {
    killAndReap();
  } else {
    // The output has ended; the child is on its way out, but is not trusted to get there.
    for (;;) {
      pid_t done = waitpid(process.pid, &status, WNOHANG);
      if (done == process.pid) break;
      if (done < 0 && errno != EINTR) {
        ADD_FAILURE() << "waitpid: " << std::strerror(errno);
        return result;
      }
      if (remaining() == 0) {
        result.timedOut = true;
        killAndReap();
        break;
      }
      usleep(5'000);
    }
  }
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - process.started).count();
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  process.pid = -1;
  if (process.input >= 0) {
    close(process.input);
    process.input = -1;
  }
  return result;
}

// Starts the tool, waits for its end and returns what it gave.
inline RunResult runTool(std::string_view input, const RunOptions& options = {}) {
  ToolProcess process = startTool(input, options);
  return waitForTool(process);
}

// A run with `arguments` whose standard input stays open with nothing to read, unless `input`
// is given: one that read it would wait until `timeout`.
inline RunResult runWithArguments(const std::vector<std::string>& arguments,
                                  std::string_view input = "",
                                  std::chrono::seconds timeout = RunOptions().timeout) {
  RunOptions options;
  options.arguments = arguments;
  options.keepInputOpen = input.empty();
  options.timeout = timeout;
  return runTool(input, options);
}

// `text` with every "@W@" replaced by `directory`.
inline std::string expand(std::string_view text, std::string_view directory) {
  std::string result;
  for (std::size_t pos = 0;;) {
    std::size_t found = text.find("@W@", pos);
    result.append(text.substr(pos, found - pos));
    if (found == std::string_view::npos) return result;
    result.append(directory);
    pos = found + 3;
  }
}

// `text` followed by CR LF, as the tool prints its step messages.
inline std::string line(std::string_view text) { return std::string(text) + std::string(kCrLf); }

// The workspace file's project line for project `name` kept in `<workspaceDir>/<name>`.
inline std::string projectLine(std::string_view workspaceDir, std::string_view name) {
  std::string dir = std::string(workspaceDir) + "/" + std::string(name);
  return "\"" + std::string(name) + "\" \"" + dir + "\" \"" + dir + "/" + std::string(name) +
         ".hwp\" 0\r\n";
}

// The project file of project `name` in `<workspaceDir>/<name>`: the details line, the four
// source files, the session file, and an options line cut by a comma with an indented line.
inline std::string projectFileText(std::string_view workspaceDir, std::string_view name) {
  std::string d = std::string(workspaceDir) + "/" + std::string(name);
  std::string n(name);
  return "[PROJECT_DETAILS]\r\n"
         "\"" +
         n + "\" \"" + d + "\" \"" + d + "/" + n +
         ".hwp\" \"H8S/2600 Advanced, big endian\"\r\n"
         "[FILES]\r\n"
         "\"" +
         d + "/" + n +
         "start.src\" \"Assembly source\"\r\n"
         "\"" +
         d + "/" + n +
         ".c\" \"C source\"\r\n"
         "\"" +
         d +
         "/types_beep.c\" \"C source\"\r\n"
         "\"" +
         d +
         "/types_beep.h\" \"Header\"\r\n"
         "[SESSIONS]\r\n"
         "\"" +
         d +
         "/defaultsession.hsf\"\r\n"
         "[OPTIONS,Debug]\r\n"
         "\t\"output\" \"" +
         d + "/Debug\"\r\n";
}

// The seven files that the tool copies for a project, named as in the project's directory,
// each with content of its own (a NUL and Shift-JIS bytes included, to show byte copies).
inline std::vector<std::pair<std::string, std::string>> projectSources(std::string_view name) {
  std::string n(name);
  using namespace std::string_literals;
  return {
      {"defaultsession.hsf", "[SESSION] " + n + "\r\n"},
      {n + ".tps", "tps of " + n + "\x00\x01\xff"s + "\r\n"},
      {n + ".nav", "nav of " + n + "\n"},
      {n + "start.src", "; startup of " + n + "\r\n\t.SECTION P,CODE\r\n"},
      {n + ".c", "/* \x83\x5c\x81\x5b\x83\x58 " + n + " */\r\nint main(void) { return 0; }\r\n"},
      {"types_beep.c", "/* beep of " + n + " */\r\n#include \"types_beep.h\"\r\n"},
      {"types_beep.h", "/* types of " + n + " */\r\n"},
  };
}

// Writes project `name` into `<workspaceDir>/<name>`: its project file and its seven files.
inline void writeProject(const std::string& workspaceDir, const std::string& name) {
  std::string dir = workspaceDir + "/" + name;
  std::filesystem::create_directories(dir);
  testing_support::writeBytes(dir + "/" + name + ".hwp", projectFileText(workspaceDir, name));
  for (const auto& [file, bytes] : projectSources(name)) {
    testing_support::writeBytes(dir + "/" + file, bytes);
  }
}

// A fixture workspace: its directory and the path of its workspace file.
struct Workspace {
  std::string dir;
  std::string file;
};

// The workspace file text listing `projects`, with `beforeInformation` put between the list and
// the "[INFORMATION]" header and `information` after it.
inline std::string workspaceText(std::string_view dir, const std::vector<std::string>& projects,
                                 std::string_view beforeInformation = "",
                                 std::string_view information = "\"Fixture workspace\"\r\n") {
  std::string text = "[WORKSPACE]\r\n\"ws\" \"" + std::string(dir) + "\"\r\n[PROJECTS]\r\n";
  for (const std::string& name : projects) text += projectLine(dir, name);
  text += beforeInformation;
  text += "[INFORMATION]\r\n";
  text += information;
  return text;
}

// Writes a workspace `<parent>/ws/ws.hws` with `projects` (each written by writeProject).
inline Workspace writeWorkspace(const std::string& parent,
                                const std::vector<std::string>& projects = {"blink", "uart"},
                                std::string_view beforeInformation = "") {
  Workspace workspace{parent + "/ws", parent + "/ws/ws.hws"};
  std::filesystem::create_directories(workspace.dir);
  for (const std::string& name : projects) writeProject(workspace.dir, name);
  testing_support::writeBytes(workspace.file,
                              workspaceText(workspace.dir, projects, beforeInformation));
  return workspace;
}

// Every file and directory under `root`, by path relative to it: a file maps to its bytes, a
// directory to "<dir>".
inline std::map<std::string, std::string> snapshotTree(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(entry.path(), root).string();
    tree[relative] = entry.is_directory() ? std::string("<dir>")
                                          : testing_support::readBytes(entry.path().string());
  }
  return tree;
}

// The console bytes of the banner and the first prompt.
inline std::string dialogueStart() { return line(kBanner) + std::string(kAskWorkspace); }

// The menu lines for `names`, numbered from 1.
inline std::string menu(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t row = 0; row < names.size(); ++row) {
    text += std::to_string(row + 1) + " : " + names[row] + "\r\n";
  }
  return text;
}

// The console bytes up to the third question: the banner, the first prompt, the menu of
// `names` and the second and third prompts.
inline std::string dialogueUpToName(const std::vector<std::string>& names) {
  return dialogueStart() + menu(names) + std::string(kAskNumber) + std::string(kAskNewName);
}

}  // namespace e2e
