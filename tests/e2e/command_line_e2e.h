// What the command-line end-to-end tests of both builds share, each giving the texts as the tool
// it runs writes them: a dry run checked against the real run on the same workspace, and the runs
// that print a text and end. Header-only, as the rest of the end-to-end support.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dry_run_report.h"
#include "e2e_support.h"
#include "sample_workspace.h"
#include "test_support.h"
#include "workspace_files.h"

namespace command_line_e2e {

using dry_run_report::Texts;

// A dry run with `answers` changes not a byte in `ws` and would complete; the real run with them
// then does what it told. `run` runs the tool with its arguments.
inline void expectDryRunTellsTheRun(
    const std::function<e2e::RunResult(const std::vector<std::string>&)>& run,
    const std::vector<std::string>& answers, const testing_support::FixtureWorkspace& ws,
    const Texts& texts) {
  using testing_support::line;
  using testing_support::snapshotTree;
  const testing_support::Tree before = snapshotTree(ws.dir);
  std::vector<std::string> dryArguments = {"--dry-run"};
  dryArguments.insert(dryArguments.end(), answers.begin(), answers.end());
  const e2e::RunResult dry = run(dryArguments);
  ASSERT_FALSE(dry.timedOut);
  EXPECT_EQ(dry.exitCode, 0) << dry.output;
  EXPECT_TRUE(dry.output.ends_with(line(texts.dryRunDone))) << dry.output;
  EXPECT_EQ(dry.output.find(line(texts.done)), std::string::npos);
  EXPECT_EQ(snapshotTree(ws.dir), before) << "the dry run changed the workspace";

  const e2e::RunResult real = run(answers);
  ASSERT_FALSE(real.timedOut);
  EXPECT_EQ(real.exitCode, 0) << real.output;
  dry_run_report::expectSameMessages(dry.output, real.output, texts);
  // The tool's paths as the trees key them: relative to the workspace's folder, parts by "/".
  auto keyOf = [&](const std::string& path) {
    std::string key = path.substr(ws.toolDir.size() + 1);
    std::replace(key.begin(), key.end(), ws.separator, '/');
    return key;
  };
  dry_run_report::expectToldIsMade(
      dry_run_report::toldBy(dry.output, texts), before, snapshotTree(ws.dir), keyOf(ws.toolFile),
      keyOf, [&](const std::string& text) { return testing_support::normalized(text, ws.dir); });
}

// A question and the answer that a run given its answers writes after it.
struct Answered {
  std::string_view question;
  std::string answer;
};

// The `dialogue`'s log with each answer put after its question, CR LF ended: the log of a run
// given the same answers as arguments.
inline std::string withAnswers(std::string dialogue, const std::vector<Answered>& answers) {
  for (const Answered& answered : answers) {
    const std::size_t at = dialogue.find(answered.question);
    EXPECT_NE(at, std::string::npos) << answered.question;
    if (at != std::string::npos) {
      dialogue.insert(at + answered.question.size(), answered.answer + "\r\n");
    }
  }
  return dialogue;
}

// Gives blink in `ws` files beyond the seven: a C file, a header in a folder named twice, a file
// out of the project through "..", one that is not there, and the output folder; a settings file
// names the project's folder.
inline void writeNamedFiles(const testing_support::FixtureWorkspace& ws) {
  using testing_support::fillIn;
  using testing_support::writeBytes;
  const std::string blink = ws.dir + "/blink";
  const std::string d = ws.toolDir + ws.separator + "blink";
  auto tool = [&](std::string_view text) { return fillIn(text, {}, d, {}, ws.separator); };
  writeBytes(blink + "/blink.hwp",
             testing_support::projectFileText(d, "blink", ws.separator) +
                 tool("[MORE]\r\n\"@D@@/@util.c\"\r\n\"@D@@/@inc@/@util.h\"\r\n"
                      "\"@D@@/@..@/@shared@/@common.h\"\r\n\"@D@@/@gone.c\"\r\n"
                      "\"headers\" \"@D@@/@inc@/@util.h\" \"@D@@/@inc\"\r\n"));
  std::filesystem::create_directories(blink + "/inc");
  std::filesystem::create_directories(blink + "/Debug");
  std::filesystem::create_directories(ws.dir + "/shared");
  writeBytes(blink + "/util.c", "int util(void) { return 1; }\r\n");
  writeBytes(blink + "/inc/util.h", "int util(void);\r\n");
  writeBytes(ws.dir + "/shared/common.h", "/* shared */\r\n");
  writeBytes(blink + "/blink.tps", tool("[TOOLS]\r\n\"compiler\" \"@D@@/@inc\"\r\n"));
}

// `texts`, each as a line.
inline std::string lines(std::initializer_list<std::string_view> texts) {
  std::string all;
  for (std::string_view text : texts) all += testing_support::line(text);
  return all;
}

// A run that prints a text and ends: its arguments, its exit code and all it prints.
struct TextRun {
  std::vector<std::string> arguments;
  int exitCode;
  std::string output;
};

// Each of `runs`, started in an empty folder with its standard input open, prints its text, ends
// with its code within `timeout`, reads nothing and makes nothing.
inline void expectTextRuns(const std::vector<TextRun>& runs, std::chrono::seconds timeout) {
  for (const TextRun& expected : runs) {
    SCOPED_TRACE(expected.arguments[0]);
    testing_support::ScopedTempDir temp;
    e2e::RunOptions options;
    options.workingDirectory = temp.path();
    options.keepInputOpen = true;
    options.timeout = timeout;
    const e2e::RunResult run = e2e::runTool("", options, expected.arguments);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, expected.exitCode);
    EXPECT_EQ(run.output, expected.output);
    EXPECT_TRUE(testing_support::listDirectory(temp.path()).empty());
  }
}

}  // namespace command_line_e2e
