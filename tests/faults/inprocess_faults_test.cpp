// Whole runs of the tool in this process, with a failure injected through the platform table at
// every file call of a clean run in turn, once alone and once with every later file call failing
// too: each run must keep the promises of the tool (the user's files intact, the workspace old or
// complete new, an older backup never destroyed, no temporary file left unnamed, a failure never
// reported as success) and close every file it opened.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "promises.h"
#include "sample_workspace.h"
#include "tally.h"
#include "test_support.h"
#include "textfile/textfile.h"

namespace {

using platform::FileHandle;
using platform::FileMode;
using testing_support::contains;
using testing_support::SampleWorkspace;
using testing_support::ScopedTempDir;
using testing_support::ScriptedConsole;
using testing_support::Tree;

constexpr std::string_view kOlderBackup = "an older backup of the workspace\r\n";
constexpr std::string_view kInjectedReason = "injected failure";
// The interruption the tests make, as the exit code it gives the run: SIGINT's on POSIX, and on
// Windows that of any interruption.
#ifdef _WIN32
constexpr int kInterruption = 1;
#else
constexpr int kInterruption = 128 + 2;
#endif

// Which file calls of a run fail.
struct Injection {
  std::size_t call = 0;        // the number of the first failing file call, from 1; 0 for none
  bool later = false;          // every file call after it fails too
  bool deletionsFail = false;  // every deletion fails as well, whatever its number
  // The system copies no range, so that each copy reads and writes, as on Windows.
  bool copiesBuffered = false;
};

// What the table saw of one run.
struct CallLog {
  std::vector<std::string> calls;   // the table member of every file call, in order
  std::size_t injected = 0;         // the calls that failed by injection
  std::size_t deletions = 0;        // the deletions that reached the system
  std::size_t failedDeletions = 0;  // the deletions that failed by injection
  std::set<std::intptr_t> open;     // the handles opened through the table and not yet closed
};

// The status of an injected failure, shaped as the system's own.
platform::Status injected(platform::Call call, std::string_view path) {
  return Status::failure(call, path, kInjectedReason);
}

// A table that forwards every call to the native one, except that each file call is counted in
// `log` and those that `injection` names fail without reaching the system. A failing close still
// releases the handle through the native close, and a failing open or lock still closes the file
// that the handle held, as every open does. Closing a handle that holds no file asks nothing of the
// system and is not counted, nor is the check of a path's length, which asks the system nothing
// on POSIX. A failing lock is not held by anyone else.
platform::Platform faultyTable(const Injection& injection, CallLog& log) {
  const platform::Platform& native = platform::nativePlatform();
  platform::Platform table = native;
  auto fails = [&injection, &log](std::string_view call) {
    log.calls.emplace_back(call);
    const std::size_t number = log.calls.size();
    bool failing = injection.call != 0 &&
                   (number == injection.call || (injection.later && number > injection.call));
    if (failing) ++log.injected;
    return failing;
  };
  table.openFile = [&native, &log, fails](const std::string& path, FileMode mode, FileHandle& file,
                                          platform::FileInfo* info) {
    if (fails("openFile")) {
      if (file.isOpen()) {
        log.open.erase(file.native());
        (void)native.closeFile(file);
      }
      return injected(platform::Call::open, path);
    }
    platform::Status opened = native.openFile(path, mode, file, info);
    if (opened.ok) log.open.insert(file.native());
    return opened;
  };
  table.readFile = [&native, fails](FileHandle& file, char* buffer, std::size_t capacity,
                                    std::size_t* count) {
    if (fails("readFile")) {
      *count = 0;
      return injected(platform::Call::read, file.path());
    }
    return native.readFile(file, buffer, capacity, count);
  };
  table.writeFile = [&native, fails](FileHandle& file, std::string_view bytes) {
    if (fails("writeFile")) return injected(platform::Call::write, file.path());
    return native.writeFile(file, bytes);
  };
  table.copyRange = [&native, &injection, fails](FileHandle& from, FileHandle& to,
                                                 std::size_t count, std::size_t* moved) {
    *moved = 0;
    if (fails("copyRange")) return injected(platform::Call::copyTo, to.path());
    if (injection.copiesBuffered) return Status::success();
    return native.copyRange(from, to, count, moved);
  };
  table.setFileProperties = [&native, fails](FileHandle& file, const platform::FileInfo& from,
                                             platform::Properties which) {
    if (fails("setFileProperties")) return injected(platform::Call::copyPropertiesTo, file.path());
    return native.setFileProperties(file, from, which);
  };
  table.flushFile = [&native, fails](FileHandle& file) {
    if (fails("flushFile")) return injected(platform::Call::flush, file.path());
    return native.flushFile(file);
  };
  table.closeFile = [&native, &log, fails](FileHandle& file) {
    if (!file.isOpen()) return native.closeFile(file);
    log.open.erase(file.native());
    const bool failing = fails("closeFile");
    const std::string path = file.path();
    platform::Status closed = native.closeFile(file);
    return failing ? injected(platform::Call::close, path) : closed;
  };
  table.makeDirectory = [&native, fails](const std::string& path) {
    if (fails("makeDirectory")) return injected(platform::Call::createDirectory, path);
    return native.makeDirectory(path);
  };
  table.removeDirectory = [&native, &log, fails](const std::string& path) {
    // A directory left behind counts as a failed deletion: what it holds stays with it.
    if (fails("removeDirectory")) {
      ++log.failedDeletions;
      return injected(platform::Call::removeDirectory, path);
    }
    return native.removeDirectory(path);
  };
  table.checkReplaceable = [&native, fails](const std::string& path) {
    if (fails("checkReplaceable")) return injected(platform::Call::replace, path);
    return native.checkReplaceable(path);
  };
  table.checkCreatable = [&native, fails](const std::string& path) {
    if (fails("checkCreatable")) return injected(platform::Call::createIn, path);
    return native.checkCreatable(path);
  };
  table.deleteFile = [&native, &injection, &log, fails](const std::string& path) {
    // Counted first, so that a run's numbering does not depend on deletionsFail.
    if (fails("deleteFile") || injection.deletionsFail) {
      ++log.failedDeletions;
      return injected(platform::Call::deleteFile, path);
    }
    ++log.deletions;
    return native.deleteFile(path);
  };
  table.rename = [&native, fails](const std::string& from, const std::string& to,
                                  platform::Existing existing) {
    if (fails("rename")) return injected(platform::Call::rename, to);
    return native.rename(from, to, existing);
  };
  table.syncDirectory = [&native, fails](const std::string& directory, platform::Sync what) {
    const bool whole = what == platform::Sync::fileSystem;
    if (fails(whole ? "syncFileSystem" : "syncDirectory")) {
      return injected(whole ? platform::Call::sync : platform::Call::syncDirectory, directory);
    }
    return native.syncDirectory(directory, what);
  };
  table.lookUpPath = [&native, fails](const std::string& path, platform::PathKind* kind) {
    *kind = platform::PathKind::nothing;
    if (fails("lookUpPath")) return injected(platform::Call::lookUp, path);
    return native.lookUpPath(path, kind);
  };
  table.listDirectory = [&native, fails](
                            const std::string& directory,
                            const std::function<bool(std::string_view, platform::PathKind)>& take) {
    if (fails("listDirectory")) return injected(platform::Call::list, directory);
    return native.listDirectory(directory, take);
  };
  table.pathInfo = [&native, fails](const std::string& path, platform::FileInfo* info) {
    if (fails("pathInfo")) {
      *info = {};
      return injected(platform::Call::stat, path);
    }
    return native.pathInfo(path, info);
  };
  table.fullPath = [&native, fails](const std::string& path, bool resolveLinks, std::string* full) {
    if (fails("fullPath")) return injected(platform::Call::resolve, path);
    return native.fullPath(path, resolveLinks, full);
  };
  return table;
}

// One whole run on a fresh copy of the sample with an older backup beside its workspace file,
// answering to duplicate project 1 to blink2.
struct FaultRun {
  Injection injection;
  SampleWorkspace workspace;
  Tree before;
  Tree after;
  CallLog log;
  int exitCode = -1;
  std::string console;
  std::string outcome;  // completed, failed, refused
  std::vector<std::string> broken;
};

// Makes the workspace at `dir` and runs the tool on it through the faulty table; with
// `interruptFrom`, the user interrupts the run as its file call of that number is made.
FaultRun runWith(const std::string& dir, const Injection& injection,
                 std::size_t interruptFrom = 0) {
  FaultRun run;
  run.injection = injection;
  run.workspace = testing_support::makeSampleWorkspace(dir);
  testing_support::writeBytes(run.workspace.workspace + ".bak", std::string(kOlderBackup));
  run.before = testing_support::snapshotTree(dir);
  {
    platform::Platform table = faultyTable(run.injection, run.log);
    if (interruptFrom != 0) {
      table.interruption = [&run, interruptFrom] {
        return run.log.calls.size() >= interruptFrom ? kInterruption : 0;
      };
    }
    ScriptedConsole console(run.workspace.workspace + "\n1\nblink2\n", std::move(table));
    run.exitCode = runDuplication();
    run.console = console.output();
  }
  if (!run.log.open.empty()) {
    run.broken.push_back(std::to_string(run.log.open.size()) +
                         " file handles opened through the table are still open after the run");
  }
  run.after = testing_support::snapshotTree(dir);
  return run;
}

template <typename Sentences>
void append(std::vector<std::string>& broken, Sentences&& sentences) {
  for (std::string& sentence : sentences) broken.push_back(std::move(sentence));
}

// Judges a run by the promises; adds to run.broken and sets run.outcome.
void judge(FaultRun& run, const FaultRun& clean) {
  // Temporary files may stay only where their deletion failed, and must then be named.
  append(run.broken, testing_support::checkFiles(run.before, clean.after, run.after,
                                                 run.log.failedDeletions > 0));
  append(run.broken, testing_support::checkTemporariesNamed(run.before, run.after, run.console,
                                                            run.workspace.dir));
  if (run.log.failedDeletions == 0) {
    append(run.broken, testing_support::checkNothingLeft(run.before, run.after));
  }
  if (run.log.calls.size() < run.injection.call) {
    run.broken.push_back("the injection did not fire: the run made " +
                         std::to_string(run.log.calls.size()) + " file calls");
  }
  if (run.exitCode < 0) {
    run.broken.push_back("the run did not end through the exit");
    return;
  }
  append(run.broken, testing_support::checkEnding(run.exitCode, run.console, run.before,
                                                  clean.after, run.after, run.outcome));
}

using testing_support::printable;

// The injection of `run` in words: the call that failed first, by number and table member.
std::string describeInjection(const FaultRun& run, const FaultRun& clean) {
  const Injection& injection = run.injection;
  std::string text = "file call " + std::to_string(injection.call) + " (" +
                     clean.log.calls[injection.call - 1] + ") failing";
  text += injection.later ? " with every later file call" : " alone";
  if (injection.deletionsFail) text += ", every deletion failing too";
  if (injection.copiesBuffered) text += ", the copies reading and writing";
  return text;
}

// Swept twice where the system copies ranges: once as it copies, once with every copy reading
// and writing, so that the reads and writes inside the copies fail in turn too.
class InProcessFaultsTest : public testing::TestWithParam<bool> {};

TEST_P(InProcessFaultsTest, EveryFileCallFailingKeepsEveryPromise) {
  const bool copiesBuffered = GetParam();
  ScopedTempDir temp;
  const FaultRun clean = runWith(temp.file("clean"), {0, false, false, copiesBuffered});
  if (copiesBuffered && clean.log.calls == runWith(temp.file("plain"), {}).log.calls) {
    GTEST_SKIP() << "this system's copies read and write already";
  }
  ASSERT_EQ(clean.exitCode, 0) << printable(clean.console);
  ASSERT_TRUE(contains(clean.console, kDone)) << printable(clean.console);
  ASSERT_TRUE(clean.broken.empty()) << clean.broken.front();
  ASSERT_EQ(clean.log.injected, 0u);
  ASSERT_EQ(clean.after.at(std::string(testing_support::kBackup)).bytes,
            clean.before.at(std::string(testing_support::kWorkspace)).bytes);
  ASSERT_EQ(clean.after.count(std::string(testing_support::kNewProjectFile)), 1u);
  const std::size_t total = clean.log.calls.size();
  ASSERT_GT(total, 0u);

  std::vector<FaultRun> runs;
  auto runOne = [&](const Injection& injection) {
    FaultRun run = runWith(temp.file("r" + std::to_string(runs.size())), injection);
    judge(run, clean);
    if (!run.broken.empty()) {
      run.broken.push_back("console:\n" +
                           printable(testing_support::normalized(run.console, run.workspace.dir)));
    }
    // Only what the report needs is kept.
    run.before.clear();
    run.after.clear();
    runs.push_back(std::move(run));
  };
  for (std::size_t call = 1; call <= total; ++call) {
    for (bool later : {false, true}) runOne({call, later, false, copiesBuffered});
  }
  // Each failure that deleted files again, with every deletion failing too.
  const std::size_t singleFaults = runs.size();
  for (std::size_t index = 0; index < singleFaults; ++index) {
    if (runs[index].log.deletions == 0 || runs[index].outcome != "failed") continue;
    Injection injection = runs[index].injection;
    injection.deletionsFail = true;
    runOne(injection);
  }

  std::map<std::string, int> callCounts;
  for (const std::string& call : clean.log.calls) ++callCounts[call];
  faults::Tally tally;
  for (const FaultRun& run : runs) {
    faults::count(tally, run.broken, run.outcome,
                  [&] { return describeInjection(run, clean) + ","; });
  }
  std::string calls;
  for (const auto& [call, count] : callCounts) calls += " " + call + "=" + std::to_string(count);
  std::cout << "faults: in-process, " << total << " file calls in a clean run:" << calls << "\n";
  std::cout << "faults: " << faults::outcomesOf(tally) << "\n";
  std::cout << "faults: " << runs.size() - singleFaults
            << " of the runs are failures repeated with every deletion failing too\n";
  faults::expectAllKept(tally, "faults");
}

INSTANTIATE_TEST_SUITE_P(Copies, InProcessFaultsTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& copies) {
                           return copies.param ? "ReadAndWritten" : "AsTheSystemCopies";
                         });

// The user interrupts the run at each file call of a clean run in turn: until the workspace names
// the new project the run takes back all it made, says so and ends with the interruption's exit
// code; after that it finishes.
TEST(InProcessFaults, AnInterruptionAtEveryFileCallTakesTheRunBackOrLetsItFinish) {
  ScopedTempDir temp;
  const FaultRun clean = runWith(temp.file("clean"), {});
  ASSERT_EQ(clean.exitCode, 0) << printable(clean.console);
  const std::size_t total = clean.log.calls.size();
  std::map<std::string, int> outcomes;
  for (std::size_t call = 1; call <= total; ++call) {
    FaultRun run = runWith(temp.file("i" + std::to_string(call)), {}, call);
    append(run.broken, testing_support::checkFiles(run.before, clean.after, run.after, false));
    append(run.broken, testing_support::checkNothingLeft(run.before, run.after));
    if (run.exitCode == 0 && contains(run.console, kDone)) {
      ++outcomes["finished"];
      if (run.after != clean.after) run.broken.push_back("finished, but not all done");
    } else {
      ++outcomes["taken back"];
      if (run.exitCode != kInterruption) {
        run.broken.push_back("exit code " + std::to_string(run.exitCode));
      }
      if (!contains(run.console, kNotCompleted)) run.broken.push_back("not said to be undone");
      if (testing_support::namesFailure(run.console)) run.broken.push_back("told as a failure");
      const std::string workspace(testing_support::kWorkspace);
      if (run.after.at(workspace) != run.before.at(workspace)) {
        run.broken.push_back("the workspace names the new project, yet the run was undone");
      }
    }
    if (!run.broken.empty()) {
      std::string report = "interrupted at file call " + std::to_string(call) + " (" +
                           clean.log.calls[call - 1] + "), broke:";
      for (const std::string& sentence : run.broken) report += "\n  " + sentence;
      ADD_FAILURE() << report << "\nconsole:\n"
                    << printable(testing_support::normalized(run.console, run.workspace.dir));
    }
  }
  std::cout << "interruptions: " << outcomes["taken back"] << " runs taken back, "
            << outcomes["finished"] << " finished\n";
  EXPECT_GT(outcomes["taken back"], 0);
  EXPECT_GT(outcomes["finished"], 0);
}

}  // namespace
