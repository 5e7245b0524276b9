#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::readBytes;
using testing_support::replaceAll;
using testing_support::ScopedTempDir;
using testing_support::ScriptedConsole;
using testing_support::writeBytes;

// `name` in `directory`, joined with the system's separator as the tool joins paths.
std::string joinPath(std::string_view directory, std::string_view name) {
  return std::string(directory) + platform::kPathSeparator + std::string(name);
}

// The project "ws" in dir/ws, with its startup file wsstart.src and main C file ws.c, about to
// be rewritten as "ws2" in dir/ws2. In the texts of a test "@D@" stands for the old directory,
// "@N@" for the new one and "@/@" for the path separator.
class RewriteFixture {
 public:
  RewriteFixture() : oldDir(temp.file("ws")), newDir(temp.file("ws2")) {
    std::filesystem::create_directory(oldDir);
    run.workspacePath = temp.file("ws.hws");
    // The plan checks that the workspace file could be replaced.
    writeBytes(run.workspacePath, "");
    run.projects.rows[0] = {"ws", oldDir, joinPath(oldDir, "ws.hwp")};
    run.projects.count = 1;
    run.selection = 1;
    run.newName = "ws2";
    run.plan.sourceSrc = joinPath(oldDir, "wsstart.src");
    run.plan.sourceC = joinPath(oldDir, "ws.c");
  }

  std::string paths(const std::string& text) const {
    const std::string separated = replaceAll(text, "@/@", std::string(1, platform::kPathSeparator));
    return replaceAll(replaceAll(separated, "@D@", oldDir), "@N@", newDir);
  }

  // Plans the destination, writes the old project file and rewrites it; returns the new
  // project file's bytes. The console's writes are kept in `echoes`.
  std::string rewrite(const std::string& content) {
    ScriptedConsole console("");
    takeConsole();
    EXPECT_TRUE(planDestination(run));
    writeBytes(joinPath(oldDir, "ws.hwp"), paths(content));
    EXPECT_TRUE(rewriteProjectFile(run));
    echoes = console.writes();
    return readBytes(run.plan.newProjectFile);
  }

  ScopedTempDir temp;
  std::string oldDir;
  std::string newDir;
  DuplicationRun run;
  std::vector<std::string> echoes;
};

TEST(RewriteProjectFile, KeepsEveryByteButTheReplacedTexts) {
  const std::string longTail(400, 'x');
  const std::string before =
      std::string("[PROJECT_DETAILS]\n") + "\"ws\" \"@D@\" \"@D@@/@ws.hwp\" \"H8S/2600, big\"\n" +
      "\t\t \"@D@@/@wsstart.src\" \"Assembly\"\r\n" + "a,b, c,,d\r\n" + "[x,y]\r\n" +
      "[OPTIONS\r\n" + "lone\rCR \"@D@@/@ws.c\"\r\n" + "\"@D@@/@ws.c\" " + longTail + ",tail\r\n" +
      std::string("nul\0byte\0\r\n", 11) + "\r\n" + "last\r\n  \t ";
  const std::string after =
      std::string("[PROJECT_DETAILS]\n") + "\"ws2\" \"@N@\" \"@N@@/@ws2.hwp\" \"H8S/2600, big\"\n" +
      "\t\t \"@N@@/@ws2start.src\" \"Assembly\"\r\n" + "a,b, c,,d\r\n" + "[x,y]\r\n" +
      "[OPTIONS\r\n" + "lone\rCR \"@N@@/@ws2.c\"\r\n" + "\"@N@@/@ws2.c\" " + longTail +
      ",tail\r\n" + std::string("nul\0byte\0\r\n", 11) + "\r\n" + "last\r\n  \t ";
  RewriteFixture fixture;
  EXPECT_EQ(fixture.rewrite(before), fixture.paths(after));
}

TEST(RewriteProjectFile, EchoesEachChangeOnceWithCrLf) {
  RewriteFixture fixture;
  fixture.rewrite(
      "[PROJECT_DETAILS]\r\n\"ws\" \"@D@\" \"@D@@/@ws.hwp\" \"H8S\"\r\n"
      "\"@D@@/@ws.c\"\r\n\"kept\"\r\n");
  EXPECT_THAT(fixture.echoes,
              ElementsAre(fixture.paths("\"ws\" \"@D@\" \"@N@@/@ws2.hwp\" \"H8S\"\r\n"),
                          fixture.paths("\"ws2\" \"@D@\" \"@N@@/@ws2.hwp\" \"H8S\"\r\n"),
                          fixture.paths("\"ws2\" \"@N@\" \"@N@@/@ws2.hwp\" \"H8S\"\r\n"),
                          fixture.paths("\"@N@@/@ws2.c\"\r\n")));
}

// ---- One field at a time ------------------------------------------------------------------

struct FieldCase {
  const char* label;
  std::string before;
  std::string after;
  std::size_t echoes;
};

void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.label; }

class RewriteFieldTest : public testing::TestWithParam<FieldCase> {};

TEST_P(RewriteFieldTest, ReplacesWholePathsInOrder) {
  const FieldCase& c = GetParam();
  RewriteFixture fixture;
  EXPECT_EQ(fixture.rewrite(c.before + "\r\n"), fixture.paths(c.after + "\r\n"));
  EXPECT_EQ(fixture.echoes.size(), c.echoes);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RewriteFieldTest,
    testing::Values(
        // The full project file path is replaced before the directory alone could be.
        FieldCase{"project file", "\"@D@@/@ws.hwp\"", "\"@N@@/@ws2.hwp\"", 1},
        FieldCase{"session file", "\"@D@@/@defaultsession.hsf\"", "\"@N@@/@defaultsession.hsf\"",
                  1},
        FieldCase{"startup file", "\"@D@@/@wsstart.src\"", "\"@N@@/@ws2start.src\"", 1},
        FieldCase{"main C file", "\"@D@@/@ws.c\"", "\"@N@@/@ws2.c\"", 1},
        FieldCase{"other file", "\"@D@@/@other.h\" \"Header\"", "\"@N@@/@other.h\" \"Header\"", 1},
        FieldCase{"bare directory", "@D@", "@N@", 1},
        FieldCase{"two directories", "\"@D@@/@a\" \"@D@@/@b\"", "\"@N@@/@a\" \"@D@@/@b\"", 1},
        // Only whole paths count.
        FieldCase{"sibling _lib", "\"@D@_lib@/@x.c\"", "\"@D@_lib@/@x.c\"", 0},
        FieldCase{"sibling .old", "\"@D@.old@/@y\"", "\"@D@.old@/@y\"", 0},
        FieldCase{"ws.cpp beside ws.c", "\"@D@@/@ws.cpp\"", "\"@N@@/@ws.cpp\"", 1},
        FieldCase{"name outside the details", "\"ws\" \"ws\"", "\"ws\" \"ws\"", 0},
        FieldCase{"new path already there", "\"@N@@/@ws2.c\"", "\"@N@@/@ws2.c\"", 0}));

TEST(RewriteProjectFile, ReplacesTheNameOnlyInTheFieldAfterEachDetailsHeader) {
  RewriteFixture fixture;
  std::string out = fixture.rewrite(
      "\"ws\"\r\n[PROJECT_DETAILS]\r\n\"ws\" \"x\"\r\n\"ws\" \"y\"\r\n"
      "[PROJECT_DETAILS]\r\n\"other\" \"ws\" \"ws\"\r\n\"ws\"\r\n");
  EXPECT_EQ(out,
            "\"ws\"\r\n[PROJECT_DETAILS]\r\n\"ws2\" \"x\"\r\n\"ws\" \"y\"\r\n"
            "[PROJECT_DETAILS]\r\n\"other\" \"ws2\" \"ws\"\r\n\"ws\"\r\n");
}

TEST(RewriteProjectFile, SkipsPairsWhoseSearchTextIsEmpty) {
  RewriteFixture fixture;
  fixture.run.plan.sourceSrc.clear();
  fixture.run.plan.sourceC.clear();
  std::string out = fixture.rewrite("\"@D@@/@wsstart.src\"\r\n\"x\"\r\n\r\n,\r\n");
  EXPECT_EQ(out, fixture.paths("\"@N@@/@wsstart.src\"\r\n\"x\"\r\n\r\n,\r\n"));
  EXPECT_EQ(fixture.echoes.size(), 1u);
}

TEST(RewriteProjectFile, StopsTheRunWhenTheProjectFileCannotBeOpened) {
  RewriteFixture fixture;
  ScriptedConsole console("");
  takeConsole();
  ASSERT_TRUE(planDestination(fixture.run));
  EXPECT_FALSE(rewriteProjectFile(fixture.run));
  ASSERT_EQ(console.writes().size(), 1u);
  EXPECT_THAT(console.writes()[0], testing::StartsWith(std::string(kCannotOpen) + ": " +
                                                       joinPath(fixture.oldDir, "ws.hwp") + ": "));
  EXPECT_THAT(testing_support::listDirectory(fixture.newDir), IsEmpty());
}

}  // namespace
