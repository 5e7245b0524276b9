// The fixture of the tests of the further copies and of the review after the registration: a
// workspace with one project whose project file the test writes, and whole runs on it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "duplicate/duplicate.h"
#include "platform/platform.h"
#include "test_support.h"

namespace named_files_test {

// `name` in `directory`, joined with the system's separator as the tool joins paths.
inline std::string joinPath(std::string_view directory, std::string_view name) {
  return std::string(directory) + platform::kPathSeparator + std::string(name);
}

inline std::string line(std::string_view text) { return std::string(text) + "\r\n"; }

// A workspace W/ws.hws that lists the project "blink" in W/blink, with blink's seven files, each
// holding its own name. The project file is the test's own. In the templates of a test "@P@"
// stands for the old project's directory, "@N@" for the new one's ("ws2" beside it), "@W@" for
// the workspace's directory and "@/@" for the path separator. A fixture may name the new
// project otherwise.
class NamedFilesFixture {
 public:
  explicit NamedFilesFixture(std::string projectName = "ws2")
      : workspacePath(temp.file("ws.hws")),
        blink(temp.file("blink")),
        newName(std::move(projectName)),
        newDir(temp.file(newName)) {
    testing_support::writeBytes(
        workspacePath, paths("[WORKSPACE]\r\n\"ws\" \"@W@\"\r\n[PROJECTS]\r\n"
                             "\"blink\" \"@P@\" \"@P@@/@blink.hwp\" 0\r\n[INFORMATION]\r\n"));
    std::filesystem::create_directory(blink);
    for (const char* name : {"defaultsession.hsf", "blink.tps", "blink.nav", "blinkstart.src",
                             "blink.c", "types_beep.c", "types_beep.h"}) {
      write(std::string("@P@@/@") + name, std::string("bytes of ") + name + "\r\n");
    }
  }

  // `text` with the template's markers filled in.
  std::string paths(std::string_view text) const {
    using testing_support::replaceAll;
    std::string filled =
        replaceAll(std::string(text), "@/@", std::string(1, platform::kPathSeparator));
    filled = replaceAll(filled, "@P@", blink);
    filled = replaceAll(filled, "@N@", newDir);
    return replaceAll(filled, "@W@", temp.path());
  }

  // Writes `bytes` (a template too) to the file that the template `path` names.
  void write(std::string_view path, std::string_view bytes) const {
    testing_support::writeBytes(paths(path), paths(bytes));
  }

  void writeProjectFile(std::string_view text) const { write("@P@@/@blink.hwp", text); }

  // Duplicates blink as the new project through the table `base`.
  testing_support::ScriptedRun run(platform::Platform base = platform::nativePlatform()) const {
    return testing_support::runScripted(runDuplication, workspacePath + "\n1\n" + newName + "\n",
                                        std::move(base));
  }

  // Every entry under the workspace's directory: a file's bytes, or "<dir>".
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path())) {
      files[entry.path().string()] =
          entry.is_regular_file() ? testing_support::readBytes(entry.path().string()) : "<dir>";
    }
    return files;
  }

  testing_support::ScopedTempDir temp;
  std::string workspacePath;
  std::string blink;
  std::string newName;
  std::string newDir;
};

}  // namespace named_files_test
