// Child processes driven through pipes with a time limit (POSIX only: the Windows build of the
// tests leaves child_process_posix.cpp out).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// How a child process ended.
struct ProcessResult {
  bool started = false;
  bool timedOut = false;  // it was killed, with its process group, at the time limit
  int exitCode = -1;      // when it exited
  int signal = 0;         // when a signal ended it
  std::string output;     // its standard output
  std::string errors;     // its standard error
  double seconds = 0;
};

// Runs `argv` (argv[0] a path) with `input` written to its standard input through a pipe that
// is then closed, and its standard output and error read through pipes. The child gets a
// process group of its own, which is killed after `timeoutSeconds`. The child's environment is
// this process's, with the leak checker of a sanitized build turned off (it cannot work under
// ptrace).
ProcessResult runProcess(const std::vector<std::string>& argv, std::string_view input,
                         double timeoutSeconds);

}  // namespace testing_support
