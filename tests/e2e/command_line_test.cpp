// The built tool given its answers and options as arguments: a run that asks, pauses and reads
// nothing, a project by its name, the refusals' exit code, dry runs that change nothing and tell
// what the run then does, and the texts of --help, --version and a usage error.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "command_line_e2e.h"
#include "console/version.h"
#include "e2e_support.h"
#include "sample_workspace.h"

namespace {

using e2e::line;
using testing_support::listDirectory;
using testing_support::normalized;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::snapshotTree;
using testing_support::writeBytes;

// With `input` left empty, standard input stays open and silent, so a run that wrongly asks
// something hangs and shows up as `timedOut`. Text in `input` is instead all the run can read
// before the end of input.
e2e::RunResult runWith(const std::vector<std::string>& arguments, std::string_view input = "") {
  return e2e::runWithArguments(arguments, input);
}

TEST(CommandLineE2e, EveryAnswerGivenMakesWhatTheDialogueMakesAndReadsNoInput) {
  ScopedTempDir temp;
  const e2e::Workspace typed = e2e::writeWorkspace(temp.path() + "/typed");
  const e2e::Workspace given = e2e::writeWorkspace(temp.path() + "/given");
  // The reference run: the same three answers typed on standard input, where 1 picks blink, the
  // first row.
  const e2e::RunResult dialogue = e2e::runTool(typed.file + "\n1\nblink2\n");
  const e2e::RunResult run = runWith({given.file, "1", "blink2"});
  ASSERT_FALSE(run.timedOut) << "the run read its standard input or waited:\n" << run.output;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(dialogue.exitCode, 0);
  EXPECT_EQ(snapshotTree(given.dir), snapshotTree(typed.dir));
  // The log reads as the dialogue's, each answer after its question.
  EXPECT_EQ(normalized(run.output, given.dir),
            command_line_e2e::withAnswers(
                normalized(dialogue.output, typed.dir),
                {{kAskWorkspace, "@W@/ws.hws"}, {kAskNumber, "1"}, {kAskNewName, "blink2"}}));
}

// A path read from a file that an editor saved as UTF-8 begins with the file's byte-order mark:
// the workspace path is taken without it, any other answer as it is.
TEST(CommandLineE2e, AWorkspacePathIsTakenWithoutAByteOrderMarkAtItsStart) {
  ScopedTempDir temp;
  const e2e::Workspace ws = e2e::writeWorkspace(temp.path());
  const std::string mark = "\xEF\xBB\xBF";
  e2e::RunResult run = runWith({mark + ws.file, "1", "blink2"});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(run.output.ends_with(line(kDone))) << run.output;
  EXPECT_EQ(readBytes(ws.file),
            e2e::workspaceText(ws.dir, {"blink", "uart"}, e2e::projectLine(ws.dir, "blink2")));
  EXPECT_EQ(readBytes(ws.dir + "/blink2/blink2.hwp"), e2e::projectFileText(ws.dir, "blink2"));

  const auto before = snapshotTree(temp.path());
  run = runWith({ws.file, mark + "1", "blink3"});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(run.output.ends_with(line(kInvalidProject))) << run.output;
  EXPECT_EQ(snapshotTree(temp.path()), before);
}

TEST(CommandLineE2e, AProjectNamedBeyondTheMenusRowsIsDuplicated) {
  ScopedTempDir temp;
  std::vector<std::string> names;
  // Twenty-five projects are enough to make the run print the `kTooManyProjects` line, so p23 has
  // to be found by its name instead of a row.
  for (int row = 1; row <= 25; ++row) names.push_back("p" + std::to_string(row));
  const e2e::Workspace ws = e2e::writeWorkspace(temp.path(), names);
  const e2e::RunResult run = runWith({ws.file, "p23", "copy23"});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find(line(kTooManyProjects)), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("p23" + std::string(kSummaryTo) + "copy23" + line(kSummaryCopy)),
            std::string::npos)
      << run.output;
  EXPECT_EQ(readBytes(ws.dir + "/copy23/copy23.c"), readBytes(ws.dir + "/p23/p23.c"));
  // The expected text is what the fixture itself would write for a project copy23 in its own
  // folder, so any leftover of p23's name or folder in the new file fails here.
  EXPECT_EQ(readBytes(ws.dir + "/copy23/copy23.hwp"), e2e::projectFileText(ws.dir, "copy23"));
  // The new line belongs after p25, the last project, and before "[INFORMATION]"; every other byte
  // of the workspace file must be as it was.
  EXPECT_EQ(readBytes(ws.file),
            e2e::workspaceText(ws.dir, names, e2e::projectLine(ws.dir, "copy23")));
}

TEST(CommandLineE2e, ARefusedAnswerEndsWithCode2AndMakesNothing) {
  struct Refusal {
    std::vector<std::string> answers;  // after the workspace file
    std::string_view message;
  };
  const std::vector<Refusal> refusals = {
      {{"9", "blink2"}, kInvalidProject},
      {{"blink", "uart"}, kNameTakenByProject},
      {{"blink", "a b"}, kNameBadCharacter},
      {{"1", "a,b"}, kTooManyItems},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.answers[0] + " " + refusal.answers[1]);
    ScopedTempDir temp;
    const e2e::Workspace ws = e2e::writeWorkspace(temp.path());
    const auto before = snapshotTree(temp.path());
    std::vector<std::string> arguments = {ws.file};
    arguments.insert(arguments.end(), refusal.answers.begin(), refusal.answers.end());
    const e2e::RunResult run = runWith(arguments);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.output.ends_with(line(refusal.message))) << run.output;
    EXPECT_EQ(snapshotTree(temp.path()), before);
  }
  // A path without ".hws", from the working directory's own files.
  ScopedTempDir temp;
  e2e::RunOptions options;
  options.workingDirectory = temp.path();
  options.keepInputOpen = true;
  const e2e::RunResult run = e2e::runTool("", options, {"ws.hwp", "1", "b2"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output, e2e::dialogueStart() + "ws.hwp\r\n" + line(kNotWorkspaceFile));
  EXPECT_TRUE(listDirectory(temp.path()).empty());
}

const dry_run_report::Texts& kTexts = dry_run_report::kOwnTexts;

// The real run follows the dry one, so `ws` holds the new project afterwards and the same answers
// would then be refused as a taken name.
void expectDryRunTellsTheRun(const std::vector<std::string>& answers, const e2e::Workspace& ws) {
  command_line_e2e::expectDryRunTellsTheRun(
      [](const std::vector<std::string>& arguments) { return runWith(arguments); }, answers, ws,
      kTexts);
}

TEST(CommandLineE2e, ADryRunOnTheSampleChangesNothingAndTellsWhatTheRunDoes) {
  ScopedTempDir temp;
  const testing_support::SampleWorkspace sample =
      testing_support::makeSampleWorkspace(temp.path() + "/sample");
  // The sample has its own builder, so its folder, separator and file name are put into the form
  // that the shared check takes.
  expectDryRunTellsTheRun({sample.workspace, "1", "blink2"},
                          testing_support::fixtureWorkspace(sample.dir, {}, '/', "sample.hws"));
}

TEST(CommandLineE2e, ADryRunTellsTheFurtherFilesTheFoldersAndTheReviewOfTheRun) {
  ScopedTempDir temp;
  const e2e::Workspace ws = e2e::writeWorkspace(temp.path());
  // Has to follow `writeWorkspace`, since it puts its own blink.hwp in place of the plain one and
  // adds files to the folder made there.
  command_line_e2e::writeNamedFiles(ws);
  const std::string d = ws.dir + "/blink";
  // Uses the short option, while the shared check at the end uses `--dry-run`. This run leaves
  // blink2 unmade, so that check can start from the same workspace and name.
  const e2e::RunResult dry = runWith({"-n", ws.file, "blink", "blink2"});
  const std::string n = ws.dir + "/blink2";
  EXPECT_NE(dry.output.find(line(std::string(kDryRunMakeDirectory) + ": " + n + "/inc")),
            std::string::npos)
      << dry.output;
  EXPECT_NE(dry.output.find(
                line(std::string(kDryRunCopy) + ": " + d + "/inc/util.h -> " + n + "/inc/util.h")),
            std::string::npos)
      << dry.output;
  // The path is told with its ".." unresolved, as the project file names it, and it is not copied
  // because it leads out of the project's folder.
  EXPECT_NE(
      dry.output.find(line(std::string(kNotCopiedDotPart) + ": " + d + "/../shared/common.h")),
      std::string::npos)
      << dry.output;
  EXPECT_NE(dry.output.find(std::string(kStillNamesOldDirectory) + ": " + n + "/blink2.tps:2: "),
            std::string::npos)
      << dry.output;
  expectDryRunTellsTheRun({ws.file, "blink", "blink2"}, ws);
}

TEST(CommandLineE2e, TheWorkspaceAloneAsksTheRestOnStandardInput) {
  ScopedTempDir temp;
  const e2e::Workspace ws = e2e::writeWorkspace(temp.path());
  // Two lines for the two remaining questions: 2 picks uart, and uart2 is the new name.
  const e2e::RunResult run = runWith({ws.file}, "2\nuart2\n");
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0);
  // Only the answer given as an argument is written into the log. The typed ones are not, so the
  // number prompt is followed directly by the name prompt, and that by the summary.
  EXPECT_TRUE(run.output.starts_with(line(kBanner) + std::string(kAskWorkspace) + ws.file + "\r\n" +
                                     e2e::menu({"blink", "uart"}) + std::string(kAskNumber) +
                                     std::string(kAskNewName) + "uart" + std::string(kSummaryTo) +
                                     "uart2" + line(kSummaryCopy)))
      << run.output;
  EXPECT_TRUE(run.output.ends_with(line(kDone))) << run.output;
  EXPECT_EQ(readBytes(ws.dir + "/uart2/uart2.c"), readBytes(ws.dir + "/uart/uart.c"));
}

TEST(CommandLineE2e, HelpVersionAndUsageErrorsPrintTheirTextsAndTouchNothing) {
  using command_line_e2e::lines;
  const std::string usage = lines({kUsage, kUsageHelp, kUsageVersion});
  const std::string help =
      usage + lines({kHelpAnswers, kHelpProject, kHelpDryRun, kHelpHelp, kHelpVersion,
                     kHelpExitCodes, kHelpExitDone, kHelpExitFailed, kHelpExitRefused,
                     kHelpExitInterrupted, kHelpNoArguments});
  command_line_e2e::expectTextRuns(
      {
          {{"--help"}, 0, help},
          {{"-h"}, 0, help},
          {{"--version"}, 0, "projdup " + std::string(kVersion) + "\r\n"},
          // Windows' own way of asking for the help is a path here, and no workspace file's.
          {{"/?"}, 2, e2e::dialogueStart() + "/?\r\n" + line(kNotWorkspaceFile)},
          {{"--frobnicate"}, 2, line(std::string(kUnknownOption) + ": --frobnicate") + usage},
          {{"ws.hws", "1", "b2", "b3"}, 2, line(std::string(kTooManyArguments) + ": b3") + usage},
      },
      std::chrono::seconds(30));
}

}  // namespace
