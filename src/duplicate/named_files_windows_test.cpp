// The files a project file names, on Windows, where a name is found in any letter case and with
// its trailing dots dropped: a listing of the folder must not pass over a file the system finds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "named_files_test_fixture.h"
#include "test_support.h"

namespace {

using named_files_test::NamedFilesFixture;
using testing::ElementsAre;
using testing_support::line;
using testing_support::readBytes;
using testing_support::ScriptedRun;

TEST(WindowsNamedFiles, FilesNamedInAnotherCaseOrWithATrailingDotAreCopied) {
  NamedFilesFixture fixture;
  fixture.writeProjectFile(
      "\"@D@@/@UTIL.C\"\r\n\"@D@@/@Inc@/@Util.H\"\r\n\"@D@@/@blink.sub.\"\r\n"
      "\"@D@@/@missing.c\"\r\n\"@D@@/@blinkstart.src\"\r\n\"@D@@/@blink.c\"\r\n");
  std::filesystem::create_directory(fixture.paths("@D@@/@inc"));
  fixture.write("@D@@/@util.c", "int util(void) { return 1; }\r\n");
  fixture.write("@D@@/@inc@/@util.h", "int util(void);\r\n");
  fixture.write("@D@@/@blink.sub", "ROM D,R\r\n");
  ScriptedRun result = fixture.run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_THAT(result.writes, testing::Contains(line(std::string(kNamedFilesCopied) + ": 3")));
  EXPECT_EQ(readBytes(fixture.paths("@N@@/@util.c")), "int util(void) { return 1; }\r\n");
  EXPECT_EQ(readBytes(fixture.paths("@N@@/@inc@/@util.h")), "int util(void);\r\n");
  EXPECT_EQ(readBytes(fixture.paths("@N@@/@blink.sub")), "ROM D,R\r\n");
}

}  // namespace
