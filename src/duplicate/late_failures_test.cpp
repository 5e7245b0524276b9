// Failures that the system could only report late: what can be checked is checked before
// anything is made, and a run that fails after it made the new project takes all of it back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "sample_workspace.h"
#include "test_support.h"

namespace {

using testing::Contains;
using testing::Not;
using testing_support::line;
using testing_support::makeSampleWorkspace;
using testing_support::SampleWorkspace;
using testing_support::ScopedTempDir;
using testing_support::snapshotTree;

using RunResult = testing_support::ScriptedRun;

RunResult runOn(const SampleWorkspace& sample, const std::string& newName,
                platform::Platform base = platform::nativePlatform()) {
  return testing_support::runScripted(runDuplication, testing_support::answersFor(sample, newName),
                                      std::move(base));
}

bool anyStartsWith(const std::vector<std::string>& writes, const std::string& start) {
  return std::any_of(writes.begin(), writes.end(),
                     [&](const std::string& write) { return write.starts_with(start); });
}

// Where a sample workspace goes so that the new project's file passes the system's limits
// while its folder does not: on Windows any folder (the path's limit is 259 characters there);
// on POSIX, where a name that makes a part past NAME_MAX is refused as too long, a folder deep
// enough that the new project file passes PATH_MAX bytes.
std::string deepFolder(const ScopedTempDir& temp) {
  if (platform::kPathSeparator == '\\') return temp.file("ws");
  constexpr std::size_t kLength = 3940;
  std::string folder = temp.path();
  while (folder.size() + 250 < kLength) {
    folder += "/" + std::string(200, 'd');
    std::filesystem::create_directory(folder);
  }
  return folder + "/" + std::string(kLength - folder.size() - 1, 'w');
}

// A name so long that the files named after it pass the system's limits, where the directory
// itself still fits: the run is refused before anything exists, naming the file it would have
// made, and the dry run says the same.
TEST(LateFailures, APathPastTheSystemsLimitIsRefusedBeforeAnythingIsMade) {
  ScopedTempDir temp;
  const SampleWorkspace sample = makeSampleWorkspace(deepFolder(temp));
  const auto before = snapshotTree(sample.dir);
  const std::string name(platform::kPathSeparator == '\\' ? 150 : 100, 'n');
  const std::string newDir = sample.dir + platform::kPathSeparator + name;
  for (bool dryRun : {false, true}) {
    std::vector<std::string> arguments = {sample.workspace, "1", name};
    if (dryRun) arguments.insert(arguments.begin(), "-n");
    // Given on the command line: a typed answer holds at most 1022 bytes.
    RunResult result = testing_support::runScriptedWith(testing_support::argumentsOf(arguments),
                                                        runDuplication, "");
    EXPECT_EQ(result.exitCode, kRefusedExitCode);
    EXPECT_THAT(result.writes, Not(Contains(line(kNotCompleted))));
    ASSERT_FALSE(result.writes.empty());
    EXPECT_THAT(result.writes.back(),
                testing::StartsWith(std::string(kPathTooLong) + ": " + newDir +
                                    platform::kPathSeparator + name));
    EXPECT_EQ(snapshotTree(sample.dir), before);
  }
}

// A file that the project file names, whose path fits where it is but not in the new folder,
// whose name is one character longer; or, on Windows, whose folder does not fit there, as
// folders have a shorter limit: the run is refused before anything is made, naming the path,
// and the dry run says the same.
struct LongNamedCase {
  const char* label;
  bool folder;  // the folder on the file's way is the path that passes the limits
};

void PrintTo(const LongNamedCase& c, std::ostream* out) { *out << c.label; }

class LongNamedFileTest : public testing::TestWithParam<LongNamedCase> {};

TEST_P(LongNamedFileTest, IsRefusedBeforeAnythingIsMade) {
  const bool windows = platform::kPathSeparator == '\\';
  // POSIX limits the path alone, whatever it names.
  if (GetParam().folder && !windows) GTEST_SKIP() << "a folder's limit is a file's here";
  ScopedTempDir temp;
  const SampleWorkspace sample = makeSampleWorkspace(windows ? temp.file("ws") : deepFolder(temp));
  const char sep = platform::kPathSeparator;
  const std::string blink = sample.dir + sep + "blink";
  // The longest path that fits: 259 characters for a file on Windows and 247 for a folder,
  // PATH_MAX - 1 bytes on POSIX.
  const std::size_t longest = windows ? (GetParam().folder ? 247 : 259) : 4095;
  const std::string folderName =
      GetParam().folder ? std::string(longest - blink.size() - 1, 'f') : "inc";
  const std::string folder = blink + sep + folderName;
  std::filesystem::create_directory(folder);
  const std::string file = GetParam().folder
                               ? folder + sep + "x.h"
                               : folder + sep + std::string(longest - folder.size() - 1, 'h');
  testing_support::writeBytes(file, "#define LONG 1\r\n");
  const std::string projectFile = blink + sep + "blink.hwp";
  testing_support::writeBytes(projectFile,
                              testing_support::readBytes(projectFile) + "\"" + file + "\"\r\n");
  const std::string tooLong =
      sample.dir + sep + "blink2" + (GetParam().folder ? folder : file).substr(blink.size());
  const auto before = snapshotTree(sample.dir);
  for (bool dryRun : {false, true}) {
    std::vector<std::string> arguments = {sample.workspace, "1", "blink2"};
    if (dryRun) arguments.insert(arguments.begin(), "-n");
    RunResult result = testing_support::runScriptedWith(testing_support::argumentsOf(arguments),
                                                        runDuplication, "");
    EXPECT_EQ(result.exitCode, kRefusedExitCode);
    ASSERT_FALSE(result.writes.empty());
    EXPECT_EQ(result.writes.back(), std::string(kPathTooLong) + ": " + tooLong + "\r\n");
    EXPECT_EQ(snapshotTree(sample.dir), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, LongNamedFileTest,
                         testing::Values(LongNamedCase{"a named file", false},
                                         LongNamedCase{"a folder on a named file's way", true}),
                         testing_support::LabelName());

// Each late failure: the call that fails the first time it is asked for this, and the message.
struct LateCase {
  const char* label;
  const char* call;       // the platform call that fails the first time it is asked for this
  std::string_view what;  // the failure's message
};

void PrintTo(const LateCase& c, std::ostream* out) { *out << c.label; }

class LateFailureTest : public testing::TestWithParam<LateCase> {};

// The failure comes after the new directory was made: the run removes what it made, says so,
// leaves the tree as it found it, and a rerun with the same name succeeds.
TEST_P(LateFailureTest, TakesBackWhatItMadeAndARerunWorks) {
  ScopedTempDir temp;
  const SampleWorkspace sample = makeSampleWorkspace(temp.file("ws"));
  const auto before = snapshotTree(sample.dir);
  const std::string call = GetParam().call;
  platform::Platform table = platform::nativePlatform();
  bool failed = false;
  auto failOnce = [&] {
    if (failed) return false;
    failed = true;
    return true;
  };
  if (call == "rename") {
    table.rename = [&](const std::string& from, const std::string& to,
                       platform::Existing existing) {
      // The backup goes in place first; the workspace's own rename fails.
      if (to.ends_with(".hws") && failOnce())
        return Status::failure(platform::Call::rename, to, "refused");
      return platform::nativePlatform().rename(from, to, existing);
    };
  } else if (call == "write") {
    table.writeFile = [&](platform::FileHandle& file, std::string_view bytes) {
      if (file.path().find(".projdup-") != std::string::npos && failOnce()) {
        return Status::failure(platform::Call::write, file.path(), "no space");
      }
      return platform::nativePlatform().writeFile(file, bytes);
    };
  } else if (call == "copy") {
    // The copy's bytes fail to arrive, whether the system moves them or the copy writes them.
    auto refuse = [&](const platform::FileHandle& copy) {
      return copy.path().ends_with("types_beep.h") && failOnce();
    };
    table.copyRange = [refuse](platform::FileHandle& from, platform::FileHandle& to,
                               std::size_t count, std::size_t* moved) {
      if (refuse(to)) return Status::failure(platform::Call::copyTo, to.path(), "no space");
      return platform::nativePlatform().copyRange(from, to, count, moved);
    };
    table.writeFile = [refuse](platform::FileHandle& file, std::string_view bytes) {
      if (refuse(file)) return Status::failure(platform::Call::write, file.path(), "no space");
      return platform::nativePlatform().writeFile(file, bytes);
    };
  }
  RunResult result = runOn(sample, "blink2", table);
  ASSERT_TRUE(failed);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(anyStartsWith(result.writes, std::string(GetParam().what) + ": "));
  ASSERT_GE(result.writes.size(), 2u);
  EXPECT_EQ(result.writes[result.writes.size() - 2], line(kNewProjectRemoved));
  EXPECT_EQ(result.writes.back(), line(kNotCompleted));
  auto after = snapshotTree(sample.dir);
  // The backup may be in place already; it then holds the workspace as it was.
  if (after.count("sample.hws.bak") != 0 && before.count("sample.hws.bak") == 0) {
    EXPECT_EQ(after.at("sample.hws.bak"), before.at("sample.hws"));
    after.erase("sample.hws.bak");
  }
  EXPECT_EQ(after, before);

  RunResult rerun = runOn(sample, "blink2");
  EXPECT_EQ(rerun.exitCode, 0);
  EXPECT_EQ(rerun.writes.back(), line(kDone));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, LateFailureTest,
    testing::Values(LateCase{"a copy", "copy", kCannotCopy},
                    LateCase{"the workspace's new version", "write", kCannotWrite},
                    LateCase{"the workspace's rename", "rename", kCannotReplace}),
    [](const testing::TestParamInfo<LateCase>& param) { return std::string(param.param.call); });

}  // namespace
