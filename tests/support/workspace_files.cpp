/*
 * Builds the text of a workspace, its project files and their sources in memory, then writes them
 * to disk for tests. Two paths to the same folder run through it: ws.dir, where this program
 * creates and writes, and ws.toolDir with ws.separator, which goes into the text. fixtureWorkspace
 * sets up both, and writeWorkspace then writes each project through writeProject before the
 * workspace file that lists them.
 */
#include "workspace_files.h"

#include <filesystem>
#include <system_error>

#include "test_support.h"

namespace testing_support {

// With `C:\w`, `blink` and a backslash the line is `"blink" "C:\w\blink" "C:\w\blink\blink.hwp"
// 0`. Quotes inside a name are not escaped.
std::string projectLine(std::string_view workspaceDir, std::string_view name, char separator) {
  const std::string d = joinPath(workspaceDir, name, separator);
  return "\"" + std::string(name) + "\" \"" + d + "\" \"" +
         joinPath(d, std::string(name) + ".hwp", separator) + "\" 0\r\n";
}

std::string projectFileText(std::string_view directory, std::string_view name, char separator,
                            const std::vector<std::string>& namedFiles) {
  const std::string n(name);
  auto path = [&](const std::string& file) {
    return "\"" + joinPath(directory, file, separator) + "\"";
  };
  std::string text = "[PROJECT_DETAILS]\r\n\"" + n + "\" \"" + std::string(directory) + "\" " +
                     path(n + ".hwp") + " \"H8S/2600 Advanced, big endian\"\r\n[FILES]\r\n" +
                     path(n + "start.src") + " \"Assembly source\"\r\n" + path(n + ".c") +
                     " \"C source\"\r\n" + path("types_beep.c") + " \"C source\"\r\n" +
                     path("types_beep.h") + " \"Header\"\r\n";
  // These lines go in before the [SESSIONS] header so that they still belong to [FILES]; an empty
  // list adds nothing.
  for (const std::string& file : namedFiles) text += path(file) + " \"Data\"\r\n";
  return text + "[SESSIONS]\r\n" + path("defaultsession.hsf") + "\r\n[OPTIONS,Debug]\r\n" +
         "\t\"output\" " + path("Debug") + "\r\n";
}

std::vector<std::pair<std::string, std::string>> projectSources(std::string_view name) {
  const std::string n(name);
  using namespace std::string_literals;
  // The `s` suffix gives the .tps literal its full length; as a plain C string it would end at its
  // leading NUL and add no bytes. The .nav text ends in a bare LF, unlike the others, so a changed
  // line ending would show.
  return {
      {"defaultsession.hsf", "[SESSION] " + n + "\r\n"},
      {n + ".tps", "tps of " + n + "\x00\x01\xff"s + "\r\n"},
      {n + ".nav", "nav of " + n + "\n"},
      {n + "start.src", "; startup of " + n + "\r\n\t.SECTION P,CODE\r\n"},
      {n + ".c", "/* \x83\x5c\x81\x5b\x83\x58 " + n + " */\r\nint main(void) { return 0; }\r\n"},
      {"types_beep.c", "/* beep of " + n + " */\r\n#include \"types_beep.h\"\r\n"},
      {"types_beep.h", "/* types of " + n + " */\r\n"},
  };
}

std::string workspaceText(std::string_view workspaceDir, const std::vector<std::string>& projects,
                          char separator, std::string_view beforeInformation,
                          std::string_view information) {
  std::string text =
      "[WORKSPACE]\r\n\"ws\" \"" + std::string(workspaceDir) + "\"\r\n[PROJECTS]\r\n";
  for (const std::string& name : projects) text += projectLine(workspaceDir, name, separator);
  // Goes in verbatim, so it must bring its own CR LF for the next header to start a line.
  text += beforeInformation;
  text += "[INFORMATION]\r\n";
  text += information;
  return text;
}

FixtureWorkspace fixtureWorkspace(const std::string& dir, std::string toolDir, char separator,
                                  const std::string& fileName) {
  if (toolDir.empty()) toolDir = dir;
  // Built before the return, which moves toolDir away.
  const std::string toolFile = joinPath(toolDir, fileName, separator);
  return {dir, std::move(toolDir), separator, joinPath(dir, fileName), toolFile};
}

void writeProject(const FixtureWorkspace& ws, const std::string& name,
                  const std::vector<std::string>& namedFiles) {
  const std::string dir = joinPath(ws.dir, name);
  std::error_code error;
  // A folder that already exists is no error here, so writeWorkspace may create ws.dir first.
  std::filesystem::create_directories(dir, error);
  if (error) reportTrouble("cannot create " + dir + ": " + error.message());
  writeBytes(joinPath(dir, name + ".hwp"), projectFileText(joinPath(ws.toolDir, name, ws.separator),
                                                           name, ws.separator, namedFiles));
  // Files in namedFiles are only named in the project file; none is created here.
  for (const auto& [file, bytes] : projectSources(name)) writeBytes(joinPath(dir, file), bytes);
}

void writeWorkspace(const FixtureWorkspace& ws, const std::vector<std::string>& projects,
                    std::string_view beforeInformation) {
  std::error_code error;
  std::filesystem::create_directories(ws.dir, error);
  if (error) reportTrouble("cannot create " + ws.dir + ": " + error.message());
  for (const std::string& name : projects) writeProject(ws, name);
  writeBytes(ws.file, workspaceText(ws.toolDir, projects, ws.separator, beforeInformation));
}

}  // namespace testing_support
