#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "sample_workspace.h"
#include "test_support.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using testing_support::fileExists;
using testing_support::joinPath;
using testing_support::readBytes;
using testing_support::SampleWorkspace;
using testing_support::ScopedTempDir;
using testing_support::snapshotTree;
using testing_support::writeBytes;

constexpr std::string_view kTemporary = ".projdup-0123456789abcdef.tmp";

testing_support::ScriptedRun duplicateBlink(const SampleWorkspace& sample) {
  return testing_support::runScripted(runDuplication,
                                      testing_support::answersFor(sample, "blink2"));
}

// What a run killed during its copy leaves: the marked directory with some copies, one cut
// short, a folder of named files, and the temporary files of an earlier killed run.
void leaveKilledRun(const SampleWorkspace& sample) {
  const std::string newDir = joinPath(sample.dir, "blink2");
  std::filesystem::create_directories(joinPath(newDir, "inc"));
  writeBytes(unfinishedMarkerIn(newDir), "");
  writeBytes(joinPath(newDir, "blink2.c"), "/* half a co");
  writeBytes(joinPath(joinPath(newDir, "inc"), "util.h"), "#define UTIL 1\r\n");
  writeBytes(joinPath(sample.dir, kTemporary), "[WORKSPACE]\r\n");
  writeBytes(joinPath(sample.dir, ".projdup-fedcba9876543210.tmp"), "");
}

TEST(KilledRuns, AWholeRunClearsWhatAKilledRunLeftAndCompletes) {
  ScopedTempDir temp;
  const SampleWorkspace clean = testing_support::makeSampleWorkspace(temp.file("clean"));
  ASSERT_EQ(duplicateBlink(clean).exitCode, 0);

  const SampleWorkspace sample = testing_support::makeSampleWorkspace(temp.file("killed"));
  leaveKilledRun(sample);
  // Names of the user's that only look like ours stay.
  writeBytes(joinPath(sample.dir, ".projdup-notes.tmp"), "mine");
  writeBytes(joinPath(sample.dir, ".projdup-0123456789abcdeg.tmp"), "mine too");
  const testing_support::ScriptedRun run = duplicateBlink(sample);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_THAT(testing_support::joined(run.writes),
              HasSubstr(std::string(kUnfinishedCopyRemoved) + ": " +
                        joinPath(sample.dir, "blink2") + "\r\n"));
  EXPECT_THAT(testing_support::joined(run.writes), HasSubstr(kDone));

  testing_support::Tree expected = snapshotTree(clean.dir);
  expected[".projdup-notes.tmp"] = {testing_support::Entry::Kind::file, "mine"};
  expected[".projdup-0123456789abcdeg.tmp"] = {testing_support::Entry::Kind::file, "mine too"};
  EXPECT_EQ(snapshotTree(sample.dir), expected);
}

TEST(KilledRuns, AFolderWithoutTheMarkerIsNeverRemoved) {
  ScopedTempDir temp;
  const SampleWorkspace sample = testing_support::makeSampleWorkspace(temp.file("ws"));
  const std::string folder = joinPath(sample.dir, "blink2");
  std::filesystem::create_directory(folder);
  writeBytes(joinPath(folder, "notes.txt"), "the user's");
  writeBytes(joinPath(sample.dir, kTemporary), "");
  const testing_support::ScriptedRun run = duplicateBlink(sample);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_THAT(testing_support::joined(run.writes), HasSubstr(kNameTakenByPath));
  EXPECT_THAT(testing_support::joined(run.writes), Not(HasSubstr(kUnfinishedCopyRemoved)));
  EXPECT_EQ(readBytes(joinPath(folder, "notes.txt")), "the user's");
  // A refused name stops the run before it takes the workspace: nothing is cleared.
  EXPECT_TRUE(fileExists(joinPath(sample.dir, kTemporary)));
}

TEST(KilledRuns, ALeftoverThatCannotBeRemovedEndsTheRunAndSaysWhich) {
  ScopedTempDir temp;
  const SampleWorkspace sample = testing_support::makeSampleWorkspace(temp.file("ws"));
  leaveKilledRun(sample);
  const std::string stuck = joinPath(joinPath(sample.dir, "blink2"), "blink2.c");
  platform::Platform table = platform::nativePlatform();
  table.deleteFile = [stuck](const std::string& path) {
    if (path == stuck)
      return platform::failure(platform::Call::deleteFile, path, "Access is denied");
    return platform::nativePlatform().deleteFile(path);
  };
  const testing_support::ScriptedRun run = testing_support::runScripted(
      runDuplication, testing_support::answersFor(sample, "blink2"), table);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(testing_support::joined(run.writes),
              HasSubstr(std::string(kCannotDelete) + ": " + stuck + ": Access is denied\r\n"));
  EXPECT_THAT(testing_support::joined(run.writes), HasSubstr(kNotCompleted));
  EXPECT_THAT(testing_support::joined(run.writes), Not(HasSubstr(kDone)));
  EXPECT_EQ(readBytes(stuck), "/* half a co");
}

}  // namespace
