/*
 * Runs the first steps of a duplication on real files in a temporary directory: reading the
 * project file, planning the destination and copying the files. The steps share one run held by
 * the fixture: the scan leaves the directory key and the two source paths in its plan,
 * planDestination turns these into the new directory and a list of copies, and copyProjectFiles
 * works through that list. Tests of a later step fill in by hand what the scan would have left, so
 * a fault in the scan does not spread to them. What the steps print is collected by a scripted
 * console and compared too, so an unexpected message fails a test as a wrong path does.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/paths.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "project_test_fixture.h"
#include "test_support.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::fileExists;
using testing_support::joinPath;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::ScriptedConsole;
using testing_support::writeBytes;

using project_test::ProjectFixture;

// ---- The workspace directory --------------------------------------------------------------

struct DirectoryCase {
  std::string path;
  std::string directory;
};

// GoogleTest calls this to show the parameter of a failed case. PrintToString quotes the path and
// escapes unprintable bytes, so the empty path and the one with a double-byte character stay
// readable.
void PrintTo(const DirectoryCase& c, std::ostream* out) { *out << testing::PrintToString(c.path); }

class WorkspaceDirectoryTest : public testing::TestWithParam<DirectoryCase> {};

// The separator itself belongs to the result: "/a/b/ws.hws" gives "/a/b/", so a file name can be
// appended directly. A path with no separator gives an empty string, and one that ends in a
// separator comes back whole.
TEST_P(WorkspaceDirectoryTest, EndsAtTheLastSeparator) {
  EXPECT_EQ(workspaceDirectoryOf(GetParam().path), GetParam().directory);
}

// The last case expects a different result by platform: where a backslash is no separator, the
// whole text is one file name and its directory is empty. In the case with 0x5C, the dot after it
// also ends the hex escape; a hex digit there would be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Paths, WorkspaceDirectoryTest,
    testing::Values(DirectoryCase{"/a/b/ws.hws", "/a/b/"}, DirectoryCase{"ws.hws", ""},
                    DirectoryCase{"/ws.hws", "/"}, DirectoryCase{"a/ws.hws", "a/"},
                    DirectoryCase{"/a/b/", "/a/b/"}, DirectoryCase{"", ""},
                    // 0x5C as the second byte of a character is no separator on any system.
                    DirectoryCase{"/a/\x94\x5c.hws", "/a/"},
                    DirectoryCase{"C:\\WorkSpace\\ws\\ws.hws",
                                  platform::isPathSeparator('\\') ? "C:\\WorkSpace\\ws\\" : ""}));

// ---- The scan of the project file ---------------------------------------------------------

struct ScanCase {
  const char* label;
  std::string content;  // a template of the fixture's
  // Both expected paths are templates as well, expanded by the same fixture as the content, so
  // they match whatever temporary directory the test gets.
  std::string sourceSrc;
  std::string sourceC;
};

void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.label; }

class ScanTest : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanTest, FindsTheStartupAndMainCFiles) {
  ProjectFixture fixture;
  fixture.writeProjectFile(GetParam().content);
  ScriptedConsole console("");
  takeConsole();
  NamedFieldScan named;
  ASSERT_TRUE(scanProjectFile(fixture.run, named));
  // The key is the old directory without its first eight bytes. substr throws when the directory
  // is shorter than that, so this line relies on the temporary path being longer.
  EXPECT_EQ(fixture.run.plan.directoryKey, fixture.oldDir.substr(8));
  EXPECT_EQ(fixture.run.plan.sourceSrc, fixture.paths(GetParam().sourceSrc));
  EXPECT_EQ(fixture.run.plan.sourceC, fixture.paths(GetParam().sourceC));
  EXPECT_THAT(console.writes(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, ScanTest,
    testing::Values(
        ScanCase{"project file", R"([PROJECT_DETAILS]
"ws" "@D@" "@D@@/@ws.hwp" "H8S/2600"
[FILES]
"@D@@/@wsstart.src" "Assembly source"
"@D@@/@ws.c" "C source"
"@D@@/@types_beep.c" "C source"
"@D@@/@types_beep.h" "Header"
)",
                 "@D@@/@wsstart.src", "@D@@/@ws.c"},
        ScanCase{"last match wins",
                 "\"@D@@/@a.src\"\r\n\"@D@@/@a.c\"\r\n\"@D@@/@b.src\"\r\n\"@D@@/@b.c\"",
                 "@D@@/@b.src", "@D@@/@b.c"},
        ScanCase{"types_beep.c is never the main file",
                 "\"@D@@/@x.src\"\r\n\"@D@@/@m.c\"\r\n\"@D@@/@types_beep.c\"", "@D@@/@x.src",
                 "@D@@/@m.c"},
        ScanCase{"cut at the first .c", "\"@D@@/@x.src\"\r\n\"@D@@/@ws.cpp\"", "@D@@/@x.src",
                 "@D@@/@ws.c"},
        ScanCase{"fields outside the directory are passed over",
                 "\"@D@@/@x.src\"\r\n\"@D@@/@m.c\"\r\n\"/elsewhere/o.src\"\r\n\"/elsewhere/o.c\"",
                 "@D@@/@x.src", "@D@@/@m.c"},
        // Each mark is the first of its kind, whatever the dots before and between them.
        ScanCase{"dots before both marks", "\"@D@@/@a.b..src.x.c\"", "@D@@/@a.b..src",
                 "@D@@/@a.b..src.x.c"},
        ScanCase{"the .c first", "\"@D@@/@m.c\" \"@D@@/@s.src\"", "@D@@/@m.c\" \"@D@@/@s.src",
                 "@D@@/@m.c"},
        ScanCase{"a .c inside what is not .src", "\"@D@@/@x.sr.cc.src\"", "@D@@/@x.sr.cc.src",
                 "@D@@/@x.sr.c"}));

// Only the directory from its ninth byte on is looked for.
TEST(ScanProjectFile, LooksForTheDirectoryFromItsNinthByteOn) {
  ProjectFixture fixture;
  // "#other##" is exactly eight bytes long, so this path differs from the old directory only in
  // the part that the scan ignores.
  const std::string other = "#other##" + fixture.oldDir.substr(8);
  fixture.writeProjectFile("\"@D@@/@x.src\"\r\n\"" + joinPath(other, "late.c") + "\"");
  ScriptedConsole console("");
  takeConsole();
  NamedFieldScan named;
  ASSERT_TRUE(scanProjectFile(fixture.run, named));
  EXPECT_EQ(fixture.run.plan.directoryKey, fixture.oldDir.substr(8));
  EXPECT_EQ(fixture.run.plan.sourceSrc, fixture.paths("@D@@/@x.src"));
  // The path found keeps its own first eight bytes: the match is made on the key, but the result
  // is not rebuilt from the project's directory.
  EXPECT_EQ(fixture.run.plan.sourceC, joinPath(other, "late.c"));
  EXPECT_THAT(console.writes(), IsEmpty());
}

TEST(ScanProjectFile, ReportsWhatItDidNotFind) {
  ProjectFixture fixture;
  fixture.writeProjectFile(
      "\"@D@@/@types_beep.c\"\r\n\"@D@@/@types_beep.h\"\r\n\"/elsewhere/x.c\"\r\n");
  ScriptedConsole console("");
  takeConsole();
  NamedFieldScan named;
  // Finding neither file does not stop the run. None of the three fields counts: the first is the
  // excluded types_beep.c, the second has neither mark, and the third lies outside the directory.
  ASSERT_TRUE(scanProjectFile(fixture.run, named));
  EXPECT_TRUE(fixture.run.plan.sourceSrc.empty());
  EXPECT_TRUE(fixture.run.plan.sourceC.empty());
  EXPECT_THAT(console.writes(), ElementsAre(std::string(kNoStartupFile) + "\r\n",
                                            std::string(kNoMainCFile) + "\r\n"));
}

TEST(ScanProjectFile, LooksAtEveryFieldWhenTheDirectoryIsShort) {
  ProjectFixture fixture;
  // Five bytes leave nothing from the ninth byte on, so the key is empty, and an empty key is
  // found in any field.
  fixture.run.projects.rows[0].directory = "C:\\ws";
  fixture.writeProjectFile("\"/any/where/s.src\"\r\n\"/any/where/m.c\"\r\n");
  ScriptedConsole console("");
  takeConsole();
  NamedFieldScan named;
  ASSERT_TRUE(scanProjectFile(fixture.run, named));
  EXPECT_EQ(fixture.run.plan.directoryKey, "");
  EXPECT_EQ(fixture.run.plan.sourceSrc, "/any/where/s.src");
  EXPECT_EQ(fixture.run.plan.sourceC, "/any/where/m.c");
}

TEST(ScanProjectFile, StopsTheRunWhenTheProjectFileCannotBeOpened) {
  ProjectFixture fixture;
  ScriptedConsole console("");
  takeConsole();
  NamedFieldScan named;
  // No project file was written in this test, so opening it fails, and the scan returns false
  // rather than warn and go on.
  EXPECT_FALSE(scanProjectFile(fixture.run, named));
  // A fatal check, since the next line reads the first element and must not do so on an empty
  // list.
  ASSERT_EQ(console.writes().size(), 1u);
  // Only the beginning is compared, because the text after the last colon is the reason for the
  // failure and may differ between systems.
  EXPECT_THAT(console.writes()[0],
              testing::StartsWith(std::string(kCannotOpen) + ": " + fixture.projectFile + ": "));
}

// ---- The destination and the copies -------------------------------------------------------

TEST(PlanDestination, CreatesTheNewDirectoryAndNamesEveryPath) {
  ProjectFixture fixture;
  FilePlan& plan = fixture.run.plan;
  const std::string d = fixture.oldDir;
  // Neither source is named after the project, which shows that the new names come from the new
  // project alone: old_start.src becomes ws2start.src and main.c becomes ws2.c.
  plan.sourceSrc = joinPath(d, "old_start.src");
  plan.sourceC = joinPath(d, "main.c");
  ScriptedConsole console("");
  takeConsole();
  ASSERT_TRUE(planDestination(fixture.run));
  const std::string n = fixture.temp.file("ws2");
  // The workspace directory ends in a separator, while the new directory below has none; code that
  // joins paths to them has to keep the two apart.
  EXPECT_EQ(plan.workspaceDir, fixture.temp.path() + platform::kPathSeparator);
  EXPECT_EQ(plan.newDir, n);
  EXPECT_TRUE(std::filesystem::is_directory(n));
  EXPECT_EQ(plan.newProjectFile, joinPath(n, "ws2.hwp"));
  // Pairs of strings are something that gMock can compare and print by itself.
  std::vector<std::pair<std::string, std::string>> copies;
  for (const CopyPair& pair : plan.copies) copies.emplace_back(pair.source, pair.destination);
  // The order is checked along with the names. This test writes none of the source files, so
  // planning does not depend on their being there; a missing one is dealt with when it is copied.
  EXPECT_THAT(
      copies,
      ElementsAre(std::pair(joinPath(d, "defaultsession.hsf"), joinPath(n, "defaultsession.hsf")),
                  std::pair(joinPath(d, "ws.tps"), joinPath(n, "ws2.tps")),
                  std::pair(joinPath(d, "ws.nav"), joinPath(n, "ws2.nav")),
                  std::pair(joinPath(d, "old_start.src"), joinPath(n, "ws2start.src")),
                  std::pair(joinPath(d, "main.c"), joinPath(n, "ws2.c")),
                  std::pair(joinPath(d, "types_beep.c"), joinPath(n, "types_beep.c")),
                  std::pair(joinPath(d, "types_beep.h"), joinPath(n, "types_beep.h"))));
  EXPECT_THAT(console.writes(), IsEmpty());
}

TEST(PlanDestination, StopsTheRunWhenTheDirectoryCannotBeMade) {
  ProjectFixture fixture;
  // An existing directory of the new name, even an empty one, makes the step fail: it is not taken
  // over as the destination.
  std::filesystem::create_directory(fixture.temp.file("ws2"));
  ScriptedConsole console("");
  takeConsole();
  EXPECT_FALSE(planDestination(fixture.run));
  ASSERT_EQ(console.writes().size(), 1u);
  EXPECT_THAT(console.writes()[0], testing::StartsWith(std::string(kCannotMakeDirectory) + ": " +
                                                       fixture.temp.file("ws2") + ": "));
}

// Each path the plan checks against the system's limits, and what a failure there names: the path
// itself for what the run makes under its own name, the folder for the run's own working files.
struct LimitCase {
  const char* label;
  std::string failing;  // a template of the fixture's
  // A view, so it must refer to text that outlives the test cases, as the message constants do.
  std::string_view message;
  std::string named;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.label; }

class PathLimitTest : public testing::TestWithParam<LimitCase> {};

TEST_P(PathLimitTest, APathPastTheLimitsIsToldByWhatTheUserCanShorten) {
  const LimitCase& c = GetParam();
  ProjectFixture fixture;
  const std::string folder = fixture.temp.path();
  const std::string failing = fixture.paths(c.failing);
  std::vector<std::string> checked;
  // A copy of the native platform with one function replaced, so everything else the plan does
  // reaches the real file system.
  platform::Platform table = platform::nativePlatform();
  // The function refers to `checked` and `failing`, which are declared before the console and
  // therefore outlive it. Paths other than the failing one still go through the native check.
  table.checkPathLength = [&](const std::string& path, bool directory) {
    checked.push_back(path);
    if (path == failing) return platform::failure("create", path, "name too long");
    return platform::nativePlatform().checkPathLength(path, directory);
  };
  ScriptedConsole console("", table);
  takeConsole();
  EXPECT_FALSE(planDestination(fixture.run));
  // Shows that the refusal was really reached: a case whose path is spelled differently from the
  // plan's would otherwise be hard to tell from a limit that is not checked.
  EXPECT_THAT(checked, testing::Contains(failing)) << "the plan does not check " << failing;
  // The whole line is compared, so the reason "name too long" must not appear in it.
  EXPECT_THAT(console.writes(),
              ElementsAre(std::string(c.message) + ": " + fixture.paths(c.named) + "\r\n"));
  // The folder holds only what it held before, so a refused length leaves no new directory and no
  // working files behind.
  EXPECT_THAT(testing_support::listDirectory(folder), ElementsAre("ws", "ws.hws"));
}

// In the templates, @W@ stands for the workspace's folder and @N@ for the new directory. The
// marker in the new directory, for example, is refused by its full path, but the message names
// only @N@.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathLimitTest,
    testing::Values(
        LimitCase{"the new directory", "@N@", kPathTooLong, "@N@"},
        // The new directory's, the workspace's and the backup's temporary names are all one.
        LimitCase{"a temporary name beside the workspace", "@W@@/@.projdup-0000000000000000.tmp",
                  kFolderTooLongForWorkFiles, "@W@"},
        LimitCase{"the marker under that name",
                  "@W@@/@.projdup-0000000000000000.tmp@/@.projdup-incomplete",
                  kFolderTooLongForWorkFiles, "@W@"},
        LimitCase{"the new project file", "@N@@/@ws2.hwp", kPathTooLong, "@N@@/@ws2.hwp"},
        LimitCase{"the marker in the new directory", "@N@@/@.projdup-incomplete",
                  kFolderTooLongForWorkFiles, "@N@"},
        LimitCase{"the backup", "@W@@/@ws.hws.bak", kPathTooLong, "@W@@/@ws.hws.bak"},
        LimitCase{"a copy", "@N@@/@types_beep.h", kPathTooLong, "@N@@/@types_beep.h"}),
    testing_support::LabelName());

class CopyTest : public testing::Test {
 protected:
  // The seven source files, each holding its own name, and the plan for them.
  void SetUp() override {
    const std::string d = fixture.oldDir;
    fixture.run.plan.sourceSrc = joinPath(d, "wsstart.src");
    fixture.run.plan.sourceC = joinPath(d, "ws.c");
    for (const char* name : {"defaultsession.hsf", "ws.tps", "ws.nav", "wsstart.src", "ws.c",
                             "types_beep.c", "types_beep.h"}) {
      // The explicit length of 3 keeps the zero byte, which a plain literal would lose. A copy
      // that translated line ends or stopped at a zero byte would then differ from its source.
      writeBytes(joinPath(d, name), std::string("bytes of ") + name + std::string("\r\n\0", 3));
    }
  }

  ProjectFixture fixture;
};

TEST_F(CopyTest, CopiesTheSevenFilesUnderTheirNewNames) {
  ScriptedConsole console("");
  takeConsole();
  // This has to come before the copy step, since it makes the new directory and fills the list
  // that the copy step reads.
  ASSERT_TRUE(planDestination(fixture.run));
  EXPECT_TRUE(copyProjectFiles(fixture.run));
  EXPECT_THAT(console.writes(), IsEmpty());
  for (const CopyPair& pair : fixture.run.plan.copies) {
    EXPECT_EQ(readBytes(pair.destination), readBytes(pair.source)) << pair.destination;
  }
  // The listing also guards the loop above, which would pass without checking anything if the list
  // of copies were empty. The marker is still expected here, so copying the files does not by
  // itself mark the project as finished.
  EXPECT_THAT(testing_support::listDirectory(fixture.run.plan.newDir),
              ElementsAre(kUnfinishedMarker, "defaultsession.hsf", "types_beep.c", "types_beep.h",
                          "ws2.c", "ws2.nav", "ws2.tps", "ws2start.src"));
}

TEST_F(CopyTest, ReportsAFailedCopyAndGoesOn) {
  // A source that is there but cannot be read as a file.
  const std::string source = joinPath(fixture.oldDir, "types_beep.c");
  std::filesystem::remove(source);
  // A directory in the file's place exists but cannot be copied as a file, which makes this a
  // failure and not the skipped copy of a missing file.
  std::filesystem::create_directory(source);
  ScriptedConsole console("");
  takeConsole();
  ASSERT_TRUE(planDestination(fixture.run));
  EXPECT_FALSE(copyProjectFiles(fixture.run));
  ASSERT_EQ(console.writes().size(), 1u);
  EXPECT_THAT(console.writes()[0],
              testing::StartsWith(std::string(kCannotCopy) + ": " + source + ": "));
  EXPECT_FALSE(fileExists(joinPath(fixture.run.plan.newDir, "types_beep.c")));
  // types_beep.h follows types_beep.c in the plan, so its presence proves that the step went on
  // after the failure.
  EXPECT_TRUE(fileExists(joinPath(fixture.run.plan.newDir, "types_beep.h")));
}

// The project has no such file: the new one lacks it too, and the step says which.
TEST_F(CopyTest, LeavesOutAFileTheProjectDoesNotHave) {
  const std::string source = joinPath(fixture.oldDir, "types_beep.c");
  std::filesystem::remove(source);
  ScriptedConsole console("");
  takeConsole();
  ASSERT_TRUE(planDestination(fixture.run));
  // A missing source is only a warning: the step still succeeds, unlike with a source that is
  // there but cannot be copied.
  EXPECT_TRUE(copyProjectFiles(fixture.run));
  EXPECT_THAT(console.writes(), ElementsAre(std::string(kCopySkipped) + ": " + source + "\r\n"));
  EXPECT_FALSE(fileExists(joinPath(fixture.run.plan.newDir, "types_beep.c")));
  EXPECT_TRUE(fileExists(joinPath(fixture.run.plan.newDir, "types_beep.h")));
}

// The message names what is missing: the kind of file the project file named none of, never a
// path of the new project.
class MissingSourceTest : public CopyTest, public testing::WithParamInterface<bool> {};

// The fixture adds WithParamInterface to CopyTest because CopyTest is already a testing::Test;
// TestWithParam would bring in a second one.
TEST_P(MissingSourceTest, SkipsTheCopyAndSaysWhichKindOfFileIsMissing) {
  // True clears the startup file's path and false the main C file's, as the scan leaves them when
  // it finds no such field.
  const bool startup = GetParam();
  (startup ? fixture.run.plan.sourceSrc : fixture.run.plan.sourceC).clear();
  ScriptedConsole console("");
  takeConsole();
  ASSERT_TRUE(planDestination(fixture.run));
  EXPECT_TRUE(copyProjectFiles(fixture.run));
  EXPECT_THAT(console.writes(),
              ElementsAre(std::string(kCopySkipped) + ": " +
                          std::string(startup ? kStartupFile : kMainCFile) + "\r\n"));
  const std::string& newDir = fixture.run.plan.newDir;
  EXPECT_FALSE(fileExists(joinPath(newDir, startup ? "ws2start.src" : "ws2.c")));
  // The other of the two files is still copied, so an empty source affects its own entry only.
  EXPECT_TRUE(fileExists(joinPath(newDir, startup ? "ws2.c" : "ws2start.src")));
}

INSTANTIATE_TEST_SUITE_P(StartupOrMainC, MissingSourceTest, testing::Bool());

}  // namespace
