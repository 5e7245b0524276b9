// Every call of a whole duplication that touches a file fails in turn, under strace, once alone
// and once with every later call of its kind: each run must keep the promises of the tool (the
// user's files intact, the workspace old or complete new, an older backup never destroyed, no
// temporary file left, a failure never reported as success).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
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

constexpr std::string_view kOlderBackup = "an older backup of the workspace\r\n";

// The error that fits a failing call.
std::string errorFor(const std::string& call) {
  if (call == "write") return "ENOSPC";
  if (call == "openat") return "EACCES";
  return "EIO";
}

struct FaultRun {
  Occurrence occurrence;
  bool later = false;  // every later call of the kind fails too
  std::vector<std::string> injections;
  bool deletionFails = false;  // the removal of temporary files fails as well
  std::vector<std::string> broken;
  std::string outcome;   // completed, failed, refused
  bool deleted = false;  // the run removed a file (its temporary files after the failure)
};

void addOlderBackup(const faults::Fixture& fixture) {
  testing_support::writeBytes(fixture.workspace + ".bak", std::string(kOlderBackup));
}

// Judges one run by the promises; fills run.broken and run.outcome.
void judge(FaultRun& run, const faults::TracedRun& traced, const Tree& clean) {
  const faults::ProcessResult& process = traced.process;
  const std::string& console = traced.trace.console;
  run.broken = faults::checkFiles(traced.before, clean, traced.after, run.deletionFails);
  if (!run.deletionFails) {
    for (std::string& sentence : testing_support::checkNothingLeft(traced.before, traced.after)) {
      run.broken.push_back(std::move(sentence));
    }
  }
  // A temporary file that could not be removed is named, so the user can remove it.
  for (std::string& sentence :
       faults::checkTemporariesNamed(traced.before, traced.after, console, traced.fixture.dir)) {
    run.broken.push_back(std::move(sentence));
  }
  for (const faults::TracedCall& call : traced.trace.calls) {
    run.deleted = run.deleted || call.name == "unlink";
  }
  if (!process.started || process.timedOut) {
    run.broken.push_back("did not end in time: " + process.errors);
    return;
  }
  bool fired = false;
  for (const faults::TracedCall& call : traced.trace.calls) {
    fired = fired || (call.injected && call.name == run.occurrence.call);
  }
  if (!fired) run.broken.push_back("the injection did not fire");
  if (process.signal != 0) {
    run.broken.push_back("ended by signal " + std::to_string(process.signal));
    return;
  }
  for (std::string& sentence : faults::checkEnding(process.exitCode, console, traced.before, clean,
                                                   traced.after, run.outcome)) {
    run.broken.push_back(std::move(sentence));
  }
}

using testing_support::printable;

TEST(FaultInjection, EveryFileCallFailingKeepsEveryPromise) {
  if (faults::stracePath().empty()) GTEST_SKIP() << "strace is not installed";
  testing_support::ScopedTempDir temp;
  const faults::TracedRun clean =
      faults::runTraced(temp.path() + "/clean", "blink2", {}, addOlderBackup);
  ASSERT_EQ(clean.process.exitCode, 0) << clean.process.errors;
  ASSERT_TRUE(contains(clean.trace.console, kDone));
  ASSERT_EQ(clean.after.at(std::string(faults::kBackup)).bytes,
            clean.before.at(std::string(faults::kWorkspace)).bytes);

  const std::vector<Occurrence> occurrences =
      faults::occurrencesFrom(clean.trace, faults::firstWorkCall(clean.trace));
  ASSERT_FALSE(occurrences.empty());
  std::vector<FaultRun> runs;
  for (const Occurrence& occurrence : occurrences) {
    for (bool later : {false, true}) {
      FaultRun& run = runs.emplace_back();
      run.occurrence = occurrence;
      run.later = later;
      run.injections = {occurrence.call + ":error=" + errorFor(occurrence.call) +
                        ":when=" + std::to_string(occurrence.number) + (later ? "+" : "")};
    }
  }
  auto runAll = [&](std::size_t first) {
    faults::runInParallel(runs.size() - first, [&](std::size_t offset) {
      FaultRun& run = runs[first + offset];
      const std::string dir = temp.path() + "/r" + std::to_string(first + offset);
      faults::TracedRun traced = faults::runTraced(dir, "blink2", run.injections, addOlderBackup);
      judge(run, traced, clean.after);
      if (!run.broken.empty()) {
        run.broken.push_back("console:\n" +
                             printable(faults::normalized(traced.trace.console, dir)));
      }
    });
  };
  runAll(0);
  // Each failure that removed temporary files again, with every removal from the failure on
  // failing too (those before it, as the marker's once the project is registered, still work,
  // so that the run reaches the failure).
  const std::size_t singleFaults = runs.size();
  for (std::size_t index = 0; index < singleFaults; ++index) {
    if (!runs[index].deleted || runs[index].outcome != "failed") continue;
    FaultRun run = runs[index];
    const auto failure =
        clean.trace.calls.begin() + static_cast<std::ptrdiff_t>(run.occurrence.index);
    const auto removalsBefore =
        std::count_if(clean.trace.calls.begin(), failure,
                      [](const faults::TracedCall& call) { return call.name == "unlink"; });
    run.injections.push_back("unlink:error=EIO:when=" + std::to_string(removalsBefore + 1) + "+");
    run.deletionFails = true;
    run.broken.clear();
    runs.push_back(std::move(run));
  }
  runAll(singleFaults);

  std::map<std::string, int> callCounts;
  faults::Tally tally;
  for (const FaultRun& run : runs) {
    if (!run.later && !run.deletionFails) ++callCounts[run.occurrence.call];
    faults::count(tally, run.broken, run.outcome, [&] {
      std::string description = "injected";
      for (const std::string& injection : run.injections) description += " " + injection;
      return description + ",";
    });
  }
  std::string calls;
  for (const auto& [call, count] : callCounts) calls += " " + call + "=" + std::to_string(count);
  std::cout << "faults: occurrences after the start:" << calls << "\n";
  std::cout << "faults: " << faults::outcomesOf(tally) << "\n";
  std::cout << "faults: " << runs.size() - singleFaults
            << " of the runs are failures repeated with every removal of a file failing too\n";
  faults::expectAllKept(tally, "faults");
}

}  // namespace
