#include "bench_support.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <system_error>

#include "console/console.h"
#include "platform/platform.h"

namespace bench {

namespace fs = std::filesystem;

namespace {

std::string joinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  path += platform::kPathSeparator;
  path += name;
  return path;
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string crlf(std::string_view line) { return std::string(line) + "\r\n"; }

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

void discardConsole() {
  platform::Platform table = platform::nativePlatform();
  table.writeConsolePieces = [](std::span<const platform::ConsolePiece>) {};
  table.consoleIsTerminal = [] { return false; };
  platform::installPlatform(std::move(table));
  takeConsole();
}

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
  for (const char* name : {"defaultsession.hsf", "big.tps", "big.nav", "bigstart.src", "big.c",
                           "types_beep.c", "types_beep.h"}) {
    writeFile(joinPath(projectDir, name), crlf(std::string("; ") + name));
  }

  std::string text;
  text += crlf("[PROJECT_DETAILS]");
  text += crlf(inQuotes("big") + " " + inQuotes(projectDir) + " " + inQuotes(projectFile) +
               " \"H8S/2600 Advanced, big endian\"");
  text += crlf("[FILES]");
  text += crlf(inQuotes(joinPath(projectDir, "bigstart.src")) + " \"Assembly source\"");
  text += crlf(inQuotes(joinPath(projectDir, "big.c")) + " \"C source\"");
  text += crlf(inQuotes(joinPath(projectDir, "types_beep.c")) + " \"C source\"");
  text += crlf(inQuotes(joinPath(projectDir, "types_beep.h")) + " \"Header\"");
  text += crlf("[SESSIONS]");
  text += crlf(inQuotes(joinPath(projectDir, "defaultsession.hsf")));
  text += crlf("[OPTIONS,Debug]");
  const std::size_t limit = megabytes << 20;
  text.reserve(limit + 256);
  for (std::size_t index = 0; text.size() < limit; ++index) {
    text += crlf(fillerLine(index, projectDir));
  }
  writeFile(projectFile, text);
  projectFileBytes = text.size();

  run.workspacePath = joinPath(workspaceDir, "ws.hws");
  resetWorkspaceFile();
  ProjectEntry& entry = run.projects.rows[0];
  entry = {"big", projectDir, projectFile};
  run.projects.count = 1;
  run.projects.listsNewName = false;  // no project line is named "big2"
  run.selection = 1;
  run.newName = "big2";
}

Workspace::~Workspace() {
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

void Workspace::resetWorkspaceFile() const {
  const std::string& dir = projectDir;
  writeFile(run.workspacePath,
            crlf("[WORKSPACE]") + crlf(inQuotes("ws") + " " + inQuotes(workspaceDir)) +
                crlf("[PROJECTS]") +
                crlf(inQuotes("big") + " " + inQuotes(dir) + " " +
                     inQuotes(joinPath(dir, "big.hwp")) + " 0") +
                crlf("[INFORMATION]") + crlf("\"A workspace generated for the benchmarks\""));
}

void Workspace::removeNewProject() const {
  std::error_code ignored;
  fs::remove_all(joinPath(workspaceDir, "big2"), ignored);
}

}  // namespace bench
