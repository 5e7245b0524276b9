// Whole runs of the Windows executable under Wine, driven through pipes: the answers are Windows
// paths (Wine's drive Z: is the root of the file system) ended by CR LF, and every path the tool
// joins must carry "\". A pipe gets the tool's texts in code page 932, so the expected output is
// built from the cp932 constants, whatever the encoding of this build's own messages.h.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/messages_cp932.h"
#include "e2e_support.h"
#include "option_strings.h"
#include "windows_fixture.h"

namespace {

using namespace std::chrono_literals;
using e2e::line;
using testing_support::listDirectory;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::writeBytes;

using windows_fixture::dialogueStart;
using windows_fixture::projectFileText;
using windows_fixture::projectLine;
using windows_fixture::windowsPath;
using windows_fixture::windowsWorkspace;
using windows_fixture::workspaceText;
using WindowsWorkspace = windows_fixture::Workspace;

// The output up to the third question: the banner, the first prompt, the menu of `names` and the
// second and third prompts.
std::string dialogueUpToName(const std::vector<std::string>& names) {
  return dialogueStart() + e2e::menu(names) + std::string(cp932::kAskNumber) +
         std::string(cp932::kAskNewName);
}

// The output up to the scan's step message of a run that copies blink to blink2.
std::string outputUpToScan() {
  return dialogueUpToName({"blink", "uart"}) + "blink" + std::string(cp932::kSummaryTo) + "blink2" +
         line(cp932::kSummaryCopy) + line(cp932::kStepScan);
}

// The whole output of a run that copies blink in `ws` to blink2, with `afterScan` printed after
// the scan's step message.
std::string completedRunOutput(const WindowsWorkspace& ws,
                               const std::string& afterDirectoryStep = "") {
  const std::string n = ws.toolDir + "\\blink2";
  const std::string o = ws.toolDir + "\\blink";
  const std::string target = " \"H8S/2600 Advanced, big endian\"";
  const std::string echoes = line("\"blink\" \"" + o + "\" \"" + n + "\\blink2.hwp\"" + target) +
                             line("\"blink2\" \"" + o + "\" \"" + n + "\\blink2.hwp\"" + target) +
                             line("\"blink2\" \"" + n + "\" \"" + n + "\\blink2.hwp\"" + target) +
                             line("\"" + n + "\\blink2start.src\" \"Assembly source\"") +
                             line("\"" + n + "\\blink2.c\" \"C source\"") +
                             line("\"" + n + "\\types_beep.c\" \"C source\"") +
                             line("\"" + n + "\\types_beep.h\" \"Header\"") +
                             line("\"" + n + "\\defaultsession.hsf\"") +
                             line("\"output\" \"" + n + "\\Debug\"");
  return outputUpToScan() + line(cp932::kStepDirectory) + afterDirectoryStep +
         line(cp932::kStepCopy) + line(cp932::kStepRewrite) + echoes + line(cp932::kStepRegister) +
         line(cp932::kDone);
}

// Checks that the run made blink2 in `ws` and registered it: the new project file, naming
// `namedFiles` too, the copies of blink's seven files, each of `namedFiles`, and nothing else.
void expectBlink2Registered(const WindowsWorkspace& ws,
                            const std::vector<std::string>& namedFiles = {}) {
  EXPECT_EQ(readBytes(ws.dir + "/blink2/blink2.hwp"),
            projectFileText(ws.toolDir + "\\blink2", "blink2", namedFiles));
  std::set<std::string> expectedFiles(namedFiles.begin(), namedFiles.end());
  expectedFiles.insert("blink2.hwp");
  for (const auto& [file, bytes] : testing_support::projectSources("blink")) {
    std::string copy = file;
    if (copy.starts_with("blink")) copy.replace(0, 5, "blink2");
    EXPECT_EQ(readBytes(ws.dir + "/blink2/" + copy), bytes) << copy;
    expectedFiles.insert(copy);
  }
  auto listed = listDirectory(ws.dir + "/blink2");
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expectedFiles);
  EXPECT_EQ(readBytes(ws.dir + "/ws.hws"),
            workspaceText(ws, {"blink", "uart"}, projectLine(ws.toolDir, "blink2")));
}

TEST(WindowsRunE2e, DuplicatesAProjectAtAWindowsPath) {
  ScopedTempDir temp;
  const WindowsWorkspace ws = windowsWorkspace(temp.path() + "/ws");
  testing_support::writeWorkspace(ws);
  const std::string& workspaceFile = ws.file;

  e2e::RunResult result = e2e::runTool(ws.toolDir + "\\ws.hws\r\n1\r\nblink2\r\n");

  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.output, completedRunOutput(ws));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_GE(result.seconds, 2.9);

  expectBlink2Registered(ws);
  EXPECT_EQ(readBytes(workspaceFile + ".bak"), workspaceText(ws));
  EXPECT_EQ(listDirectory(ws.dir),
            (std::vector<std::string>{"blink", "blink2", "uart", "ws.hws", "ws.hws.bak"}));
}

// 表示\機能.hws and the new name ソース: each holds a character whose second byte is "\". The
// tool reads them in code page 932; Wine keeps them on disk in UTF-8.
TEST(WindowsRunE2e, PutsTheNewProjectBesideADoubleByteWorkspaceFile) {
  ScopedTempDir temp;
  const WindowsWorkspace ws =
      windowsWorkspace(temp.path() + "/" + windows_fixture::kDisplayUtf8,
                       windowsPath(temp.path()) + "\\" + windows_fixture::kDisplayCp932,
                       windows_fixture::kFunctionUtf8 + ".hws");
  testing_support::writeWorkspace(ws);

  e2e::RunResult result = e2e::runTool(ws.toolDir + "\\" + windows_fixture::kFunctionCp932 +
                                       ".hws\r\n2\r\n" + windows_fixture::kSourceCp932 + "\r\n");

  ASSERT_FALSE(result.timedOut);
  EXPECT_TRUE(result.output.ends_with(line(cp932::kDone))) << result.output;
  EXPECT_EQ(result.exitCode, 0);
  windows_fixture::expectUartCopiedAsSource(ws);
  EXPECT_EQ(listDirectory(ws.dir),
            (std::vector<std::string>{"blink", "uart", windows_fixture::kSourceUtf8,
                                      windows_fixture::kFunctionUtf8 + ".hws",
                                      windows_fixture::kFunctionUtf8 + ".hws.bak"}));
}

// Folders with blanks, an ASCII one and 開発 部\ファーム 開発 (on disk in UTF-8, read by the tool
// in code page 932): the project lines hold them in their quoted items, and so does the line the
// run adds, from which a second run copies.
TEST(WindowsRunE2e, AWorkspaceUnderFoldersWithBlanksDuplicatesAndReruns) {
  struct Folder {
    std::string onDisk;
    std::string asTheToolReadsIt;
  };
  const std::vector<Folder> folders = {
      {"my work", "my work"},
      {"\xe9\x96\x8b\xe7\x99\xba \xe9\x83\xa8/\xe3\x83\x95\xe3\x82\xa1\xe3\x83\xbc\xe3\x83\xa0 "
       "\xe9\x96\x8b\xe7\x99\xba",
       "\x8a\x4a\x94\xad \x95\x94\\\x83\x74\x83\x40\x81\x5b\x83\x80 \x8a\x4a\x94\xad"},
  };
  for (const Folder& folder : folders) {
    SCOPED_TRACE(folder.onDisk);
    ScopedTempDir temp;
    const WindowsWorkspace ws =
        windowsWorkspace(temp.path() + "/" + folder.onDisk,
                         windowsPath(temp.path()) + "\\" + folder.asTheToolReadsIt);
    testing_support::writeWorkspace(ws);

    e2e::RunResult result = e2e::runTool(ws.toolDir + "\\ws.hws\r\n1\r\nblink2\r\n");
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.output, completedRunOutput(ws));
    EXPECT_EQ(result.exitCode, 0);
    expectBlink2Registered(ws);

    // The second run lists the new project's line whole and copies from it.
    result = e2e::runTool(ws.toolDir + "\\ws.hws\r\n3\r\nblink3\r\n");
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(result.output.starts_with(dialogueUpToName({"blink", "uart", "blink2"}) + "blink2" +
                                          std::string(cp932::kSummaryTo) + "blink3"))
        << result.output;
    EXPECT_TRUE(result.output.ends_with(line(cp932::kDone))) << result.output;
    EXPECT_EQ(readBytes(ws.dir + "/blink3/blink3.hwp"),
              projectFileText(ws.toolDir + "\\blink3", "blink3"));
    for (const auto& [file, bytes] : testing_support::projectSources("blink")) {
      std::string copy = file;
      if (copy.starts_with("blink")) copy.replace(0, 5, "blink3");
      EXPECT_EQ(readBytes(ws.dir + "/blink3/" + copy), bytes) << copy;
    }
    const std::string blink2 = projectLine(ws.toolDir, "blink2");
    EXPECT_EQ(readBytes(ws.file),
              workspaceText(ws, {"blink", "uart"}, blink2 + projectLine(ws.toolDir, "blink3")));
    EXPECT_EQ(readBytes(ws.file + ".bak"), workspaceText(ws, {"blink", "uart"}, blink2));
  }
}

// A workspace path typed in lower case or in capitals (drive letter, folders and file alike,
// ".HWS" too) is taken as the disk spells it, so that the new project's paths in the workspace
// and in its project file match those the IDE wrote.
TEST(WindowsRunE2e, ATypedPathInOtherLettersIsRegisteredAsTheDiskSpellsIt) {
  for (const bool capitals : {false, true}) {
    ScopedTempDir temp;
    const WindowsWorkspace ws = windowsWorkspace(temp.path() + "/WorkSpace", {}, "Ws.hws");
    testing_support::writeWorkspace(ws);
    const std::string& workspaceFile = ws.file;
    std::string typed = ws.toolDir + "\\Ws.hws";
    for (char& byte : typed) {
      byte = static_cast<char>(capitals ? std::toupper(static_cast<unsigned char>(byte))
                                        : std::tolower(static_cast<unsigned char>(byte)));
    }
    ASSERT_NE(typed, ws.toolDir + "\\Ws.hws");

    e2e::RunResult result = e2e::runTool(typed + "\r\n1\r\nblink2\r\n");

    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.output, completedRunOutput(ws)) << typed;
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readBytes(workspaceFile),
              workspaceText(ws, {"blink", "uart"}, projectLine(ws.toolDir, "blink2")));
    EXPECT_EQ(readBytes(ws.dir + "/blink2/blink2.hwp"),
              projectFileText(ws.toolDir + "\\blink2", "blink2"));
    EXPECT_EQ(listDirectory(ws.dir),
              (std::vector<std::string>{"Ws.hws", "Ws.hws.bak", "blink", "blink2", "uart"}));
  }
}

TEST(WindowsRunE2e, AMissingWorkspaceFileIsReportedWithTheSystemsReason) {
  ScopedTempDir temp;
  const std::string path = windowsPath(temp.path()) + "\\missing.hws";

  e2e::RunResult result = e2e::runTool(path + "\r\n1\r\nblink2\r\n");

  ASSERT_FALSE(result.timedOut);
  const std::string opening =
      dialogueStart() + std::string(cp932::kCannotOpen) + ": " + path + ": ";
  const std::string ending = "\r\n" + line(cp932::kNotCompleted);
  EXPECT_TRUE(result.output.starts_with(opening)) << result.output;
  EXPECT_TRUE(result.output.ends_with(ending)) << result.output;
  EXPECT_GT(result.output.size(), opening.size() + ending.size()) << "a reason stands between";
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(listDirectory(temp.path()).empty());
}

// ---- Runs that fail or are interrupted, and what earlier runs left ---------------------------

// A workspace with the projects blink and uart at `<parent>/ws`, blink's project file naming
// `namedFiles` in its directory as well (their files are the test's to write).
WindowsWorkspace writeWorkspace(const std::string& parent,
                                const std::vector<std::string>& namedFiles = {}) {
  const WindowsWorkspace ws = windowsWorkspace(parent + "/ws");
  testing_support::writeWorkspace(ws);
  testing_support::writeProject(ws, "blink", namedFiles);
  return ws;
}

std::string answers(const WindowsWorkspace& ws) {
  return ws.toolDir + "\\ws.hws\r\n1\r\nblink2\r\n";
}

// True when no one may write `path`: what Wine shows as FILE_ATTRIBUTE_READONLY.
bool isReadOnly(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && (status.st_mode & 0222) == 0;
}

void makeReadOnly(const std::string& path) {
  namespace fs = std::filesystem;
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

// Another program that holds a file open for writing, as an editor may: cmd.exe in the tool's
// Wine prefix appends its prompt "held" to the file through a redirection and waits for a line
// on its standard input. While it holds the file, the tool cannot open it for its copy.
class HeldOpen {
 public:
  // `path` is the file on this system, `windowsFile` the same file as cmd.exe names it.
  HeldOpen(const std::string& path, const std::string& windowsFile) {
    const windows_fixture::WindowsProgram windows = windows_fixture::windowsProgram();
    const std::string before = readBytes(path);
    e2e::RunOptions options;
    options.keepInputOpen = true;
    options.timeout = 180s;
    holder_ = std::make_unique<e2e::ChildProcess>(
        std::vector<std::string>{"/bin/sh", windows.wineRun, windows.prefix, "cmd.exe", "/c",
                                 "set /p answer=held>>" + windowsFile},
        "", options);
    // The prompt stands in the file once the redirection holds it.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (readBytes(path) != before + "held") {
      if (std::chrono::steady_clock::now() >= deadline || !holder_->running()) {
        ADD_FAILURE() << "cmd.exe did not take " << windowsFile;
        return;
      }
      holder_->readUntil([] { return false; }, 10ms);
    }
  }

  ~HeldOpen() { release(); }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;

  // Ends the input that cmd.exe waits for, so that it closes the file and ends.
  void release() {
    if (!holder_) return;
    holder_->closeInput();
    if (holder_->wait().timedOut) ADD_FAILURE() << "cmd.exe did not end";
    holder_.reset();
  }

 private:
  std::unique_ptr<e2e::ChildProcess> holder_;
};

TEST(WindowsRunE2e, AFailedCopyTakesBackTheReadOnlyCopiesAndARerunCompletes) {
  ScopedTempDir temp;
  const WindowsWorkspace ws = writeWorkspace(temp.path(), {"notes.txt"});
  const std::string o = ws.toolDir + "\\blink";
  writeBytes(ws.dir + "/blink/notes.txt", "notes\r\n");
  // A read-only main C file, whose copy is read-only too and must still be taken back.
  makeReadOnly(ws.dir + "/blink/blink.c");
  const std::string workspaceBefore = readBytes(ws.dir + "/ws.hws");
  const std::string mainC = readBytes(ws.dir + "/blink/blink.c");

  e2e::RunResult failed;
  {
    HeldOpen held(ws.dir + "/blink/notes.txt", o + "\\notes.txt");
    failed = e2e::runTool(answers(ws));
  }

  ASSERT_FALSE(failed.timedOut);
  const std::string head = outputUpToScan() + line(cp932::kStepDirectory) + line(cp932::kStepCopy) +
                           std::string(cp932::kCannotCopy) + ": " + o + "\\notes.txt: ";
  const std::string tail = "\r\n" + line(cp932::kNewProjectRemoved) + line(cp932::kNotCompleted);
  EXPECT_TRUE(failed.output.starts_with(head)) << failed.output;
  EXPECT_TRUE(failed.output.ends_with(tail)) << failed.output;
  if (failed.output.size() > head.size() + tail.size()) {
    const std::string reason =
        failed.output.substr(head.size(), failed.output.size() - head.size() - tail.size());
    EXPECT_EQ(reason.find('\n'), std::string::npos) << "one reason, then the removal";
  } else {
    ADD_FAILURE() << "no reason stands between: " << failed.output;
  }
  EXPECT_EQ(failed.output.find(cp932::kCannotDelete), std::string::npos) << failed.output;
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(listDirectory(ws.dir), (std::vector<std::string>{"blink", "uart", "ws.hws"}));
  EXPECT_EQ(readBytes(ws.dir + "/ws.hws"), workspaceBefore);
  EXPECT_TRUE(isReadOnly(ws.dir + "/blink/blink.c"));
  EXPECT_EQ(readBytes(ws.dir + "/blink/blink.c"), mainC);

  // The file free again, the same name works, and the copy carries the read-only attribute.
  e2e::RunResult rerun = e2e::runTool(answers(ws));
  ASSERT_FALSE(rerun.timedOut);
  EXPECT_TRUE(rerun.output.ends_with(line(cp932::kDone))) << rerun.output;
  EXPECT_EQ(rerun.exitCode, 0);
  expectBlink2Registered(ws, {"notes.txt"});
  EXPECT_EQ(readBytes(ws.dir + "/blink2/notes.txt"), "notes\r\nheld");
  EXPECT_TRUE(isReadOnly(ws.dir + "/blink2/blink2.c"));
}

TEST(WindowsRunE2e, WhatEarlierRunsLeftBesideTheWorkspaceIsClearedOrLeftAlone) {
  struct LeftoverCase {
    const char* label;
    std::vector<std::string> files;      // written below the workspace's directory
    std::string readOnly;                // one of them made read-only, as a copy of such a source
    bool toldNewDirectory;               // whether the run tells of a new directory it removed
    bool kept;                           // whether the files stay as they were
    std::vector<std::string> remaining;  // the workspace's directory after the run
  };
  const std::vector<LeftoverCase> cases = {
      // The probe of earlier versions took this fixed name; it is no file of this version's.
      {"an earlier version's probe",
       {".projdup-probe.tmp"},
       "",
       false,
       true,
       {".projdup-probe.tmp", "blink", "blink2", "uart", "ws.hws", "ws.hws.bak"}},
      {"a killed run's temporary file and marked new directory",
       {".projdup-0123456789abcdef.tmp", "blink2/.projdup-incomplete", "blink2/blink2.c"},
       "blink2/blink2.c",
       true,
       false,
       {"blink", "blink2", "uart", "ws.hws", "ws.hws.bak"}},
      {"a killed run's new directory before it got its name",
       {".projdup-fedcba9876543210.tmp/.projdup-incomplete", ".projdup-fedcba9876543210.tmp/x.c"},
       ".projdup-fedcba9876543210.tmp/x.c",
       false,
       false,
       {"blink", "blink2", "uart", "ws.hws", "ws.hws.bak"}},
  };
  for (const LeftoverCase& leftover : cases) {
    SCOPED_TRACE(leftover.label);
    ScopedTempDir temp;
    const WindowsWorkspace ws = writeWorkspace(temp.path());
    // The marker of a new directory is empty, and a copy that a killed run cut short holds the
    // beginning of its source.
    const std::string mainCStart = readBytes(ws.dir + "/blink/blink.c").substr(0, 4);
    for (const std::string& file : leftover.files) {
      std::filesystem::create_directories(std::filesystem::path(ws.dir + "/" + file).parent_path());
      writeBytes(ws.dir + "/" + file, file == "blink2/blink2.c"              ? mainCStart
                                      : file == "blink2/.projdup-incomplete" ? ""
                                                                             : "left");
    }
    if (!leftover.readOnly.empty()) makeReadOnly(ws.dir + "/" + leftover.readOnly);

    e2e::RunResult result = e2e::runTool(answers(ws));

    ASSERT_FALSE(result.timedOut);
    const std::string told =
        leftover.toldNewDirectory
            ? std::string(cp932::kUnfinishedCopyRemoved) + ": " + ws.toolDir + "\\blink2\r\n"
            : std::string();
    EXPECT_EQ(result.output, completedRunOutput(ws, told));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(listDirectory(ws.dir), leftover.remaining);
    expectBlink2Registered(ws);
    if (leftover.kept) {
      for (const std::string& file : leftover.files) {
        EXPECT_EQ(readBytes(ws.dir + "/" + file), "left") << file;
      }
    }
  }
}

// A marked folder holding a file of the user's, or a copy the user edited, is kept whole and the
// name refused: nothing is removed, not even the temporary files beside the workspace.
TEST(WindowsRunE2e, AMarkedFolderHoldingWhatTheRunWouldNotWriteIsKept) {
  for (const char* changed : {"blink2/notes.txt", "blink2/blink2.c"}) {
    SCOPED_TRACE(changed);
    ScopedTempDir temp;
    const WindowsWorkspace ws = writeWorkspace(temp.path());
    std::filesystem::create_directory(ws.dir + "/blink2");
    writeBytes(ws.dir + "/blink2/.projdup-incomplete", "");
    writeBytes(ws.dir + "/.projdup-0123456789abcdef.tmp", "left");
    writeBytes(ws.dir + "/" + changed, "the user's");
    const std::string workspaceBefore = readBytes(ws.dir + "/ws.hws");

    e2e::RunResult result = e2e::runTool(answers(ws));

    ASSERT_FALSE(result.timedOut);
    EXPECT_TRUE(result.output.ends_with(
        line(std::string(cp932::kLeftoverKept) + ": " + ws.toolDir + "\\blink2") +
        line(cp932::kNameTakenByPath)))
        << result.output;
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(readBytes(ws.dir + "/" + changed), "the user's");
    EXPECT_EQ(readBytes(ws.dir + "/ws.hws"), workspaceBefore);
    EXPECT_EQ(listDirectory(ws.dir + "/blink2"),
              (std::vector<std::string>{".projdup-incomplete", std::string(changed).substr(7)}));
    EXPECT_EQ(readBytes(ws.dir + "/.projdup-0123456789abcdef.tmp"), "left");
  }
}

// Wine turns a SIGINT of the process that runs a console program into CTRL_C_EVENT for the
// program's console control handler, as Ctrl+C does on Windows.
TEST(WindowsRunE2e, AnInterruptionDuringACopyTakesTheNewProjectBackAndARerunCompletes) {
  ScopedTempDir temp;
  const WindowsWorkspace ws = writeWorkspace(temp.path(), {"big.bin"});
  // Large enough that its copy lasts a while, and sparse, so that it takes no time to make.
  constexpr std::uintmax_t kBigSize = 256u << 20;
  writeBytes(ws.dir + "/blink/big.bin", "");
  std::filesystem::resize_file(ws.dir + "/blink/big.bin", kBigSize);
  const std::string workspaceBefore = readBytes(ws.dir + "/ws.hws");
  e2e::RunOptions slowCopy;
  slowCopy.timeout = 120s;

  e2e::ChildProcess process(e2e::toolCommand(), answers(ws), slowCopy);
  const std::string copy = ws.dir + "/blink2/big.bin";
  const bool copying = process.readUntil([&] { return testing_support::fileExists(copy); }, 60s);
  if (copying) {
    // wine-run.sh and Wine's launcher exec the program in the process that was started.
    EXPECT_NE(readBytes("/proc/" + std::to_string(process.pid()) + "/cmdline").find("projdup.exe"),
              std::string::npos);
    kill(process.pid(), SIGINT);
  }
  const e2e::RunResult interrupted = process.wait();
  const std::string& output = interrupted.output;

  ASSERT_TRUE(copying) << "the copy of big.bin did not begin:\n" << output;
  ASSERT_FALSE(interrupted.timedOut);
  EXPECT_EQ(output, outputUpToScan() + line(cp932::kStepDirectory) + line(cp932::kStepCopy) +
                        line(cp932::kNewProjectRemoved) + line(cp932::kNotCompleted));
  EXPECT_EQ(interrupted.exitCode, 1);
  EXPECT_EQ(listDirectory(ws.dir), (std::vector<std::string>{"blink", "uart", "ws.hws"}));
  EXPECT_EQ(readBytes(ws.dir + "/ws.hws"), workspaceBefore);

  e2e::RunResult rerun = e2e::runTool(answers(ws), slowCopy);
  ASSERT_FALSE(rerun.timedOut);
  EXPECT_TRUE(rerun.output.ends_with(line(cp932::kDone))) << rerun.output;
  EXPECT_EQ(rerun.exitCode, 0);
  expectBlink2Registered(ws, {"big.bin"});
  EXPECT_EQ(std::filesystem::file_size(copy), kBigSize);
}

// A read-only workspace file is refused with its own message before anything is made: in the
// dialogue with exit code 0, given the answers with 2. Once writable again, the same run
// completes.
TEST(WindowsRunE2e, AReadOnlyWorkspaceIsRefusedBeforeAnythingIsMade) {
  ScopedTempDir temp;
  const WindowsWorkspace ws = writeWorkspace(temp.path());
  makeReadOnly(ws.file);
  const std::string refusal = line(std::string(cp932::kWorkspaceReadOnly) + ": " + ws.toolFile);

  const e2e::RunResult typed = e2e::runTool(answers(ws));
  ASSERT_FALSE(typed.timedOut);
  EXPECT_EQ(typed.output, outputUpToScan() + refusal);
  EXPECT_EQ(typed.exitCode, 0);
  const e2e::RunResult given =
      e2e::runWithArguments({ws.toolFile, "blink", "blink2"}, "", std::chrono::seconds(60));
  ASSERT_FALSE(given.timedOut);
  EXPECT_TRUE(given.output.ends_with(refusal)) << given.output;
  EXPECT_EQ(given.exitCode, 2);
  EXPECT_EQ(listDirectory(ws.dir), (std::vector<std::string>{"blink", "uart", "ws.hws"}));
  EXPECT_EQ(readBytes(ws.file), workspaceText(ws));

  std::filesystem::permissions(ws.file, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  const e2e::RunResult rerun = e2e::runTool(answers(ws));
  ASSERT_FALSE(rerun.timedOut);
  EXPECT_EQ(rerun.output, completedRunOutput(ws));
  EXPECT_EQ(rerun.exitCode, 0);
  expectBlink2Registered(ws);
}

// ---- A workspace that another program has open ---------------------------------------------

// cmd.exe holds ws.hws as the IDE would, with its prompt "held" appended, and lets it go a moment
// after the tool has asked for the workspace (the answers are all piped in, so the tool tries to
// read the workspace at once): the tool waits for it and completes.
TEST(WindowsRunE2e, AWorkspaceThatAnotherProgramLetsGoWithinFiveSecondsIsWaitedFor) {
  ScopedTempDir temp;
  const WindowsWorkspace ws = writeWorkspace(temp.path());
  const std::string workspaceFile = ws.dir + "/ws.hws";
  HeldOpen held(workspaceFile, ws.toolDir + "\\ws.hws");
  const std::string heldWorkspace = readBytes(workspaceFile);
  ASSERT_EQ(heldWorkspace, workspaceText(ws) + "held");

  e2e::ChildProcess process(e2e::toolCommand(), answers(ws));
  const bool asked = process.readUntil(
      [&] { return process.output().find(cp932::kAskWorkspace) != std::string::npos; }, 60s);
  // What the tool writes in the next second: no menu, as it cannot read the workspace yet.
  process.readUntil([] { return false; }, 1s);
  const std::string beforeRelease = process.output();
  held.release();
  const e2e::RunResult result = process.wait();
  const std::string& output = result.output;

  ASSERT_TRUE(asked) << output;
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(beforeRelease.find(e2e::menu({"blink", "uart"})), std::string::npos) << beforeRelease;
  EXPECT_EQ(output, completedRunOutput(ws));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(readBytes(workspaceFile),
            workspaceText(ws, {"blink", "uart"}, projectLine(ws.toolDir, "blink2")) + "held");
  EXPECT_EQ(readBytes(workspaceFile + ".bak"), heldWorkspace);
  EXPECT_EQ(listDirectory(ws.dir + "/blink2").size(), 8u);
}

// A holder that keeps the workspace open: after five seconds the run ends with its own message,
// which tells to close the workspace in the IDE, and makes nothing.
TEST(WindowsRunE2e, AWorkspaceThatAnotherProgramKeepsOpenEndsTheRunBeforeAnythingIsMade) {
  ScopedTempDir temp;
  const WindowsWorkspace ws = writeWorkspace(temp.path());
  const std::string workspaceFile = ws.dir + "/ws.hws";
  e2e::RunResult result;
  {
    HeldOpen held(workspaceFile, ws.toolDir + "\\ws.hws");
    result = e2e::runTool(answers(ws));
  }

  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.output, dialogueStart() + std::string(cp932::kFileHeldElsewhere) + ": " +
                               ws.toolDir + "\\ws.hws\r\n" + line(cp932::kCloseWorkspaceFirst) +
                               line(cp932::kNotCompleted));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(listDirectory(ws.dir), (std::vector<std::string>{"blink", "uart", "ws.hws"}));
  EXPECT_EQ(readBytes(workspaceFile), workspaceText(ws) + "held");
}

// Option strings name the project's folder wherever an item begins, with "\\" and "/" alike; the
// new project file names the new folder there, the header an option names is copied, a sibling
// folder named like the project changes nothing, and the review tells each line that still
// names the old folder, in whatever letter case, and only those.
TEST(WindowsRunE2e, OptionStringsNameTheNewFolderAndTheReviewTellsWhatStillNamesTheOld) {
  ScopedTempDir temp;
  const WindowsWorkspace ws = writeWorkspace(temp.path());
  const std::string& w = ws.toolDir;
  writeBytes(ws.dir + "/blink/blink.hwp",
             option_strings::filled(option_strings::kProjectFile, w, '\\'));
  std::filesystem::create_directories(ws.dir + "/blink/inc");
  writeBytes(ws.dir + "/blink/inc/cfg.h", "#define CFG 1\r\n");
  std::filesystem::create_directories(ws.dir + "/blink_lib");
  writeBytes(ws.dir + "/blink_lib/z.c", "/* the sibling's */\r\n");

  const e2e::RunResult result = e2e::runTool(answers(ws));

  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(result.output.ends_with(line(cp932::kDone))) << result.output;
  const std::string written = readBytes(ws.dir + "/blink2/blink2.hwp");
  EXPECT_EQ(written, option_strings::filled(option_strings::kNewProjectFile, w, '\\'));
  EXPECT_EQ(readBytes(ws.dir + "/blink2/inc/cfg.h"), "#define CFG 1\r\n");
  EXPECT_NE(result.output.find(line(std::string(cp932::kNamedFilesCopied) + ": 1")),
            std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("blink_lib"), std::string::npos) << result.output;
  EXPECT_FALSE(std::filesystem::exists(ws.dir + "/blink2/z.c"));
  // The glued option, and the folder in capitals, which names the same folder here.
  const std::vector<int> told =
      option_strings::linesTold(result.output, std::string(cp932::kStillNamesOldDirectory) + ": " +
                                                   w + "\\blink2\\blink2.hwp");
  EXPECT_EQ(told, option_strings::linesNaming(written, w + "\\blink", w + "\\blink2", '\\', true));
  EXPECT_EQ(told, (std::vector<int>{16, 17}));
}

}  // namespace
