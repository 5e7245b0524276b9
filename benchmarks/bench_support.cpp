/*
 * Builds the input the benchmarks run on and silences their output. The constructor lays out a
 * folder tree on the disk, grows the project file with generated lines to the wanted size, and
 * fills `run` to match. Two methods then undo what a pass changed, so that it can be repeated on
 * the same tree, and the destructor deletes the tree.
 */
#include "bench_support.h"

#include <filesystem>
#include <random>
#include <span>
#include <system_error>

#include "console/console.h"
#include "platform/platform.h"
#include "test_support.h"
#include "workspace_files.h"

namespace bench {

namespace fs = std::filesystem;
using testing_support::joinPath;

void discardConsole() {
  platform::Platform table = platform::nativePlatform();
  table.writeConsolePieces = [](std::span<const platform::ConsolePiece>) {};
  platform::installPlatform(std::move(table));
  takeConsole();
}

// The remainder picks the kind of line while the whole index goes into the name, so lines differ:
// index 5 gives the library line for module5.lib.
std::string fillerLine(std::size_t index, std::string_view directory) {
  std::string number = std::to_string(index);
  std::string d(directory);
  char s = platform::kPathSeparator;
  switch (index % 4) {
    case 0:
      return "\"" + d + s + "include" + s + "module" + number + ".h\" \"Header\"";
    case 1:
      return "\"" + d + s + "lib" + s + "module" + number + ".lib\" \"Library\"";
    case 2:
      return "\t-include=\"" + d + s + "include" + number + "\" -nologo -debug";
    default:
      return "\"output" + number + "\" \"" + d + s + "Debug\"";
  }
}

Workspace::Workspace(std::size_t megabytes) {
  root = (fs::temp_directory_path() / ("projdup-bench-" + std::to_string(std::random_device()())))
             .string();
  workspaceDir = joinPath(root, "ws");
  projectDir = joinPath(workspaceDir, "big");
  fs::create_directories(projectDir);

  const std::string projectFile = joinPath(projectDir, "big.hwp");
  testing_support::writeProject(testing_support::fixtureWorkspace(workspaceDir), "big");
  std::string text = testing_support::projectFileText(projectDir, "big");
  // Megabytes to bytes: 4 becomes 4,194,304. With 0 the loop adds no filler and the usual lines
  // stand alone.
  const std::size_t limit = megabytes << 20;
  // The last line may run past the limit, hence the spare room.
  text.reserve(limit + 256);
  for (std::size_t index = 0; text.size() < limit; ++index) {
    text += testing_support::line(fillerLine(index, projectDir));
  }
  testing_support::writeBytes(projectFile, text);
  projectFileBytes = text.size();

  run.workspacePath = joinPath(workspaceDir, "ws.hws");
  // Needs `run.workspacePath`, set just above.
  resetWorkspaceFile();
  ProjectEntry& entry = run.projects.rows[0];
  entry = {"big", projectDir, projectFile};
  run.projects.count = 1;
  run.selection = 1;
  run.newName = "big2";
}

Workspace::~Workspace() {
  std::error_code ignored;
  // The error code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(root, ignored);
}

void Workspace::resetWorkspaceFile() const {
  testing_support::writeBytes(
      run.workspacePath, testing_support::workspaceText(
                             workspaceDir, {"big"}, platform::kPathSeparator, "", kInformation));
}

void Workspace::removeNewProject() const {
  std::error_code ignored;
  // A folder that is not there yet is no error.
  fs::remove_all(joinPath(workspaceDir, "big2"), ignored);
}

}  // namespace bench
