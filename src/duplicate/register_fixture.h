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
#include "platform/platform.h"
#include "test_support.h"

namespace register_fixture {

using testing_support::readBytes;
using testing_support::replaceAll;
using testing_support::ScopedTempDir;
using testing_support::ScriptedConsole;
using testing_support::writeBytes;

// `text` with every "@/@" of a template replaced by the system's path separator.
inline std::string withSeparators(const std::string& text) {
  return replaceAll(text, "@/@", std::string(1, platform::kPathSeparator));
}

inline constexpr const char* kDetails =
    "[PROJECT_DETAILS]\r\n\"@NAME@\" \"@N@\" \"@N@@/@@NAME@.hwp\" \"H8S/2600, big endian\"\r\n"
    "[FILES]\r\n\"@N@@/@@NAME@.c\" \"C source\"\r\n";

inline constexpr const char* kWorkspace =
    "[WORKSPACE]\r\n\"ws\" \"@T@\"\r\n[PROJECTS]\r\n\"ws\" \"@T@@/@ws\" \"@T@@/@ws@/@ws.hwp\" 0\r\n"
    "[INFORMATION]\r\n\"about\"\r\n";

// A workspace dir/ws.hws and a new project written into dir/<name> by the step before.
class RegisterFixture {
 public:
  RegisterFixture() { run.workspacePath = temp.file("ws.hws"); }

  // Writes the workspace file; "@T@" stands for the fixture's directory and "@/@" for the path
  // separator.
  void writeWorkspace(const std::string& content) {
    writeBytes(run.workspacePath, replaceAll(withSeparators(content), "@T@", temp.path()));
  }

  // Prepares the run for the new project `name`, whose project file holds `projectFile` with
  // "@N@" for its directory, "@NAME@" for its name and "@/@" for the path separator.
  void newProject(const std::string& name, const std::string& projectFile = kDetails) {
    run.newName = name;
    run.plan.workspaceDir = temp.path() + platform::kPathSeparator;
    run.plan.newDir = temp.file(name);
    run.plan.newProjectFile = run.plan.newDir + platform::kPathSeparator + name + ".hwp";
    std::filesystem::create_directory(run.plan.newDir);
    writeBytes(run.plan.newProjectFile, paths(projectFile));
  }

  std::string paths(const std::string& text) const {
    const std::string separated = withSeparators(text);
    return replaceAll(
        replaceAll(replaceAll(separated, "@N@", run.plan.newDir), "@NAME@", run.newName), "@T@",
        temp.path());
  }

  // The line registered for a new project built from its own name and paths.
  std::string ownLine() const { return paths("\"@NAME@\" \"@N@\" \"@N@@/@@NAME@.hwp\" 0"); }

  // Registers through `base`, keeping what was printed in `writes`.
  bool registerIt(platform::Platform base = platform::nativePlatform()) {
    ScriptedConsole console("", true, std::move(base));
    takeConsole();
    bool ok = registerProject(run, notes);
    writes = console.writes();
    return ok;
  }

  std::string workspace() const { return readBytes(run.workspacePath); }

  ScopedTempDir temp;
  DuplicationRun run;
  RewriteNotes notes;  // nothing noted: the registration reads the new project file
  std::vector<std::string> writes;
};

// A workspace <folder>/ws.hws in a fresh directory, listing the project "ws" in
// <projectFolder>/ws with its startup file wsstart.src and main C file ws.c, which a test
// rewrites as "ws2" (in <folder>/ws2) and registers as a run does, then registers again by
// reading the new project file back. In the templates "@D@" stands for the old directory, "@N@"
// for the new one, "@W@" for the workspace's and "@/@" for the path separator.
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
    return replaceAll(replaceAll(replaceAll(withSeparators(text), "@D@", oldDir), "@N@", newDir),
                      "@W@", workspaceDir);
  }

  // Writes the old project file, plans the destination, rewrites and registers; false when a
  // step failed. The registered line and workspace are kept.
  bool rewriteAndRegister(const std::string& projectFile) {
    ScriptedConsole console("");
    takeConsole();
    writeBytes(paths("@D@@/@ws.hwp"), paths(projectFile));
    if (!planDestination(run) || !rewriteProjectFile(run, notes)) return false;
    const bool ok = registerProject(run, notes);
    line = run.newProjectLine;
    workspace = readBytes(run.workspacePath);
    return ok;
  }

  // Registers once more in the workspace as it was before, with nothing noted by the rewrite, so
  // that the registration reads the new project file back as it did before the rewrite noted
  // the line. Gives the line it registered; `workspaceReadBack` keeps the workspace.
  std::string registerByReadingBack() {
    ScriptedConsole console("");
    takeConsole();
    writeBytes(run.workspacePath, workspaceBefore);
    RewriteNotes readBack;
    readBack.detailsLine = "not the line";
    readBack.endsAfterHeader = notes.endsAfterHeader;
    run.newProjectLine.clear();
    if (!registerProject(run, readBack)) return "(the registration failed)";
    workspaceReadBack = readBytes(run.workspacePath);
    return run.newProjectLine;
  }

  // The line registered for the new project built from its own name and paths.
  std::string ownLine() const { return paths("\"ws2\" \"@N@\" \"@N@@/@ws2.hwp\" 0"); }

  ScopedTempDir temp;
  std::string workspaceDir;
  std::string oldDir;
  std::string newDir;
  DuplicationRun run;
  RewriteNotes notes;  // what the rewrite noted
  std::string workspaceBefore;
  std::string line;  // the line the first registration registered
  std::string workspace;
  std::string workspaceReadBack;
};

}  // namespace register_fixture
