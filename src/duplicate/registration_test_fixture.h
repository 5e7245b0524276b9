// The fixture of the registration's tests: a workspace and a new project written by the step
// before, with templates whose paths join with the system's separator.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "duplicate/steps_testing.h"
#include "platform/platform.h"
#include "test_support.h"
#include "workspace_files.h"

namespace registration_test {

using testing_support::joinPath;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::ScriptedConsole;
using testing_support::writeBytes;

inline constexpr const char* kWorkspace =
    "[WORKSPACE]\r\n\"ws\" \"@W@\"\r\n[PROJECTS]\r\n\"ws\" \"@W@@/@ws\" \"@W@@/@ws@/@ws.hwp\" 0\r\n"
    "[INFORMATION]\r\n\"about\"\r\n";

// A workspace dir/ws.hws and a new project written into dir/<name> by the step before. Its
// templates are the test support's (testing_support::fillIn): "@W@" is the fixture's directory,
// "@N@" the new project's.
class RegisterFixture {
 public:
  RegisterFixture() { run.workspacePath = temp.file("ws.hws"); }

  // Writes the workspace file from the template `content`.
  void writeWorkspace(const std::string& content) { writeBytes(run.workspacePath, paths(content)); }

  // Prepares the run for the new project `name`, whose project file holds the template
  // `projectFile`, or its own details line and main C file when none is given.
  void newProject(const std::string& name, const std::string& projectFile = "") {
    run.newName = name;
    run.plan.workspaceDir = temp.path() + platform::kPathSeparator;
    run.plan.newDir = temp.file(name);
    run.plan.newProjectFile = joinPath(run.plan.newDir, name + ".hwp");
    std::filesystem::create_directory(run.plan.newDir);
    const std::string ownDetails = "[PROJECT_DETAILS]\r\n\"" + name + "\" \"" + run.plan.newDir +
                                   "\" \"" + run.plan.newProjectFile +
                                   "\" \"H8S/2600, big endian\"\r\n[FILES]\r\n\"" +
                                   joinPath(run.plan.newDir, name + ".c") + "\" \"C source\"\r\n";
    writeBytes(run.plan.newProjectFile, projectFile.empty() ? ownDetails : paths(projectFile));
  }

  std::string paths(const std::string& text) const {
    return testing_support::fillIn(text, temp.path(), {}, run.plan.newDir);
  }

  // The line registered for a new project built from its own name and paths.
  std::string ownLine() const {
    const std::string line = testing_support::projectLine(temp.path(), run.newName);
    return line.substr(0, line.size() - 2);
  }

  // Registers through `base`, keeping what was printed in `writes`.
  bool registerIt(platform::Platform base = platform::nativePlatform()) {
    ScriptedConsole console("", std::move(base));
    takeConsole();
    const RewrittenProject rewritten =
        readBackProject({}, readBytes(run.plan.newProjectFile), false);
    registration = steps_testing::registerProject(run, rewritten);
    writes = console.writes();
    return registration.done;
  }

  std::string workspace() const { return readBytes(run.workspacePath); }

  ScopedTempDir temp;
  DuplicationRun run;
  Registration registration;  // what the last registerIt gave
  std::vector<std::string> writes;
};

// A workspace <folder>/ws.hws in a fresh directory, listing the project "ws" in
// <projectFolder>/ws with its startup file wsstart.src and main C file ws.c, which a test
// rewrites as "ws2" (in <folder>/ws2) and registers as a run does, then registers again by
// reading the new project file back. Its templates are the test support's
// (testing_support::fillIn): "@D@" is the old directory, "@N@" the new one, "@W@" the
// workspace's.
class RewriteRegisterFixture {
 public:
  explicit RewriteRegisterFixture(const std::string& folder = "w",
                                  const std::string& projectFolder = "w")
      : workspaceDir(temp.file(folder)),
        oldDir(temp.file(projectFolder) + platform::kPathSeparator + "ws"),
        newDir(workspaceDir + platform::kPathSeparator + "ws2") {
    std::filesystem::create_directories(workspaceDir);
    std::filesystem::create_directories(oldDir);
    run.workspacePath = workspaceDir + platform::kPathSeparator + "ws.hws";
    workspaceBefore = paths(
        "[WORKSPACE]\r\n\"ws\" \"@W@\"\r\n[PROJECTS]\r\n\"ws\" \"@D@\" \"@D@@/@ws.hwp\" 0\r\n"
        "[INFORMATION]\r\n\"about\"\r\n");
    writeBytes(run.workspacePath, workspaceBefore);
    run.projects.rows[0] = {"ws", oldDir, paths("@D@@/@ws.hwp")};
    run.projects.count = 1;
    run.selection = 1;
    run.newName = "ws2";
    run.plan.sourceSrc = paths("@D@@/@wsstart.src");
    run.plan.sourceC = paths("@D@@/@ws.c");
  }

  std::string paths(const std::string& text) const {
    return testing_support::fillIn(text, workspaceDir, oldDir, newDir);
  }

  // Writes the old project file, plans the destination, rewrites and registers; false when a
  // step failed. The registered line and workspace are kept.
  bool rewriteAndRegister(const std::string& projectFile) {
    ScriptedConsole console("");
    takeConsole();
    writeBytes(paths("@D@@/@ws.hwp"), paths(projectFile));
    FileBytes project;
    if (!readWholeFile(paths("@D@@/@ws.hwp"), project).ok ||
        !steps_testing::makeDestination(run, made) ||
        !rewriteProjectFile(run, project, made, rewritten)) {
      return false;
    }
    const Registration registration = steps_testing::registerProject(run, rewritten);
    const bool ok = registration.done;
    line = registration.projectLine;
    workspace = readBytes(run.workspacePath);
    return ok;
  }

  // Registers once more in the workspace as it was before, with the line that reading the new
  // project file back gives (a "[PROJECT_DETAILS]" header last in it makes its first field a
  // details field). Gives the line it registered; `workspaceReadBack` keeps the workspace.
  std::string registerByReadingBack() {
    ScriptedConsole console("");
    takeConsole();
    writeBytes(run.workspacePath, workspaceBefore);
    const std::string newFile = readBytes(run.plan.newProjectFile);
    bool endsAfterHeader = false;
    forEachField(newFile, [&](std::string_view field) {
      endsAfterHeader = field.find("[PROJECT_DETAILS]") != std::string_view::npos;
    });
    const RewrittenProject readBack = readBackProject({}, newFile, endsAfterHeader);
    const Registration registration = steps_testing::registerProject(run, readBack);
    if (!registration.done) return "(the registration failed)";
    workspaceReadBack = readBytes(run.workspacePath);
    return registration.projectLine;
  }

  // The line registered for the new project built from its own name and paths.
  std::string ownLine() const { return paths("\"ws2\" \"@N@\" \"@N@@/@ws2.hwp\" 0"); }

  ScopedTempDir temp;
  std::string workspaceDir;
  std::string oldDir;
  std::string newDir;
  DuplicationRun run;
  MadePaths made;              // what the plan and the rewrite made
  RewrittenProject rewritten;  // what the rewrite gave
  std::string workspaceBefore;
  std::string line;  // the line the first registration registered
  std::string workspace;
  std::string workspaceReadBack;
};

}  // namespace registration_test
