// Failures that the system could only report late: what can be checked is checked before
// anything is made, and a run that fails after it made the new project takes all of it back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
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
// itself still fits: the run ends before anything exists, naming the file it would have made.
TEST(LateFailures, APathPastTheSystemsLimitEndsTheRunBeforeAnythingIsMade) {
  ScopedTempDir temp;
  const SampleWorkspace sample = makeSampleWorkspace(deepFolder(temp));
  const auto before = snapshotTree(sample.dir);
  const std::string name(platform::kPathSeparator == '\\' ? 150 : 100, 'n');
  // Given on the command line: a typed answer holds at most 1022 bytes.
  RunResult result = testing_support::runScriptedWith(
      testing_support::argumentsOf({sample.workspace, "1", name}), runDuplication, "");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.writes, Not(Contains(line(kNewProjectRemoved))));
  ASSERT_GE(result.writes.size(), 2u);
  EXPECT_EQ(result.writes.back(), line(kNotCompleted));
  const std::string newDir = sample.dir + platform::kPathSeparator + name;
  EXPECT_THAT(result.writes[result.writes.size() - 2],
              testing::StartsWith(std::string(kPathTooLong) + ": " + newDir +
                                  platform::kPathSeparator + name));
  EXPECT_EQ(snapshotTree(sample.dir), before);
}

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
        return platform::failure(platform::Call::rename, to, "refused");
      return platform::nativePlatform().rename(from, to, existing);
    };
  } else if (call == "write") {
    table.writeFile = [&](platform::FileHandle& file, std::string_view bytes) {
      if (file.path().find(".projdup-") != std::string::npos && failOnce()) {
        return platform::failure(platform::Call::write, file.path(), "no space");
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
      if (refuse(to)) return platform::failure(platform::Call::copyTo, to.path(), "no space");
      return platform::nativePlatform().copyRange(from, to, count, moved);
    };
    table.writeFile = [refuse](platform::FileHandle& file, std::string_view bytes) {
      if (refuse(file)) return platform::failure(platform::Call::write, file.path(), "no space");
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
