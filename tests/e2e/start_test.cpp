// The start of a run through real pipes: the banner, the workspace question, the ".hws" test,
// and the refusal of an answer with too many items.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

using e2e::line;

TEST(StartE2e, PathWithoutHwsEndsAfterThreeSecondsForBothLineEnds) {
  e2e::ChildProcess crLf(e2e::toolCommand(), "C:/x/ws.hwp\r\n");
  e2e::ChildProcess lf(e2e::toolCommand(), "C:/x/ws.hwp\n");
  const std::string expected = e2e::dialogueStart() + line(kNotWorkspaceFile);
  for (e2e::ChildProcess* process : {&crLf, &lf}) {
    e2e::RunResult result = process->wait();
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.output, expected);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_GE(result.seconds, 2.9);
    EXPECT_LT(result.seconds, 15.0);
  }
}

TEST(StartE2e, AnswerWithCommaIsAskedAgainAndTheNextAnswerIsTaken) {
  e2e::RunResult result = e2e::runTool("a,b\nC:/x/ws.hwp\n");
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.output, e2e::dialogueStart() + std::string(kTooManyItems) + "\n" +
                               std::string(kAskWorkspace) + line(kNotWorkspaceFile));
  EXPECT_EQ(result.exitCode, 0);
}

}  // namespace
