// The fixture of the registration's tests: a workspace and a new project written by the step
// before, with templates whose paths join with the system's separator.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "duplicate/duplicate.h"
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

  bool registerIt() {
    ScriptedConsole console("");
    takeConsole();
    bool ok = registerProject(run);
    writes = console.writes();
    return ok;
  }

  std::string workspace() const { return readBytes(run.workspacePath); }

  ScopedTempDir temp;
  DuplicationRun run;
  std::vector<std::string> writes;
};

}  // namespace register_fixture
