// The fixture of the tests of the scan, the plan and the rewrite: a project selected in a run
// that is about to copy it, its project file the test's own.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "duplicate/duplicate.h"
#include "test_support.h"

namespace project_test {

// The project "ws" in <dir>/ws with its project file ws.hwp, selected in a run that copies it as
// "ws2" into <dir>/ws2, beside the workspace file <dir>/ws.hws (empty: the plan only checks that
// it could be replaced). Its templates are the test support's (testing_support::fillIn): "@D@"
// is the project's directory, "@N@" the new one, "@W@" the workspace's directory.
class ProjectFixture {
 public:
  ProjectFixture()
      : oldDir(temp.file("ws")),
        newDir(temp.file("ws2")),
        projectFile(testing_support::joinPath(oldDir, "ws.hwp")) {
    std::filesystem::create_directory(oldDir);
    run.workspacePath = temp.file("ws.hws");
    testing_support::writeBytes(run.workspacePath, "");
    run.projects.rows[0] = {"ws", oldDir, projectFile};
    run.projects.count = 1;
    run.selection = 1;
    run.newName = "ws2";
  }

  // `text` with the template's placeholders filled in.
  std::string paths(std::string_view text) const {
    return testing_support::fillIn(text, temp.path(), oldDir, newDir);
  }

  // Writes the project file from the template `content`.
  void writeProjectFile(std::string_view content) const {
    testing_support::writeBytes(projectFile, paths(content));
  }

  testing_support::ScopedTempDir temp;
  std::string oldDir;
  std::string newDir;  // made by the plan
  std::string projectFile;
  DuplicationRun run;
  MadePaths made;  // what the steps that a test takes made
};

}  // namespace project_test
