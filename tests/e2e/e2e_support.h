// Helpers for the end-to-end tests: the built tool run as a child process through pipes, fixture
// workspaces of our own in the IDE's file format, and the dialogue's console bytes.
// Header-only, because the test program is built from the *_test.cpp files alone.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "console/messages.h"
#include "sample_workspace.h"
#include "test_support.h"
#include "workspace_files.h"

namespace e2e {

using testing_support::ChildProcess;
using testing_support::line;
using RunOptions = testing_support::ProcessOptions;
using RunResult = testing_support::ProcessResult;
using Workspace = testing_support::FixtureWorkspace;

// The tool, with `arguments` after its name.
inline std::vector<std::string> toolCommand(const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> command = {PROJDUP_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

// Runs the tool with `arguments` and `input` as the whole of its standard input (unless
// `options` keep it open) and waits for its end.
inline RunResult runTool(std::string_view input, const RunOptions& options = {},
                         const std::vector<std::string>& arguments = {}) {
  ChildProcess tool(toolCommand(arguments), input, options);
  return tool.wait();
}

// A run with `arguments` whose standard input stays open with nothing to read, unless `input`
// is given: one that read it would wait until `timeout`.
inline RunResult runWithArguments(const std::vector<std::string>& arguments,
                                  std::string_view input = "",
                                  std::chrono::seconds timeout = std::chrono::seconds(30)) {
  RunOptions options;
  options.keepInputOpen = input.empty();
  options.timeout = timeout;
  return runTool(input, options, arguments);
}

// `text` with every "@W@" replaced by `directory`.
inline std::string expand(std::string_view text, std::string_view directory) {
  return testing_support::fillIn(text, directory);
}

// The project line and the project file of project `name` kept in `<workspaceDir>/<name>`.
inline std::string projectLine(std::string_view workspaceDir, std::string_view name) {
  return testing_support::projectLine(workspaceDir, name, '/');
}
inline std::string projectFileText(std::string_view workspaceDir, std::string_view name) {
  return testing_support::projectFileText(std::string(workspaceDir) + "/" + std::string(name), name,
                                          '/');
}

// The workspace file text listing `projects` in `dir`, with `beforeInformation` put between the
// list and the "[INFORMATION]" header and `information` after it.
inline std::string workspaceText(
    std::string_view dir, const std::vector<std::string>& projects,
    std::string_view beforeInformation = "",
    std::string_view information = testing_support::kFixtureInformation) {
  return testing_support::workspaceText(dir, projects, '/', beforeInformation, information);
}

// Writes a workspace `<parent>/ws/ws.hws` with `projects`, each with its project file and its
// seven files.
inline Workspace writeWorkspace(const std::string& parent,
                                const std::vector<std::string>& projects = {"blink", "uart"},
                                std::string_view beforeInformation = "") {
  Workspace workspace = testing_support::fixtureWorkspace(parent + "/ws");
  testing_support::writeWorkspace(workspace, projects, beforeInformation);
  return workspace;
}

// The console bytes of the banner and the first prompt.
inline std::string dialogueStart() { return line(kBanner) + std::string(kAskWorkspace); }

// The menu lines for `names`, numbered from 1.
inline std::string menu(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t row = 0; row < names.size(); ++row) {
    text += std::to_string(row + 1) + " : " + names[row] + "\r\n";
  }
  return text;
}

// The console bytes up to the third question: the banner, the first prompt, the menu of
// `names` and the second and third prompts.
inline std::string dialogueUpToName(const std::vector<std::string>& names) {
  return dialogueStart() + menu(names) + std::string(kAskNumber) + std::string(kAskNewName);
}

}  // namespace e2e
