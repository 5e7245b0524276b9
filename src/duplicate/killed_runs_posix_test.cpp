#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "sample_workspace.h"
#include "test_support.h"

namespace {

using testing_support::readBytes;
using testing_support::writeBytes;

// A killed run's temporary folder beside the workspace is removed link by link: a link in it to
// a folder of the user's goes, and what that folder holds stays. A link in a marked folder is
// none of the run's: the folder is kept.
TEST(KilledRunsPosix, ALinkInALeftoverIsNeverFollowed) {
  testing_support::ScopedTempDir temp;
  const testing_support::SampleWorkspace sample =
      testing_support::makeSampleWorkspace(temp.file("ws"));
  const std::string outside = temp.file("outside");
  std::filesystem::create_directory(outside);
  writeBytes(outside + "/keep.h", "the user's");
  const std::string staging = sample.dir + "/.projdup-0123456789abcdef.tmp";
  std::filesystem::create_directory(staging);
  writeBytes(unfinishedMarkerIn(staging), "");
  ASSERT_EQ(::symlink(outside.c_str(), (staging + "/inc").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/keep.h").c_str(), (staging + "/keep.h").c_str()), 0);
  const std::string newDir = sample.dir + "/blink3";
  std::filesystem::create_directory(newDir);
  writeBytes(unfinishedMarkerIn(newDir), "");
  ASSERT_EQ(::symlink(outside.c_str(), (newDir + "/inc").c_str()), 0);

  testing_support::ScriptedRun run =
      testing_support::runScripted(runDuplication, testing_support::answersFor(sample, "blink2"));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(staging)));
  EXPECT_EQ(readBytes(outside + "/keep.h"), "the user's");

  run = testing_support::runScripted(runDuplication, testing_support::answersFor(sample, "blink3"));
  EXPECT_THAT(testing_support::joined(run.writes),
              testing::HasSubstr(std::string(kLeftoverKept) + ": " + newDir + "\r\n"));
  EXPECT_TRUE(std::filesystem::is_symlink(newDir + "/inc"));
  EXPECT_EQ(readBytes(outside + "/keep.h"), "the user's");
}

}  // namespace
