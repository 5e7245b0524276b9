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
  // The expected startup path, written as a template like the content; the test expands both with
  // the fixture before comparing.
  std::string sourceSrc;
  std::string sourceC;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ScanCase. Without it a failing case would be shown as the raw bytes of the struct instead of its
// label.
void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.label; }

class ScanTest : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanTest, FindsTheStartupAndMainCFiles) {
  ProjectFixture fixture;
  fixture.writeProjectFile(GetParam().content);
  ScriptedConsole console("");
  takeConsole();
  NamedFieldScan named;
  ASSERT_TRUE(scanProjectFile(fixture.run, named));
  // The scan counts bytes from 1 and substr from 0, so its ninth byte is offset 8 here. substr
  // throws when the fixture's directory is shorter than 8 bytes.
  EXPECT_EQ(fixture.run.plan.directoryKey, fixture.oldDir.substr(8));
  EXPECT_EQ(fixture.run.plan.sourceSrc, fixture.paths(GetParam().sourceSrc));
  EXPECT_EQ(fixture.run.plan.sourceC, fixture.paths(GetParam().sourceC));
  EXPECT_THAT(console.writes(), IsEmpty());
}

// A field can hold several quoted items. The path starts at the field's second byte, after the
// opening quote, and ends with the first mark: in "/a/x.c" with its quotes, ".c" is at position 6,
// so six bytes from position 2 give /a/x.c. Hence ws.cpp gives ws.c, and in "the .c first" the
// startup path runs on through the inner quotes to ".src". In the sibling case "_" or a double
// quote follows the directory, not a separator, so those fields don't count.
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
        // A sibling folder named like the project, with either separator, is not inside it.
        ScanCase{"a sibling folder is passed over",
                 "\"@D@@/@x.src\"\r\n\"@D@@/@m.c\"\r\n\"Sibling\" \"@D@_lib/z.c\"\r\n"
                 "\"Sibling\" \"@D@_lib@/@z.src\"\r\n\"@D@\" \"y.c\"",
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
  // The prefix is exactly eight bytes long, so the directory key still matches from the ninth byte
  // on although the path lies elsewhere. The chosen path keeps the foreign prefix, since the key
  // only decides whether a field counts.
  const std::string other = "#other##" + fixture.oldDir.substr(8);
  fixture.writeProjectFile("\"@D@@/@x.src\"\r\n\"" + joinPath(other, "late.c") + "\"");
  ScriptedConsole console("");
  takeConsole();
  NamedFieldScan named;
  ASSERT_TRUE(scanProjectFile(fixture.run, named));
  EXPECT_EQ(fixture.run.plan.directoryKey, fixture.oldDir.substr(8));
  EXPECT_EQ(fixture.run.plan.sourceSrc, fixture.paths("@D@@/@x.src"));
  EXPECT_EQ(fixture.run.plan.sourceC, joinPath(other, "late.c"));
  EXPECT_THAT(console.writes(), IsEmpty());
}

TEST(ScanProjectFile, ReportsWhatItDidNotFind) {
  ProjectFixture fixture;
  // Each field fails for its own reason: the first holds types_beep.c, the second has neither
  // mark, and the third does not hold the directory key.
  fixture.writeProjectFile(
      "\"@D@@/@types_beep.c\"\r\n\"@D@@/@types_beep.h\"\r\n\"/elsewhere/x.c\"\r\n");
  ScriptedConsole console("");
  takeConsole();
  NamedFieldScan named;
  // Finding neither file is no failure: the scan warns and the run goes on with both paths empty.
  ASSERT_TRUE(scanProjectFile(fixture.run, named));
  EXPECT_TRUE(fixture.run.plan.sourceSrc.empty());
  EXPECT_TRUE(fixture.run.plan.sourceC.empty());
  // The startup file's warning comes first, whatever the order of the fields.
  EXPECT_THAT(console.writes(), ElementsAre(std::string(kNoStartupFile) + "\r\n",
                                            std::string(kNoMainCFile) + "\r\n"));
}

TEST(ScanProjectFile, LooksAtEveryFieldWhenTheDirectoryIsShort) {
  ProjectFixture fixture;
  // Five bytes have no ninth, so the key comes out empty and every field passes the directory
  // check.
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

// No project file is written here, so the read fails before any field is looked at.
TEST(ScanProjectFile, StopsTheRunWhenTheProjectFileCannotBeOpened) {
  ProjectFixture fixture;
  ScriptedConsole console("");
  takeConsole();
  NamedFieldScan named;
  EXPECT_FALSE(scanProjectFile(fixture.run, named));
  // One write only: the scan returns before the warnings about missing files. The assertion also
  // guards the index below.
  ASSERT_EQ(console.writes().size(), 1u);
  // Only the start is compared, because the system's own reason follows it.
  EXPECT_THAT(console.writes()[0],
              testing::StartsWith(std::string(kCannotOpen) + ": " + fixture.projectFile + ": "));
}

}  // namespace
