// The Windows executable under Wine given its answers and options as arguments, which Wine hands
// it as UTF-16 from this program's UTF-8: Windows paths whole with their blanks and Japanese
// names, a character the code page cannot hold refused, a project by its name, dry runs that
// change nothing and tell what the run then does, and the texts of --help and --version. Pipes
// get the tool's texts in code page 932, so the expected output is built from the cp932
// constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "command_line_e2e.h"
#include "console/messages_cp932.h"
#include "console/version.h"
#include "e2e_support.h"
#include "sample_workspace.h"
#include "windows_fixture.h"

namespace {

using e2e::line;
using testing_support::listDirectory;
using testing_support::normalized;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::snapshotTree;
using testing_support::Tree;
using testing_support::writeBytes;
using windows_fixture::projectFileText;
using windows_fixture::windowsPath;

// Wine starts more slowly than a Linux program.
e2e::RunResult runWith(const std::vector<std::string>& arguments, std::string_view input = "") {
  // The input is empty unless a test leaves questions open, so a run given all its answers finds
  // nothing to read there.
  return e2e::runWithArguments(arguments, input, std::chrono::seconds(60));
}

using windows_fixture::dialogueStart;
using windows_fixture::projectLine;
using windows_fixture::workspaceText;
using WindowsWorkspace = windows_fixture::Workspace;

// A workspace has two spellings of one folder: `dir` is the path by which this Linux program reads
// and writes the files, `toolDir` the Windows path that goes into arguments and that the tool
// writes into its files and messages. Mixing them up makes comparisons fail.
WindowsWorkspace asciiWorkspace(const std::string& dir) {
  return windows_fixture::windowsWorkspace(dir);
}

// Two equal workspaces are needed because each run changes its own. One run gets its answers by
// pipe and the other as arguments; trees and logs are then compared with the differing folder
// taken out.
TEST(WindowsCommandLineE2e, EveryAnswerGivenMakesWhatTheDialogueMakesAndReadsNoInput) {
  ScopedTempDir temp;
  const WindowsWorkspace typed = asciiWorkspace(temp.path() + "/typed");
  const WindowsWorkspace given = asciiWorkspace(temp.path() + "/given");
  testing_support::writeWorkspace(typed, {"blink", "uart"});
  testing_support::writeWorkspace(given, {"blink", "uart"});
  const e2e::RunResult dialogue =
      e2e::runTool(typed.toolDir + "\\ws.hws\r\n1\r\nblink2\r\n", e2e::RunOptions{});
  const e2e::RunResult run = runWith({given.toolDir + "\\ws.hws", "1", "blink2"});
  ASSERT_FALSE(run.timedOut) << "the run read its standard input or waited:\n" << run.output;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(dialogue.exitCode, 0);
  // The same files and the same log, each answer after its question, but for the folder.
  auto placeless = [](const Tree& tree, const std::string& windowsDir) {
    Tree result;
    for (const auto& [path, entry] : tree) {
      // The whole entry is copied first, so that whatever else it records is still compared; only
      // the bytes are replaced.
      result[path] = entry;
      // Workspace and project files hold absolute paths, so without this step they would differ by
      // "typed" and "given" alone. The folder becomes "@W@".
      result[path].bytes = normalized(entry.bytes, windowsDir);
    }
    return result;
  };
  EXPECT_EQ(placeless(snapshotTree(given.dir), given.toolDir),
            placeless(snapshotTree(typed.dir), typed.toolDir));
  // Piped answers leave no trace in the output, while those given as arguments are printed after
  // their questions. The answers are therefore added to the dialogue's log before the two are
  // compared.
  EXPECT_EQ(normalized(run.output, given.toolDir),
            command_line_e2e::withAnswers(normalized(dialogue.output, typed.toolDir),
                                          {{cp932::kAskWorkspace, "@W@\\ws.hws"},
                                           {cp932::kAskNumber, "1"},
                                           {cp932::kAskNewName, "blink2"}}));
}

// 表示\機能 ws.hws, the new name ソース: characters whose second byte is "\", and a blank.
TEST(WindowsCommandLineE2e, AJapaneseWorkspacePathWithABlankArrivesWhole) {
  // In code page 932, 表 is 95 5C, 能 is 94 5C and ソ is 83 5C, and 5C is also the backslash. Code
  // that looks for separators byte by byte would cut the path or the name in the middle of a
  // character.
  ScopedTempDir temp;
  const std::string fileName = windows_fixture::kFunctionUtf8 + " ws.hws";
  // The folder is given twice: in UTF-8 for the Linux file system and in code page 932 for the
  // texts that the tool reads and writes.
  const WindowsWorkspace ws = windows_fixture::windowsWorkspace(
      temp.path() + "/" + windows_fixture::kDisplayUtf8,
      windowsPath(temp.path()) + "\\" + windows_fixture::kDisplayCp932, fileName);
  testing_support::writeWorkspace(ws, {"blink", "uart"});

  // The arguments in UTF-8, as a shell gives them to Wine.
  const e2e::RunResult run =
      runWith({windowsPath(temp.path()) + "\\" + windows_fixture::kDisplayUtf8 + "\\" + fileName,
               "uart", windows_fixture::kSourceUtf8});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The argument went in as UTF-8, but the tool prints it in code page 932, so the expected text
  // is built from the other spelling.
  const std::string workspaceAsTaken =
      ws.toolDir + "\\" + windows_fixture::kFunctionCp932 + " ws.hws";
  EXPECT_TRUE(run.output.starts_with(dialogueStart() + workspaceAsTaken + "\r\n")) << run.output;
  EXPECT_NE(
      run.output.find(std::string(cp932::kAskNewName) + windows_fixture::kSourceCp932 + "\r\n"),
      std::string::npos);
  EXPECT_TRUE(run.output.ends_with(line(cp932::kDone))) << run.output;
  windows_fixture::expectUartCopiedAsSource(ws);
}

TEST(WindowsCommandLineE2e, AnArgumentTheCodePageCannotHoldIsRefusedAsATypedOne) {
  ScopedTempDir temp;
  const WindowsWorkspace ws = asciiWorkspace(temp.path() + "/ws");
  testing_support::writeWorkspace(ws, {"blink", "uart"});
  const auto before = snapshotTree(temp.path());
  // 한, which code page 932 has no form for, in the workspace's path and in the new name.
  const std::string hangul = "\xed\x95\x9c";
  // The three UTF-8 bytes are one character and show as a single "?". The run ends at the first
  // answer: the output stops there, and neither "1" nor "b2" appears.
  e2e::RunResult run = runWith({ws.toolDir + "\\" + hangul + ".hws", "1", "b2"});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output,
            dialogueStart() + ws.toolDir + "\\?.hws\r\n" + line(cp932::kAnswerNotInCodePage));
  // Here the path and the number pass, so the refusal comes only at the third question, again with
  // exit code 2.
  run = runWith({ws.toolDir + "\\ws.hws", "1", "b" + hangul});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(run.output.ends_with(std::string(cp932::kAskNewName) + "b?\r\n" +
                                   line(cp932::kAnswerNotInCodePage)))
      << run.output;
  // A name the checks refuse.
  run = runWith({ws.toolDir + "\\ws.hws", "blink", "uart"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(run.output.ends_with(line(cp932::kNameTakenByProject))) << run.output;
  // One comparison after all three runs is enough, since a change made by any of them would still
  // be there.
  EXPECT_EQ(snapshotTree(temp.path()), before);
}

// A path read from a file that an editor saved as UTF-8 begins with the file's byte-order mark,
// U+FEFF, which code page 932 cannot hold: the workspace path is taken without it, any other
// answer as it is.
TEST(WindowsCommandLineE2e, AWorkspacePathIsTakenWithoutAByteOrderMarkAtItsStart) {
  ScopedTempDir temp;
  const WindowsWorkspace ws = asciiWorkspace(temp.path() + "/ws");
  testing_support::writeWorkspace(ws, {"blink", "uart"});
  const std::string mark = "\xEF\xBB\xBF";  // U+FEFF in the UTF-8 that Wine takes
  e2e::RunResult run = runWith({mark + ws.toolDir + "\\ws.hws", "1", "blink2"});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(run.output.starts_with(dialogueStart() + ws.toolDir + "\\ws.hws\r\n")) << run.output;
  EXPECT_TRUE(run.output.ends_with(line(cp932::kDone))) << run.output;
  EXPECT_EQ(readBytes(ws.file),
            workspaceText(ws, {"blink", "uart"}, projectLine(ws.toolDir, "blink2")));

  const auto before = snapshotTree(temp.path());
  run = runWith({ws.toolDir + "\\ws.hws", "1", mark + "blink3"});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(run.output.ends_with(std::string(cp932::kAskNewName) + "?blink3\r\n" +
                                   line(cp932::kAnswerNotInCodePage)))
      << run.output;
  EXPECT_EQ(snapshotTree(temp.path()), before);
}

// With 25 projects the menu is too short for all, which the run reports with kTooManyProjects. A
// project's name still reaches p24, so the choice does not depend on the rows shown.
TEST(WindowsCommandLineE2e, AProjectNamedBeyondTheMenusRowsIsDuplicated) {
  ScopedTempDir temp;
  const WindowsWorkspace ws = asciiWorkspace(temp.path() + "/ws");
  std::vector<std::string> names;
  for (int row = 1; row <= 25; ++row) names.push_back("p" + std::to_string(row));
  testing_support::writeWorkspace(ws, names);
  const e2e::RunResult run = runWith({ws.toolDir + "\\ws.hws", "p24", "copy24"});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find(line(cp932::kTooManyProjects)), std::string::npos);
  EXPECT_EQ(readBytes(ws.dir + "/copy24/copy24.c"), readBytes(ws.dir + "/p24/p24.c"));
  // p24's project file must come out as if it had been written for copy24 from the start, with its
  // Windows paths.
  EXPECT_EQ(readBytes(ws.dir + "/copy24/copy24.hwp"),
            projectFileText(ws.toolDir + "\\copy24", "copy24"));
  // The new line comes after all 25 projects, not next to p24.
  EXPECT_EQ(readBytes(ws.file), workspaceText(ws, names, projectLine(ws.toolDir, "copy24")));
}

// The values are matched by position, so their order must follow the members of Texts; two swapped
// messages would still compile. The last three are messages of a real run, against which the dry
// run's report is checked.
const dry_run_report::Texts kTexts = {cp932::kDryRunMakeDirectory,
                                      cp932::kDryRunCopy,
                                      cp932::kDryRunWriteFile,
                                      cp932::kDryRunRemoveLeftover,
                                      cp932::kDryRunProjectLine,
                                      cp932::kDryRunDone,
                                      cp932::kNamedFilesCopied,
                                      cp932::kUnfinishedCopyRemoved,
                                      cp932::kDone};

void expectDryRunTellsTheRun(const std::vector<std::string>& answers, const WindowsWorkspace& ws) {
  // The lambda is needed for runWith's second parameter: a default argument is lost when a
  // function is passed as a value, so runWith itself could not be called with the arguments alone.
  command_line_e2e::expectDryRunTellsTheRun(
      [](const std::vector<std::string>& arguments) { return runWith(arguments); }, answers, ws,
      kTexts);
}

TEST(WindowsCommandLineE2e, ADryRunOnTheSampleChangesNothingAndTellsWhatTheRunDoes) {
  ScopedTempDir temp;
  // The third argument names the workspace file, which is sample.hws here instead of ws.hws.
  const WindowsWorkspace ws =
      windows_fixture::windowsWorkspace(temp.path() + "/sample", {}, "sample.hws");
  // The sample with its paths in Windows form.
  testing_support::makeSampleWorkspace(ws.dir, ws.toolDir, '\\');
  expectDryRunTellsTheRun({ws.toolDir + "\\sample.hws", "1", "blink2"}, ws);
}

TEST(WindowsCommandLineE2e, ADryRunTellsTheFurtherFilesTheFoldersAndTheReviewOfTheRun) {
  ScopedTempDir temp;
  const WindowsWorkspace ws = asciiWorkspace(temp.path() + "/ws");
  testing_support::writeWorkspace(ws, {"blink", "uart"});
  command_line_e2e::writeNamedFiles(ws);
  const std::string d = ws.toolDir + "\\blink";
  // "-n" asks for a dry run and comes before the three answers.
  const e2e::RunResult dry = runWith({"-n", ws.toolDir + "\\ws.hws", "blink", "blink2"});
  const std::string n = ws.toolDir + "\\blink2";
  EXPECT_NE(dry.output.find(line(std::string(cp932::kDryRunCopy) + ": " + d + "\\inc\\util.h -> " +
                                 n + "\\inc\\util.h")),
            std::string::npos)
      << dry.output;
  EXPECT_NE(
      dry.output.find(std::string(cp932::kStillNamesOldDirectory) + ": " + n + "\\blink2.tps:2: "),
      std::string::npos)
      << dry.output;
  // The same workspace and name serve again, which relies on the dry run above having made
  // nothing.
  expectDryRunTellsTheRun({ws.toolDir + "\\ws.hws", "blink", "blink2"}, ws);
}

TEST(WindowsCommandLineE2e, TheWorkspaceAloneAsksTheRestOnStandardInput) {
  ScopedTempDir temp;
  const WindowsWorkspace ws = asciiWorkspace(temp.path() + "/ws");
  testing_support::writeWorkspace(ws, {"blink", "uart"});
  const std::string workspace = ws.toolDir + "\\ws.hws";
  const e2e::RunResult run = runWith({workspace}, "2\r\nuart2\r\n");
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The workspace was an argument and is printed after its question; "2" and "uart2" came by pipe
  // and are not. So the question for the new name follows the one for the number directly, and the
  // closing "uart" is the start of the summary, not an answer.
  EXPECT_TRUE(run.output.starts_with(dialogueStart() + workspace + "\r\n" +
                                     e2e::menu({"blink", "uart"}) + std::string(cp932::kAskNumber) +
                                     std::string(cp932::kAskNewName) + "uart"))
      << run.output;
  EXPECT_EQ(readBytes(ws.dir + "/uart2/uart2.c"), readBytes(ws.dir + "/uart/uart.c"));
}

TEST(WindowsCommandLineE2e, HelpVersionAndUsageErrorsPrintTheirTextsAndTouchNothing) {
  using command_line_e2e::lines;
  const std::string usage = lines({cp932::kUsage, cp932::kUsageHelp, cp932::kUsageVersion});
  const std::string help =
      usage + lines({cp932::kHelpAnswers, cp932::kHelpProject, cp932::kHelpDryRun, cp932::kHelpHelp,
                     cp932::kHelpVersion, cp932::kHelpExitCodes, cp932::kHelpExitDone,
                     cp932::kHelpExitFailed, cp932::kHelpExitRefused, cp932::kHelpExitInterrupted,
                     cp932::kHelpNoArguments});
  // Wine starts more slowly than a Linux program.
  command_line_e2e::expectTextRuns(
      {
          {{"--help"}, 0, help},
          {{"--version"}, 0, "projdup " + std::string(kVersion) + "\r\n"},
          // Windows' own way of asking for the help, which stands alone as --help does.
          {{"/?"}, 0, help},
          {{"/?", "ws.hws"}, 2, line(std::string(cp932::kOptionNotAlone) + ": /?") + usage},
          {{"-x"}, 2, line(std::string(cp932::kUnknownOption) + ": -x") + usage},
      },
      std::chrono::seconds(60));
}

}  // namespace
