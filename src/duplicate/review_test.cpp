// The review after the registration: the lines of the new project's settings files and project
// file that still name the old directory, and the files it lacks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "named_files_test_fixture.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing_support::fileExists;
using testing_support::joinPath;
using testing_support::line;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::ScriptedConsole;
using testing_support::writeBytes;

// A run that has registered "ws2", copied from "blink": the old directory dir/blink, the new one
// dir/ws2 with its project file and settings files as the test writes them. Its templates are the
// test support's (testing_support::fillIn): "@D@" is the old directory, "@N@" the new one.
class ReviewFixture {
 public:
  ReviewFixture() : oldDir(temp.file("blink")), newDir(temp.file("ws2")) {
    fs::create_directory(newDir);
    run.projects.rows[0] = {"blink", oldDir, joinPath(oldDir, "blink.hwp")};
    run.projects.count = 1;
    run.selection = 1;
    run.newName = "ws2";
    run.plan.newDir = newDir;
    run.plan.newProjectFile = joinPath(newDir, "ws2.hwp");
    const char* names[] = {"defaultsession.hsf", "ws2.tps", "ws2.nav"};
    for (std::size_t i = 0; i < 3; ++i) run.plan.copies[i].destination = joinPath(newDir, names[i]);
    // The new project file is there after every registration; a test may write its own.
    write("ws2.hwp", "[PROJECT_DETAILS]\r\n");
  }

  std::string paths(const std::string& text) const {
    return testing_support::fillIn(text, temp.path(), oldDir, newDir);
  }

  void write(const std::string& name, const std::string& text) const {
    writeBytes(joinPath(newDir, name), paths(text));
  }

  // Reviews the new project through `base`; returns the console's writes.
  std::vector<std::string> review(platform::Platform base = platform::nativePlatform()) {
    ScriptedConsole console("", std::move(base));
    takeConsole();
    // The new project file's lines are those the rewrite found in the bytes it wrote.
    RewrittenProject rewritten;
    if (fileExists(run.plan.newProjectFile)) {
      rewritten.linesNamingOld = linesNamingOld(run, readBytes(run.plan.newProjectFile));
    }
    reviewNewProject(run, {}, namedFiles, rewritten);
    return console.writes();
  }

  // The message for line `number` of `name`, shown as `shown`.
  std::string told(const std::string& name, int number, const std::string& shown) const {
    return line(std::string(kStillNamesOldDirectory) + ": " + joinPath(newDir, name) + ":" +
                std::to_string(number) + ": " + paths(shown));
  }

  ScopedTempDir temp;
  std::string oldDir;
  std::string newDir;
  DuplicationRun run;
  std::vector<CopyPair> namedFiles;  // what the copy step gave
};

struct LineCase {
  const char* label;
  std::string content;                             // of ws2.tps
  std::vector<std::pair<int, std::string>> lines;  // the lines told: number and text shown
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.label; }

class ReviewLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ReviewLineTest, TellsEachLineThatNamesTheOldDirectoryWhole) {
  ReviewFixture fixture;
  fixture.write("ws2.tps", GetParam().content);
  const std::string before = readBytes(joinPath(fixture.newDir, "ws2.tps"));
  std::vector<std::string> expected;
  for (const auto& [number, shown] : GetParam().lines) {
    // The paths of the system's temporary folder can make a line longer than is shown.
    const std::string text = fixture.paths(shown);
    expected.push_back(fixture.told(
        "ws2.tps", number, text.size() > 100 ? text.substr(0, 100) + std::string(kLineCut) : text));
  }
  EXPECT_THAT(fixture.review(), ElementsAreArray(expected));
  EXPECT_EQ(readBytes(joinPath(fixture.newDir, "ws2.tps")), before);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReviewLineTest,
    testing::Values(
        LineCase{"quoted path", "[TOOLS]\r\n\"@D@@/@inc\" \"x\"\r\n", {{2, "\"@D@@/@inc\" \"x\""}}},
        LineCase{"the directory alone, and before a blank, a tab or a comma",
                 "@D@\r\nx @D@ y\r\nx\t@D@\ty\r\nx,@D@,y\r\n",
                 {{1, "@D@"}, {2, "x @D@ y"}, {3, "x\t@D@\ty"}, {4, "x,@D@,y"}}},
        LineCase{"leading blanks are part of the line shown",
                 "\t \"@D@@/@a.c\"\r\n",
                 {{1, "\t \"@D@@/@a.c\""}}},
        LineCase{"not the old directory: a sibling, a longer name",
                 "\"@D@2@/@a\"\r\n\"@D@_lib\"\r\n@D@.cpp\r\n",
                 {}},
        LineCase{
            "wherever it starts, before the edges of option strings",
            "x@D@\r\n-I=@D@@/@inc\r\n(@D@)\r\n@D@;x\r\n-I@D@@/@inc\r\n",
            {{1, "x@D@"}, {2, "-I=@D@@/@inc"}, {3, "(@D@)"}, {4, "@D@;x"}, {5, "-I@D@@/@inc"}}},
        LineCase{"numbered across LF and CR LF, a last line without a line end",
                 "a\n\"@D@\"\r\n\r\nb,c\n\"@D@@/@x\"",
                 {{2, "\"@D@\""}, {5, "\"@D@@/@x\""}}},
        LineCase{"one line told once",
                 "\"@D@@/@a\",\"@D@@/@b\" \"@D@\"\r\n",
                 {{1, "\"@D@@/@a\",\"@D@@/@b\" \"@D@\""}}},
        LineCase{"the new directory is not the old one", "\"@N@@/@a.c\" \"@N@\"\r\n", {}},
        LineCase{"a CR alone ends a line, and is no part of the line shown",
                 "a\r\"@D@\"\rb\r\"@D@@/@x\"\r",
                 {{2, "\"@D@\""}, {4, "\"@D@@/@x\""}}},
        LineCase{"CR alone, LF and CR LF mixed, a CR before a comma",
                 "a\r\n\"@D@\"\rc\nx\r,@D@\r\n@D@",
                 {{2, "\"@D@\""}, {5, ",@D@"}, {6, "@D@"}}}));

// A long line is cut before 100 bytes with a mark that it was; a line of exactly 100 bytes is
// shown whole.
TEST(ReviewNewProject, CutsALongLineAndMarksIt) {
  ReviewFixture fixture;
  const std::string start = fixture.paths("\"@D@@/@");
  const std::string exact = start + std::string(100 - start.size(), 'x');
  const std::string longer = exact + "yz";
  fixture.write("ws2.tps", exact + "\r\n" + longer + "\r\n");
  EXPECT_THAT(fixture.review(),
              ElementsAre(fixture.told("ws2.tps", 1, exact),
                          fixture.told("ws2.tps", 2, exact + std::string(kLineCut))));
}

// The cut never splits a double-byte character: one that would end past the 100th byte is left
// out whole. The code page is the table's: here bytes from 0x81 on lead two-byte characters.
TEST(ReviewNewProject, CutsALineBetweenCharacters) {
  ReviewFixture fixture;
  const std::string start = fixture.paths("\"@D@@/@");
  const std::string head = start + std::string(99 - start.size(), 'x');
  const std::string character = "\x88\xA0";
  fixture.write("ws2.tps", head + character + character + "\r\n");
  platform::Platform table = platform::nativePlatform();
  table.nextCharacter = [](std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return text.size();
    const bool lead = static_cast<unsigned char>(text[pos]) >= 0x81 && pos + 1 < text.size();
    return pos + (lead ? 2 : 1);
  };
  EXPECT_THAT(fixture.review(table),
              ElementsAre(fixture.told("ws2.tps", 1, head + std::string(kLineCut))));
}

// On POSIX the cut keeps a UTF-8 character whole: one that would end past the 100th byte is
// left out. (Windows cuts by its code page, as the test before shows.)
TEST(ReviewNewProject, CutsALineBetweenUtf8CharactersOnPosix) {
  if (platform::kPathSeparator != '/') GTEST_SKIP() << "texts are in the ANSI code page here";
  ReviewFixture fixture;
  const std::string start = fixture.paths("\"@D@@/@");
  const std::string head = start + std::string(99 - start.size(), 'x');
  const std::string character = "\xE3\x81\x82";  // three bytes, from the 100th to the 102nd
  fixture.write("ws2.tps", head + character + character + "\r\n");
  EXPECT_THAT(fixture.review(),
              ElementsAre(fixture.told("ws2.tps", 1, head + std::string(kLineCut))));
}

// The settings files and the new project file are read in turn; a missing settings file is
// passed over, one that cannot be read is told and the review goes on.
TEST(ReviewNewProject, ReadsEveryFileAndGoesOnPastOneThatCannotBeRead) {
  ReviewFixture fixture;
  fixture.write("ws2.tps", "\"@D@@/@t\"\r\n");
  fs::create_directory(joinPath(fixture.newDir, "ws2.nav"));
  fixture.write("ws2.hwp", "[FILES]\r\n\"@N@@/@a.c\" \"@D@@/@a.h\"\r\n");
  std::vector<std::string> writes = fixture.review();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0], fixture.told("ws2.tps", 1, "\"@D@@/@t\""));
  EXPECT_THAT(writes[1], testing::StartsWith(std::string(kCannotOpen) + ": " +
                                             joinPath(fixture.newDir, "ws2.nav") + ": "));
  EXPECT_EQ(writes[2], fixture.told("ws2.hwp", 2, "\"@N@@/@a.c\" \"@D@@/@a.h\""));
}

// Where the new directory lies inside the old one (a project kept in the workspace's own
// directory), the new paths begin with the old directory and are not told; the old one alone
// still is.
TEST(ReviewNewProject, PassesOverTheNewDirectoryInsideTheOldOne) {
  ReviewFixture fixture;
  fixture.run.projects.rows[0].directory = fixture.temp.path();
  fixture.write("ws2.hwp", "\"" + fixture.newDir + "\"\r\n\"" + joinPath(fixture.newDir, "a.c") +
                               "\" \"" + joinPath(fixture.temp.path(), "b.c") + "\"\r\n");
  EXPECT_THAT(fixture.review(), ElementsAre(line(std::string(kStillNamesOldDirectory) + ": " +
                                                 joinPath(fixture.newDir, "ws2.hwp") + ":2: \"" +
                                                 joinPath(fixture.newDir, "a.c") + "\" \"" +
                                                 joinPath(fixture.temp.path(), "b.c") + "\"")));
}

// The files the new project file names in place of files of the old project: each one that is
// not there is told once.
TEST(ReviewNewProject, TellsTheNamedFilesThatAreNotThere) {
  ReviewFixture fixture;
  fixture.write("there.c", "");
  const std::string missing = joinPath(fixture.newDir, "missing.c");
  fixture.namedFiles = {{joinPath(fixture.oldDir, "there.c"), joinPath(fixture.newDir, "there.c")},
                        {joinPath(fixture.oldDir, "missing.c"), missing},
                        {joinPath(fixture.oldDir, "other.c"), missing}};
  EXPECT_THAT(fixture.review(),
              ElementsAre(line(std::string(kNewProjectLacksFile) + ": " + missing)));
}

// The rewrite finds the lines of the new project file that still name the old directory in the
// bytes it wrote, however many, so that the review never reads the file again: split by commas,
// ended by a NUL, cut when long, and a last line without a line end.
TEST(ReviewNewProject, TellsTheLinesTheRewriteFoundWithoutReadingTheFile) {
  using namespace std::string_literals;
  const std::string sources = "\"@D@@/@blinkstart.src\"\r\n\"@D@@/@blink.c\"\r\n";
  // Each line names the old directory glued to an option, where the rewrite leaves it.
  const std::string lines = "\"@D@@/@a.c\" -I@D@\r\nx,\"@D@\" -I@D@,y\r\n\"@D@\" -I@D@," +
                            std::string(120, 'x') + "\n" + "a\0\"@D@\" -I@D@\r\n"s;
  const std::string last = "\"@D@\" -I@D@";
  std::string many;
  for (int i = 0; i < 1000; ++i) many += "\"@D@\" -I@D@@/@" + std::to_string(i) + "\r\n";

  struct Review {
    std::vector<std::string> told;
    int reads = 0;  // opens of the new project file for reading
  };
  auto reviewOf = [](const std::string& projectFile) {
    named_files_test::NamedFilesFixture fixture;
    fixture.writeProjectFile(projectFile);
    Review review;
    const std::string newProjectFile = fixture.paths("@N@@/@ws2.hwp");
    platform::Platform table = platform::nativePlatform();
    table.openFile = [&](const std::string& path, platform::FileMode mode,
                         platform::FileHandle& file, platform::FileInfo* info) {
      if (path == newProjectFile && mode == platform::FileMode::read) ++review.reads;
      return platform::nativePlatform().openFile(path, mode, file, info);
    };
    testing_support::ScriptedRun result = fixture.run(table);
    EXPECT_EQ(result.exitCode, 0);
    for (const std::string& written : result.writes) {
      // Each fixture has a folder of its own.
      if (written.starts_with(kStillNamesOldDirectory)) {
        review.told.push_back(testing_support::normalized(written, fixture.temp.path()));
      }
    }
    return review;
  };
  // The sources come after the lines, so that the last C file named is the main one.
  const Review noted = reviewOf(lines + sources + last);
  const Review read = reviewOf(lines + sources + many + last);
  EXPECT_EQ(noted.reads, 0);
  EXPECT_EQ(read.reads, 0);
  ASSERT_EQ(noted.told.size(), 5u);
  ASSERT_EQ(read.told.size(), 5u + 1000u);
  EXPECT_EQ(std::vector<std::string>(read.told.begin(), read.told.begin() + 4),
            std::vector<std::string>(noted.told.begin(), noted.told.begin() + 4));
  // The last line, by its number in each file.
  EXPECT_THAT(noted.told.back(), testing::HasSubstr(":7: "));
  EXPECT_THAT(read.told.back(), testing::HasSubstr(":1007: "));
}

// The numbers of the lines of `written` that name `oldDir`, every place of it tested on its own:
// its text followed by the line's end, a double quote, a blank, a tab, ",", ";", ")" or a path
// separator, wherever it starts, other than where `newDir` stands so.
std::vector<int> linesNaming(const std::string& written, const std::string& oldDir,
                             const std::string& newDir) {
  auto edge = [](const std::string& text, std::size_t at) {
    return at >= text.size() || std::string_view("\" \t,;)").find(text[at]) != std::string::npos ||
           platform::isPathSeparator(text[at]);
  };
  auto wholeAt = [&](const std::string& text, std::size_t at, const std::string& path) {
    return text.compare(at, path.size(), path) == 0 && edge(text, at + path.size());
  };
  std::vector<int> numbers;
  int number = 1;
  for (std::size_t start = 0; start < written.size(); ++number) {
    std::size_t end = written.find('\n', start);
    if (end == std::string::npos) end = written.size();
    std::string text = written.substr(start, end - start);
    if (text.ends_with('\r')) text.pop_back();
    for (std::size_t at = 0; at < text.size(); ++at) {
      if (wholeAt(text, at, oldDir) &&
          !(newDir.size() > oldDir.size() && wholeAt(text, at, newDir))) {
        numbers.push_back(number);
        break;
      }
    }
    start = end + 1;
  }
  return numbers;
}

// The numbers of the lines of the new project file that `writes` tell.
std::vector<int> linesTold(const std::vector<std::string>& writes,
                           const named_files_test::NamedFilesFixture& fixture) {
  std::vector<int> told;
  const std::string prefix = std::string(kStillNamesOldDirectory) + ": " +
                             joinPath(fixture.newDir, fixture.newName + ".hwp");
  for (const std::string& written : writes) {
    if (written.starts_with(prefix + ":"))
      told.push_back(std::stoi(written.substr(prefix.size() + 1)));
  }
  return told;
}

// The lines told are those where a search of the new project file finds the old directory
// followed by an end edge, wherever it starts, also when the new directory begins with the old
// one.
class ReviewNotedLineTest : public testing::TestWithParam<std::string> {};

TEST_P(ReviewNotedLineTest, TellsTheLinesThatNameTheOldDirectory) {
  named_files_test::NamedFilesFixture fixture(GetParam());
  fixture.writeProjectFile(
      "\"@D@@/@a.c\" \"@D@\"\r\n\"@D@@/@b.c\"\r\n\"@D@\"\r\nx@D@ \"@D@\"\r\n\"@D@2@/@x\"\r\n"
      "\"@D@\",\"@D@\" \"@N@\"\r\n\"@D@_lib\" \"@D@\"\r\n@D@@/@@D@\r\n"
      "\"@D@@/@blinkstart.src\"\r\n\"@D@@/@blink.c\"\r\n");
  const testing_support::ScriptedRun result = fixture.run();
  ASSERT_EQ(result.exitCode, 0);
  const std::vector<int> told = linesTold(result.writes, fixture);
  const std::vector<int> expected = linesNaming(
      readBytes(joinPath(fixture.newDir, fixture.newName + ".hwp")), fixture.blink, fixture.newDir);
  EXPECT_EQ(told, expected);
  EXPECT_THAT(told, ElementsAre(4, 8));
}

INSTANTIATE_TEST_SUITE_P(NewDirectories, ReviewNotedLineTest,
                         testing::Values("ws2", "blink2", "blink_copy"));

// A project file as real ones are: many named files, and option lines of the build
// configurations naming the folder several times after "=": the new project file names the old
// folder nowhere, and the lines that name it on purpose are told, each of them.
TEST(ReviewNewProject, ARealisticProjectFileLeavesNoLineNamingTheOldDirectoryUntold) {
  named_files_test::NamedFilesFixture fixture;
  std::string text =
      "[PROJECT_DETAILS]\r\n\"blink\" \"@D@\" \"@D@@/@blink.hwp\" \"H8S/2600\"\r\n"
      "[FILES]\r\n\"@D@@/@blinkstart.src\" \"Assembly source\"\r\n"
      "\"@D@@/@blink.c\" \"C source\"\r\n";
  for (int i = 0; i < 300; ++i) {
    text += i % 2 == 0 ? "\"@D@@/@src@/@module" + std::to_string(i) + ".c\" \"C source\"\r\n"
                       : "\"@D@@/@inc@/@module" + std::to_string(i) + ".h\" \"Header\"\r\n";
  }
  text += "[OPTIONS,Debug]\r\n";
  for (int i = 0; i < 200; ++i) {
    text += "\"-include=@D@@/@inc\" \"-output=@D@@/@Debug@/@obj\" \"-list=@D@@/@Debug@/@lst\"\r\n";
  }
  // Two lines that keep the old folder: a path glued to its option, the folder itself inside
  // another path.
  text += "\"-I@D@@/@inc\"\r\n\"@W@@/@old@D@\"\r\n";
  fixture.writeProjectFile(text);
  const testing_support::ScriptedRun result = fixture.run();
  ASSERT_EQ(result.exitCode, 0);
  const std::vector<int> expected = linesNaming(
      readBytes(joinPath(fixture.newDir, fixture.newName + ".hwp")), fixture.blink, fixture.newDir);
  EXPECT_EQ(linesTold(result.writes, fixture), expected);
  EXPECT_THAT(expected, ElementsAre(507, 508));
}

}  // namespace
