// What the end-to-end tests of the Windows executable share: its files written as the IDE would,
// with Windows paths as the tool reads them, and the Wine scripts and prefix it runs with.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace windows_fixture {

// Names whose characters have "\" as their second byte in code page 932: 表示, 機能 and ソース,
// in UTF-8 as Wine keeps them on disk and in code page 932 as the tool reads them.
inline const std::string kDisplayUtf8 = "\xe8\xa1\xa8\xe7\xa4\xba";
inline const std::string kDisplayCp932 = "\x95\x5c\x8e\xa6";
inline const std::string kFunctionUtf8 = "\xe6\xa9\x9f\xe8\x83\xbd";
inline const std::string kFunctionCp932 = "\x8b\x40\x94\x5c";
inline const std::string kSourceUtf8 = "\xe3\x82\xbd\xe3\x83\xbc\xe3\x82\xb9";
inline const std::string kSourceCp932 = "\x83\x5c\x81\x5b\x83\x58";

// The project file of project `name`, listing its files under `directory` (tool form), then
// each of `further` as a data file in that directory.
inline std::string projectFileText(const std::string& directory, const std::string& name,
                                   const std::vector<std::string>& further = {}) {
  const std::string d = directory + "\\";
  std::string furtherLines;
  for (const std::string& file : further) furtherLines += "\"" + d + file + "\" \"Data\"\r\n";
  return "[PROJECT_DETAILS]\r\n\"" + name + "\" \"" + directory + "\" \"" + d + name +
         ".hwp\" \"H8S/2600 Advanced, big endian\"\r\n[FILES]\r\n\"" + d + name +
         "start.src\" \"Assembly source\"\r\n\"" + d + name + ".c\" \"C source\"\r\n\"" + d +
         "types_beep.c\" \"C source\"\r\n\"" + d + "types_beep.h\" \"Header\"\r\n" + furtherLines +
         "[SESSIONS]\r\n\"" + d + "defaultsession.hsf\"\r\n";
}

// The Windows form of a path of this system: drive Z: and "\" for every "/".
inline std::string windowsPath(std::string_view path) {
  std::string converted = "Z:";
  for (char byte : path) converted += byte == '/' ? '\\' : byte;
  return converted;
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
