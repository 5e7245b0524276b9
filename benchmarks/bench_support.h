// What the benchmarks of the run's steps share: a console that discards its output, and a
// generated workspace whose project file names the project directory on every line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "duplicate/duplicate.h"
#include "textfile/textfile.h"

namespace bench {

// The information of the generated workspaces' files.
inline constexpr std::string_view kInformation = "\"A workspace generated for the benchmarks\"\r\n";

// Sends the console's output nowhere, as to a file that is not a terminal, so that the tool
// gathers it as it does for /dev/null. Call before any step prints.
void discardConsole();

// The lines that fill a generated project file, in the mix benchmarks/compare.sh writes: header,
// library, include and output lines, each naming `directory` once as a whole path part.
std::string fillerLine(std::size_t index, std::string_view directory);

// A workspace "ws" with one project "big" (written by the test support) whose project file holds
// the usual lines and then filler lines up to `megabytes` MB, in a fresh folder under the system's
// temporary folder that goes with the object. `run` is filled as the run's first steps fill it,
// with "big2" as the new name; planning the destination is left to the caller.
class Workspace {
 public:
  explicit Workspace(std::size_t megabytes);
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // Writes the workspace file as it was before any registration.
  void resetWorkspaceFile() const;
  // Removes the new project's folder, so that the destination can be planned again.
  void removeNewProject() const;

  DuplicationRun run;
  MadePaths made;              // what the steps before the passes made
  FileBytes project;           // the project file as the scan read it
  RewrittenProject rewritten;  // what the last rewrite gave, for the registration
  std::uint64_t projectFileBytes = 0;
  std::string root;  // the folder that holds everything
  std::string workspaceDir;
  std::string projectDir;
};

}  // namespace bench
