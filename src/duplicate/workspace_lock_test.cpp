// Runs that meet on one workspace: the second waits for the first and then works on the
// workspace as the first left it; a change that another program saves while the registration
// writes is read in, not overwritten.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "sample_workspace.h"
#include "test_support.h"

namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::Not;
using testing_support::line;
using testing_support::makeSampleWorkspace;
using testing_support::readBytes;
using testing_support::SampleWorkspace;
using testing_support::ScopedTempDir;
using testing_support::snapshotTree;
using testing_support::writeBytes;

using RunResult = testing_support::ScriptedRun;

// A whole run that copies project 1 of `sample` to `newName`; see runScripted for the rest.
RunResult runOn(const SampleWorkspace& sample, const std::string& newName,
                const std::function<void(std::size_t)>& onWait = {},
                platform::Platform base = platform::nativePlatform()) {
  return testing_support::runScripted(runDuplication, testing_support::answersFor(sample, newName),
                                      std::move(base), onWait);
}

// Ends in the separator, so a sample at "/t/ws" gives "/t/ws/", which still names the same
// directory.
std::string directoryOfSample(const SampleWorkspace& sample) {
  return sample.dir + platform::kPathSeparator;
}

// A copy of the sample whose workspace directory another holder has locked.
struct HeldWorkspace {
  // A constructor cannot use gtest's ASSERT macros, so the outcome goes into `locked`, which each
  // test asserts before it relies on the lock.
  HeldWorkspace() {
    locked = platform::openFile(directoryOfSample(sample), platform::FileMode::lock, held).ok;
  }
  // The order of the members matters: `sample` is built inside `temp`, and `held`, declared after
  // both, is destroyed first, so the lock goes before the directory's guard does.
  ScopedTempDir temp;
  SampleWorkspace sample = makeSampleWorkspace(temp.file("ws"));
  platform::FileHandle held;
  bool locked = false;
};

// The fixture keeps the lock for the whole test. Its handle belongs to this same process, yet the
// run meets it as another holder's.
TEST(WorkspaceLock, ARunWaitsForTheHolderAndEndsBeforeCreatingAnything) {
  HeldWorkspace fixture;
  ASSERT_TRUE(fixture.locked);
  const SampleWorkspace& sample = fixture.sample;
  const auto before = snapshotTree(sample.dir);

  RunResult result = runOn(sample, "blink2");
  EXPECT_EQ(result.exitCode, 1);
  ASSERT_GE(result.waits.size(), 2u);
  EXPECT_EQ(result.waits.back(), 3000u);
  // A few seconds of short pauses, then the run gives up.
  std::uint32_t waited = 0;
  // Leaves out the last wait, the 3000 checked above, which is no retry pause: waits of 100, 100
  // and 3000 would add up to 200.
  for (std::size_t i = 0; i + 1 < result.waits.size(); ++i) waited += result.waits[i];
  EXPECT_GE(waited, 2000u);
  EXPECT_LE(waited, 10000u);
  // With fewer than two writes, size() - 2 below would wrap around and index out of range.
  ASSERT_GE(result.writes.size(), 2u);
  // Only the start is compared, as the text after the colon depends on the path and the system.
  EXPECT_THAT(result.writes[result.writes.size() - 2],
              testing::StartsWith(std::string(kWorkspaceInUse) + ": "));
  EXPECT_EQ(result.writes.back(), line(kNotCompleted));
  EXPECT_EQ(snapshotTree(sample.dir), before);
}

TEST(WorkspaceLock, ARunGoesOnOnceTheHolderLetsGo) {
  HeldWorkspace fixture;
  ASSERT_TRUE(fixture.locked);
  const SampleWorkspace& sample = fixture.sample;
  platform::FileHandle& held = fixture.held;

  // Waits are counted from 1, so the lock goes during the third pause and the next attempt gets
  // it.
  RunResult result = runOn(sample, "blink2", [&](std::size_t wait) {
    if (wait == 3) (void)platform::closeFile(held);
  });
  EXPECT_EQ(result.exitCode, 0);
  // Three retry pauses, then the closing wait of 3000 that a run which gave up ends with too.
  EXPECT_THAT(result.waits, testing::ElementsAre(100u, 100u, 100u, 3000u));
  EXPECT_EQ(result.writes.back(), line(kDone));
  EXPECT_THAT(readBytes(sample.workspace), HasSubstr("\"blink2\""));
}

// What another run did while this one waited: a project registered at the end of the list.
void registerElsewhere(const SampleWorkspace& sample, const std::string& name) {
  std::string workspace = readBytes(sample.workspace);
  const std::string entry =
      "\"" + name + "\" \"" + sample.dir + platform::kPathSeparator + name + "\" \"x.hwp\" 0\r\n";
  // Inserting before the next section's heading puts the entry last in the project list. A
  // workspace without that heading would make insert throw std::out_of_range.
  workspace.insert(workspace.find("[INFORMATION]"), entry);
  writeBytes(sample.workspace, workspace);
}

TEST(WorkspaceLock, TheWaitingRunKeepsWhatTheOtherRunRegistered) {
  HeldWorkspace fixture;
  ASSERT_TRUE(fixture.locked);
  const SampleWorkspace& sample = fixture.sample;
  platform::FileHandle& held = fixture.held;

  RunResult result = runOn(sample, "blink2", [&](std::size_t) {
    // The entry is written while the lock is still held, so the waiting run cannot get in before
    // it is there.
    registerElsewhere(sample, "other");
    (void)platform::closeFile(held);
  });
  EXPECT_EQ(result.exitCode, 0);
  const std::string workspace = readBytes(sample.workspace);
  EXPECT_THAT(workspace, HasSubstr("\"other\""));
  EXPECT_THAT(workspace, HasSubstr("\"blink2\""));
  // The run adds its project after the other one, which it can do only if it works from the list
  // as it stands after the wait.
  EXPECT_LT(workspace.find("\"other\""), workspace.find("\"blink2\""));
}

TEST(WorkspaceLock, TheWaitingRunRefusesANameTheOtherRunTook) {
  HeldWorkspace fixture;
  ASSERT_TRUE(fixture.locked);
  const SampleWorkspace& sample = fixture.sample;
  platform::FileHandle& held = fixture.held;

  testing_support::Tree before;
  RunResult result = runOn(sample, "blink2", [&](std::size_t) {
    registerElsewhere(sample, "blink2");
    // Taken after the other registration, so that the comparison at the end does not count that
    // entry as a change by this run.
    before = snapshotTree(sample.dir);
    (void)platform::closeFile(held);
  });
  // A refused name still ends with exit code 0, unlike a workspace that stays in use, which gives
  // 1.
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.writes.back(), line(kNameTakenByProject));
  EXPECT_THAT(result.writes, Not(Contains(line(kStepDirectory))));
  EXPECT_EQ(snapshotTree(sample.dir), before);
}

TEST(WorkspaceLock, TheLockIsTheSystemsAndGoesWithItsHandle) {
  ScopedTempDir temp;
  platform::FileHandle first;
  platform::FileHandle second;
  ASSERT_TRUE(platform::openFile(temp.path(), platform::FileMode::lock, first).ok);
  // The second open fails at once instead of blocking, even within one process, and leaves its
  // handle empty.
  Status again = platform::openFile(temp.path(), platform::FileMode::lock, second);
  EXPECT_FALSE(again.ok);
  EXPECT_TRUE(again.heldElsewhere);
  EXPECT_EQ(again.call, platform::Call::lock);
  EXPECT_FALSE(second.isOpen());
  ASSERT_TRUE(platform::closeFile(first).ok);
  Status taken = platform::openFile(temp.path(), platform::FileMode::lock, second);
  EXPECT_TRUE(taken.ok);
  EXPECT_FALSE(taken.heldElsewhere);
  // Closed before the listing, because on Windows the lock is a file in this directory until its
  // handle closes.
  ASSERT_TRUE(platform::closeFile(second).ok);
  // Nothing of the lock stays behind.
  EXPECT_THAT(testing_support::listDirectory(temp.path()), testing::IsEmpty());
}

// Another program saves the workspace while the registration writes its new version: the run
// reads the saved file again and registers in it, so that the other change is kept.
TEST(WorkspaceStamp, AChangeSavedDuringTheRegistrationIsKept) {
  ScopedTempDir temp;
  const SampleWorkspace sample = makeSampleWorkspace(temp.file("ws"));
  const std::string saved = "[WORKSPACE]\r\n\"saved by the IDE\"\r\n";
  platform::Platform table = platform::nativePlatform();
  bool changed = false;
  table.openFile = [&](const std::string& path, platform::FileMode mode, platform::FileHandle& file,
                       platform::FileInfo* info) {
    // The first file the run creates triggers the other program's save. The flag is set at once,
    // so later creations, those of a second attempt included, pass straight through.
    if (mode == platform::FileMode::createNew && !changed) {
      changed = true;
      std::string workspace = readBytes(sample.workspace);
      writeBytes(sample.workspace, saved + workspace.substr(workspace.find("[PROJECTS]")) + "\r\n");
    }
    // Calls the native table directly; going through the table in force would lead back into this
    // lambda without end.
    return platform::nativePlatform().openFile(path, mode, file, info);
  };
  // Worked out before the run replaces the file, with the same steps as the save above, to give
  // the exact bytes the backup must hold.
  const std::string changedWorkspace = [&] {
    std::string workspace = readBytes(sample.workspace);
    return saved + workspace.substr(workspace.find("[PROJECTS]")) + "\r\n";
  }();

  RunResult result = runOn(sample, "blink2", {}, std::move(table));
  // Without this check the test could fail further down without showing that the save never
  // happened.
  ASSERT_TRUE(changed);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.writes.back(), line(kDone));
  const std::string workspace = readBytes(sample.workspace);
  EXPECT_THAT(workspace, testing::StartsWith(saved));
  EXPECT_THAT(workspace, HasSubstr("\"blink2\""));
  // The backup holds the other program's version, not the sample's first one, so it matches what
  // the registration really replaced.
  EXPECT_EQ(readBytes(sample.workspace + ".bak"), changedWorkspace);
  EXPECT_THAT(testing_support::listDirectory(sample.dir),
              Not(Contains(testing::StartsWith(".projdup-"))));
}

}  // namespace
