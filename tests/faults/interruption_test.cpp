// The tool killed at every call of a whole duplication that touches a file, and interrupted by
// SIGINT, SIGTERM and SIGHUP at every call while it registers the new project: the workspace is
// always old or complete new, the backup absent or the old workspace, a killed run never keeps
// a later run from succeeding, and an interrupted run removes its temporary files.
#include <gtest/gtest.h>

#include <iostream>

#include "console/messages.h"
#include "fault_support.h"
#include "test_support.h"

namespace {

using faults::contains;
using faults::Occurrence;
using faults::Tree;

struct InterruptedRun {
  Occurrence occurrence;
  std::string signal;
  std::vector<std::string> broken;
  bool removed = false;  // the interrupt handler removed a file
};

std::string injectionOf(const InterruptedRun& run) {
  return run.occurrence.call + ":signal=" + run.signal +
         ":when=" + std::to_string(run.occurrence.number);
}

// The bytes of the workspace file with the line that the clean run of `named` inserted before
// "[INFORMATION]" inserted there too.
std::string withLineOf(const std::string& workspace, const faults::TracedRun& named) {
  const std::string& before = named.before.at(std::string(faults::kWorkspace)).bytes;
  const std::string& after = named.after.at(std::string(faults::kWorkspace)).bytes;
  const std::size_t at = before.find("[INFORMATION]");
  const std::string line = after.substr(at, after.size() - before.size());
  std::string result = workspace;
  result.insert(result.find("[INFORMATION]"), line);
  return result;
}

// The run after a kill: project 1 again under another name must succeed, and register it in the
// workspace as the kill left it.
void checkFollowingRun(InterruptedRun& run, const std::string& dir, const Tree& killed,
                       const faults::TracedRun& cleanBlink3) {
  faults::Fixture fixture{dir, dir + "/sample.hws"};
  faults::ProcessResult process =
      faults::runProcess(faults::tracedTool(dir + ".trace2", {}),
                         faults::answersFor(fixture, "blink3"), faults::kRunSeconds);
  faults::Trace trace = faults::readTrace(dir + ".trace2");
  Tree after = faults::snapshotTree(dir);
  if (process.exitCode != 0 || !contains(trace.console, kDone)) {
    run.broken.push_back("the following run did not succeed: exit code " +
                         std::to_string(process.exitCode));
    return;
  }
  const std::string workspace(faults::kWorkspace);
  const std::string backup(faults::kBackup);
  if (after.at(workspace).bytes != withLineOf(killed.at(workspace).bytes, cleanBlink3)) {
    run.broken.push_back("the following run did not register blink3 in the workspace");
  }
  if (after.count(backup) == 0 || after.at(backup) != killed.at(workspace)) {
    run.broken.push_back("the following run's backup is not the workspace it found");
  }
  const std::string projectFile = "blink3/blink3.hwp";
  if (after.count(projectFile) == 0 || after.at(projectFile) != cleanBlink3.after.at(projectFile)) {
    run.broken.push_back("the following run's project file is not complete");
  }
  for (const auto& [path, entry] : after) {
    if (faults::isTemporaryName(path) && killed.count(path) == 0) {
      run.broken.push_back("the following run left a temporary file: " + path);
    }
  }
}

// Counts the runs that kept every promise, prints the figure and fails on each broken run.
std::size_t report(const std::vector<InterruptedRun>& runs, std::string_view label) {
  std::size_t kept = 0;
  for (const InterruptedRun& run : runs) {
    if (run.broken.empty()) {
      ++kept;
      continue;
    }
    std::string text = "inject=" + injectionOf(run) + " broke:";
    for (const std::string& sentence : run.broken) text += "\n  " + sentence;
    ADD_FAILURE() << text;
  }
  std::cout << label << ": " << kept << " of " << runs.size() << " runs kept every promise\n";
  return kept;
}

TEST(Interruption, KillAtEveryFileCallLeavesTheWorkspaceWhole) {
  if (faults::stracePath().empty()) GTEST_SKIP() << "strace is not installed";
  testing_support::ScopedTempDir temp;
  const faults::TracedRun clean = faults::runTraced(temp.path() + "/clean", "blink2", {}, {});
  const faults::TracedRun cleanBlink3 =
      faults::runTraced(temp.path() + "/clean3", "blink3", {}, {});
  ASSERT_EQ(clean.process.exitCode, 0) << clean.process.errors;
  ASSERT_EQ(cleanBlink3.process.exitCode, 0) << cleanBlink3.process.errors;

  std::vector<InterruptedRun> runs;
  for (const Occurrence& occurrence :
       faults::occurrencesFrom(clean.trace, faults::firstWorkCall(clean.trace))) {
    runs.push_back({occurrence, "SIGKILL", {}});
  }
  ASSERT_FALSE(runs.empty());
  faults::runInParallel(runs.size(), [&](std::size_t index) {
    InterruptedRun& run = runs[index];
    const std::string dir = temp.path() + "/r" + std::to_string(index);
    faults::TracedRun traced = faults::runTraced(dir, "blink2", {injectionOf(run)}, {});
    if (traced.process.timedOut) run.broken.push_back("did not end in time");
    if (traced.trace.ending != "killed by SIGKILL") {
      run.broken.push_back("not killed: " + traced.trace.ending);
    }
    // A killed process cannot remove its temporary files; the next run must not mind them.
    for (std::string& sentence :
         faults::checkFiles(traced.before, clean.after, traced.after, true)) {
      run.broken.push_back(std::move(sentence));
    }
    if (run.broken.empty()) checkFollowingRun(run, dir, traced.after, cleanBlink3);
  });
  std::map<std::string, int> calls;
  for (const InterruptedRun& run : runs) ++calls[run.occurrence.call];
  std::string counts;
  for (const auto& [call, count] : calls) counts += " " + call + "=" + std::to_string(count);
  std::cout << "kills: at" << counts << "\n";
  EXPECT_EQ(report(runs, "kills"), runs.size());
}

TEST(Interruption, InterruptDuringRegistrationRemovesTemporaryFiles) {
  if (faults::stracePath().empty()) GTEST_SKIP() << "strace is not installed";
  testing_support::ScopedTempDir temp;
  const faults::TracedRun clean = faults::runTraced(temp.path() + "/clean", "blink2", {}, {});
  ASSERT_EQ(clean.process.exitCode, 0) << clean.process.errors;

  // The registration: from the creation of the first temporary file to the last call before the
  // tool's final console write.
  const std::vector<faults::TracedCall>& calls = clean.trace.calls;
  std::size_t first = calls.size();
  std::size_t last = 0;
  for (std::size_t index = 0; index < calls.size(); ++index) {
    const faults::TracedCall& call = calls[index];
    if (first == calls.size() && call.name == "openat" &&
        contains(call.firstString(), ".projdup-")) {
      first = index;
    }
    if (call.name == "rename") last = index;
  }
  ASSERT_LT(first, last);
  while (last + 1 < calls.size() &&
         !(calls[last + 1].name == "write" && calls[last + 1].firstNumber() == 1)) {
    ++last;
  }
  std::vector<InterruptedRun> runs;
  for (const Occurrence& occurrence : faults::occurrencesFrom(clean.trace, first)) {
    if (occurrence.index > last) break;
    for (const char* signal : {"SIGINT", "SIGTERM", "SIGHUP"}) {
      runs.push_back({occurrence, signal, {}});
    }
  }
  faults::runInParallel(runs.size(), [&](std::size_t index) {
    InterruptedRun& run = runs[index];
    const std::string dir = temp.path() + "/r" + std::to_string(index);
    faults::TracedRun traced = faults::runTraced(dir, "blink2", {injectionOf(run)}, {});
    if (traced.process.timedOut) run.broken.push_back("did not end in time");
    if (traced.trace.signals.empty() || traced.trace.signals.front() != run.signal) {
      run.broken.push_back("the signal was not delivered");
    }
    if (traced.trace.ending != "killed by " + run.signal) {
      run.broken.push_back("did not end by the signal: " + traced.trace.ending);
    }
    for (std::string& sentence :
         faults::checkFiles(traced.before, clean.after, traced.after, false)) {
      run.broken.push_back(std::move(sentence));
    }
    // A whole run removes no file, so each removal here is the handler's.
    for (const faults::TracedCall& call : traced.trace.calls) {
      run.removed = run.removed || call.name == "unlink";
    }
  });
  std::size_t removing = 0;
  for (const InterruptedRun& run : runs) removing += run.removed ? 1 : 0;
  std::cout << "interruptions: in " << removing << " runs the handler removed temporary files\n";
  EXPECT_GT(removing, 0u);
  EXPECT_EQ(report(runs, "interruptions"), runs.size());
}

}  // namespace
