// The IDE's files as the fixtures write them: workspace files, project files and the files of a
// project, their paths joined by a separator of the test's choosing, as the tool under test joins
// them ("\" for the Windows build run under Wine from a Linux test, platform::kPathSeparator for
// the tool in this process or beside it).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace testing_support {

// The workspace file's project line for project `name` kept in `<workspaceDir>/<name>`, with its
// CR LF.
std::string projectLine(std::string_view workspaceDir, std::string_view name,
                        char separator = platform::kPathSeparator);

// The project file of project `name` in `directory`: the details line, the four source files and
// each of `namedFiles` (in `directory`), the session file, and the options header, which holds a
// comma, with an indented line under it.
std::string projectFileText(std::string_view directory, std::string_view name,
                            char separator = platform::kPathSeparator,
                            const std::vector<std::string>& namedFiles = {});

// The seven files that the tool copies for a project, named as in the project's directory, each
// with content of its own (a NUL and Shift-JIS bytes included, to show byte copies).
std::vector<std::pair<std::string, std::string>> projectSources(std::string_view name);

inline constexpr std::string_view kFixtureInformation = "\"Fixture workspace\"\r\n";

// The workspace file text listing `projects`, with `beforeInformation` put between the list and
// the "[INFORMATION]" header and `information` after it.
std::string workspaceText(std::string_view workspaceDir, const std::vector<std::string>& projects,
                          char separator = platform::kPathSeparator,
                          std::string_view beforeInformation = "",
                          std::string_view information = kFixtureInformation);

// A fixture workspace: its folder as this program reaches it and as the tool names it.
struct FixtureWorkspace {
  std::string dir;                            // this program's path, without a trailing separator
  std::string toolDir;                        // the tool's, which the files hold
  char separator = platform::kPathSeparator;  // the tool's
  std::string file;                           // the workspace file, by this program's path
  std::string toolFile;                       // the workspace file, as the tool is given it
};

// The workspace `<dir>/<fileName>`, its files naming `toolDir` (dir unless given) with `separator`.
FixtureWorkspace fixtureWorkspace(const std::string& dir, std::string toolDir = {},
                                  char separator = platform::kPathSeparator,
                                  const std::string& fileName = "ws.hws");

// Writes project `name` into its folder in `ws`: its project file (naming `namedFiles` too) and its
// seven files.
void writeProject(const FixtureWorkspace& ws, const std::string& name,
                  const std::vector<std::string>& namedFiles = {});

// Creates `ws.dir`, writes `projects` into it and the workspace file listing them, with
// `beforeInformation` put before its "[INFORMATION]" header.
void writeWorkspace(const FixtureWorkspace& ws,
                    const std::vector<std::string>& projects = {"blink", "uart"},
                    std::string_view beforeInformation = "");

}  // namespace testing_support
