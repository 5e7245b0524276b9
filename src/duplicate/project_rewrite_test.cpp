#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/rewrite_paths.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "project_test_fixture.h"
#include "test_support.h"
#include "text/whole_paths.h"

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
    EXPECT_TRUE(planDestination(run));
    writeProjectFile(content);
    EXPECT_TRUE(rewriteProjectFile(run, notes));
    echoes = testing_support::linesOf(console.writes());
    return readBytes(run.plan.newProjectFile);
  }

  RewriteNotes notes;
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

TEST(RewriteProjectFile, StopsTheRunWhenTheProjectFileCannotBeOpened) {
  RewriteFixture fixture;
  ScriptedConsole console("");
  takeConsole();
  ASSERT_TRUE(planDestination(fixture.run));
  EXPECT_FALSE(rewriteProjectFile(fixture.run, fixture.notes));
  ASSERT_EQ(console.writes().size(), 1u);
  EXPECT_THAT(console.writes()[0], testing::StartsWith(std::string(kCannotOpen) + ": " +
                                                       joinPath(fixture.oldDir, "ws.hwp") + ": "));
  // Nothing but the marker that planDestination made with the directory.
  EXPECT_THAT(testing_support::listDirectory(fixture.newDir), ElementsAre(kUnfinishedMarker));
}

// ---- The searches after the old directory -------------------------------------------------

// The replacements as a chain of the path rules over the whole field, in the rewrite's order:
// what replaceProjectPaths gives. The fields after each change are kept in `changes`, with
// CR LF.
void referenceChain(const DuplicationRun& run, Text& field, std::int8_t& sectionFlag,
                    std::vector<std::string>& changes) {
  const ProjectEntry& project = selectedProject(run);
  const FilePlan& plan = run.plan;
  auto step = [&](bool changed) {
    if (changed) changes.push_back(field + "\r\n");
  };
  auto every = [&](std::string_view search, std::string_view replacement, PathEnd end) {
    step(replaceEveryWholePath(field, search, replacement, end));
  };
  every(project.projectFile, plan.newProjectFile, PathEnd::edge);
  every(plan.copies[kSessionCopy].source, plan.copies[kSessionCopy].destination, PathEnd::edge);
  every(plan.sourceSrc, plan.copies[kStartupCopy].destination, PathEnd::edge);
  every(plan.sourceC, plan.copies[kMainCCopy].destination, PathEnd::edge);
  if (findText(1, field, "[PROJECT_DETAILS]") != 0) {
    sectionFlag = 1;
  } else if (sectionFlag > 0) {
    step(replaceFirstWholePath(field, project.name, run.newName, PathEnd::edge));
    sectionFlag = 0;
  }
  every(project.directory, plan.newDir, PathEnd::edgeOrSeparator);
}

// A plan given by its texts, each a template: "@W@" stands for a root folder and "@/@" for the
// path separator.
struct PlanCase {
  const char* label;
  std::string name;
  std::string directory;
  std::string projectFile;
  std::string sourceSrc;
  std::string sourceC;
  std::string newDir;
};

void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.label; }

// `text` with the workspace's directory "/w" ("\\w" on Windows) put in for "@W@".
std::string filled(const std::string& text) {
  return testing_support::fillIn(text, std::string(1, platform::kPathSeparator) + "w");
}

// The run of the plan `c` with its new project "ws2" in c.newDir.
DuplicationRun runOf(const PlanCase& c) {
  DuplicationRun run;
  run.projects.rows[0] = {c.name, filled(c.directory), filled(c.projectFile)};
  run.projects.count = 1;
  run.selection = 1;
  run.newName = "ws2";
  FilePlan& plan = run.plan;
  plan.newDir = filled(c.newDir);
  plan.newProjectFile = joinPath(plan.newDir, "ws2.hwp");
  plan.sourceSrc = filled(c.sourceSrc);
  plan.sourceC = filled(c.sourceC);
  plan.copies[kSessionCopy] = {joinPath(run.projects.rows[0].directory, "defaultsession.hsf"),
                               joinPath(plan.newDir, "defaultsession.hsf")};
  plan.copies[kStartupCopy] = {plan.sourceSrc, joinPath(plan.newDir, "ws2start.src")};
  plan.copies[kMainCCopy] = {plan.sourceC, joinPath(plan.newDir, "ws2.c")};
  return run;
}

// The fields a project file of the plan may hold: each text of the plan alone, in quotes, after
// another path and beside its neighbours, the details header and line, and fields without the
// directory.
std::vector<std::string> fieldsFor(const DuplicationRun& run) {
  std::vector<std::string> texts;
  for (const SearchPair& pair : projectSearches(run)) {
    texts.emplace_back(pair.search);
    texts.emplace_back(pair.replacement);
  }
  const std::string& d = selectedProject(run).directory;
  texts.push_back(joinPath(d, "other.h"));
  texts.push_back(d + "_lib");
  texts.push_back(joinPath(joinPath(d, "ws"), "ws.hwp"));
  std::vector<std::string> fields = {"", "[FILES]", "-nologo -debug", "\"ws\" \"ws\""};
  for (const std::string& text : texts) {
    for (const std::string& other : texts) {
      fields.push_back(text + " " + other);
      fields.push_back("\"" + text + "\" \"" + other + "\"");
      fields.push_back(text + other);
    }
  }
  std::vector<std::string> file;
  for (const std::string& field : fields) {
    file.push_back("[PROJECT_DETAILS]");
    file.push_back(field);
    file.push_back(field);
  }
  return file;
}

class AfterDirectoryTest : public testing::TestWithParam<PlanCase> {};

TEST_P(AfterDirectoryTest, GivesWhatTheChainOfFullSearchesGives) {
  const DuplicationRun run = runOf(GetParam());
  const SearchPlan searches = planSearches(run);
  ScriptedConsole console("");
  takeConsole();
  std::int8_t flag = 0;
  std::int8_t referenceFlag = 0;
  std::vector<std::string> changes;
  for (const std::string& original : fieldsFor(run)) {
    Text field = original;
    replaceProjectPaths(run, searches, field, flag, true);
    writeGathered();
    Text reference = original;
    referenceChain(run, reference, referenceFlag, changes);
    ASSERT_EQ(field, reference) << "field '" << original << "'";
    ASSERT_EQ(flag, referenceFlag) << "field '" << original << "'";
    ASSERT_EQ(testing_support::linesOf(console.writes()), changes) << "field '" << original << "'";
  }
  EXPECT_GT(changes.size(), 100u);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, AfterDirectoryTest,
    testing::Values(
        PlanCase{"every file in the directory", "ws", "@W@@/@ws", "@W@@/@ws@/@ws.hwp",
                 "@W@@/@ws@/@wsstart.src", "@W@@/@ws@/@ws.c", "@W@@/@ws2"},
        PlanCase{"project file outside the directory", "ws", "@W@@/@ws", "@W@@/@p@/@ws.hwp",
                 "@W@@/@ws@/@wsstart.src", "@W@@/@ws@/@ws.c", "@W@@/@ws2"},
        PlanCase{"no startup or main C file", "ws", "@W@@/@ws", "@W@@/@ws@/@ws.hwp", "", "",
                 "@W@@/@ws2"},
        PlanCase{"sources outside the directory", "ws", "@W@@/@ws", "@W@@/@ws@/@ws.hwp",
                 "@W@@/@src@/@wsstart.src", "@W@@/@c@/@ws.c", "@W@@/@ws2"},
        // "@W@/ws.c" lies beside the directory "@W@/ws" but begins with its bytes.
        PlanCase{"a source beside the directory", "ws", "@W@@/@ws", "@W@@/@ws@/@ws.hwp",
                 "@W@@/@ws@/@wsstart.src", "@W@@/@ws.c", "@W@@/@ws2"},
        // A new directory inside the old one: each replacement brings the directory in again.
        PlanCase{"new directory inside the old", "ws", "@W@@/@ws", "@W@@/@ws@/@ws.hwp",
                 "@W@@/@ws@/@wsstart.src", "@W@@/@ws@/@ws.c", "@W@@/@ws@/@sub@/@ws2"},
        // The directory comes into a field only with the new project file's path.
        PlanCase{"the directory only after an earlier replacement", "ws", "@W@@/@ws",
                 "@W@@/@p@/@ws.hwp", "@W@@/@ws@/@wsstart.src", "@W@@/@ws@/@ws.c", "@W@@/@ws@/@ws2"},
        // A directory written as the name: the name's search begins with it too.
        PlanCase{"the name is the directory", "ws", "ws", "ws@/@ws.hwp", "ws@/@wsstart.src",
                 "ws@/@ws.c", "ws2"},
        PlanCase{"the name holds the directory", "ws", "w", "w@/@ws.hwp", "w@/@wsstart.src",
                 "w@/@ws.c", "@W@@/@ws2"},
        // Without a directory no search is ruled out.
        PlanCase{"no directory", "ws", "", "@W@@/@ws.hwp", "@W@@/@wsstart.src", "@W@@/@ws.c",
                 "@W@@/@ws2"}));

// The searches are planned from the paths that planDestination names, which the copy of the
// named files uses before the rewrite: they give what the chain of full searches gives.
TEST(RewriteProjectFile, TheSearchesOfThePlanGiveWhatTheFullSearchesGive) {
  RewriteFixture fixture;
  fixture.run.plan.sourceC = joinPath(fixture.temp.path(), "main.c");
  ScriptedConsole console("");
  takeConsole();
  ASSERT_TRUE(planDestination(fixture.run));
  const SearchPlan searches = planSearches(fixture.run);
  std::int8_t flag = 0;
  std::int8_t referenceFlag = 0;
  std::vector<std::string> changes;
  for (const std::string& original : fieldsFor(fixture.run)) {
    Text field = original;
    replaceProjectPaths(fixture.run, searches, field, flag, false);
    Text reference = original;
    referenceChain(fixture.run, reference, referenceFlag, changes);
    ASSERT_EQ(field, reference) << "field '" << original << "'";
  }
  EXPECT_GT(changes.size(), 100u);
}

// ---- Whether the new file's fields are those written --------------------------------------

struct SplitCase {
  const char* label;
  std::string ProjectEntry::*entryText;  // the text of the project changed, or
  std::string FilePlan::*planText;       // the text of the plan changed, or the new name
  std::string text;
  bool splits;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.label; }

class SplitFieldsTest : public testing::TestWithParam<SplitCase> {};

// Only the texts that can end, split or join a field send the registration back to the file.
TEST_P(SplitFieldsTest, TellsWhenAReplacementCanSplitAField) {
  const SplitCase& c = GetParam();
  PlanCase plan{"",
                "ws",
                "@W@@/@ws",
                "@W@@/@ws@/@ws.hwp",
                "@W@@/@ws@/@wsstart.src",
                "@W@@/@ws@/@ws.c",
                "@W@@/@ws2"};
  DuplicationRun run = runOf(plan);
  ASSERT_FALSE(replacementsMaySplitFields(run));
  if (c.entryText != nullptr) {
    run.projects.rows[0].*c.entryText = filled(c.text);
  } else if (c.planText != nullptr) {
    run.plan.*c.planText = filled(c.text);
  } else {
    run.newName = c.text;
  }
  EXPECT_EQ(replacementsMaySplitFields(run), c.splits);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitFieldsTest,
    testing::Values(
        SplitCase{"LF in the new directory", nullptr, &FilePlan::newDir, "@W@@/@a\nb", true},
        SplitCase{"comma in the new directory", nullptr, &FilePlan::newDir, "@W@@/@a,b", true},
        SplitCase{"NUL in the new project file", nullptr, &FilePlan::newProjectFile,
                  std::string("@W@@/@a\0b", 10), true},
        SplitCase{"quote in the new directory", nullptr, &FilePlan::newDir, "@W@@/@a\"b", true},
        SplitCase{"CR ending the new directory", nullptr, &FilePlan::newDir, "@W@@/@a\r", true},
        SplitCase{"CR inside the new directory", nullptr, &FilePlan::newDir, "@W@@/@a\rb", false},
        SplitCase{"blank inside the new directory", nullptr, &FilePlan::newDir, "@W@@/@a b", false},
        SplitCase{"blank first in the new directory", nullptr, &FilePlan::newDir, " @W@", true},
        SplitCase{"tab first in the new name", nullptr, nullptr, "\tws2", true},
        SplitCase{"empty new name", nullptr, nullptr, "", true},
        SplitCase{"quote in the old directory", &ProjectEntry::directory, nullptr, "@W@@/@w\"s",
                  true},
        SplitCase{"quote in the startup file", nullptr, &FilePlan::sourceSrc, "@W@@/@ws@/@\"s.src",
                  true},
        SplitCase{"comma in the old directory", &ProjectEntry::directory, nullptr, "@W@@/@w,s",
                  false},
        SplitCase{"LF in the old project file", &ProjectEntry::projectFile, nullptr, "@W@@/@w\ns",
                  false},
        SplitCase{"empty startup file", nullptr, &FilePlan::sourceSrc, "", false}));

}  // namespace
