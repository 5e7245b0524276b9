// The tool killed at every call of a whole duplication that touches a file, and interrupted by
// SIGINT, SIGTERM and SIGHUP at every such call. A kill leaves the workspace old or complete new
// and never keeps the next run with the same name from finishing the job; an interruption ends
// the process before the workspace is taken, takes back all the run made, or, once the workspace
// names the new project, lets the run finish. A signal ignored when the run started does nothing.
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <map>

#include "console/messages.h"
#include "fault_support.h"
#include "tally.h"
#include "test_support.h"

namespace {

using faults::contains;
using faults::Occurrence;
using faults::Tree;

// The marker of an unfinished copy in the new project, as snapshotTree keys it.
const std::string kMarker = std::string(faults::kNewDir) + "/.projdup-incomplete";

struct SignalledRun {
  Occurrence occurrence;
  std::string signal;  // strace's name for it
  int number = 0;      // its number
  std::vector<std::string> broken;
  std::string outcome;  // what the run or, after a kill, the next run made of it
};

std::string injectionOf(const SignalledRun& run) {
  return run.occurrence.call + ":signal=" + run.signal +
         ":when=" + std::to_string(run.occurrence.number);
}

void append(std::vector<std::string>& to, std::vector<std::string> sentences) {
  for (std::string& sentence : sentences) to.push_back(std::move(sentence));
}

// Counts the runs that kept every promise and their outcomes, prints them and fails on each
// broken run. Returns the count of each outcome among the runs that kept every promise.
std::map<std::string, std::size_t> report(const std::vector<SignalledRun>& runs,
                                          std::string_view label) {
  faults::Tally tally;
  for (const SignalledRun& run : runs) {
    faults::count(tally, run.broken, run.outcome, [&] { return "inject=" + injectionOf(run); });
  }
  for (const auto& [outcome, count] : tally.outcomes) {
    std::cout << label << ": " << count << " " << outcome << "\n";
  }
  faults::expectAllKept(tally, label);
  return tally.outcomes;
}

// True when the run made a folder: the tool makes none but the new project's own.
bool madeFolder(const faults::Trace& trace) {
  for (const faults::TracedCall& call : trace.calls) {
    if (call.name == "mkdir" || call.name == "mkdirat") return true;
  }
  return false;
}

// What a killed run left, as the next run must treat it.
std::string leftByKill(const Tree& before, const Tree& clean, const Tree& killed) {
  const std::string workspace(faults::kWorkspace);
  const std::string newDir(faults::kNewDir);
  if (killed.at(workspace) != before.at(workspace)) {
    return killed.at(workspace) == clean.at(workspace) ? "registered" : "";
  }
  if (killed.count(newDir) == 0) return "nothing of the new project";
  return killed.count(kMarker) != 0 ? "an unfinished copy" : "an unmarked directory";
}

// The run after a kill, with the same answers: it finishes the job and clears what the kill
// left, or, when the killed run had registered the name, refuses it and changes nothing.
void checkFollowingRun(SignalledRun& run, const std::string& dir, const Tree& before,
                       const Tree& killed, const faults::TracedRun& clean) {
  const std::string newDir(faults::kNewDir);
  run.outcome = leftByKill(before, clean.after, killed);
  if (run.outcome.empty()) {
    run.broken.push_back("the workspace holds neither its old bytes nor its new content");
    return;
  }
  if (run.outcome == "registered") {
    // Killed after the workspace's rename: only the marker's removal may be missing.
    Tree complete = killed;
    complete.erase(kMarker);
    if (complete != clean.after) {
      run.broken.push_back("the killed run registered a project that differs from a clean run's");
    }
  }
  if (run.outcome == "an unmarked directory") {
    // No run may remove a directory without the marker: it could be the user's.
    run.broken.push_back("the killed run left " + newDir + " without its marker");
  }

  faults::Fixture fixture{dir, dir + "/sample.hws"};
  faults::ProcessResult process = faults::runProcess(faults::tracedTool(dir + ".trace2", {}),
                                                     faults::answersFor(fixture, newDir));
  const Tree after = faults::snapshotTree(dir);
  if (!process.started || process.timedOut) {
    run.broken.push_back("the following run did not end in time");
    return;
  }
  std::string ending;
  append(run.broken,
         faults::checkEnding(process.exitCode, process.output, killed, clean.after, after, ending));
  const bool refusesName = run.outcome == "registered";
  if (ending != (refusesName ? "refused" : "completed")) {
    run.broken.push_back("the following run " + (ending.empty() ? "broke its promises" : ending) +
                         " after a kill that left " + run.outcome);
  }
  if (run.outcome == "registered" && !contains(process.output, kNameTakenByProject)) {
    run.broken.push_back("the following run did not refuse the registered name");
  }
  const std::string removal = std::string(kUnfinishedCopyRemoved) + ": " + dir + "/" + newDir;
  if (contains(process.output, removal) != (run.outcome == "an unfinished copy")) {
    run.broken.push_back(run.outcome == "an unfinished copy"
                             ? "the following run did not tell that it removed the unfinished copy"
                             : "the following run told of an unfinished copy that was not there");
  }
  if (!run.broken.empty()) {
    run.broken.push_back("following run's console:\n" +
                         testing_support::printable(faults::normalized(process.output, dir)));
  }
}

TEST(Interruption, KillAtEveryFileCallLeavesTheWorkspaceWhole) {
  if (faults::stracePath().empty()) GTEST_SKIP() << "strace is not installed";
  testing_support::ScopedTempDir temp;
  const faults::TracedRun clean =
      faults::runTraced(temp.path() + "/clean", faults::kNewDir, {}, {});
  ASSERT_EQ(clean.process.exitCode, 0) << clean.process.errors;
  ASSERT_EQ(clean.after.count(kMarker), 0u);

  std::vector<SignalledRun> runs;
  for (const Occurrence& occurrence :
       faults::occurrencesFrom(clean.trace, faults::firstWorkCall(clean.trace))) {
    runs.push_back({occurrence, "SIGKILL", SIGKILL, {}, {}});
  }
  ASSERT_FALSE(runs.empty());
  faults::runInParallel(runs.size(), [&](std::size_t index) {
    SignalledRun& run = runs[index];
    const std::string dir = temp.path() + "/r" + std::to_string(index);
    faults::TracedRun traced = faults::runTraced(dir, faults::kNewDir, {injectionOf(run)}, {});
    if (traced.process.timedOut) run.broken.push_back("did not end in time");
    if (traced.trace.ending != "killed by SIGKILL") {
      run.broken.push_back("not killed: " + traced.trace.ending);
    }
    // A killed process cannot remove its temporary files; the next run must clear them.
    append(run.broken, faults::checkFiles(traced.before, clean.after, traced.after, true));
    if (run.broken.empty()) checkFollowingRun(run, dir, traced.before, traced.after, clean);
  });
  const std::map<std::string, std::size_t> outcomes = report(runs, "kills");
  // The kills fall before, during and after the making of the new project.
  EXPECT_TRUE(outcomes.contains("nothing of the new project"));
  EXPECT_TRUE(outcomes.contains("an unfinished copy"));
  EXPECT_TRUE(outcomes.contains("registered"));
}

// The index in `trace` of the console write of `text`, or the trace's size when there is none.
std::size_t consoleWriteOf(const faults::Trace& trace, std::string_view text) {
  for (std::size_t index = 0; index < trace.calls.size(); ++index) {
    const faults::TracedCall& call = trace.calls[index];
    if (call.name == "write" && call.firstNumber() == 1 && call.firstString() == text) return index;
  }
  return trace.calls.size();
}

// The index in `trace` of the rename onto `target` (a path's end), or the trace's size.
std::size_t renameOnto(const faults::Trace& trace, std::string_view target) {
  for (std::size_t index = 0; index < trace.calls.size(); ++index) {
    const faults::TracedCall& call = trace.calls[index];
    if (call.name.starts_with("rename") && call.quoted(1).ends_with(target)) return index;
  }
  return trace.calls.size();
}

// Where in the clean run an interruption changes what may happen.
struct Bounds {
  std::size_t lock = 0;             // the console write of the scan step, before the lock
  std::size_t backupRename = 0;     // the backup put in place
  std::size_t workspaceRename = 0;  // the workspace replaced: the run finishes from here
};

// Judges a run interrupted at `run.occurrence` by the promises; sets run.outcome.
void judgeInterrupted(SignalledRun& run, const faults::TracedRun& traced,
                      const faults::TracedRun& clean, const Bounds& bounds) {
  const faults::ProcessResult& process = traced.process;
  const std::size_t at = run.occurrence.index;
  if (!process.started || process.timedOut) {
    run.broken.push_back("did not end in time");
    return;
  }
  if (traced.trace.signals.empty() || traced.trace.signals.front() != run.signal) {
    run.broken.push_back("the signal was not delivered");
  }
  append(run.broken, faults::checkFiles(traced.before, clean.after, traced.after, false));
  append(run.broken, testing_support::checkNothingLeft(traced.before, traced.after));
  if (traced.trace.ending == "killed by " + run.signal) {
    // Before the lock the signal keeps its default action; nothing has been made yet.
    run.outcome = "ended by the signal before the lock";
    if (at > bounds.lock) run.broken.push_back("ended by the signal after it took the workspace");
    if (traced.after != traced.before) {
      run.broken.push_back("ended by the signal, but changed files");
    }
    return;
  }
  if (at < bounds.lock) run.broken.push_back("outlived a signal that came before the lock");
  append(run.broken, faults::checkEnding(process.exitCode, process.output, traced.before,
                                         clean.after, traced.after, run.outcome, run.number));
  if (run.outcome == "interrupted") {
    run.outcome = "taken back";
    if (at >= bounds.workspaceRename) {
      run.broken.push_back("taken back although the workspace named the new project");
    }
    // The message of the removal stands before the last line when the run had made the project.
    const std::string removed =
        std::string(kNewProjectRemoved) + "\r\n" + std::string(kNotCompleted) + "\r\n";
    if (process.output.ends_with(removed) != madeFolder(traced.trace)) {
      run.broken.push_back(madeFolder(traced.trace)
                               ? "the removal of the new project was not told"
                               : "told of a removal although it made no project");
    }
  } else if (run.outcome == "completed") {
    run.outcome = "finished";
    if (at <= bounds.backupRename) {
      run.broken.push_back("finished although interrupted before the backup was put in place");
    }
  } else {
    run.broken.push_back("ended " + (run.outcome.empty() ? "otherwise" : run.outcome) +
                         " instead of being taken back or finishing");
  }
}

TEST(Interruption, SignalAtEveryFileCallEndsTheRunWholeOrTakesItBack) {
  if (faults::stracePath().empty()) GTEST_SKIP() << "strace is not installed";
  testing_support::ScopedTempDir temp;
  const faults::TracedRun clean =
      faults::runTraced(temp.path() + "/clean", faults::kNewDir, {}, {});
  ASSERT_EQ(clean.process.exitCode, 0) << clean.process.errors;

  Bounds bounds;
  bounds.lock = consoleWriteOf(clean.trace, std::string(kStepScan) + "\r\n");
  bounds.backupRename = renameOnto(clean.trace, "/" + std::string(faults::kBackup));
  bounds.workspaceRename = renameOnto(clean.trace, "/" + std::string(faults::kWorkspace));
  ASSERT_LT(bounds.lock, bounds.backupRename);
  ASSERT_LT(bounds.backupRename, bounds.workspaceRename);
  ASSERT_LT(bounds.workspaceRename, clean.trace.calls.size());

  std::vector<SignalledRun> runs;
  for (const Occurrence& occurrence :
       faults::occurrencesFrom(clean.trace, faults::firstWorkCall(clean.trace))) {
    for (auto [name, number] : {std::pair{"SIGINT", SIGINT}, std::pair{"SIGTERM", SIGTERM},
                                std::pair{"SIGHUP", SIGHUP}}) {
      runs.push_back({occurrence, name, number, {}, {}});
    }
  }
  faults::runInParallel(runs.size(), [&](std::size_t index) {
    SignalledRun& run = runs[index];
    const std::string dir = temp.path() + "/r" + std::to_string(index);
    faults::TracedRun traced = faults::runTraced(dir, faults::kNewDir, {injectionOf(run)}, {});
    judgeInterrupted(run, traced, clean, bounds);
    if (!run.broken.empty()) {
      run.broken.push_back("console:\n" + testing_support::printable(
                                              faults::normalized(traced.process.output, dir)));
    }
  });
  const std::map<std::string, std::size_t> outcomes = report(runs, "interruptions");
  EXPECT_TRUE(outcomes.contains("ended by the signal before the lock"));
  EXPECT_TRUE(outcomes.contains("taken back"));
  EXPECT_TRUE(outcomes.contains("finished"));
}

// The occurrence of the call at `index` in `trace`.
Occurrence occurrenceAt(const faults::Trace& trace, std::size_t index) {
  for (const Occurrence& occurrence : faults::occurrencesFrom(trace, index)) {
    if (occurrence.index == index) return occurrence;
  }
  return {};
}

struct IgnoredCase {
  const char* label;
  std::vector<int> ignored;  // the signals the run starts with ignored
  std::string outcome;       // as checkEnding tells it
  int interruptedBy = 0;     // the signal that takes the run back
};

// nohup starts a program with SIGHUP ignored, and a shell its background jobs with SIGINT
// ignored: such a signal does nothing to the run, which goes on to the end. Any other still
// takes the run back.
TEST(Interruption, ASignalIgnoredFromTheStartLetsTheRunGoOn) {
  if (faults::stracePath().empty()) GTEST_SKIP() << "strace is not installed";
  testing_support::ScopedTempDir temp;
  const faults::TracedRun clean =
      faults::runTraced(temp.path() + "/clean", faults::kNewDir, {}, {});
  ASSERT_EQ(clean.process.exitCode, 0) << clean.process.errors;
  // SIGHUP as the new project's folder is made, SIGINT as the backup is put in place: both after
  // the lock, where a watched signal takes the run back.
  std::size_t folder = faults::firstWorkCall(clean.trace);
  while (folder < clean.trace.calls.size() &&
         !clean.trace.calls[folder].name.starts_with("mkdir")) {
    ++folder;
  }
  const Occurrence hangUp = occurrenceAt(clean.trace, folder);
  const Occurrence interrupt =
      occurrenceAt(clean.trace, renameOnto(clean.trace, "/" + std::string(faults::kBackup)));
  ASSERT_GT(hangUp.number, 0);
  ASSERT_GT(interrupt.number, 0);
  ASSERT_LT(hangUp.index, interrupt.index);
  const std::vector<std::string> injections = {injectionOf({hangUp, "SIGHUP", SIGHUP, {}, {}}),
                                               injectionOf({interrupt, "SIGINT", SIGINT, {}, {}})};

  const IgnoredCase cases[] = {{"both ignored", {SIGHUP, SIGINT}, "completed"},
                               {"neither ignored", {}, "interrupted", SIGHUP},
                               {"SIGHUP ignored", {SIGHUP}, "interrupted", SIGINT}};
  for (std::size_t index = 0; index < std::size(cases); ++index) {
    const IgnoredCase& c = cases[index];
    SCOPED_TRACE(c.label);
    const std::string dir = temp.path() + "/r" + std::to_string(index);
    const faults::TracedRun run =
        faults::runTraced(dir, faults::kNewDir, injections, {}, c.ignored);
    ASSERT_TRUE(run.process.started && !run.process.timedOut);
    // The signals reached the run, ignored or not; one taken back by SIGHUP ends before SIGINT.
    ASSERT_FALSE(run.trace.signals.empty());
    EXPECT_EQ(run.trace.signals.front(), "SIGHUP");
    if (c.interruptedBy != SIGHUP) {
      EXPECT_EQ(run.trace.signals, (std::vector<std::string>{"SIGHUP", "SIGINT"}));
    }
    std::string outcome;
    std::vector<std::string> broken =
        faults::checkEnding(run.process.exitCode, run.process.output, run.before, clean.after,
                            run.after, outcome, c.interruptedBy);
    append(broken, faults::checkFiles(run.before, clean.after, run.after, false));
    append(broken, testing_support::checkNothingLeft(run.before, run.after));
    for (const std::string& sentence : broken) ADD_FAILURE() << sentence;
    EXPECT_EQ(outcome, c.outcome) << testing_support::printable(
        faults::normalized(run.process.output, dir));
    if (c.interruptedBy != 0) {
      EXPECT_EQ(run.process.exitCode, 128 + c.interruptedBy);
    }
  }
}

}  // namespace
