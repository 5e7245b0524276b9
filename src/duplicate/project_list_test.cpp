#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "test_support.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing_support::ScopedTempDir;
using testing_support::ScriptedConsole;
using testing_support::writeBytes;

// A workspace file whose "[PROJECTS]" list holds `lines`, each ended with CR LF.
std::string workspaceWith(const std::vector<std::string>& lines) {
  // The quoted lines before and after the list look like project lines, so a list opened too early
  // or closed too late would show as an extra row.
  std::string content = "[WORKSPACE]\r\n\"ws\" \"C:\\WorkSpace\\ws\"\r\n[PROJECTS]\r\n";
  for (const std::string& line : lines) content += line + "\r\n";
  return content + "[INFORMATION]\r\n\"about\"\r\n";
}

// What readProjectList did with one workspace file.
struct Listing {
  DuplicationRun run;
  bool ok = false;
  std::vector<std::string> writes;
  std::string workspace;  // the file's bytes
};

Listing listProjects(const std::string& workspace) {
  ScopedTempDir dir;
  writeBytes(dir.file("ws.hws"), workspace);
  ScriptedConsole console("");
  takeConsole();
  Listing listing;
  listing.workspace = workspace;
  listing.run.workspacePath = dir.file("ws.hws");
  listing.ok = readProjectList(listing.run);
  // Copied out here because the console ends with this function.
  listing.writes = console.writes();
  return listing;
}

// Which of `candidates` a project line of `workspace` has as its name, as each pass that looks
// at the names finds them: the listing and rereadProjectList must agree.
std::vector<std::string> namesFound(const std::string& workspace,
                                    const std::vector<std::string>& candidates) {
  ScopedTempDir dir;
  writeBytes(dir.file("ws.hws"), workspace);
  ScriptedConsole console("");
  takeConsole();
  std::vector<std::string> found;
  for (const std::string& candidate : candidates) {
    SCOPED_TRACE(candidate);
    DuplicationRun run;
    run.workspacePath = dir.file("ws.hws");
    run.newName = candidate;
    EXPECT_TRUE(readProjectList(run));
    const bool listed = listsName(run.projects, candidate);
    run.projects = ProjectTable();
    EXPECT_TRUE(rereadProjectList(run));
    EXPECT_EQ(listsName(run.projects, candidate), listed) << "rereadProjectList";
    if (listed) found.push_back(candidate);
  }
  return found;
}

// The bytes of one menu line.
std::string menuLine(int row, const std::string& name) {
  return std::to_string(row) + " : " + name + "\r\n";
}

// ---- The parse of one project line --------------------------------------------------------

struct LineCase {
  const char* label;
  std::string line;
  std::string name;
  std::string directory;
  std::string projectFile;
};

// GoogleTest calls this to show the parameter of a failed case; without it the struct would be
// shown as raw bytes.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.label; }

// C:\開発 部\ファーム 開発\ws in code page 932: blanks between double-byte characters.
const std::string kJapaneseDir =
    "C:\\\x8a\x4a\x94\xad \x95\x94\\\x83\x74\x83\x40\x81\x5b\x83\x80 \x8a\x4a\x94\xad\\ws";

class ProjectLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ProjectLineTest, TakesTheThreeItems) {
  const LineCase& c = GetParam();
  Listing listing = listProjects(workspaceWith({c.line}));
  ASSERT_TRUE(listing.ok);
  ASSERT_EQ(listing.run.projects.count, 1);
  const ProjectEntry& row = listing.run.projects.rows[0];
  EXPECT_EQ(row.name, c.name);
  EXPECT_EQ(row.directory, c.directory);
  EXPECT_EQ(row.projectFile, c.projectFile);
  EXPECT_THAT(listing.writes, ElementsAre(menuLine(1, c.name)));
  // The look for the new name takes the same name as the listing.
  if (!c.name.empty()) {
    EXPECT_THAT(namesFound(listing.workspace, {c.name}), ElementsAre(c.name));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ProjectLineTest,
    testing::Values(
        LineCase{"normal", R"("ws" "C:\WorkSpace\ws\ws" "C:\WorkSpace\ws\ws\ws.hwp" 0)", "ws",
                 R"(C:\WorkSpace\ws\ws)", R"(C:\WorkSpace\ws\ws\ws.hwp)"},
        LineCase{"empty quoted name", R"("" "dir" "dir\p.hwp" 0)", "", "dir", R"(dir\p.hwp)"},
        LineCase{"empty quoted directory", R"("p" "" "p.hwp" 0)", "p", "", "p.hwp"},
        // The item with no blank after it is the rest of the line without its closing quote.
        LineCase{"no fourth item", R"("p" "dir" "dir\p.hwp")", "p", "dir", R"(dir\p.hwp)"},
        LineCase{"two items", R"("p" "dir")", "p", "dir", ""},
        LineCase{"one item", R"("p")", "p", "", ""},
        LineCase{"unquoted word", "word", "ord", "", ""}, LineCase{"one byte", "x", "", "", ""},
        // A quoted item is what stands between its quotes, its blanks included.
        LineCase{"blanks in every item",
                 R"("my app" "C:\My Work\ws\my app" "C:\My Work\ws\my app\my app.hwp" 0)", "my app",
                 R"(C:\My Work\ws\my app)", R"(C:\My Work\ws\my app\my app.hwp)"},
        LineCase{"Japanese folders with blanks",
                 "\"ws\" \"" + kJapaneseDir + "\" \"" + kJapaneseDir + "\\ws.hwp\" 0", "ws",
                 kJapaneseDir, kJapaneseDir + "\\ws.hwp"},
        LineCase{"blank in the last item", R"("p" "a b" "a b\p.hwp")", "p", "a b", R"(a b\p.hwp)"},
        LineCase{"leading blank in item", R"("a" " b" "c" 0)", "a", " b", "c"},
        LineCase{"trailing blank in item", R"("a " "b" "c" 0)", "a ", "b", "c"},
        LineCase{"empty quoted item beside blanks", R"("p" "" "a b\p.hwp" 0)", "p", "",
                 R"(a b\p.hwp)"},
        // Unquoted and half-quoted items keep the blank rule: an item runs to the byte before the
        // next blank, and the next one starts two bytes after that blank.
        LineCase{"unquoted items", "abc def ghi 0", "b", "e", "h"},
        LineCase{"quote not closed before a blank", R"("a"x "b" "c" 0)", "a\"", "b", "c"},
        LineCase{"last item not closed", R"("p" "dir" "dir\p.hwp)", "p", "dir", R"(dir\p.hwp)"},
        // A blank where an item starts gives the empty item; the next item starts after it.
        LineCase{"three blanks", R"("a"   "b" "c" 0)", "a", "", "b"},
        LineCase{"one-byte item", R"("a" x "c" 0)", "a", "", "c"},
        LineCase{"blank line", "", "", "", ""}));

// ---- The list and the menu ----------------------------------------------------------------

TEST(ReadProjectList, ListsTheRowsBetweenTheHeadersAsMenuLines) {
  Listing listing = listProjects(workspaceWith({
      R"("blink" "C:\ws\blink" "C:\ws\blink\blink.hwp" 0)",
      R"("uart" "C:\ws\uart" "C:\ws\uart\uart.hwp" 0)",
  }));
  ASSERT_TRUE(listing.ok);
  EXPECT_EQ(listing.run.projects.count, 2);
  EXPECT_EQ(listing.run.projects.rows[1].projectFile, R"(C:\ws\uart\uart.hwp)");
  // Neither the workspace line before "[PROJECTS]" nor the line after "[INFORMATION]" is a row.
  // The whole menu goes out in one write.
  EXPECT_THAT(listing.writes, ElementsAre(menuLine(1, "blink") + menuLine(2, "uart")));
  // The names of both rows are found; "ws" (the workspace line) and "about" (the line after
  // "[INFORMATION]") are no project's.
  EXPECT_THAT(namesFound(listing.workspace, {"blink", "uart", "ws", "about", "", "blink2"}),
              ElementsAre("blink", "uart"));
}

TEST(ReadProjectList, TakesLfOnlyLinesAndAListRunningToTheEndOfTheFile) {
  // The last line has neither a line end nor "[INFORMATION]" after it, and must still arrive as a
  // field and become a row.
  Listing listing = listProjects("[PROJECTS]\n\"a\" \"d\" \"f\" 0\n\"b\" \"e\" \"g\" 0");
  ASSERT_TRUE(listing.ok);
  EXPECT_EQ(listing.run.projects.count, 2);
  EXPECT_EQ(listing.run.projects.rows[1].projectFile, "g");
}

TEST(ReadProjectList, RecognisesTheHeadersAnywhereInAField) {
  Listing listing = listProjects(
      "x[PROJECTS]y\r\n\"a\" \"d\" \"f\" 0\r\n--[INFORMATION]--\r\n\"b\" \"e\" \"g\" 0\r\n");
  ASSERT_TRUE(listing.ok);
  EXPECT_EQ(listing.run.projects.count, 1);
  EXPECT_EQ(listing.run.projects.rows[0].name, "a");
  // An empty second row shows that the line after the closing header was not taken at all, rather
  // than stored and left uncounted.
  EXPECT_TRUE(listing.run.projects.rows[1].name.empty());
  EXPECT_THAT(namesFound(listing.workspace, {"a", "b"}), ElementsAre("a"));
}

TEST(ReadProjectList, ALineWithACommaGivesTwoRows) {
  Listing listing = listProjects(workspaceWith({R"("a" "d" "f" 0,"b" "e" "g" 0)"}));
  ASSERT_TRUE(listing.ok);
  EXPECT_EQ(listing.run.projects.count, 2);
  EXPECT_EQ(listing.run.projects.rows[0].projectFile, "f");
  EXPECT_EQ(listing.run.projects.rows[1].name, "b");
  EXPECT_THAT(listing.writes, ElementsAre(menuLine(1, "a") + menuLine(2, "b")));
  EXPECT_THAT(namesFound(listing.workspace, {"a", "b", "d"}), ElementsAre("a", "b"));
}

TEST(ReadProjectList, ASecondHeaderOverwritesFromRowOneAndKeepsHigherRows) {
  Listing listing = listProjects(
      "[PROJECTS]\r\n\"a\" \"d1\" \"f1\" 0\r\n\"b\" \"d2\" \"f2\" 0\r\n\"c\" \"d3\" \"f3\" 0\r\n"
      "[INFORMATION]\r\n[PROJECTS]\r\n\"z\" \"d9\" \"f9\" 0\r\n[INFORMATION]\r\n");
  ASSERT_TRUE(listing.ok);
  DuplicationRun& run = listing.run;
  EXPECT_EQ(run.projects.count, 1);
  EXPECT_EQ(run.projects.rows[0].name, "z");
  EXPECT_EQ(run.projects.rows[0].directory, "d9");
  EXPECT_EQ(run.projects.rows[2].projectFile, "f3");
  // The menu shows each row as it was read, the second section's from 1 again.
  EXPECT_THAT(listing.writes, ElementsAre(menuLine(1, "a") + menuLine(2, "b") + menuLine(3, "c") +
                                          menuLine(1, "z")));
  run.selection = 3;
  EXPECT_TRUE(selectionIsValid(run));
  EXPECT_EQ(selectedProject(run).name, "c");
  // The names of both sections are found, those of the first as well as the one overwriting it.
  EXPECT_THAT(namesFound(listing.workspace, {"a", "b", "c", "z", "d1", "f9", "y"}),
              ElementsAre("a", "b", "c", "z"));
}

TEST(ReadProjectList, ListsTwentyRowsAndSaysThatTheRestAreNot) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 22; ++i) {
    std::string n = "p" + std::to_string(i);
    lines.push_back("\"" + n + "\" \"d\" \"" + n + ".hwp\" 0");
  }
  Listing listing = listProjects(workspaceWith(lines));
  ASSERT_TRUE(listing.ok);
  EXPECT_EQ(listing.run.projects.count, 20);
  EXPECT_EQ(listing.run.projects.unlisted, 2);
  EXPECT_EQ(listing.run.projects.rows[19].name, "p20");
  std::string menu;
  for (int i = 1; i <= 20; ++i) menu += menuLine(i, "p" + std::to_string(i));
  EXPECT_THAT(listing.writes, ElementsAre(menu, std::string(kTooManyProjects) + "\r\n"));
  // Names beyond the menu still count as taken.
  EXPECT_THAT(namesFound(listing.workspace, {"p1", "p20", "p21", "p22", "p23", "d"}),
              ElementsAre("p1", "p20", "p21", "p22"));
}

// A file of many "[PROJECTS]" sections shows every row of each, and its menu is held a table's
// rows at a time, not whole.
TEST(ReadProjectList, WritesTheMenuOfManySectionsATableOfRowsAtATime) {
  std::string workspace;
  for (int i = 1; i <= 45; ++i) {
    workspace += "[PROJECTS]\r\n\"p" + std::to_string(i) + "\" \"d\" \"f\" 0\r\n";
  }
  Listing listing = listProjects(workspace);
  ASSERT_TRUE(listing.ok);
  std::vector<std::string> expected(3);
  for (int i = 1; i <= 45; ++i) expected[(i - 1) / 20] += menuLine(1, "p" + std::to_string(i));
  EXPECT_THAT(listing.writes, ElementsAreArray(expected));
}

TEST(ReadProjectList, ReportsAWorkspaceFileThatCannotBeOpened) {
  ScopedTempDir dir;
  ScriptedConsole console("");
  takeConsole();
  DuplicationRun run;
  run.workspacePath = dir.file("missing.hws");
  EXPECT_FALSE(readProjectList(run));
  ASSERT_EQ(console.writes().size(), 1u);
  // Only the start and the end of the message are fixed; what stands between them is left open.
  EXPECT_THAT(console.writes()[0],
              testing::StartsWith(std::string(kCannotOpen) + ": " + run.workspacePath + ": "));
  EXPECT_THAT(console.writes()[0], testing::EndsWith("\r\n"));
}

// ---- The names of the project lines ----------------------------------------------------------

// The list read again under the lock is the file as it is then: its rows and its names.
TEST(RereadProjectList, ReadsTheFileAgainAndPrintsNothing) {
  ScopedTempDir dir;
  const std::string path = dir.file("ws.hws");
  writeBytes(path, workspaceWith({R"("a" "d" "f" 0)", R"("b" "e" "g" 0)"}));
  ScriptedConsole console("");
  takeConsole();
  DuplicationRun run;
  run.workspacePath = path;
  ASSERT_TRUE(readProjectList(run));
  const std::size_t menuWrites = console.writes().size();
  std::vector<std::string> later = {R"("x" "d" "f" 0)"};
  for (int i = 0; i < kProjectRows; ++i) later.push_back(R"("y" "e" "g" 0)");
  later.push_back(R"("late" "h" "i" 0)");
  writeBytes(path, workspaceWith(later));

  ASSERT_TRUE(rereadProjectList(run));
  for (const char* name : {"late", "x", "a"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(listsName(run.projects, name), !textEquals(name, "a"));
  }
  EXPECT_EQ(run.projects.count, kProjectRows);
  EXPECT_EQ(run.projects.unlisted, 2);
  EXPECT_EQ(run.projects.rows[0].name, "x");
  EXPECT_EQ(console.writes().size(), menuWrites);
}

TEST(RereadProjectList, ReportsAWorkspaceFileThatCannotBeOpened) {
  ScopedTempDir dir;
  ScriptedConsole console("");
  takeConsole();
  DuplicationRun run;
  run.workspacePath = dir.file("missing.hws");
  EXPECT_FALSE(rereadProjectList(run));
  ASSERT_EQ(console.writes().size(), 1u);
  EXPECT_THAT(console.writes()[0],
              testing::StartsWith(std::string(kCannotOpen) + ": " + run.workspacePath + ": "));
  EXPECT_THAT(console.writes()[0], testing::EndsWith("\r\n"));
}

// ---- The choice ---------------------------------------------------------------------------

struct SelectionCase {
  const char* label;
  // Eight bits wide, as the run keeps it, so the cases can reach both ends of the range, -128 and
  // 127.
  std::int8_t selection;
  bool valid;
};

void PrintTo(const SelectionCase& c, std::ostream* out) { *out << c.label; }

class SelectionTest : public testing::TestWithParam<SelectionCase> {};

// Rows: 1 "a", 2 "b", 3 an empty name from a blank line before "[INFORMATION]".
TEST_P(SelectionTest, AcceptsOnlyAListedRowWithAName) {
  const Listing listing = listProjects(workspaceWith({R"("a" "d" "f" 0)", R"("b" "e" "g" 0)", ""}));
  ASSERT_EQ(listing.run.projects.count, 3);
  DuplicationRun run = listing.run;
  run.selection = GetParam().selection;
  EXPECT_EQ(selectionIsValid(run), GetParam().valid);
}

// Two checks refuse a number. Those below 1 or above 20 fail on the range, before any row is
// looked up, as 21 does. Row 4 is within the range but was never filled, so it fails on its empty
// name, just as row 3 does, whose line was blank.
INSTANTIATE_TEST_SUITE_P(
    Numbers, SelectionTest,
    testing::Values(SelectionCase{"first", 1, true}, SelectionCase{"second", 2, true},
                    SelectionCase{"zero", 0, false}, SelectionCase{"negative", -1, false},
                    SelectionCase{"lowest", -128, false}, SelectionCase{"empty name", 3, false},
                    SelectionCase{"above the rows", 4, false},
                    SelectionCase{"above the table", 21, false},
                    SelectionCase{"highest", 127, false},
                    // askNumber keeps 8 bits: 257 arrives as 1.
                    SelectionCase{"257", toSigned8(257), true}));

}  // namespace
