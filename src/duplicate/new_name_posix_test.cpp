// The new project's name where POSIX alone has the behaviour: symbolic links.
#include <gtest/gtest.h>

#include <filesystem>

#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "test_support.h"

namespace {

using testing_support::ScopedTempDir;

TEST(NewName, ADanglingLinkInTheWorkspaceDirectoryTakesTheName) {
  ScopedTempDir dir;
  std::filesystem::create_symlink(dir.file("nowhere"), dir.file("gone"));
  DuplicationRun run;
  run.workspacePath = dir.file("ws.hws");
  run.newName = "gone";
  EXPECT_EQ(checkNewName(run), kNameTakenByPath);
}

}  // namespace
