// Odd things a POSIX workspace can hold, harmless to a run: a backup name that is a dangling
// link, and a typed path with "." parts.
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

namespace fs = std::filesystem;

using testing::HasSubstr;
using testing::Not;
using testing_support::readBytes;

// The backup's name is replaced as it is, a link that leads nowhere too; its target is not made.
TEST(OddContentsPosix, ADanglingLinkAsTheBackupIsReplaced) {
  testing_support::ScopedTempDir temp;
  const testing_support::SampleWorkspace sample =
      testing_support::makeSampleWorkspace(temp.file("ws"));
  const std::string old = readBytes(sample.workspace);
  const std::string backup = sample.workspace + ".bak";
  fs::create_symlink(temp.file("nowhere"), backup);
  const testing_support::ScriptedRun run =
      testing_support::runScripted(runDuplication, testing_support::answersFor(sample, "blink2"));
  EXPECT_EQ(run.exitCode, 0) << testing_support::joined(run.writes);
  EXPECT_FALSE(fs::is_symlink(backup));
  EXPECT_EQ(readBytes(backup), old);
  EXPECT_FALSE(fs::exists(temp.file("nowhere")));
}

// A typed path with "." parts gives the IDE's files the folders without them.
TEST(OddContentsPosix, DotPartsOfATypedPathAreNotWrittenIntoTheFiles) {
  testing_support::ScopedTempDir temp;
  const testing_support::SampleWorkspace sample =
      testing_support::makeSampleWorkspace(temp.file("ws"));
  const fs::path before = fs::current_path();
  fs::current_path(sample.dir);
  const testing_support::ScriptedRun run =
      testing_support::runScripted(runDuplication, "./././sample.hws\n1\nblink2\n");
  fs::current_path(before);
  EXPECT_EQ(run.exitCode, 0) << testing_support::joined(run.writes);
  for (const std::string& path : {sample.workspace, sample.dir + "/blink2/blink2.hwp"}) {
    EXPECT_THAT(readBytes(path), Not(HasSubstr("/./"))) << path;
    EXPECT_THAT(readBytes(path), HasSubstr(sample.dir + "/blink2/blink2.hwp")) << path;
  }
}

}  // namespace
