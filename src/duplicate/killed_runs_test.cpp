#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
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

// Sixteen hexadecimal digits stand between the prefix and the suffix, so clearing takes the name
// for a run's own.
constexpr std::string_view kTemporary = ".projdup-0123456789abcdef.tmp";

testing_support::ScriptedRun duplicateBlink(const SampleWorkspace& sample) {
  return testing_support::runScripted(runDuplication,
                                      testing_support::answersFor(sample, "blink2"));
}

// The sample, its project blink naming a further file, inc/util.h, which the run copies.
SampleWorkspace makeWorkspace(const std::string& dir) {
  SampleWorkspace sample = testing_support::makeSampleWorkspace(dir);
  const std::string blink = joinPath(sample.dir, "blink");
  std::filesystem::create_directory(joinPath(blink, "inc"));
  writeBytes(joinPath(joinPath(blink, "inc"), "util.h"), "#define UTIL 1\r\n");
  const std::string projectFile = joinPath(blink, "blink.hwp");
  writeBytes(projectFile,
             readBytes(projectFile) + "\"" + joinPath(joinPath(blink, "inc"), "util.h") + "\"\r\n");
  return sample;
}

// `path` cut to its first `size` bytes.
void cutShort(const std::string& path, std::size_t size) {
  writeBytes(path, readBytes(path).substr(0, size));
}

// What a run left that registered blink2 and was then killed before it took the marker out (or
// whose marker's removal a power loss undid), after the IDE took the project out of the
// workspace: the workspace as it was before, the new project whole and marked.
void leaveRegisteredMarker(const SampleWorkspace& sample) {
  ASSERT_EQ(duplicateBlink(sample).exitCode, 0);
  writeBytes(sample.workspace, readBytes(sample.workspace + ".bak"));
  writeBytes(unfinishedMarkerIn(joinPath(sample.dir, "blink2")), "");
}

// What a run killed during its copy leaves: the marked directory with some copies, two cut
// short (one of them the new project file), one missing, a folder of named files, and the
// temporary files of an earlier killed run.
void leaveKilledRun(const SampleWorkspace& sample) {
  leaveRegisteredMarker(sample);
  const std::string newDir = joinPath(sample.dir, "blink2");
  cutShort(joinPath(newDir, "blink2.c"), 12);
  cutShort(joinPath(newDir, "blink2.hwp"), 40);
  std::filesystem::remove(joinPath(newDir, "types_beep.h"));
  writeBytes(joinPath(newDir, kTemporary), "half");
  writeBytes(joinPath(sample.dir, kTemporary), "[WORKSPACE]\r\n");
  writeBytes(joinPath(sample.dir, ".projdup-fedcba9876543210.tmp"), "");
}

struct LeftoverCase {
  const char* label;
  void (*leave)(const SampleWorkspace&);
};

void PrintTo(const LeftoverCase& c, std::ostream* out) { *out << c.label; }

class RemovedLeftoverTest : public testing::TestWithParam<LeftoverCase> {};

// A marked folder that holds only what the run would write there again goes, and the rerun
// leaves what a run on a clean workspace does.
TEST_P(RemovedLeftoverTest, AWholeRunClearsItAndCompletes) {
  ScopedTempDir temp;
  const SampleWorkspace clean = makeWorkspace(temp.file("clean"));
  ASSERT_EQ(duplicateBlink(clean).exitCode, 0);

  const SampleWorkspace sample = makeWorkspace(temp.file("killed"));
  GetParam().leave(sample);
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

INSTANTIATE_TEST_SUITE_P(
    Leftovers, RemovedLeftoverTest,
    testing::Values(LeftoverCase{"a run killed during its copy", leaveKilledRun},
                    LeftoverCase{"a registered project's marker", leaveRegisteredMarker}),
    testing_support::LabelName());

// What the user may have put in or changed in a marked folder since a run left it.
struct KeptCase {
  const char* label;
  void (*change)(const std::string& newDir);
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.label; }

class KeptLeftoverTest : public testing::TestWithParam<KeptCase> {};

// Anything in a marked folder that the run would not write there keeps the folder, and
// everything else beside it: the name is refused and nothing is removed.
TEST_P(KeptLeftoverTest, TheNameIsRefusedAndNothingIsRemoved) {
  ScopedTempDir temp;
  const SampleWorkspace sample = makeWorkspace(temp.file("ws"));
  leaveKilledRun(sample);
  const std::string newDir = joinPath(sample.dir, "blink2");
  GetParam().change(newDir);
  const testing_support::Tree before = snapshotTree(sample.dir);
  // In the dialogue, given every answer, and as a dry run.
  for (const std::vector<std::string>& given : std::vector<std::vector<std::string>>{
           {}, {sample.workspace, "1", "blink2"}, {"-n", sample.workspace, "1", "blink2"}}) {
    const testing_support::ScriptedRun run =
        given.empty() ? duplicateBlink(sample)
                      : testing_support::runScriptedWith(testing_support::argumentsOf(given),
                                                         runDuplication, "");
    EXPECT_EQ(run.exitCode, given.empty() ? 0 : kRefusedExitCode);
    EXPECT_THAT(testing_support::joined(run.writes),
                HasSubstr(std::string(kLeftoverKept) + ": " + newDir + "\r\n" +
                          std::string(kNameTakenByPath) + "\r\n"));
    EXPECT_THAT(testing_support::joined(run.writes), Not(HasSubstr(kUnfinishedCopyRemoved)));
    EXPECT_EQ(snapshotTree(sample.dir), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, KeptLeftoverTest,
    testing::Values(KeptCase{"a file of the user's",
                             [](const std::string& newDir) {
                               writeBytes(joinPath(newDir, "notes.txt"), "the user's");
                             }},
                    KeptCase{"a folder of the user's",
                             [](const std::string& newDir) {
                               std::filesystem::create_directory(joinPath(newDir, "doc"));
                             }},
                    KeptCase{"a copy the user edited",
                             [](const std::string& newDir) {
                               const std::string copy = joinPath(newDir, "blink2start.src");
                               std::string bytes = readBytes(copy);
                               bytes[bytes.size() / 2] ^= 1;
                               writeBytes(copy, bytes);
                             }},
                    KeptCase{"a copy the user added to",
                             [](const std::string& newDir) {
                               const std::string copy = joinPath(joinPath(newDir, "inc"), "util.h");
                               writeBytes(copy, readBytes(copy) + "#define MORE 1\r\n");
                             }},
                    KeptCase{"a new project file that the IDE saved",
                             [](const std::string& newDir) {
                               const std::string file = joinPath(newDir, "blink2.hwp");
                               writeBytes(file, readBytes(file) + "[SAVED]\r\n");
                             }},
                    KeptCase{"a marker that is not empty",
                             [](const std::string& newDir) {
                               writeBytes(unfinishedMarkerIn(newDir), "x");
                             }}),
    testing_support::LabelName());

// A marked folder that a project of the workspace lives in, under another name, is that
// project's, whatever it holds.
TEST(KilledRuns, AMarkedFolderThatTheWorkspaceNamesIsKept) {
  ScopedTempDir temp;
  const SampleWorkspace sample = makeWorkspace(temp.file("ws"));
  leaveRegisteredMarker(sample);
  const std::string newDir = joinPath(sample.dir, "blink2");
  const std::string workspace = readBytes(sample.workspace);
  const std::size_t projects = workspace.find("[PROJECTS]\r\n") + 12;
  writeBytes(sample.workspace, workspace.substr(0, projects) + "\"other\" \"" + newDir + "\" \"" +
                                   joinPath(newDir, "blink2.hwp") + "\" 0\r\n" +
                                   workspace.substr(projects));
  const testing_support::Tree before = snapshotTree(sample.dir);
  const testing_support::ScriptedRun run = duplicateBlink(sample);
  EXPECT_THAT(testing_support::joined(run.writes),
              HasSubstr(std::string(kLeftoverKept) + ": " + newDir + "\r\n"));
  EXPECT_EQ(snapshotTree(sample.dir), before);
}

TEST(KilledRuns, AFolderWithoutTheMarkerIsNeverRemoved) {
  ScopedTempDir temp;
  const SampleWorkspace sample = testing_support::makeSampleWorkspace(temp.file("ws"));
  const std::string folder = joinPath(sample.dir, "blink2");
  std::filesystem::create_directory(folder);
  writeBytes(joinPath(folder, "notes.txt"), "the user's");
  // This file shows whether clearing ran at all: it would have been removed.
  writeBytes(joinPath(sample.dir, kTemporary), "");
  const testing_support::ScriptedRun run = duplicateBlink(sample);
  // A refused name still exits with 0, while a removal that fails exits with 1.
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_THAT(testing_support::joined(run.writes), HasSubstr(kNameTakenByPath));
  EXPECT_THAT(testing_support::joined(run.writes), Not(HasSubstr(kUnfinishedCopyRemoved)));
  EXPECT_EQ(readBytes(joinPath(folder, "notes.txt")), "the user's");
  // A refused name stops the run before it takes the workspace: nothing is cleared.
  EXPECT_TRUE(fileExists(joinPath(sample.dir, kTemporary)));
}

TEST(KilledRuns, ALeftoverThatCannotBeRemovedEndsTheRunAndSaysWhich) {
  ScopedTempDir temp;
  const SampleWorkspace sample = makeWorkspace(temp.file("ws"));
  leaveKilledRun(sample);
  const std::string stuck = joinPath(joinPath(sample.dir, "blink2"), "blink2.c");
  platform::Platform table = platform::nativePlatform();
  table.deleteFile = [stuck](const std::string& path) {
    if (path == stuck) return Status::failure(platform::Call::deleteFile, path, "Access is denied");
    return platform::nativePlatform().deleteFile(path);
  };
  const testing_support::ScriptedRun run = testing_support::runScripted(
      runDuplication, testing_support::answersFor(sample, "blink2"), table);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(testing_support::joined(run.writes),
              HasSubstr(std::string(kCannotDelete) + ": " + stuck + ": Access is denied\r\n"));
  EXPECT_THAT(testing_support::joined(run.writes), HasSubstr(kNotCompleted));
  EXPECT_THAT(testing_support::joined(run.writes), Not(HasSubstr(kDone)));
  EXPECT_EQ(readBytes(stuck).size(), 12u);
}

}  // namespace
