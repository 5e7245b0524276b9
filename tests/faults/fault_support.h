// Helpers of the strace-driven fault, interruption and bad-input tests (POSIX only): strace's
// record of a run and traced runs of the built tool on a copy of the sample, over the fixtures,
// snapshots, child processes and promises of the test support.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "promises.h"
#include "sample_workspace.h"

namespace faults {

// The built tool and strace ("" when strace is not installed).
std::string toolPath();
std::string stracePath();

// The helpers of the test support under the names these tests know them by: the sample's
// workspace (a Fixture, made by makeFixture), tree snapshots and the child-process runner.
using testing_support::Entry;
using testing_support::normalized;
using testing_support::placed;
using testing_support::ProcessResult;
using testing_support::samplePath;
using testing_support::snapshotTree;
using testing_support::Tree;
using Fixture = testing_support::SampleWorkspace;

// Creates `dir` (its parent must exist) and copies the sample into it; fails the current test
// when it cannot.
inline Fixture makeFixture(const std::string& dir) {
  return testing_support::makeSampleWorkspace(dir);
}

// One system call as strace wrote it with -f -xx.
struct TracedCall {
  std::string name;  // strace's name for it: openat, write, ...
  std::string args;  // the text between the parentheses
  bool injected = false;
  // The first argument as a number when it is one (a descriptor), otherwise -1.
  int firstNumber() const;
  // The bytes of the first quoted argument, decoded from strace's \xHH form.
  std::string firstString() const { return quoted(0); }
  // The bytes of the quoted argument `index` (0 for the first), "" when there is none.
  std::string quoted(std::size_t index) const;
};

// The record of one traced run.
struct Trace {
  std::vector<TracedCall> calls;
  std::string console;               // every byte written or tried to standard output
  std::vector<std::string> signals;  // the names of the signals delivered, in order
  std::string ending;                // "exited with 1", "killed by SIGKILL", ...
};

// Reads a file written by strace -f -xx -o; an unreadable file gives an empty trace.
Trace readTrace(const std::string& path);

// The strace command line that runs the tool with `injections` (each an -e inject=... text
// without the "inject="), its pauses skipped, writing its record to `tracePath`.
std::vector<std::string> tracedTool(const std::string& tracePath,
                                    const std::vector<std::string>& injections);

// The system calls that touch files, by strace's names: the calls counted and injected into.
const std::vector<std::string>& fileCalls();

// The index in `trace.calls` of the first call of the tool's own work (its first console write
// or read); the calls before it belong to the start of the process.
std::size_t firstWorkCall(const Trace& trace);

// One occurrence of a call: the N-th call of that name in the run, counted from the start of the
// process as strace counts it for when=N.
struct Occurrence {
  std::string call;
  int number = 0;
  std::size_t index = 0;  // its index in the trace
};

// Every occurrence of the file calls at or after `from` in `trace`.
std::vector<Occurrence> occurrencesFrom(const Trace& trace, std::size_t from);

// The time limit of one run; a traced run takes a fraction of a second without its pauses.
inline constexpr std::chrono::seconds kRunTime{60};

// Runs `command` (the tool, or strace running it) with `input` as the whole of its standard
// input, in a process group of its own that goes with it, with the time limit and the leak
// checker of a sanitized build turned off (it cannot work under ptrace). It starts with the
// signals `ignored` ignored, and SIGINT, SIGTERM and SIGHUP otherwise at their default.
ProcessResult runProcess(const std::vector<std::string>& command, std::string_view input,
                         const std::vector<int>& ignored = {});

// The answers that duplicate project 1 of a fixture to a new name.
using testing_support::answersFor;

// Makes a fixture at `dir`, lets `prepare` change it, and runs the tool on it under strace with
// `injections`, answering with answersFor(fixture, newName), started with the signals `ignored`
// ignored (see runProcess).
struct TracedRun {
  Fixture fixture;
  Tree before;  // the fixture as prepared
  Tree after;
  Trace trace;
  ProcessResult process;
};
TracedRun runTraced(const std::string& dir, std::string_view newName,
                    const std::vector<std::string>& injections,
                    const std::function<void(const Fixture&)>& prepare,
                    const std::vector<int>& ignored = {});

// Runs `job(0)` to `job(count - 1)` on as many threads as the machine has cores.
void runInParallel(std::size_t count, const std::function<void(std::size_t)>& job);

// The promises every run must keep, from the test support.
using testing_support::checkEnding;
using testing_support::checkFiles;
using testing_support::checkTemporariesNamed;
using testing_support::contains;
using testing_support::holdsRefusal;
using testing_support::isTemporaryName;
using testing_support::kBackup;
using testing_support::kNewDir;
using testing_support::kNewProjectFile;
using testing_support::kWorkspace;
using testing_support::namesFailure;

}  // namespace faults
