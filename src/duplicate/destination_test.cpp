// The new directory: the workspace's folder, the paths of the new project, and the checks made
// before anything is created.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/paths.h"
#include "duplicate/steps.h"
#include "duplicate/steps_testing.h"
#include "platform/platform.h"
#include "project_test_fixture.h"
#include "test_support.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::joinPath;
using testing_support::ScriptedConsole;

using project_test::ProjectFixture;

// ---- The workspace directory --------------------------------------------------------------

struct DirectoryCase {
  std::string path;
  // Expected result, with its ending separator kept; empty when the path holds no separator.
  std::string directory;
};

// GoogleTest finds this by argument-dependent lookup when it names a failing case. PrintToString
// quotes the path and escapes its unprintable bytes, such as the 0x94 of one case.
void PrintTo(const DirectoryCase& c, std::ostream* out) { *out << testing::PrintToString(c.path); }

class WorkspaceDirectoryTest : public testing::TestWithParam<DirectoryCase> {};

TEST_P(WorkspaceDirectoryTest, EndsAtTheLastSeparator) {
  EXPECT_EQ(directoryOf(GetParam().path), GetParam().directory);
}

// The last case depends on the system: where a backslash is no separator, that path has none at
// all, so the directory is empty.
INSTANTIATE_TEST_SUITE_P(
    Paths, WorkspaceDirectoryTest,
    testing::Values(DirectoryCase{"/a/b/ws.hws", "/a/b/"}, DirectoryCase{"ws.hws", ""},
                    DirectoryCase{"/ws.hws", "/"}, DirectoryCase{"a/ws.hws", "a/"},
                    DirectoryCase{"/a/b/", "/a/b/"}, DirectoryCase{"", ""},
                    // 0x5C as the second byte of a character is no separator on any system.
                    DirectoryCase{"/a/\x94\x5c.hws", "/a/"},
                    DirectoryCase{"C:\\WorkSpace\\ws\\ws.hws",
                                  platform::isPathSeparator('\\') ? "C:\\WorkSpace\\ws\\" : ""}));

// ---- The destination ---------------------------------------------------------------------

TEST(PlanDestination, CreatesTheNewDirectoryAndNamesEveryPath) {
  ProjectFixture fixture;
  FilePlan& plan = fixture.run.plan;
  const std::string d = fixture.oldDir;
  plan.sourceSrc = joinPath(d, "old_start.src");
  plan.sourceC = joinPath(d, "main.c");
  ScriptedConsole console("");
  takeConsole();
  ASSERT_TRUE(steps_testing::makeDestination(fixture.run, fixture.made));
  const std::string n = fixture.temp.file("ws2");
  EXPECT_EQ(plan.workspaceDir, fixture.temp.path() + platform::kPathSeparator);
  EXPECT_EQ(plan.newDir, n);
  EXPECT_TRUE(std::filesystem::is_directory(n));
  EXPECT_EQ(plan.newProjectFile, joinPath(n, "ws2.hwp"));
  std::vector<std::pair<std::string, std::string>> copies;
  for (const CopyPair& pair : plan.copies) copies.emplace_back(pair.source, pair.destination);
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
  std::filesystem::create_directory(fixture.temp.file("ws2"));
  ScriptedConsole console("");
  takeConsole();
  EXPECT_FALSE(steps_testing::makeDestination(fixture.run, fixture.made));
  ASSERT_EQ(console.writes().size(), 1u);
  EXPECT_THAT(console.writes()[0], testing::StartsWith(std::string(kCannotMakeDirectory) + ": " +
                                                       fixture.temp.file("ws2") + ": "));
}

// Each path the run makes, checked against the system's limits before anything is made: one past
// them refuses the run, told by itself.
struct LimitCase {
  const char* label;
  std::string failing;  // a template of the fixture's
  bool directory = false;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.label; }

class PathLimitTest : public testing::TestWithParam<LimitCase> {};

TEST_P(PathLimitTest, APathPastTheLimitsRefusesTheRunBeforeAnythingIsMade) {
  const LimitCase& c = GetParam();
  ProjectFixture fixture;
  const std::string folder = fixture.temp.path();
  const std::string failing = fixture.paths(c.failing);
  // A named file two folders down, as the look-ups find it.
  CopyLookUps copies;
  NamedFileStep step;
  step.pair = {fixture.paths("@D@@/@inc@/@sub@/@util.h"),
               fixture.paths("@N@@/@inc@/@sub@/@util.h")};
  copies.namedSteps.push_back(step);
  std::vector<std::pair<std::string, bool>> checked;
  platform::Platform table = platform::nativePlatform();
  table.withinLimits = [&](std::string_view path, platform::Limit limit) {
    checked.emplace_back(path, limit == platform::Limit::directory);
    return path != failing && platform::nativePlatform().withinLimits(path, limit);
  };
  ScriptedConsole console("", table);
  takeConsole();
  EXPECT_FALSE(steps_testing::makeDestination(fixture.run, fixture.made, copies));
  EXPECT_THAT(checked, testing::Contains(std::pair(failing, c.directory)))
      << "the plan does not check " << failing;
  EXPECT_THAT(console.writes(), ElementsAre(std::string(kPathTooLong) + ": " + failing + "\r\n"));
  EXPECT_THAT(testing_support::listDirectory(folder), ElementsAre("ws", "ws.hws"));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathLimitTest,
    testing::Values(
        LimitCase{"the new directory", "@N@", true},
        // The new directory's, the workspace's and the backup's temporary names are all one.
        LimitCase{"a temporary name beside the workspace", "@W@@/@.projdup-0000000000000000.tmp",
                  true},
        LimitCase{"the marker under that name",
                  "@W@@/@.projdup-0000000000000000.tmp@/@.projdup-incomplete"},
        LimitCase{"the new project file", "@N@@/@ws2.hwp"},
        LimitCase{"the marker in the new directory", "@N@@/@.projdup-incomplete"},
        LimitCase{"the backup", "@W@@/@ws.hws.bak"}, LimitCase{"a copy", "@N@@/@types_beep.h"},
        LimitCase{"a folder on a named file's way", "@N@@/@inc@/@sub", true},
        LimitCase{"a named file", "@N@@/@inc@/@sub@/@util.h"}),
    testing_support::LabelName());

}  // namespace
