// The scan of the project file: the startup and main C files it names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "project_test_fixture.h"
#include "test_support.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::joinPath;
using testing_support::ScriptedConsole;

using project_test::ProjectFixture;

// ---- The scan of the project file ---------------------------------------------------------

struct ScanCase {
  const char* label;
  std::string content;  // a template of the fixture's
  std::string sourceSrc;
  std::string sourceC;
  // The file chosen is not the project's own (wsstart.src, ws.c), which the scan tells.
  bool otherSrc = false;
  bool otherC = false;
};

void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.label; }

// The warning that the new project's startup or main C file is copied from `source`.
std::string otherStartupLine(std::string_view source) {
  return std::string(kNewStartupFileBefore) + "ws2" + std::string(kNewStartupFileAfter) + ": " +
         std::string(source) + "\r\n";
}
std::string otherMainCLine(std::string_view source) {
  return std::string(kNewMainCFileBefore) + "ws2" + std::string(kNewMainCFileAfter) + ": " +
         std::string(source) + "\r\n";
}

class ScanTest : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanTest, FindsTheStartupAndMainCFiles) {
  const ScanCase& c = GetParam();
  ProjectFixture fixture;
  fixture.writeProjectFile(c.content);
  ScriptedConsole console("");
  takeConsole();
  FileBytes project;
  ASSERT_TRUE(scanProjectFile(fixture.run, project));
  EXPECT_EQ(fixture.run.plan.directoryKey, fixture.oldDir.substr(8));
  EXPECT_EQ(fixture.run.plan.sourceSrc, fixture.paths(c.sourceSrc));
  EXPECT_EQ(fixture.run.plan.sourceC, fixture.paths(c.sourceC));
  std::vector<std::string> told;
  if (c.otherSrc) told.push_back(otherStartupLine(fixture.paths(c.sourceSrc)));
  if (c.otherC) told.push_back(otherMainCLine(fixture.paths(c.sourceC)));
  EXPECT_EQ(console.writes(), told);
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
        // The project's own files are kept against those that come before and after them.
        ScanCase{"own files first",
                 "\"@D@@/@wsstart.src\"\r\n\"@D@@/@ws.c\"\r\n\"@D@@/@src@/@module094.c\"\r\n"
                 "\"@D@@/@src@/@late.src\"",
                 "@D@@/@wsstart.src", "@D@@/@ws.c"},
        ScanCase{"own files after others",
                 "\"@D@@/@early.src\"\r\n\"@D@@/@src@/@module001.c\"\r\n\"@D@@/@wsstart.src\"\r\n"
                 "\"@D@@/@ws.c\"\r\n\"@D@@/@src@/@module094.c\"\r\n\"@D@@/@late.src\"",
                 "@D@@/@wsstart.src", "@D@@/@ws.c"},
        ScanCase{"own files named with /",
                 "\"@D@/wsstart.src\"\r\n\"@D@/ws.c\"\r\n\"@D@@/@late.src\"\r\n\"@D@@/@late.c\"",
                 "@D@/wsstart.src", "@D@/ws.c"},
        ScanCase{"one own file, the other the last match",
                 "\"@D@@/@ws.c\"\r\n\"@D@@/@a.src\"\r\n\"@D@@/@b.src\"\r\n\"@D@@/@m.c\"",
                 "@D@@/@b.src", "@D@@/@ws.c", true, false},
        ScanCase{"last match wins",
                 "\"@D@@/@a.src\"\r\n\"@D@@/@a.c\"\r\n\"@D@@/@b.src\"\r\n\"@D@@/@b.c\"",
                 "@D@@/@b.src", "@D@@/@b.c", true, true},
        // Only the project's own name directly in its directory is its own file.
        ScanCase{"own names elsewhere or longer",
                 "\"@D@@/@ws.c\"\r\n\"@D@@/@src@/@ws.c\"\r\n\"@D@@/@wsstart.src\"\r\n"
                 "\"@D@@/@xwsstart.src\"",
                 "@D@@/@wsstart.src", "@D@@/@ws.c"},
        ScanCase{"no own file in the directory itself",
                 "\"@D@@/@sub@/@wsstart.src\"\r\n\"@D@@/@sub@/@ws.c\"\r\n\"@D@@/@ws2.c\"",
                 "@D@@/@sub@/@wsstart.src", "@D@@/@ws2.c", true, true},
        ScanCase{"types_beep.c is never the main file",
                 "\"@D@@/@x.src\"\r\n\"@D@@/@m.c\"\r\n\"@D@@/@types_beep.c\"", "@D@@/@x.src",
                 "@D@@/@m.c", true, true},
        ScanCase{"types_beep.c after the own file",
                 "\"@D@@/@wsstart.src\"\r\n\"@D@@/@ws.c\"\r\n\"@D@@/@types_beep.c\"",
                 "@D@@/@wsstart.src", "@D@@/@ws.c"},
        ScanCase{"cut at the first .c", "\"@D@@/@x.src\"\r\n\"@D@@/@ws.cpp\"", "@D@@/@x.src",
                 "@D@@/@ws.c", true, false},
        ScanCase{"fields outside the directory are passed over",
                 "\"@D@@/@x.src\"\r\n\"@D@@/@m.c\"\r\n\"/elsewhere/o.src\"\r\n\"/elsewhere/o.c\"",
                 "@D@@/@x.src", "@D@@/@m.c", true, true},
        // A sibling folder named like the project, with either separator, is not inside it.
        ScanCase{"a sibling folder is passed over",
                 "\"@D@@/@x.src\"\r\n\"@D@@/@m.c\"\r\n\"Sibling\" \"@D@_lib/z.c\"\r\n"
                 "\"Sibling\" \"@D@_lib@/@z.src\"\r\n\"@D@\" \"y.c\"",
                 "@D@@/@x.src", "@D@@/@m.c", true, true},
        // Each mark is the first of its kind, whatever the dots before and between them.
        ScanCase{"dots before both marks", "\"@D@@/@a.b..src.x.c\"", "@D@@/@a.b..src",
                 "@D@@/@a.b..src.x.c", true, true},
        ScanCase{"the .c first", "\"@D@@/@m.c\" \"@D@@/@s.src\"", "@D@@/@m.c\" \"@D@@/@s.src",
                 "@D@@/@m.c", true, true},
        ScanCase{"a .c inside what is not .src", "\"@D@@/@x.sr.cc.src\"", "@D@@/@x.sr.cc.src",
                 "@D@@/@x.sr.c", true, true}));

// Only the directory from its ninth byte on is looked for.
TEST(ScanProjectFile, LooksForTheDirectoryFromItsNinthByteOn) {
  ProjectFixture fixture;
  const std::string other = "#other##" + fixture.oldDir.substr(8);
  fixture.writeProjectFile("\"@D@@/@x.src\"\r\n\"" + joinPath(other, "late.c") + "\"");
  ScriptedConsole console("");
  takeConsole();
  FileBytes project;
  ASSERT_TRUE(scanProjectFile(fixture.run, project));
  EXPECT_EQ(fixture.run.plan.directoryKey, fixture.oldDir.substr(8));
  EXPECT_EQ(fixture.run.plan.sourceSrc, fixture.paths("@D@@/@x.src"));
  EXPECT_EQ(fixture.run.plan.sourceC, joinPath(other, "late.c"));
  EXPECT_THAT(console.writes(), ElementsAre(otherStartupLine(fixture.paths("@D@@/@x.src")),
                                            otherMainCLine(joinPath(other, "late.c"))));
}

TEST(ScanProjectFile, ReportsWhatItDidNotFind) {
  ProjectFixture fixture;
  fixture.writeProjectFile(
      "\"@D@@/@types_beep.c\"\r\n\"@D@@/@types_beep.h\"\r\n\"/elsewhere/x.c\"\r\n");
  ScriptedConsole console("");
  takeConsole();
  FileBytes project;
  ASSERT_TRUE(scanProjectFile(fixture.run, project));
  EXPECT_TRUE(fixture.run.plan.sourceSrc.empty());
  EXPECT_TRUE(fixture.run.plan.sourceC.empty());
  EXPECT_THAT(console.writes(), ElementsAre(std::string(kNoStartupFile) + "\r\n",
                                            std::string(kNoMainCFile) + "\r\n"));
}

TEST(ScanProjectFile, LooksAtEveryFieldWhenTheDirectoryIsShort) {
  ProjectFixture fixture;
  fixture.run.projects.rows[0].directory = "C:\\ws";
  fixture.writeProjectFile("\"/any/where/s.src\"\r\n\"/any/where/m.c\"\r\n");
  ScriptedConsole console("");
  takeConsole();
  FileBytes project;
  ASSERT_TRUE(scanProjectFile(fixture.run, project));
  EXPECT_EQ(fixture.run.plan.directoryKey, "");
  EXPECT_EQ(fixture.run.plan.sourceSrc, "/any/where/s.src");
  EXPECT_EQ(fixture.run.plan.sourceC, "/any/where/m.c");
}

TEST(ScanProjectFile, StopsTheRunWhenTheProjectFileCannotBeOpened) {
  ProjectFixture fixture;
  ScriptedConsole console("");
  takeConsole();
  FileBytes project;
  EXPECT_FALSE(scanProjectFile(fixture.run, project));
  ASSERT_EQ(console.writes().size(), 1u);
  EXPECT_THAT(console.writes()[0],
              testing::StartsWith(std::string(kCannotOpen) + ": " + fixture.projectFile + ": "));
}

}  // namespace
