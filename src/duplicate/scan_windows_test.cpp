// The scan of the project file on Windows, where a file name is the same in any letter case.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "console/console.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "project_test_fixture.h"
#include "test_support.h"

namespace {

using project_test::ProjectFixture;
using testing_support::ScriptedConsole;

// The project's own files named in other letters (the drive and the name) are its own all the
// same: they are kept against a later file, and nothing is told.
TEST(WindowsScanProjectFile, TakesTheOwnFilesInAnyLetterCase) {
  ProjectFixture fixture;
  std::string directory = fixture.oldDir;
  directory[0] = static_cast<char>(std::islower(static_cast<unsigned char>(directory[0]))
                                       ? std::toupper(static_cast<unsigned char>(directory[0]))
                                       : std::tolower(static_cast<unsigned char>(directory[0])));
  ASSERT_NE(directory, fixture.oldDir);
  fixture.writeProjectFile("\"" + directory + "\\WSSTART.src\"\r\n\"" + directory +
                           "\\Ws.c\"\r\n\"@D@\\late.src\"\r\n\"@D@\\late.c\"\r\n");
  ScriptedConsole console("");
  takeConsole();
  FileBytes project;
  ASSERT_TRUE(scanProjectFile(fixture.run, project));
  EXPECT_EQ(fixture.run.plan.sourceSrc, directory + "\\WSSTART.src");
  EXPECT_EQ(fixture.run.plan.sourceC, directory + "\\Ws.c");
  EXPECT_THAT(console.writes(), testing::IsEmpty());
}

}  // namespace
