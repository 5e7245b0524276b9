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
using testing_support::joinPath;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::ScriptedConsole;
using testing_support::writeBytes;

// The fixture's project about to be rewritten as "ws2", with its startup file wsstart.src and
// main C file ws.c.
class RewriteFixture : public project_test::ProjectFixture {
 public:
  RewriteFixture() {
    run.plan.sourceSrc = joinPath(oldDir, "wsstart.src");
    run.plan.sourceC = joinPath(oldDir, "ws.c");
  }

  // Plans the destination, writes the old project file and rewrites it; returns the new
  // project file's bytes. The lines the console shows are kept in `echoes`.
  std::string rewrite(const std::string& content) {
    ScriptedConsole console("");
    takeConsole();
    EXPECT_TRUE(steps_testing::makeDestination(run, made));
    writeProjectFile(content);
    FileBytes project;
    EXPECT_TRUE(readWholeFile(projectFile, project).ok);
    EXPECT_TRUE(rewriteProjectFile(run, project, made, rewritten));
    echoes = testing_support::linesOf(console.writes());
    return readBytes(run.plan.newProjectFile);
  }

  RewrittenProject rewritten;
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
        // Every whole occurrence, wherever an item of an option or a list begins.
        FieldCase{"two directories", "\"@D@@/@a\" \"@D@@/@b\"", "\"@N@@/@a\" \"@N@@/@b\"", 1},
        FieldCase{"include list", "\"@D@@/@inc;@D@@/@lib\"", "\"@N@@/@inc;@N@@/@lib\"", 1},
        FieldCase{"options", "\"-include=@D@@/@inc -output=@D@@/@Debug@/@ws.abs\"",
                  "\"-include=@N@@/@inc -output=@N@@/@Debug@/@ws.abs\"", 1},
        FieldCase{"compiler line", "cc -c @D@@/@ws.c -o @D@@/@Debug@/@ws.obj -I @D@ -O2",
                  "cc -c @N@@/@ws2.c -o @N@@/@Debug@/@ws.obj -I @N@ -O2", 2},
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

// A new project file that cannot be made is told before anything is echoed.
TEST(RewriteProjectFile, StopsTheRunWhenTheNewProjectFileCannotBeOpened) {
  RewriteFixture fixture;
  ScriptedConsole console("");
  takeConsole();
  ASSERT_TRUE(steps_testing::makeDestination(fixture.run, fixture.made));
  std::filesystem::create_directory(fixture.run.plan.newProjectFile);
  fixture.writeProjectFile("\"@D@@/@ws.c\"\r\n");
  FileBytes project;
  ASSERT_TRUE(readWholeFile(fixture.projectFile, project).ok);
  EXPECT_FALSE(rewriteProjectFile(fixture.run, project, fixture.made, fixture.rewritten));
  ASSERT_EQ(console.writes().size(), 1u);
  EXPECT_THAT(console.writes()[0], testing::StartsWith(std::string(kCannotOpen) + ": " +
                                                       fixture.run.plan.newProjectFile + ": "));
}

}  // namespace
