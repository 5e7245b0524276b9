// Child processes driven through pipes with a time limit (POSIX only: the Windows build of the
// tests leaves child_process_posix.cpp out): the built tool, strace running it, Wine running the
// Windows build, and the programs a test runs beside it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// How a child is started.
struct ProcessOptions {
  std::string workingDirectory;  // empty: this process's
  // RLIMIT_FSIZE in bytes. SIGXFSZ keeps its default action, which ends the process: the child
  // must ignore it itself to report the failed write.
  std::optional<std::uint64_t> fileSizeLimit;
  // From the start: a child still running then is killed and reported as timed out.
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  // Standard input stays open, once the input given is written, until closeInput or the end of
  // the child: a child that reads it waits for more. Otherwise it is closed once written.
  bool keepInputOpen = false;
  // The child gets a process group of its own, killed whole at its end and at the time limit, so
  // that nothing it started outlives it. Not for Wine, whose server the other runs share.
  bool ownProcessGroup = false;
  // "NAME=value" entries put into the child's environment over this process's own.
  std::vector<std::string> environment;
  // Signals among SIGINT, SIGTERM and SIGHUP that the child starts with ignored. The others start
  // at their default whatever this process had, so that under nohup or in a background job the
  // tests still see what a signal does to the tool.
  std::vector<int> ignoredSignals;
};

// How a child process ended.
struct ProcessResult {
  bool started = false;
  bool timedOut = false;  // it was killed at the time limit
  int exitCode = -1;      // when it exited
  int signal = 0;         // when a signal ended it
  std::string output;     // its standard output, all of it
  std::string errors;     // its standard error, or why it could not be started
  double seconds = 0;     // from its start to its end
};

// A started child, its standard input, output and error on pipes of this process. Its output is
// gathered while this process reads, writes or waits; the child is reaped only by wait, so that
// a test may look at an ended child (waitid with WNOWAIT, /proc/<pid>) before. Destroying it
// before wait kills and reaps the child.
class ChildProcess {
 public:
  // Starts `argv` (argv[0] a path) with `input` as the first bytes of its standard input.
  // A failure to start is told in the result of wait, with started false and pid -1.
  ChildProcess(const std::vector<std::string>& argv, std::string_view input,
               const ProcessOptions& options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // What the child wrote to its standard output so far.
  const std::string& output() const { return result_.output; }

  // Writes `bytes` to the child's standard input, reading its output meanwhile; false when the
  // child closed its end or the time limit passed first.
  bool write(std::string_view bytes);
  // Closes the child's standard input once what was given is written.
  void closeInput();
  // Reads the child's output until `ready()` holds (asked after every read and at least every
  // millisecond) or `timeout` passes; false when the output ends, the timeout or the time limit
  // passes first.
  bool readUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout);
  // True while the child has not ended; an ended child is left to be reaped by wait.
  bool running() const;
  // Reads the child's output until it ends, reaps it and gives how it ended; a child that is
  // still running at the time limit is killed. Called once.
  ProcessResult wait();

 private:
  // Writes pending input and reads what is ready, waiting up to `milliseconds`; false when there
  // is nothing left to read from.
  bool pump(int milliseconds);
  void killChild();

  ProcessOptions options_;
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  std::string pending_;  // input not yet written
  bool closeWhenWritten_ = false;
  std::chrono::steady_clock::time_point started_;
  ProcessResult result_;
  bool reaped_ = false;
};

// Starts `argv`, writes `input` to it, closes its standard input and waits for its end.
ProcessResult runProcess(const std::vector<std::string>& argv, std::string_view input,
                         const ProcessOptions& options = {});

}  // namespace testing_support
