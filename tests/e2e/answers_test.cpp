// Refused answers: numbers that name no listed project and names that must not be created.
// Each refusal ends the run with its message and exit code 0 and leaves the workspace as it was.
// The runs of one table start together, so their pauses overlap.
#include <gtest/gtest.h>

#include <memory>

#include "e2e_support.h"

namespace {

using e2e::line;
using testing_support::ScopedTempDir;
using testing_support::writeBytes;

// One run of a table: its answers after the workspace path, the console bytes it must give,
// its own workspace and what that held before, and the process.
struct RefusalRun {
  std::string answers;
  std::string expected;
  std::unique_ptr<ScopedTempDir> temp = std::make_unique<ScopedTempDir>();
  e2e::Workspace ws;
  testing_support::Tree before;
  std::unique_ptr<e2e::ChildProcess> process;
};

// Starts every run, then checks each: exactly the expected console bytes, exit code 0 after
// the pause, and not one byte or name changed under its temporary directory.
void checkRefusals(std::vector<RefusalRun>& runs) {
  for (RefusalRun& run : runs) {
    run.before = testing_support::snapshotTree(run.temp->path());
    run.process =
        std::make_unique<e2e::ChildProcess>(e2e::toolCommand(), run.ws.file + "\n" + run.answers);
  }
  for (RefusalRun& run : runs) {
    SCOPED_TRACE("answers: " + run.answers);
    e2e::RunResult result = run.process->wait();
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.output, run.expected);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_GE(result.seconds, 1.9);
    EXPECT_EQ(testing_support::snapshotTree(run.temp->path()), run.before);
  }
}

std::string refusedNumber(const std::vector<std::string>& menu) {
  return e2e::dialogueStart() + e2e::menu(menu) + std::string(kAskNumber) + line(kInvalidNumber);
}

TEST(AnswersE2e, NumbersNamingNoListedProjectAreRefused) {
  std::vector<RefusalRun> runs;
  for (std::string number : {"0", "-1", "3"}) {
    RefusalRun& run = runs.emplace_back();
    run.answers = number + "\nblink2\n";
    run.expected = refusedNumber({"blink", "uart"});
    run.ws = e2e::writeWorkspace(run.temp->path());
  }
  // A blank line before "[INFORMATION]" is listed as a row with an empty name.
  RefusalRun& blank = runs.emplace_back();
  blank.answers = "3\nblink2\n";
  blank.expected = refusedNumber({"blink", "uart", ""});
  blank.ws = e2e::writeWorkspace(blank.temp->path(), {"blink", "uart"}, "\r\n");
  checkRefusals(runs);
}

TEST(AnswersE2e, RefusedNewNamesLeaveWorkspaceAsItWas) {
  const std::vector<std::pair<std::string, std::string_view>> cases = {
      {"", kNameEmpty},
      {".", kNameDots},
      {"..", kNameDots},
      {"a/b", kNameBadCharacter},
      {"a\\b", kNameBadCharacter},
      {"a b", kNameBadCharacter},
      {"a\"b", kNameBadCharacter},
      {"x<y", kNameBadCharacter},
      {"name.", kNameEndsWithDot},
      {"types_beep", kNameReserved},
      {"ws.hws", kNameReserved},
      {"ws.hws.bak", kNameReserved},
      {"CON", kNameReserved},
      {"com1.txt", kNameReserved},
      {"uart", kNameTakenByProject},
      {"notes.txt", kNameTakenByPath},
  };
  std::vector<RefusalRun> runs;
  for (const auto& [name, message] : cases) {
    RefusalRun& run = runs.emplace_back();
    run.answers = "1\n" + name + "\n";
    run.expected = e2e::dialogueUpToName({"blink", "uart"}) + line(message);
    run.ws = e2e::writeWorkspace(run.temp->path());
    writeBytes(run.ws.dir + "/notes.txt", "a file of the user's\r\n");
  }
  checkRefusals(runs);
}

}  // namespace
