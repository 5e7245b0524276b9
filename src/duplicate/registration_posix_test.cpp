// Registration where POSIX alone has the behaviour: permission bits and symbolic links.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/registration_test_fixture.h"
#include "duplicate/steps.h"
#include "sample_workspace.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

using testing::ElementsAre;
using testing_support::listDirectory;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::ScriptedConsole;
using testing_support::writeBytes;

using registration_test::kWorkspace;
using registration_test::RegisterFixture;
using registration_test::RewriteRegisterFixture;

// ---- Permission bits and links ----------------------------------------------------------

TEST(RegisterProject, KeepsThePermissionBits) {
  RegisterFixture fixture;
  fixture.writeWorkspace(kWorkspace);
  // These bits are 0644. Both temporary files take the workspace file's properties when they are
  // created, so the mode has to survive the rename onto the workspace and onto the backup alike.
  const fs::perms bits = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                         fs::perms::others_read;
  // fs::permissions replaces the whole mode by default, so the umask under which the file was
  // written plays no part.
  fs::permissions(fixture.run.workspacePath, bits);
  fixture.newProject("ws2");
  ASSERT_TRUE(fixture.registerIt());
  EXPECT_EQ(fs::status(fixture.run.workspacePath).permissions() & fs::perms::mask, bits);
  EXPECT_EQ(fs::status(fixture.run.workspacePath + ".bak").permissions() & fs::perms::mask, bits);
}

// A workspace file of mode 0444 is no refusal on POSIX, where a rename replaces it all the same:
// the run registers the new project, and the file and its backup keep the mode.
TEST(RegisterProject, AWorkspaceWithoutWritePermissionIsRegisteredAndKeepsItsMode) {
  ScopedTempDir temp;
  const testing_support::SampleWorkspace sample =
      testing_support::makeSampleWorkspace(temp.file("ws"));
  const fs::perms bits = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(sample.workspace, bits);
  const testing_support::ScriptedRun run =
      testing_support::runScripted(runDuplication, testing_support::answersFor(sample, "blink2"));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_THAT(run.writes, testing::Contains(testing_support::line(kDone)));
  EXPECT_NE(readBytes(sample.workspace).find("\"blink2\""), std::string::npos);
  EXPECT_EQ(fs::status(sample.workspace).permissions() & fs::perms::mask, bits);
  EXPECT_EQ(fs::status(sample.workspace + ".bak").permissions() & fs::perms::mask, bits);
}

// A workspace of another user, updated by root, stays that user's, and so does its backup.
TEST(RegisterProject, KeepsTheOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  RegisterFixture fixture;
  fixture.writeWorkspace(kWorkspace);
  // chown takes plain numbers, so no account with these ids has to exist. Neither is root's 0, so
  // a file that merely belonged to its creator would fail the checks below.
  constexpr uid_t kOwner = 4242;
  constexpr gid_t kGroup = 4343;
  ASSERT_EQ(::chown(fixture.run.workspacePath.c_str(), kOwner, kGroup), 0);
  fixture.newProject("ws2");
  ASSERT_TRUE(fixture.registerIt());
  for (const std::string& path : {fixture.run.workspacePath, fixture.run.workspacePath + ".bak"}) {
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0) << path;
    EXPECT_EQ(status.st_uid, kOwner) << path;
    EXPECT_EQ(status.st_gid, kGroup) << path;
  }
}

// The backup is written to a temporary file and then renamed to "ws.hws.bak". A rename replaces
// the link itself, whereas opening that name for writing would go through the link and overwrite
// "elsewhere".
TEST(RegisterProject, ReplacesABackupLinkWithoutFollowingIt) {
  RegisterFixture fixture;
  fixture.writeWorkspace(kWorkspace);
  const std::string old = fixture.workspace();
  writeBytes(fixture.temp.file("elsewhere"), "not ours");
  fs::create_symlink(fixture.temp.file("elsewhere"), fixture.run.workspacePath + ".bak");
  fixture.newProject("ws2");
  ASSERT_TRUE(fixture.registerIt());
  EXPECT_FALSE(fs::is_symlink(fixture.run.workspacePath + ".bak"));
  EXPECT_EQ(readBytes(fixture.run.workspacePath + ".bak"), old);
  EXPECT_EQ(readBytes(fixture.temp.file("elsewhere")), "not ours");
}

// registerProject resolves the link first and replaces the file it points to, but it names the
// backup after the path it was given. So "real" ends up with the rewritten ws.hws alone, and
// ws.hws.bak stands beside the link.
TEST(RegisterProject, RewritesTheTargetOfAWorkspaceLink) {
  RegisterFixture fixture;
  fs::create_directory(fixture.temp.file("real"));
  const std::string target = fixture.temp.file("real/ws.hws");
  writeBytes(target, fixture.paths(kWorkspace));
  const std::string old = readBytes(target);
  fs::create_symlink(target, fixture.run.workspacePath);
  fixture.newProject("ws2");
  ASSERT_TRUE(fixture.registerIt());
  EXPECT_TRUE(fs::is_symlink(fixture.run.workspacePath));
  EXPECT_EQ(fs::read_symlink(fixture.run.workspacePath), target);
  EXPECT_THAT(readBytes(target), testing::HasSubstr(fixture.ownLine() + "\r\n[INFORMATION]"));
  EXPECT_EQ(readBytes(fixture.run.workspacePath + ".bak"), old);
  EXPECT_THAT(listDirectory(fixture.temp.file("real")), ElementsAre("ws.hws"));
  EXPECT_THAT(listDirectory(fixture.temp.path()),
              ElementsAre("real", "ws.hws", "ws.hws.bak", "ws2"));
}

TEST(RegisterProject, LeavesTheWorkspaceAloneWhenItsDirectoryIsNotWritable) {
  RegisterFixture fixture;
  fixture.writeWorkspace(kWorkspace);
  const std::string old = fixture.workspace();
  fixture.newProject("ws2");
  // Mode 0500 still allows listing and entering but no new entry, so creating the first temporary
  // file fails. The workspace file itself stays writable: a write in place would succeed, and the
  // comparison with `old` would show it.
  fs::permissions(fixture.temp.path(), fs::perms::owner_read | fs::perms::owner_exec);
  // A user who ignores permissions (root) can write anyway; the test then shows nothing.
  const bool writable = std::ofstream(fixture.temp.file("probe")).is_open();
  if (writable) {
    fs::remove(fixture.temp.file("probe"));
    fs::permissions(fixture.temp.path(), fs::perms::owner_all);
    GTEST_SKIP() << "permissions are not enforced for this user";
  }
  bool ok = fixture.registerIt();
  // The permissions come back before any check, because a failed ASSERT returns at once and the
  // directory's entries could then not be removed.
  fs::permissions(fixture.temp.path(), fs::perms::owner_all);
  EXPECT_FALSE(ok);
  EXPECT_EQ(fixture.workspace(), old);
  ASSERT_EQ(fixture.writes.size(), 1u);
  EXPECT_THAT(fixture.writes[0], testing::StartsWith(std::string(kCannotWrite) + ": "));
  EXPECT_THAT(listDirectory(fixture.temp.path()), ElementsAre("ws.hws", "ws2"));
}

// ---- A new directory that splits a field ------------------------------------------------

// A line feed in the new directory (a POSIX name may hold one) ends the details field inside
// the new directory's path; the file is read back, and the line is the new project's own.
TEST(RegisterProject, TakesTheLineOfTheBytesWrittenWhenTheNewDirectoryHoldsALineFeed) {
  RewriteRegisterFixture fixture("a\nb", "p");
  ASSERT_TRUE(fixture.rewriteAndRegister(
      "[PROJECT_DETAILS]\r\n\"ws\" \"@D@/sub\" \"@D@/ws.hwp\" \"H8S\"\r\n"));
  EXPECT_EQ(readBytes(fixture.run.plan.newProjectFile),
            fixture.paths("[PROJECT_DETAILS]\r\n\"ws2\" \"@N@/sub\" \"@N@/ws2.hwp\" \"H8S\"\r\n"));
  EXPECT_EQ(fixture.line, fixture.ownLine());
  EXPECT_EQ(fixture.registerByReadingBack(), fixture.line);
  EXPECT_EQ(fixture.workspaceReadBack, fixture.workspace);
}

// A CR inside the new directory is no line end; the line is the one read back.
TEST(RegisterProject, TakesTheDetailsLineWhenTheNewDirectoryHoldsACarriageReturn) {
  RewriteRegisterFixture fixture("a\rb", "p");
  ASSERT_TRUE(fixture.rewriteAndRegister(
      "[PROJECT_DETAILS]\r\n\"ws\" \"@D@/sub\" \"@D@/ws.hwp\" \"H8S\"\r\n"));
  EXPECT_EQ(fixture.line, fixture.paths("\"ws2\" \"@N@/sub\" \"@N@/ws2.hwp\" 0"));
  EXPECT_EQ(fixture.registerByReadingBack(), fixture.line);
}

}  // namespace
