// The seven files copied under their new names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "duplicate/steps_testing.h"
#include "platform/platform.h"
#include "project_test_fixture.h"
#include "test_support.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::fileExists;
using testing_support::joinPath;
using testing_support::readBytes;
using testing_support::ScriptedConsole;
using testing_support::writeBytes;

using project_test::ProjectFixture;

// GoogleTest builds a new fixture object for each test and runs SetUp on it, so a test may remove
// a source or empty a plan field without changing what the next one starts from.
class CopyTest : public testing::Test {
 protected:
  // The seven source files, each holding its own name, and the plan for them.
  void SetUp() override {
    const std::string d = fixture.oldDir;
    fixture.run.plan.sourceSrc = joinPath(d, "wsstart.src");
    fixture.run.plan.sourceC = joinPath(d, "ws.c");
    for (const char* name : {"defaultsession.hsf", "ws.tps", "ws.nav", "wsstart.src", "ws.c",
                             "types_beep.c", "types_beep.h"}) {
      // The length 3 keeps the zero byte, at which a plain C string would end. With CR LF and a
      // zero in each file, a copy that translated line ends or stopped at the zero would differ
      // from its source, and the name inside tells a mixed-up pair.
      writeBytes(joinPath(d, name), std::string("bytes of ") + name + std::string("\r\n\0", 3));
    }
  }

  ProjectFixture fixture;
};

TEST_F(CopyTest, CopiesTheSevenFilesUnderTheirNewNames) {
  ScriptedConsole console("");
  takeConsole();
  // The copies go into the directory this step makes, so the test ends here if it fails.
  ASSERT_TRUE(steps_testing::makeDestination(fixture.run, fixture.made));
  EXPECT_TRUE(steps_testing::copyProjectFiles(fixture.run, fixture.made));
  EXPECT_THAT(console.writes(), IsEmpty());
  for (const CopyPair& pair : fixture.run.plan.copies) {
    EXPECT_EQ(readBytes(pair.destination), readBytes(pair.source)) << pair.destination;
  }
  // The match covers the whole listing in order, so a stray file fails it as a missing one does.
  // The marker stands beside the seven copies.
  EXPECT_THAT(testing_support::listDirectory(fixture.run.plan.newDir),
              ElementsAre(kUnfinishedMarker, "defaultsession.hsf", "types_beep.c", "types_beep.h",
                          "ws2.c", "ws2.nav", "ws2.tps", "ws2start.src"));
}

TEST_F(CopyTest, ReportsAFailedCopyAndGoesOn) {
  // A source that is there but cannot be read as a file.
  const std::string source = joinPath(fixture.oldDir, "types_beep.c");
  // A directory under the file's name still exists, so the copy loop must take it as a failure and
  // not skip it as a missing source.
  std::filesystem::remove(source);
  std::filesystem::create_directory(source);
  ScriptedConsole console("");
  takeConsole();
  ASSERT_TRUE(steps_testing::makeDestination(fixture.run, fixture.made));
  // One failed copy makes the whole step return false, even though the loop carries on with the
  // other pairs.
  EXPECT_FALSE(steps_testing::copyProjectFiles(fixture.run, fixture.made));
  ASSERT_EQ(console.writes().size(), 1u);
  // What follows the path describes the error, so the check stops before it.
  EXPECT_THAT(console.writes()[0],
              testing::StartsWith(std::string(kCannotCopy) + ": " + source + ": "));
  EXPECT_FALSE(fileExists(joinPath(fixture.run.plan.newDir, "types_beep.c")));
  EXPECT_TRUE(fileExists(joinPath(fixture.run.plan.newDir, "types_beep.h")));
}

// The project has no such file: the new one lacks it too, and the step says which.
TEST_F(CopyTest, LeavesOutAFileTheProjectDoesNotHave) {
  const std::string source = joinPath(fixture.oldDir, "types_beep.c");
  std::filesystem::remove(source);
  ScriptedConsole console("");
  takeConsole();
  ASSERT_TRUE(steps_testing::makeDestination(fixture.run, fixture.made));
  // A look-up that succeeds and finds nothing is a skip, not an error, so the step still returns
  // true.
  EXPECT_TRUE(steps_testing::copyProjectFiles(fixture.run, fixture.made));
  EXPECT_THAT(console.writes(), ElementsAre(std::string(kCopySkipped) + ": " + source + "\r\n"));
  EXPECT_FALSE(fileExists(joinPath(fixture.run.plan.newDir, "types_beep.c")));
  EXPECT_TRUE(fileExists(joinPath(fixture.run.plan.newDir, "types_beep.h")));
}

// The message names what is missing: the kind of file the project file named none of, never a
// path of the new project.
class MissingSourceTest : public CopyTest, public testing::WithParamInterface<bool> {};

TEST_P(MissingSourceTest, SkipsTheCopyAndSaysWhichKindOfFileIsMissing) {
  // True empties the startup file's path and false the main C file's. This happens before both
  // steps, so the pair has no source by the time the copy loop reaches it and the loop prints the
  // kind in place of a path.
  const bool startup = GetParam();
  (startup ? fixture.run.plan.sourceSrc : fixture.run.plan.sourceC).clear();
  ScriptedConsole console("");
  takeConsole();
  ASSERT_TRUE(steps_testing::makeDestination(fixture.run, fixture.made));
  EXPECT_TRUE(steps_testing::copyProjectFiles(fixture.run, fixture.made));
  EXPECT_THAT(console.writes(),
              ElementsAre(std::string(kCopySkipped) + ": " +
                          std::string(startup ? kStartupFile : kMainCFile) + "\r\n"));
  const std::string& newDir = fixture.run.plan.newDir;
  EXPECT_FALSE(fileExists(joinPath(newDir, startup ? "ws2start.src" : "ws2.c")));
  // The other kind must still arrive under its new name: with the startup file left out, ws2.c is
  // there.
  EXPECT_TRUE(fileExists(joinPath(newDir, startup ? "ws2.c" : "ws2start.src")));
}

// Both values are needed, as each reaches a different arm of the loop's choice between the two
// kinds.
INSTANTIATE_TEST_SUITE_P(StartupOrMainC, MissingSourceTest, testing::Bool());

}  // namespace
