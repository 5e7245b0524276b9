// Helpers of the fault, interruption and bad-input tests: fixture workspaces made from the
// sample, snapshots of directory trees, child processes driven through pipes with a time limit,
// strace's record of a run, and the promises every run of the tool must keep.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace faults {

// The built tool, the repository's sample folder and strace ("" when strace is not installed).
std::string toolPath();
std::string samplePath();
std::string stracePath();

// A workspace of our own format: the sample copied to `dir` with @DIR@ replaced by `dir`.
struct Fixture {
  std::string dir;        // without a trailing separator
  std::string workspace;  // dir + "/sample.hws"
};

// Creates `dir` (its parent must exist) and copies the sample into it; fails the current test
// when it cannot.
Fixture makeFixture(const std::string& dir);

// One entry of a tree: a regular file's bytes, a directory, or a link's target text.
struct Entry {
  enum class Kind { file, directory, link, other };
  Kind kind = Kind::other;
  std::string bytes;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// Every entry under a directory by its path relative to it. In file contents and link targets
// the directory's own path is written as @DIR@, so trees made in different places compare equal.
using Tree = std::map<std::string, Entry>;
Tree snapshotTree(const std::string& dir);

// The directory's path replaced by @DIR@ in `bytes`, and back.
std::string normalized(std::string_view bytes, std::string_view dir);
std::string placed(std::string_view bytes, std::string_view dir);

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
// process group of its own, which is killed after `timeoutSeconds`.
ProcessResult runProcess(const std::vector<std::string>& argv, std::string_view input,
                         double timeoutSeconds);

// One system call as strace wrote it with -f -xx.
struct TracedCall {
  std::string name;  // strace's name for it: openat, write, ...
  std::string args;  // the text between the parentheses
  bool injected = false;
  // The first argument as a number when it is one (a descriptor), otherwise -1.
  int firstNumber() const;
  // The bytes of the first quoted argument, decoded from strace's \xHH form.
  std::string firstString() const;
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

// The time limit of one traced run; a run takes a fraction of a second without its pauses.
inline constexpr double kRunSeconds = 60;

// The answers that duplicate project 1 of `fixture` to `newName`.
std::string answersFor(const Fixture& fixture, std::string_view newName);

// Makes a fixture at `dir`, lets `prepare` change it, and runs the tool on it under strace with
// no fault, answering with answersFor(fixture, newName).
struct TracedRun {
  Fixture fixture;
  Tree before;  // the fixture as prepared
  Tree after;
  Trace trace;
  ProcessResult process;
};
TracedRun runTraced(const std::string& dir, std::string_view newName,
                    const std::vector<std::string>& injections,
                    const std::function<void(const Fixture&)>& prepare);

// Runs `job(0)` to `job(count - 1)` on as many threads as the machine has cores.
void runInParallel(std::size_t count, const std::function<void(std::size_t)>& job);

// The paths the promises speak of, relative to the fixture.
inline constexpr std::string_view kWorkspace = "sample.hws";
inline constexpr std::string_view kBackup = "sample.hws.bak";
inline constexpr std::string_view kNewDir = "blink2";
inline constexpr std::string_view kNewProjectFile = "blink2/blink2.hwp";

// True for the name of a temporary file of ours: ".projdup-" 16 hex digits ".tmp".
bool isTemporaryName(std::string_view path);

// What the files must look like after any run that duplicates project 1 to blink2: every file
// the user had is unchanged, except the workspace file (old bytes or the clean run's new ones)
// and the backup (absent, the old backup, or the old workspace file); a workspace naming the new
// project means its project file is complete; nothing new appears outside the new project's
// directory except the backup, and temporary files of ours only when `temporariesAllowed`.
// Returns each broken promise as a sentence.
std::vector<std::string> checkFiles(const Tree& before, const Tree& clean, const Tree& after,
                                    bool temporariesAllowed);

// True when `text` holds `part`.
bool contains(std::string_view text, std::string_view part);

// True when the console bytes name a failure: the message of a failed step.
bool namesFailure(std::string_view console);

// True when the console bytes hold the message of a refused answer.
bool holdsRefusal(std::string_view console);

}  // namespace faults
