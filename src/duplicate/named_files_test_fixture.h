// The fixture of the tests of the copies of the named files and of the review after the
// registration: a workspace with one project whose project file the test writes, and whole runs on
// it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "sample_workspace.h"
#include "test_support.h"

namespace named_files_test {

// A workspace W/ws.hws that lists the project "blink" in W/blink, with blink's seven files, each
// holding its own name. The project file is the test's own. Its templates are the test support's
// (testing_support::fillIn): "@D@" is blink's directory, "@N@" the new project's ("ws2" beside
// it), "@W@" the workspace's directory. A fixture may name the new project otherwise.
class NamedFilesFixture {
 public:
  explicit NamedFilesFixture(std::string projectName = "ws2")
      : workspacePath(temp.file("ws.hws")),
        blink(temp.file("blink")),
        newName(std::move(projectName)),
        newDir(temp.file(newName)) {
    testing_support::writeBytes(
        workspacePath, paths("[WORKSPACE]\r\n\"ws\" \"@W@\"\r\n[PROJECTS]\r\n"
                             "\"blink\" \"@D@\" \"@D@@/@blink.hwp\" 0\r\n[INFORMATION]\r\n"));
    std::filesystem::create_directory(blink);
    for (const char* name : {"defaultsession.hsf", "blink.tps", "blink.nav", "blinkstart.src",
                             "blink.c", "types_beep.c", "types_beep.h"}) {
      write(std::string("@D@@/@") + name, std::string("bytes of ") + name + "\r\n");
    }
  }

  // `text` with the template's markers filled in.
  std::string paths(std::string_view text) const {
    return testing_support::fillIn(text, temp.path(), blink, newDir);
  }

  // Writes `bytes` (a template too) to the file that the template `path` names.
  void write(std::string_view path, std::string_view bytes) const {
    testing_support::writeBytes(paths(path), paths(bytes));
  }

  void writeProjectFile(std::string_view text) const { write("@D@@/@blink.hwp", text); }

  // Duplicates blink as the new project through the table `base`.
  testing_support::ScriptedRun run(platform::Platform base = platform::nativePlatform()) const {
    return testing_support::runScripted(runDuplication, workspacePath + "\n1\n" + newName + "\n",
                                        std::move(base));
  }

  // Every entry under the workspace's directory, by its path relative to it.
  testing_support::Tree snapshot() const { return testing_support::snapshotTree(temp.path()); }

  testing_support::ScopedTempDir temp;
  std::string workspacePath;
  std::string blink;
  std::string newName;
  std::string newDir;
};

// A project file that names, besides the seven files: a second C file, a header in a subfolder
// (twice), a linker script, an output folder, a path out of the project through "..", a path
// through ".." that stays in it, a file whose new place is the new main C file's, and a file
// that is not there; then a field of two paths, one of them glued to its option, which the
// rewrite leaves naming the old directory; an option string naming a header and an output
// folder; and a sibling folder named like the project.
inline constexpr const char* kNamedFilesProjectFile =
    "[PROJECT_DETAILS]\r\n"
    "\"blink\" \"@D@\" \"@D@@/@blink.hwp\" \"H8S/2600 sample target, big endian\"\r\n"
    "[FILES]\r\n"
    "\"@D@@/@blinkstart.src\" \"Assembly source\"\r\n"
    "\"@D@@/@util.c\" \"C source\"\r\n"
    "\"@D@@/@inc@/@util.h\" \"Header\"\r\n"
    "\"@D@@/@..@/@shared@/@common.h\" \"Header\"\r\n"
    "\"@D@@/@inc@/@..@/@extra.c\" \"C source\"\r\n"
    "\"@D@@/@ws2.c\" \"C source\"\r\n"
    "\"@D@@/@gone.c\" \"C source\"\r\n"
    "\"@D@@/@types_beep.c\" \"C source\"\r\n"
    "\"@D@@/@types_beep.h\" \"Header\"\r\n"
    "\"@D@@/@blink.c\" \"C source\"\r\n"
    "[SESSIONS]\r\n"
    "\"@D@@/@defaultsession.hsf\"\r\n"
    "[OPTIONS,Debug]\r\n"
    "\"output\" \"@D@@/@Debug\"\r\n"
    "\"linker\" \"@D@@/@blink.sub\"\r\n"
    "\"headers\" \"@D@@/@inc@/@util.h\" \"-I@D@@/@inc\"\r\n"
    "\"options\" \"-include=@D@@/@inc@/@cfg.h -output=@D@@/@Debug\"\r\n"
    "\"Sibling\" \"@D@_lib@/@z.c\"\r\n";

// The project of kNamedFilesProjectFile with the files it names, and settings files that name the
// old directory.
class ProjectWithNamedFiles : public NamedFilesFixture {
 public:
  ProjectWithNamedFiles() {
    writeProjectFile(kNamedFilesProjectFile);
    std::filesystem::create_directory(paths("@D@@/@inc"));
    std::filesystem::create_directory(paths("@D@@/@Debug"));
    std::filesystem::create_directory(paths("@W@@/@shared"));
    write("@D@@/@util.c", "int util(void) { return 1; }\r\n");
    write("@D@@/@inc@/@util.h", "int util(void);\r\n");
    write("@D@@/@inc@/@cfg.h", "#define CFG 1\r\n");
    std::filesystem::create_directory(paths("@D@_lib"));
    write("@D@_lib@/@z.c", "/* a sibling project's */\r\n");
    write("@D@@/@extra.c", "/* extra */\r\n");
    write("@D@@/@ws2.c", "/* a file of the old project named ws2.c */\r\n");
    write("@D@@/@blink.sub", "ROM D,R\r\n");
    write("@D@@/@Debug@/@blink.abs", "an output of the build\r\n");
    write("@W@@/@shared@/@common.h", "/* shared between projects */\r\n");
    write("@D@@/@blink.tps",
          "[TOOLS]\r\n\"compiler\" \"@D@@/@inc\"\r\n\"-include=@D@@/@inc\"\r\n\"@D@2@/@x.h\"\r\n");
    write("@D@@/@blink.nav", "[NAVIGATION]\r\n\"blink.c\"\r\n");
    write("@D@@/@defaultsession.hsf", "[SESSION]\n" + longSessionLine() + "\n");
  }

  // A session line of more than 100 bytes that names the old directory.
  std::string longSessionLine() const {
    return paths("\"simulator\" \"@D@@/@") + std::string(120, 'x') + "\"";
  }
};

}  // namespace named_files_test
