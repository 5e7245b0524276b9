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

// The leftover of a killed run is removed link by link: a link in it to a folder of the user's
// goes, and what that folder holds stays.
TEST(KilledRunsPosix, ALinkInALeftoverIsRemovedNotFollowed) {
  testing_support::ScopedTempDir temp;
  const testing_support::SampleWorkspace sample =
      testing_support::makeSampleWorkspace(temp.file("ws"));
  const std::string outside = temp.file("outside");
  std::filesystem::create_directory(outside);
  writeBytes(outside + "/keep.h", "the user's");
  const std::string newDir = sample.dir + "/blink2";
  std::filesystem::create_directory(newDir);
  writeBytes(unfinishedMarkerIn(newDir), "");
  ASSERT_EQ(::symlink(outside.c_str(), (newDir + "/inc").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/keep.h").c_str(), (newDir + "/keep.h").c_str()), 0);

  const testing_support::ScriptedRun run =
      testing_support::runScripted(runDuplication, testing_support::answersFor(sample, "blink2"));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(readBytes(outside + "/keep.h"), "the user's");
  EXPECT_FALSE(std::filesystem::is_symlink(newDir + "/inc"));
  EXPECT_FALSE(std::filesystem::exists(newDir + "/keep.h"));
}

}  // namespace
