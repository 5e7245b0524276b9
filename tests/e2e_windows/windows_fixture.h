// What the end-to-end tests of the Windows executable write as the IDE would: its files with
// Windows paths, as the tool reads them.
#pragma once

#include <string>
#include <string_view>

namespace windows_fixture {

// The Windows form of a path of this system: drive Z: and "\" for every "/".
inline std::string windowsPath(std::string_view path) {
  std::string converted = "Z:";
  for (char byte : path) converted += byte == '/' ? '\\' : byte;
  return converted;
}

// The project file of project `name`, listing its files under `directory` (tool form).
inline std::string projectFileText(const std::string& directory, const std::string& name) {
  const std::string d = directory + "\\";
  return "[PROJECT_DETAILS]\r\n\"" + name + "\" \"" + directory + "\" \"" + d + name +
         ".hwp\" \"H8S/2600 Advanced, big endian\"\r\n[FILES]\r\n\"" + d + name +
         "start.src\" \"Assembly source\"\r\n\"" + d + name + ".c\" \"C source\"\r\n\"" + d +
         "types_beep.c\" \"C source\"\r\n\"" + d + "types_beep.h\" \"Header\"\r\n[SESSIONS]\r\n\"" +
         d + "defaultsession.hsf\"\r\n";
}

}  // namespace windows_fixture
