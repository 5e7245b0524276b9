// Dry runs (--dry-run): every check and every read of a run, nothing made or changed, and a report
// of what the run would do, which the real run on the same workspace then does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "dry_run_report.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "named_files_test_fixture.h"
#include "platform/platform.h"
#include "sample_workspace.h"
#include "test_support.h"

namespace {

using named_files_test::NamedFilesFixture;
using named_files_test::ProjectWithNamedFiles;
using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::Not;
using testing_support::argumentsOf;
using testing_support::joined;
using testing_support::line;
using testing_support::makeSampleWorkspace;
using testing_support::normalized;
using testing_support::runScriptedWith;
using testing_support::SampleWorkspace;
using testing_support::ScopedTempDir;
using testing_support::ScriptedRun;
using testing_support::snapshotTree;
using testing_support::Tree;
using testing_support::writeBytes;

const dry_run_report::Texts& kTexts = dry_run_report::kOwnTexts;

// What the dry run told, read back from its writes.
dry_run_report::Told toldBy(const std::vector<std::string>& writes) {
  return dry_run_report::toldBy(joined(writes), kTexts);
}

// `path`, a path under `dir`, as snapshotTree keys it.
std::string keyOf(const std::string& path, const std::string& dir) {
  std::string key = path.substr(dir.size() + 1);
  std::replace(key.begin(), key.end(), platform::kPathSeparator, '/');
  return key;
}

// The writes of a dry run without what only a dry run tells, and those of the real run without
// what only it tells, are the same: the steps, the echoes of the new project file, the files
// passed over and told, the refusals and the failures, and the review's lines.
void expectSameMessages(const ScriptedRun& dry, const ScriptedRun& real) {
  dry_run_report::expectSameMessages(joined(dry.writes), joined(real.writes), kTexts);
}

// What the dry run told is what the real run made: the directories and files, each copy with
// the bytes of its source, and the line added before the workspace file's "[INFORMATION]".
void expectToldIsMade(const dry_run_report::Told& told, const std::string& dir,
                      const std::string& workspace, const Tree& before, const Tree& after) {
  dry_run_report::expectToldIsMade(
      told, before, after, keyOf(workspace, dir),
      [&](const std::string& path) { return keyOf(path, dir); },
      [&](const std::string& text) { return normalized(text, dir); });
}

// Runs `arguments` with --dry-run, checks that it changed nothing and ended as a dry run that
// would complete, then runs them for real and checks that the dry run told what that did.
void expectDryRunTellsTheRun(const std::vector<std::string>& arguments, const std::string& dir,
                             const std::string& workspace) {
  const Tree before = snapshotTree(dir);
  std::vector<std::string> dryArguments = {"--dry-run"};
  dryArguments.insert(dryArguments.end(), arguments.begin(), arguments.end());
  const ScriptedRun dry = runScriptedWith(argumentsOf(dryArguments), runDuplication, "");
  EXPECT_EQ(dry.exitCode, 0);
  EXPECT_THAT(dry.waits, IsEmpty());
  ASSERT_FALSE(dry.writes.empty());
  EXPECT_EQ(dry.writes.back(), line(kDryRunDone));
  EXPECT_THAT(dry.writes, Not(Contains(line(kDone))));
  EXPECT_EQ(snapshotTree(dir), before) << "the dry run changed the workspace";

  const ScriptedRun real = runScriptedWith(argumentsOf(arguments), runDuplication, "");
  EXPECT_EQ(real.exitCode, 0);
  EXPECT_EQ(real.writes.back(), line(kDone));
  expectSameMessages(dry, real);
  expectToldIsMade(toldBy(dry.writes), dir, workspace, before, snapshotTree(dir));
}

TEST(DryRun, TellsWhatTheRunDoesOnTheSampleAndChangesNothing) {
  ScopedTempDir temp;
  const SampleWorkspace sample = makeSampleWorkspace(temp.file("ws"));
  expectDryRunTellsTheRun({sample.workspace, "1", "blink2"}, sample.dir, sample.workspace);
}

TEST(DryRun, TellsTheNamedFilesTheFoldersTheFilesPassedOverAndTheReview) {
  ProjectWithNamedFiles fixture;
  const std::string& dir = fixture.temp.path();
  const Tree before = snapshotTree(dir);
  const ScriptedRun dry = runScriptedWith(
      argumentsOf({"-n", fixture.workspacePath, "blink", "ws2"}), runDuplication, "");
  const dry_run_report::Told told = toldBy(dry.writes);
  // The folder and the files that the project file names beyond the seven.
  EXPECT_THAT(told.directories, ElementsAre(fixture.newDir, fixture.paths("@N@@/@inc")));
  EXPECT_THAT(told.copies, Contains(std::pair(fixture.paths("@D@@/@inc@/@util.h"),
                                              fixture.paths("@N@@/@inc@/@util.h"))));
  EXPECT_THAT(told.copies, testing::SizeIs(7 + 4));
  EXPECT_EQ(snapshotTree(dir), before);
  expectDryRunTellsTheRun({fixture.workspacePath, "blink", "ws2"}, dir, fixture.workspacePath);
}

// More lines that still name the old directory than the rewrite keeps for the review: the dry
// run, with no file to read back, makes them again from the old project file.
TEST(DryRun, TellsEveryLineThatStillNamesTheOldDirectoryBeyondThoseTheRewriteKeeps) {
  NamedFilesFixture fixture;
  std::string text = "\"@D@@/@blinkstart.src\"\r\n\"@D@@/@blink.c\"\r\n";
  for (int i = 0; i < 1005; ++i) text += "\"@D@@/@a" + std::to_string(i) + ".c\" -I@D@\r\n";
  fixture.writeProjectFile(text);
  expectDryRunTellsTheRun({fixture.workspacePath, "1", "ws2"}, fixture.temp.path(),
                          fixture.workspacePath);
}

TEST(DryRun, TellsTheLeftoverOfAKilledRunThatTheRunRemoves) {
  ScopedTempDir temp;
  const SampleWorkspace sample = makeSampleWorkspace(temp.file("ws"));
  const std::string leftover = sample.dir + platform::kPathSeparator + "blink2";
  std::filesystem::create_directory(leftover);
  writeBytes(unfinishedMarkerIn(leftover), "");
  // Half a copy of the main C file, as a killed run leaves it.
  const std::string mainC = testing_support::readBytes(
      sample.dir + platform::kPathSeparator + "blink" + platform::kPathSeparator + "blink.c");
  writeBytes(leftover + platform::kPathSeparator + "blink2.c", mainC.substr(0, mainC.size() / 2));
  const Tree before = snapshotTree(sample.dir);
  const ScriptedRun dry =
      runScriptedWith(argumentsOf({"-n", sample.workspace, "1", "blink2"}), runDuplication, "");
  EXPECT_EQ(dry.exitCode, 0);
  EXPECT_THAT(dry.writes, Contains(std::string(kDryRunRemoveLeftover) + ": " + leftover + "\r\n"));
  EXPECT_EQ(snapshotTree(sample.dir), before);
  const ScriptedRun real =
      runScriptedWith(argumentsOf({sample.workspace, "1", "blink2"}), runDuplication, "");
  EXPECT_THAT(real.writes,
              Contains(std::string(kUnfinishedCopyRemoved) + ": " + leftover + "\r\n"));
  expectSameMessages(dry, real);
}

TEST(DryRun, EndsAsTheRunWouldWhenAnAnswerIsRefusedOrACheckFails) {
  ScopedTempDir temp;
  const SampleWorkspace sample = makeSampleWorkspace(temp.file("ws"));
  const Tree before = snapshotTree(sample.dir);
  ScriptedRun dry =
      runScriptedWith(argumentsOf({"-n", sample.workspace, "1", "uart"}), runDuplication, "");
  EXPECT_EQ(dry.exitCode, kRefusedExitCode);
  EXPECT_EQ(dry.writes.back(), line(kNameTakenByProject));
  EXPECT_EQ(snapshotTree(sample.dir), before);

  // A backup that cannot be replaced fails the checks before anything is made.
  std::filesystem::create_directory(sample.workspace + ".bak");
  const Tree withBackup = snapshotTree(sample.dir);
  dry = runScriptedWith(argumentsOf({"-n", sample.workspace, "1", "blink2"}), runDuplication, "");
  EXPECT_EQ(dry.exitCode, 1);
  EXPECT_THAT(dry.writes, Contains(testing::StartsWith(std::string(kCannotReplace) + ": ")));
  EXPECT_EQ(dry.writes.back(), line(kNotCompleted));
  EXPECT_THAT(dry.writes, Not(Contains(line(kNewProjectRemoved))));
  EXPECT_EQ(snapshotTree(sample.dir), withBackup);
  const ScriptedRun real =
      runScriptedWith(argumentsOf({sample.workspace, "1", "blink2"}), runDuplication, "");
  EXPECT_EQ(real.exitCode, 1);
  expectSameMessages(dry, real);
}

TEST(DryRun, TakesTypedAnswersAndPausesAsTheDialogueDoes) {
  ScopedTempDir temp;
  const SampleWorkspace sample = makeSampleWorkspace(temp.file("ws"));
  const Tree before = snapshotTree(sample.dir);
  const ScriptedRun dry = runScriptedWith(argumentsOf({"--dry-run"}), runDuplication,
                                          sample.workspace + "\n2\nuart2\n");
  EXPECT_EQ(dry.exitCode, 0);
  EXPECT_THAT(dry.waits, ElementsAre(3000u));
  EXPECT_EQ(dry.writes.back(), line(kDryRunDone));
  EXPECT_THAT(dry.writes, Contains(std::string(kDryRunMakeDirectory) + ": " + sample.dir +
                                   platform::kPathSeparator + "uart2\r\n"));
  EXPECT_EQ(snapshotTree(sample.dir), before);
}

}  // namespace
