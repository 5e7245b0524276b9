// Links among the files a project file names (POSIX, where the tool follows them to see where a
// file really lies).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/messages.h"
#include "named_files_test_fixture.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

using named_files_test::NamedFilesFixture;
using testing::ElementsAre;
using testing_support::fileExists;
using testing_support::line;
using testing_support::listDirectory;
using testing_support::readBytes;

std::string told(std::string_view message, const std::string& path) {
  return line(std::string(message) + ": " + path);
}

// A file reached through a link that leaves the project's directory (a linked folder, a linked
// file) is told and not copied, and the new project is told to lack it; a link that stays inside
// is copied as the file it leads to; a link that leads nowhere names nothing and is passed over.
TEST(NamedFilesPosix, DoesNotCopyAFileThatALinkLeadsOutOfTheProject) {
  NamedFilesFixture fixture;
  fs::create_directory(fixture.paths("@W@@/@outside"));
  fixture.write("@W@@/@outside@/@lib.c", "outside\r\n");
  fixture.write("@D@@/@util.c", "inside\r\n");
  fs::create_directory_symlink(fixture.paths("@W@@/@outside"), fixture.paths("@D@@/@ext"));
  fs::create_symlink(fixture.paths("@W@@/@outside@/@lib.c"), fixture.paths("@D@@/@alias.c"));
  fs::create_symlink(fixture.paths("@D@@/@util.c"), fixture.paths("@D@@/@inner.c"));
  fs::create_symlink(fixture.paths("@D@@/@nowhere.c"), fixture.paths("@D@@/@dangling.c"));
  fixture.writeProjectFile(
      "\"@D@@/@ext@/@lib.c\"\r\n\"@D@@/@alias.c\"\r\n\"@D@@/@inner.c\"\r\n"
      "\"@D@@/@dangling.c\"\r\n\"@D@@/@ext\"\r\n\"@D@@/@blinkstart.src\"\r\n\"@D@@/@blink.c\"\r\n");
  const auto before = fixture.snapshot();
  testing_support::ScriptedRun result = fixture.run();
  EXPECT_EQ(result.exitCode, 0);
  ASSERT_FALSE(result.writes.empty());
  EXPECT_EQ(result.writes.back(), line(kDone));
  const std::vector<std::string>& writes = result.writes;
  auto from = std::find(writes.begin(), writes.end(), line(kStepCopy));
  auto to = std::find(writes.begin(), writes.end(), line(kStepRewrite));
  EXPECT_THAT(std::vector<std::string>(from + 1, to),
              ElementsAre(told(kNotCopiedLeavesDirectory, fixture.paths("@D@@/@ext@/@lib.c")),
                          told(kNotCopiedLeavesDirectory, fixture.paths("@D@@/@alias.c")),
                          line(std::string(kNamedFilesCopied) + ": 1")));
  auto registered = std::find(writes.begin(), writes.end(), line(kStepRegister));
  EXPECT_THAT(std::vector<std::string>(registered + 1, writes.end() - 1),
              ElementsAre(told(kNewProjectLacksFile, fixture.paths("@N@@/@ext@/@lib.c")),
                          told(kNewProjectLacksFile, fixture.paths("@N@@/@alias.c"))));
  EXPECT_FALSE(fileExists(fixture.paths("@N@@/@ext")));
  EXPECT_FALSE(fileExists(fixture.paths("@N@@/@dangling.c")));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fixture.paths("@N@@/@inner.c"))));
  EXPECT_EQ(readBytes(fixture.paths("@N@@/@inner.c")), "inside\r\n");
  EXPECT_EQ(listDirectory(fixture.paths("@W@@/@outside")), std::vector<std::string>{"lib.c"});
  auto after = fixture.snapshot();
  std::erase_if(after, [&](const auto& entry) {
    return entry.first.starts_with(fixture.newName) || entry.first.starts_with("ws.hws");
  });
  auto kept = before;
  kept.erase("ws.hws");
  EXPECT_EQ(after, kept);
}

}  // namespace
