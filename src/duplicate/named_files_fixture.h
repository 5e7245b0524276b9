// The fixture of the tests of the further copies and of the review after the registration: a
// workspace with one project whose project file the test writes, and whole runs on it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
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

// A project file that names, besides the seven files: a second C file, a header in a subfolder
// (twice), a linker script, an output folder, a path out of the project through "..", a path
// through ".." that stays in it, a file whose new place is the new main C file's, and a file
// that is not there. Its last line names two paths in one field, so that the rewrite leaves the
// second one naming the old directory.
inline constexpr const char* kFurtherFilesProjectFile =
    "[PROJECT_DETAILS]\r\n"
    "\"blink\" \"@P@\" \"@P@@/@blink.hwp\" \"H8S/2600 sample target, big endian\"\r\n"
    "[FILES]\r\n"
    "\"@P@@/@blinkstart.src\" \"Assembly source\"\r\n"
    "\"@P@@/@util.c\" \"C source\"\r\n"
    "\"@P@@/@inc@/@util.h\" \"Header\"\r\n"
    "\"@P@@/@..@/@shared@/@common.h\" \"Header\"\r\n"
    "\"@P@@/@inc@/@..@/@extra.c\" \"C source\"\r\n"
    "\"@P@@/@ws2.c\" \"C source\"\r\n"
    "\"@P@@/@gone.c\" \"C source\"\r\n"
    "\"@P@@/@types_beep.c\" \"C source\"\r\n"
    "\"@P@@/@types_beep.h\" \"Header\"\r\n"
    "\"@P@@/@blink.c\" \"C source\"\r\n"
    "[SESSIONS]\r\n"
    "\"@P@@/@defaultsession.hsf\"\r\n"
    "[OPTIONS,Debug]\r\n"
    "\"output\" \"@P@@/@Debug\"\r\n"
    "\"linker\" \"@P@@/@blink.sub\"\r\n"
    "\"headers\" \"@P@@/@inc@/@util.h\" \"@P@@/@inc\"\r\n";

// The project of kFurtherFilesProjectFile with the files it names, and settings files that name the
// old directory.
class ProjectWithFurtherFiles : public NamedFilesFixture {
 public:
  ProjectWithFurtherFiles() {
    writeProjectFile(kFurtherFilesProjectFile);
    std::filesystem::create_directory(paths("@P@@/@inc"));
    std::filesystem::create_directory(paths("@P@@/@Debug"));
    std::filesystem::create_directory(paths("@W@@/@shared"));
    write("@P@@/@util.c", "int util(void) { return 1; }\r\n");
    write("@P@@/@inc@/@util.h", "int util(void);\r\n");
    write("@P@@/@extra.c", "/* extra */\r\n");
    write("@P@@/@ws2.c", "/* a file of the old project named ws2.c */\r\n");
    write("@P@@/@blink.sub", "ROM D,R\r\n");
    write("@P@@/@Debug@/@blink.abs", "an output of the build\r\n");
    write("@W@@/@shared@/@common.h", "/* shared between projects */\r\n");
    write("@P@@/@blink.tps",
          "[TOOLS]\r\n\"compiler\" \"@P@@/@inc\"\r\n\"-include=@P@@/@inc\"\r\n\"@P@2@/@x.h\"\r\n");
    write("@P@@/@blink.nav", "[NAVIGATION]\r\n\"blink.c\"\r\n");
    write("@P@@/@defaultsession.hsf", "[SESSION]\n" + longSessionLine() + "\n");
  }

  // A session line of more than 100 bytes that names the old directory.
  std::string longSessionLine() const {
    return paths("\"simulator\" \"@P@@/@") + std::string(120, 'x') + "\"";
  }
};

}  // namespace named_files_test
