/*
 * Checks the command line in two ways. Tables of ParseCase rows go through one test body, which
 * parses the arguments, compares the resulting fields and then derives the run style from the
 * parsed command. The rows form three suites: accepted forms, usage errors, and "/?", whose
 * meaning depends on the platform. The remaining tests print the help, the version and a usage
 * error, and compare what a ScriptedConsole recorded with the texts expected, write by write.
 */
#include "console/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "console/messages.h"
#include "console/version.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing_support::line;
using testing_support::ScriptedConsole;

// An argument as the system gives it; `unheld` for one that the code page cannot hold.
platform::Argument argument(std::string bytes, bool unheld = false) {
  return {std::move(bytes), unheld};
}

// One row of the tables: the arguments, then what parsing and runStyleOf must make of them. Rows
// are filled by position, so a field added or moved here shifts the values in each row below.
struct ParseCase {
  const char* label;
  std::vector<platform::Argument> arguments;
  Request request;
  bool dryRun;
  std::vector<std::string> answers;
  // Left as {} in rows that parse, which equals the empty view a CommandLine starts with.
  std::string_view problem;  // for a usage error
  std::string argument;      // the argument it is about
  RunStyle style;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ParseCase. It makes a failure show the row's label instead of a dump of the struct's bytes.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.label; }

class ParseCommandLineTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, TakesEachFormAndTellsEachUsageError) {
  const ParseCase& c = GetParam();
  // The span refers to the vector inside the test parameter, which outlives this body.
  const CommandLine command = parseCommandLine(c.arguments);
  EXPECT_EQ(command.request, c.request);
  EXPECT_EQ(command.dryRun, c.dryRun);
  // Reduced to their bytes, so that they compare with the row's plain strings and print readably
  // on a failure.
  std::vector<std::string> answers;
  for (const platform::Argument& answer : command.answers) answers.push_back(answer.bytes);
  EXPECT_EQ(answers, c.answers);
  // Checked for accepted rows as well: both fields must stay empty when nothing is wrong.
  EXPECT_EQ(command.problem, c.problem);
  EXPECT_EQ(command.argument, c.argument);
  // Derived from the parsed command rather than from the row, so this also checks that parsing
  // leaves runStyleOf what it needs, such as the number of answers.
  EXPECT_EQ(runStyleOf(command), c.style);
}

using R = Request;
using S = RunStyle;

// Forms that parse. The style follows from the count: no argument gives the dialogue, one or two
// answers are commanded, and three reach kQuestions and are unattended, with or without a dry run.
// An empty argument does not begin with "-", so it counts as an answer and already rules out the
// dialogue. In `ws.hws -n 1 --dry-run` the options take no answer's place: two answers remain, and
// the repeated option changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Forms, ParseCommandLineTest,
    testing::Values(
        ParseCase{"no arguments", {}, R::run, false, {}, {}, "", S::dialogue},
        ParseCase{
            "the workspace", {argument("ws.hws")}, R::run, false, {"ws.hws"}, {}, "", S::commanded},
        ParseCase{"the workspace and the project",
                  {argument("ws.hws"), argument("2")},
                  R::run,
                  false,
                  {"ws.hws", "2"},
                  {},
                  "",
                  S::commanded},
        ParseCase{"every answer",
                  {argument("C:\\My Work\\ws.hws"), argument("blink"), argument("blink2")},
                  R::run,
                  false,
                  {"C:\\My Work\\ws.hws", "blink", "blink2"},
                  {},
                  "",
                  S::unattended},
        ParseCase{"an empty answer", {argument("")}, R::run, false, {""}, {}, "", S::commanded},
        ParseCase{"a dry run alone", {argument("-n")}, R::run, true, {}, {}, "", S::commanded},
        ParseCase{"a dry run with every answer",
                  {argument("--dry-run"), argument("ws.hws"), argument("1"), argument("b2")},
                  R::run,
                  true,
                  {"ws.hws", "1", "b2"},
                  {},
                  "",
                  S::unattended},
        ParseCase{"the option among the answers, twice",
                  {argument("ws.hws"), argument("-n"), argument("1"), argument("--dry-run")},
                  R::run,
                  true,
                  {"ws.hws", "1"},
                  {},
                  "",
                  S::commanded},
        ParseCase{"an answer the code page cannot hold is still an answer",
                  {argument("?.hws", true)},
                  R::run,
                  false,
                  {"?.hws"},
                  {},
                  "",
                  S::commanded},
        ParseCase{"--help", {argument("--help")}, R::help, false, {}, {}, "", S::unattended},
        ParseCase{"-h", {argument("-h")}, R::help, false, {}, {}, "", S::unattended},
        ParseCase{
            "--version", {argument("--version")}, R::version, false, {}, {}, "", S::unattended}),
    testing_support::LabelName());

// Refused forms. Each row expects no answers and no dry run, even where some came first: `ws.hws 1
// b2 -x` has taken three answers when -x is refused, and the refusal starts afresh. Options match
// whole and in exact case, hence the rows for --dry, -nh and --HELP. Precedence is covered too: in
// `a b c d -x` the loop stops at d, the fourth answer, before it sees -x; `--help --all` names
// --all, because the check for standing alone comes after the loop; `-h --version` names the first
// of the two.
INSTANTIATE_TEST_SUITE_P(
    UsageErrors, ParseCommandLineTest,
    testing::Values(ParseCase{"an unknown option",
                              {argument("--force")},
                              R::usageError,
                              false,
                              {},
                              kUnknownOption,
                              "--force",
                              S::commanded},
                    ParseCase{"a lone dash",
                              {argument("-")},
                              R::usageError,
                              false,
                              {},
                              kUnknownOption,
                              "-",
                              S::commanded},
                    ParseCase{"an abbreviation",
                              {argument("--dry")},
                              R::usageError,
                              false,
                              {},
                              kUnknownOption,
                              "--dry",
                              S::commanded},
                    ParseCase{"short options joined",
                              {argument("-nh")},
                              R::usageError,
                              false,
                              {},
                              kUnknownOption,
                              "-nh",
                              S::commanded},
                    ParseCase{"an option in capitals",
                              {argument("--HELP")},
                              R::usageError,
                              false,
                              {},
                              kUnknownOption,
                              "--HELP",
                              S::commanded},
                    ParseCase{"an option the code page cannot hold",
                              {argument("-?", true), argument("ws.hws")},
                              R::usageError,
                              false,
                              {},
                              kUnknownOption,
                              "-?",
                              S::commanded},
                    ParseCase{"an unknown option after the answers",
                              {argument("ws.hws"), argument("1"), argument("b2"), argument("-x")},
                              R::usageError,
                              false,
                              {},
                              kUnknownOption,
                              "-x",
                              S::commanded},
                    ParseCase{"a fourth answer",
                              {argument("ws.hws"), argument("1"), argument("b2"), argument("more")},
                              R::usageError,
                              false,
                              {},
                              kTooManyArguments,
                              "more",
                              S::commanded},
                    ParseCase{"the first problem is told",
                              {argument("a"), argument("b"), argument("c"), argument("d"),
                               argument("-x")},
                              R::usageError,
                              false,
                              {},
                              kTooManyArguments,
                              "d",
                              S::commanded},
                    ParseCase{"--help with an answer",
                              {argument("--help"), argument("ws.hws")},
                              R::usageError,
                              false,
                              {},
                              kOptionNotAlone,
                              "--help",
                              S::commanded},
                    ParseCase{"--version with a dry run",
                              {argument("-n"), argument("--version")},
                              R::usageError,
                              false,
                              {},
                              kOptionNotAlone,
                              "--version",
                              S::commanded},
                    ParseCase{"--help and --version",
                              {argument("-h"), argument("--version")},
                              R::usageError,
                              false,
                              {},
                              kOptionNotAlone,
                              "-h",
                              S::commanded},
                    ParseCase{"an unknown option beside --help",
                              {argument("--help"), argument("--all")},
                              R::usageError,
                              false,
                              {},
                              kUnknownOption,
                              "--all",
                              S::commanded}),
    testing_support::LabelName());

// "/?" asks for the help on Windows, as every command there takes it; on POSIX it stays an
// answer, a path like any other. Only the whole argument "/?" is taken so.
const bool kWindows = platform::kPathSeparator == '\\';

// The first two rows pick their expectation by platform but keep one label, so the test names are
// the same everywhere. "after --help" expects the same result on both for different reasons: on
// Windows "/?" is a second request for help, on POSIX an answer, and either way --help is not
// alone among two arguments. "-?" begins with "-", so it is an unknown option on both.
INSTANTIATE_TEST_SUITE_P(
    SlashQuestion, ParseCommandLineTest,
    testing::Values(
        kWindows
            ? ParseCase{"alone", {argument("/?")}, R::help, false, {}, {}, "", S::unattended}
            : ParseCase{"alone", {argument("/?")}, R::run, false, {"/?"}, {}, "", S::commanded},
        kWindows ? ParseCase{"with an answer",
                             {argument("/?"), argument("ws.hws")},
                             R::usageError,
                             false,
                             {},
                             kOptionNotAlone,
                             "/?",
                             S::commanded}
                 : ParseCase{"with an answer",
                             {argument("/?"), argument("ws.hws")},
                             R::run,
                             false,
                             {"/?", "ws.hws"},
                             {},
                             "",
                             S::commanded},
        ParseCase{"after --help",
                  {argument("--help"), argument("/?")},
                  R::usageError,
                  false,
                  {},
                  kOptionNotAlone,
                  "--help",
                  S::commanded},
        ParseCase{"longer", {argument("/?x")}, R::run, false, {"/?x"}, {}, "", S::commanded},
        ParseCase{"/h", {argument("/h")}, R::run, false, {"/h"}, {}, "", S::commanded},
        ParseCase{
            "-?", {argument("-?")}, R::usageError, false, {}, kUnknownOption, "-?", S::commanded}),
    testing_support::LabelName());

// What printUsage writes, one entry for each write. The help begins with these lines and a usage
// error ends with them, so both tests share the list.
const std::vector<std::string> kUsageLines = {line(kUsage), line(kUsageHelp), line(kUsageVersion)};

TEST(CommandLineTexts, TheHelpIsTheUsageALineForEachOptionAndTheExitCodes) {
  ScriptedConsole console("");
  // Resets the console state, so that gathered text or flags left by an earlier test cannot reach
  // this one.
  takeConsole();
  printHelp();
  std::vector<std::string> expected = kUsageLines;
  // Must keep the order of the list in printHelp; a line added there has to be added here as well.
  for (std::string_view text :
       {kHelpAnswers, kHelpProject, kHelpDryRun, kHelpHelp, kHelpVersion, kHelpExitCodes,
        kHelpExitDone, kHelpExitFailed, kHelpExitRefused, kHelpExitInterrupted, kHelpNoArguments}) {
    expected.push_back(line(text));
  }
  // Compares the whole sequence, so an extra, absent or reordered line fails, and so does joining
  // two lines into one write.
  EXPECT_THAT(console.writes(), ElementsAreArray(expected));
  // Each option of the usage has its line, and each exit code.
  EXPECT_THAT(std::string(kHelpDryRun), testing::StartsWith("  -n, --dry-run "));
  // The expected list above is built from the same constants, so a changed text would still match
  // it. These prefixes pin the wording itself: the option names and the exit code numbers.
  EXPECT_THAT(std::string(kHelpHelp), testing::StartsWith("  -h, --help "));
  // Six spaces stand where "  -h, " stands in the line above, since --version has no short form;
  // the long names line up.
  EXPECT_THAT(std::string(kHelpVersion), testing::StartsWith("      --version "));
  EXPECT_THAT(std::string(kHelpExitDone), testing::StartsWith("  0 "));
  EXPECT_THAT(std::string(kHelpExitFailed), testing::StartsWith("  1 "));
  EXPECT_THAT(std::string(kHelpExitRefused), testing::StartsWith("  2 "));
  EXPECT_THAT(std::string(kHelpExitInterrupted), testing::StartsWith("  128+"));
}

TEST(CommandLineTexts, TheVersionIsTheOneTheBannerShows) {
  ScriptedConsole console("");
  takeConsole();
  printVersion();
  // The name, the version and the line end are three pieces of one printPieces call, so a single
  // write is expected.
  EXPECT_THAT(console.writes(), ElementsAre("projdup " + std::string(kVersion) + "\r\n"));
  // Ties the banner to the same kVersion, so that changing one without the other fails here.
  EXPECT_THAT(std::string(kBanner), testing::EndsWith(" Ver." + std::string(kVersion)));
}

TEST(CommandLineTexts, AUsageErrorTellsWhatIsWrongThenTheUsage) {
  ScriptedConsole console("");
  takeConsole();
  // The vector is spelled out because the span parameter needs an existing range to view. It lasts
  // until the end of this statement, and the parsed command holds its own copy of "--force".
  printUsageError(parseCommandLine(std::vector<platform::Argument>{argument("--force")}));
  // printAbout puts the message, ": ", the argument and the line end into one write, so they form
  // one entry, ahead of the three usage lines.
  std::vector<std::string> expected = {std::string(kUnknownOption) + ": --force\r\n"};
  expected.insert(expected.end(), kUsageLines.begin(), kUsageLines.end());
  EXPECT_THAT(console.writes(), ElementsAreArray(expected));
}

}  // namespace
