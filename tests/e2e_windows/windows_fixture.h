// What the end-to-end tests of the Windows executable share: its files written as the IDE would,
// with Windows paths as the tool reads them, the dialogue as it writes it to a pipe, and the Wine
// scripts and prefix it runs with.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/messages_cp932.h"
#include "test_support.h"
#include "workspace_files.h"

namespace windows_fixture {

// Names whose characters have "\" as their second byte in code page 932: 表示, 機能 and ソース,
// in UTF-8 as Wine keeps them on disk and in code page 932 as the tool reads them.
inline const std::string kDisplayUtf8 = "\xe8\xa1\xa8\xe7\xa4\xba";
inline const std::string kDisplayCp932 = "\x95\x5c\x8e\xa6";
inline const std::string kFunctionUtf8 = "\xe6\xa9\x9f\xe8\x83\xbd";
inline const std::string kFunctionCp932 = "\x8b\x40\x94\x5c";
inline const std::string kSourceUtf8 = "\xe3\x82\xbd\xe3\x83\xbc\xe3\x82\xb9";
inline const std::string kSourceCp932 = "\x83\x5c\x81\x5b\x83\x58";

// The Windows form of a path of this system: drive Z: and "\" for every "/".
inline std::string windowsPath(std::string_view path) {
  std::string converted = "Z:";
  for (char byte : path) converted += byte == '/' ? '\\' : byte;
  return converted;
}

using Workspace = testing_support::FixtureWorkspace;

// A workspace `<dir>/<fileName>` whose files name it as `toolDir` (the Windows form of `dir`
// unless given), the parts of their paths joined by "\".
inline Workspace windowsWorkspace(const std::string& dir, std::string toolDir = {},
                                  const std::string& fileName = "ws.hws") {
  if (toolDir.empty()) toolDir = windowsPath(dir);
  return testing_support::fixtureWorkspace(dir, toolDir, '\\', fileName);
}

// The workspace's project line for `name`, and the project file of `name` in `directory`
// naming `namedFiles` too, in Windows form.
inline std::string projectLine(const std::string& windowsDir, const std::string& name) {
  return testing_support::projectLine(windowsDir, name, '\\');
}
inline std::string projectFileText(const std::string& directory, const std::string& name,
                                   const std::vector<std::string>& namedFiles = {}) {
  return testing_support::projectFileText(directory, name, '\\', namedFiles);
}

// The workspace file of `ws` listing `names`, with `extraLine` added to the list.
inline std::string workspaceText(const Workspace& ws,
                                 const std::vector<std::string>& names = {"blink", "uart"},
                                 const std::string& extraLine = "") {
  return testing_support::workspaceText(ws.toolDir, names, '\\', extraLine);
}

// Checks that a run copied the project uart of `ws` as ソース and registered it: its main C file,
// its project file and the workspace file.
inline void expectUartCopiedAsSource(const Workspace& ws) {
  using testing_support::readBytes;
  const std::string copy = ws.dir + "/" + kSourceUtf8;
  EXPECT_EQ(readBytes(copy + "/" + kSourceUtf8 + ".c"), readBytes(ws.dir + "/uart/uart.c"));
  EXPECT_EQ(readBytes(copy + "/" + kSourceUtf8 + ".hwp"),
            projectFileText(ws.toolDir + "\\" + kSourceCp932, kSourceCp932));
  EXPECT_EQ(readBytes(ws.file),
            workspaceText(ws, {"blink", "uart"}, projectLine(ws.toolDir, kSourceCp932)));
}

// The banner and the first prompt as the Windows executable writes them to a pipe.
inline std::string dialogueStart() {
  return testing_support::line(cp932::kBanner) + std::string(cp932::kAskWorkspace);
}

// What a run of a Windows program needs, taken from the launcher that the build writes for the
// pipe tests:  exec '<source>/cmake/wine-run.sh' '<prefix>' '<projdup.exe>'
struct WindowsProgram {
  std::string wineRun;        // cmake/wine-run.sh
  std::string consoleScript;  // cmake/wine-console-run.sh beside it
  std::string prefix;
  std::string program;
};

inline WindowsProgram windowsProgram() {
  const std::string launcher = testing_support::readBytes(PROJDUP_BINARY);
  std::vector<std::string> quoted;
  for (std::size_t pos = launcher.find('\''); pos != std::string::npos;) {
    std::size_t end = launcher.find('\'', pos + 1);
    if (end == std::string::npos) break;
    quoted.push_back(launcher.substr(pos + 1, end - pos - 1));
    pos = launcher.find('\'', end + 1);
  }
  if (quoted.size() != 3 || !quoted[0].ends_with("/wine-run.sh")) {
    ADD_FAILURE() << "unexpected launcher " << PROJDUP_BINARY << ":\n" << launcher;
    return {};
  }
  std::string directory = quoted[0].substr(0, quoted[0].size() - std::strlen("wine-run.sh"));
  return {quoted[0], directory + "wine-console-run.sh", quoted[1], quoted[2]};
}

}  // namespace windows_fixture
