// Whole runs given their answers on the command line: each answer taken as if typed, the project
// by its row or by its name, the refusals with their own exit code, and a run given every answer
// pausing, waiting and reading nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "console/command_line.h"
#include "console/messages.h"
#include "console/version.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "sample_workspace.h"
#include "test_support.h"

namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::Not;
using testing_support::argumentsOf;
using testing_support::joined;
using testing_support::joinPath;
using testing_support::line;
using testing_support::makeSampleWorkspace;
using testing_support::normalized;
using testing_support::readBytes;
using testing_support::runScripted;
using testing_support::runScriptedWith;
using testing_support::SampleWorkspace;
using testing_support::ScopedTempDir;
using testing_support::ScriptedRun;
using testing_support::snapshotTree;
using testing_support::writeBytes;

// Every write with the workspace's folder written as the placeholder.
std::vector<std::string> placeless(const std::vector<std::string>& writes, std::string_view dir) {
  std::vector<std::string> result;
  for (const std::string& write : writes) result.push_back(normalized(write, dir));
  return result;
}

TEST(CommandLineRun, EveryAnswerGivenRunsAsTheDialogueAndPausesWaitsAndReadsNothing) {
  ScopedTempDir temp;
  const SampleWorkspace typed = makeSampleWorkspace(temp.file("typed"));
  const SampleWorkspace commanded = makeSampleWorkspace(temp.file("given"));
  const ScriptedRun dialogue =
      runScripted(runDuplication, testing_support::answersFor(typed, "blink2"));
  // Standard input holds answers of its own, which must not be read.
  const ScriptedRun run = runScriptedWith(argumentsOf({commanded.workspace, "1", "blink2"}),
                                          runDuplication, "nothing.hws\n2\nother\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_THAT(run.waits, IsEmpty());
  EXPECT_EQ(run.reads, 0u);
  EXPECT_EQ(dialogue.exitCode, 0);
  EXPECT_THAT(dialogue.waits, ElementsAre(3000u));
  // The same files, and the same log but for each answer after its question.
  EXPECT_EQ(snapshotTree(commanded.dir), snapshotTree(typed.dir));
  std::vector<std::string> expected;
  for (const std::string& write : placeless(dialogue.writes, typed.dir)) {
    if (write == kAskWorkspace) {
      expected.push_back(write + joinPath(testing_support::kWorkspaceDirPlaceholder, "sample.hws") +
                         "\r\n");
    } else if (write == kAskNumber) {
      expected.push_back(write + "1\r\n");
    } else if (write == kAskNewName) {
      expected.push_back(write + "blink2\r\n");
    } else {
      expected.push_back(write);
    }
  }
  EXPECT_THAT(placeless(run.writes, commanded.dir), ElementsAreArray(expected));
}

// The sample workspace with `lines` put into its project list after blink's line, so that uart
// stands after them.
SampleWorkspace sampleWithProjectLines(const std::string& dir, const std::string& lines) {
  const SampleWorkspace sample = makeSampleWorkspace(dir);
  const std::string uart = "\"uart\" \"" + joinPath(sample.dir, "uart");
  std::string text = readBytes(sample.workspace);
  text.replace(text.find(uart), 0, lines);
  writeBytes(sample.workspace, text);
  return sample;
}

// Project lines named fill<from> to fill<to>, whose folders are not there.
std::string fillerLines(const std::string& dir, int from, int to) {
  std::string lines;
  for (int row = from; row <= to; ++row) {
    const std::string name = "fill" + std::to_string(row);
    const std::string folder = joinPath(dir, name);
    lines +=
        "\"" + name + "\" \"" + folder + "\" \"" + joinPath(folder, name + ".hwp") + "\" 0\r\n";
  }
  return lines;
}

TEST(CommandLineRun, AProjectIsNamedWhereverTheListHasItTheFirstOfThatName) {
  ScopedTempDir temp;
  const std::string dir = temp.file("ws");
  // uart stands at row 23, beyond the menu; a later line of the same name points at blink.
  SampleWorkspace sample = sampleWithProjectLines(dir, fillerLines(dir, 2, 22));
  std::string text = readBytes(sample.workspace);
  const std::string blink = joinPath(dir, "blink");
  text.replace(text.find("[INFORMATION]"), 0,
               fillerLines(dir, 24, 25) + "\"uart\" \"" + blink + "\" \"" +
                   joinPath(blink, "blink.hwp") + "\" 0\r\n");
  writeBytes(sample.workspace, text);

  const ScriptedRun run =
      runScriptedWith(argumentsOf({sample.workspace, "uart", "uart2"}), runDuplication, "");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_THAT(run.writes, Contains(line(kTooManyProjects)));
  EXPECT_THAT(run.writes, Contains(std::string(kAskNumber) + "uart\r\n"));
  EXPECT_THAT(joined(run.writes),
              testing::HasSubstr("uart" + std::string(kSummaryTo) + "uart2" + line(kSummaryCopy)));
  EXPECT_EQ(run.writes.back(), line(kDone));
  const std::string copy = joinPath(dir, "uart2");
  EXPECT_EQ(readBytes(joinPath(copy, "uart2.c")), readBytes(joinPath(dir, "uart/uart.c")));
  EXPECT_EQ(readBytes(joinPath(copy, "uart2.tps")), readBytes(joinPath(dir, "uart/uart.tps")));
  EXPECT_THAT(readBytes(sample.workspace),
              testing::HasSubstr("\"uart2\" \"" + copy + "\" \"" + joinPath(copy, "uart2.hwp") +
                                 "\" 0\r\n[INFORMATION]"));
}

TEST(CommandLineRun, ANumberIsARowAsTheMenuShowsItBeforeItIsAName) {
  ScopedTempDir temp;
  const std::string dir = temp.file("ws");
  // Row 2 is named "3", row 3 is uart; "3" is row 3, and "02" and "2.0" are names, which none
  // has.
  const SampleWorkspace sample =
      sampleWithProjectLines(dir, "\"3\" \"" + joinPath(dir, "three") + "\" \"" +
                                      joinPath(dir, "three/3.hwp") + "\" 0\r\n");
  ScriptedRun run =
      runScriptedWith(argumentsOf({sample.workspace, "3", "uart2"}), runDuplication, "");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_THAT(joined(run.writes), testing::HasSubstr("uart" + std::string(kSummaryTo)));
  // uart2 is row 4 now.
  for (const std::string project : {"02", "2.0", "5"}) {
    SCOPED_TRACE(project);
    const auto before = snapshotTree(sample.dir);
    run = runScriptedWith(argumentsOf({sample.workspace, project, "other"}), runDuplication, "");
    EXPECT_EQ(run.exitCode, kRefusedExitCode);
    EXPECT_EQ(run.writes.back(), line(kInvalidProject));
    EXPECT_EQ(snapshotTree(sample.dir), before);
  }
}

struct RefusalCase {
  const char* label;
  // Templates of the test support's (testing_support::fillIn), "@W@" the sample's folder.
  std::vector<platform::Argument> arguments;
  std::string_view message;
  std::string_view question;  // the question of the answer refused
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.label; }

class CommandLineRefusalTest : public testing::TestWithParam<RefusalCase> {};

// Each answer goes through the checks of the typed one; a refusal changes nothing and ends at
// once with exit code 2.
TEST_P(CommandLineRefusalTest, RefusesTheAnswerAsTypedAndEndsWithTheRefusalsCode) {
  const RefusalCase& c = GetParam();
  ScopedTempDir temp;
  const SampleWorkspace sample = makeSampleWorkspace(temp.file("ws"));
  std::vector<platform::Argument> arguments = c.arguments;
  for (platform::Argument& argument : arguments) {
    argument.bytes = testing_support::fillIn(argument.bytes, sample.dir);
  }
  const auto before = snapshotTree(sample.dir);
  const ScriptedRun run = runScriptedWith(arguments, runDuplication, "typed\n");
  EXPECT_EQ(run.exitCode, kRefusedExitCode);
  EXPECT_THAT(run.waits, IsEmpty());
  EXPECT_EQ(run.reads, 0u);
  ASSERT_GE(run.writes.size(), 2u);
  EXPECT_EQ(run.writes.back(), line(c.message));
  // The answer refused is the last one echoed.
  const std::size_t refused = c.question == kAskWorkspace ? 0 : c.question == kAskNumber ? 1 : 2;
  EXPECT_EQ(run.writes[run.writes.size() - 2],
            std::string(c.question) + arguments[refused].bytes + "\r\n");
  EXPECT_EQ(snapshotTree(sample.dir), before);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, CommandLineRefusalTest,
    testing::Values(
        RefusalCase{"no hws", {{"sample.hwp"}, {"1"}, {"b2"}}, kNotWorkspaceFile, kAskWorkspace},
        RefusalCase{"a workspace the code page cannot hold",
                    {{"?.hws", true}, {"1"}, {"b2"}},
                    kAnswerNotInCodePage,
                    kAskWorkspace},
        RefusalCase{
            "a comma in the workspace", {{"a,b.hws"}, {"1"}, {"b2"}}, kTooManyItems, kAskWorkspace},
        RefusalCase{
            "a row not listed", {{"@W@@/@sample.hws"}, {"3"}, {"b2"}}, kInvalidProject, kAskNumber},
        RefusalCase{"a name in other letters",
                    {{"@W@@/@sample.hws"}, {"Blink"}, {"b2"}},
                    kInvalidProject,
                    kAskNumber},
        RefusalCase{
            "an empty project", {{"@W@@/@sample.hws"}, {""}, {"b2"}}, kInvalidProject, kAskNumber},
        RefusalCase{"an empty name", {{"@W@@/@sample.hws"}, {"1"}, {""}}, kNameEmpty, kAskNewName},
        RefusalCase{"a separator in the name",
                    {{"@W@@/@sample.hws"}, {"blink"}, {"a/b"}},
                    kNameBadCharacter,
                    kAskNewName},
        RefusalCase{"a listed name",
                    {{"@W@@/@sample.hws"}, {"1"}, {"uart"}},
                    kNameTakenByProject,
                    kAskNewName},
        RefusalCase{"a name too long",
                    {{"@W@@/@sample.hws"}, {"1"}, {std::string(300, 'n')}},
                    kNameTooLong,
                    kAskNewName},
        RefusalCase{"a comma in the name",
                    {{"@W@@/@sample.hws"}, {"1"}, {"a,b"}},
                    kTooManyItems,
                    kAskNewName},
        RefusalCase{"a name the code page cannot hold",
                    {{"@W@@/@sample.hws"}, {"1"}, {"b?", true}},
                    kAnswerNotInCodePage,
                    kAskNewName}),
    testing_support::LabelName());

TEST(CommandLineRun, TheWorkspaceAloneAsksTheRestAndPausesAsTheDialogueDoes) {
  ScopedTempDir temp;
  const SampleWorkspace sample = makeSampleWorkspace(temp.file("ws"));
  ScriptedRun run = runScriptedWith(argumentsOf({sample.workspace}), runDuplication, "2\nuart2\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_THAT(run.waits, ElementsAre(3000u));
  ASSERT_GE(run.writes.size(), 7u);
  EXPECT_THAT(
      std::vector<std::string>(run.writes.begin(), run.writes.begin() + 6),
      ElementsAre(line(kBanner), std::string(kAskWorkspace) + sample.workspace + "\r\n",
                  "1 : blink\r\n2 : uart\r\n", std::string(kAskNumber), std::string(kAskNewName),
                  "uart" + std::string(kSummaryTo) + "uart2" + line(kSummaryCopy)));
  EXPECT_EQ(run.writes.back(), line(kDone));
  EXPECT_EQ(readBytes(joinPath(sample.dir, "uart2/uart2.c")),
            readBytes(joinPath(sample.dir, "uart/uart.c")));

  // A typed answer refused after it exits with the refusal's code, after the pause.
  run = runScriptedWith(argumentsOf({sample.workspace}), runDuplication, "1\n\n");
  EXPECT_EQ(run.exitCode, kRefusedExitCode);
  EXPECT_THAT(run.waits, ElementsAre(2000u));
  EXPECT_EQ(run.writes.back(), line(kNameEmpty));
}

// A workspace file dropped on the program starts it alone in a window of its own with the file
// as its one argument: the rest is asked, and a refusal or a failure keeps the window open.
TEST(CommandLineRun, AWorkspaceDroppedOnTheProgramKeepsItsWindowOpenAfterARefusal) {
  ScopedTempDir temp;
  const SampleWorkspace sample = makeSampleWorkspace(temp.file("ws"));
  platform::Platform window = platform::nativePlatform();
  window.clearOwnWindowInput = [] { return true; };
  ScriptedRun run =
      runScriptedWith(argumentsOf({sample.workspace}), runDuplication, "1\nuart\n\n", window);
  EXPECT_EQ(run.exitCode, kRefusedExitCode);
  EXPECT_THAT(run.writes, Contains(line(kNameTakenByProject)));
  EXPECT_EQ(run.writes.back(), kPressEnterToClose);
  EXPECT_EQ(run.reads, 3u);  // the number, the name, and Enter

  run = runScriptedWith(argumentsOf({sample.workspace}), runDuplication, "1\nblink2\n", window);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.writes.back(), line(kDone));
  EXPECT_THAT(run.writes, Not(Contains(std::string(kPressEnterToClose))));
}

// A dry run is started for its report: in a window of its own it stays until Enter, even with
// every answer given, where nothing else waits; in a shared console it waits for nothing.
TEST(CommandLineRun, ADryRunInAWindowOfItsOwnWaitsForEnterEvenWithEveryAnswerGiven) {
  ScopedTempDir temp;
  const SampleWorkspace sample = makeSampleWorkspace(temp.file("ws"));
  const auto before = snapshotTree(sample.dir);
  platform::Platform window = platform::nativePlatform();
  window.clearOwnWindowInput = [] { return true; };
  const auto arguments = argumentsOf({"--dry-run", sample.workspace, "1", "blink2"});
  ScriptedRun run = runScriptedWith(arguments, runDuplication, "\n", window);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_THAT(run.waits, IsEmpty());
  EXPECT_EQ(run.reads, 1u);
  ASSERT_GE(run.writes.size(), 2u);
  EXPECT_EQ(run.writes[run.writes.size() - 2], line(kDryRunDone));
  EXPECT_EQ(run.writes.back(), kPressEnterToClose);

  run = runScriptedWith(arguments, runDuplication, "\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_THAT(run.waits, IsEmpty());
  EXPECT_EQ(run.reads, 0u);
  EXPECT_EQ(run.writes.back(), line(kDryRunDone));
  EXPECT_EQ(snapshotTree(sample.dir), before);
}

struct OwnTextCase {
  const char* label;
  std::vector<std::string> arguments;
  int exitCode;
  std::vector<std::string> writes;
};

void PrintTo(const OwnTextCase& c, std::ostream* out) { *out << c.label; }

class CommandLineOwnTextTest : public testing::TestWithParam<OwnTextCase> {};

std::vector<std::string> usageLines(std::vector<std::string> before) {
  for (std::string_view text : {kUsage, kUsageHelp, kUsageVersion}) before.push_back(line(text));
  return before;
}

// --help, --version and a usage error print their texts, end at once and ask nothing of the
// system's files.
TEST_P(CommandLineOwnTextTest, PrintsItsTextAndTouchesNoFile) {
  const OwnTextCase& c = GetParam();
  int fileCalls = 0;
  platform::Platform table = platform::nativePlatform();
  table.openFile = [&](const std::string&, platform::FileMode, platform::FileHandle&,
                       platform::FileInfo*) {
    ++fileCalls;
    return Status::failure(platform::Call::open, "", "no file may be opened");
  };
  table.lookUpPath = [&](const std::string&, platform::PathKind*) {
    ++fileCalls;
    return Status::failure(platform::Call::lookUp, "", "no file may be looked up");
  };
  table.fullPath = [&](const std::string&, bool, std::string*) {
    ++fileCalls;
    return Status::failure(platform::Call::absolutePath, "", "no path may be made absolute");
  };
  const ScriptedRun run =
      runScriptedWith(argumentsOf(c.arguments), runDuplication, "typed\n", table);
  EXPECT_EQ(run.exitCode, c.exitCode);
  EXPECT_THAT(run.writes, ElementsAreArray(c.writes));
  EXPECT_THAT(run.waits, IsEmpty());
  EXPECT_EQ(run.reads, 0u);
  EXPECT_EQ(fileCalls, 0);
}

std::vector<std::string> helpLines() {
  std::vector<std::string> lines = usageLines({});
  for (std::string_view text :
       {kHelpAnswers, kHelpProject, kHelpDryRun, kHelpHelp, kHelpVersion, kHelpExitCodes,
        kHelpExitDone, kHelpExitFailed, kHelpExitRefused, kHelpExitInterrupted, kHelpNoArguments}) {
    lines.push_back(line(text));
  }
  return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CommandLineOwnTextTest,
    testing::Values(OwnTextCase{"help", {"--help"}, 0, helpLines()},
                    OwnTextCase{"h", {"-h"}, 0, helpLines()},
                    OwnTextCase{
                        "version", {"--version"}, 0, {"projdup " + std::string(kVersion) + "\r\n"}},
                    OwnTextCase{"unknown option",
                                {"ws.hws", "--force"},
                                kRefusedExitCode,
                                usageLines({std::string(kUnknownOption) + ": --force\r\n"})},
                    OwnTextCase{"fourth answer",
                                {"ws.hws", "1", "b2", "b3"},
                                kRefusedExitCode,
                                usageLines({std::string(kTooManyArguments) + ": b3\r\n"})},
                    OwnTextCase{"help beside an answer",
                                {"ws.hws", "-h"},
                                kRefusedExitCode,
                                usageLines({std::string(kOptionNotAlone) + ": -h\r\n"})}),
    testing_support::LabelName());

// A usage error is a refusal: in a window of its own it waits for Enter, so that it can be read.
TEST(CommandLineRun, AUsageErrorInAWindowOfItsOwnWaitsForEnter) {
  platform::Platform window = platform::nativePlatform();
  window.clearOwnWindowInput = [] { return true; };
  const ScriptedRun run =
      runScriptedWith(argumentsOf({"a", "b", "c", "d"}), runDuplication, "\n", window);
  EXPECT_EQ(run.exitCode, kRefusedExitCode);
  EXPECT_EQ(run.writes.back(), kPressEnterToClose);
  EXPECT_EQ(run.reads, 1u);
}

}  // namespace
