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

// The project app in `ws`, alone in its workspace, whose project file names app.c and then a
// later C file, src/module094.c, or with `ownMainC` false the later one alone.
inline void writeAppWithModule(const testing_support::FixtureWorkspace& ws, bool ownMainC) {
  using testing_support::writeBytes;
  testing_support::writeWorkspace(ws, {"app"});
  const std::string app = ws.dir + "/app";
  const std::string d = ws.toolDir + ws.separator + "app";
  std::string text = testing_support::projectFileText(
      d, "app", ws.separator, {std::string("src") + ws.separator + "module094.c"});
  if (!ownMainC) {
    const std::size_t at = text.find("\"" + d + ws.separator + "app.c\"");
    text.erase(at, text.find("\r\n", at) + 2 - at);
  }
  writeBytes(app + "/app.hwp", text);
  std::filesystem::create_directories(app + "/src");
  writeBytes(app + "/src/module094.c", "int module094(void) { return 94; }\r\n");
}

// Runs of app in `ws` (writeAppWithModule) to app2 with `run`, which runs the tool with its
// arguments, in workspaces that `workspaceAt` gives for a folder. With its own app.c named first,
// app.c becomes app2.c, the later module keeps its name and place, and nothing is told of them.
// Without app.c the module becomes app2.c, and the run and its dry run tell so: `before`, the new
// name, `after`, ": " and the module.
inline void expectTheOwnMainCFileIsTaken(
    const std::function<e2e::RunResult(const std::vector<std::string>&)>& run,
    const std::function<testing_support::FixtureWorkspace(const std::string&)>& workspaceAt,
    const Texts& texts, std::string_view before, std::string_view after) {
  using testing_support::readBytes;
  testing_support::ScopedTempDir temp;
  {
    const testing_support::FixtureWorkspace ws = workspaceAt(temp.path() + "/own");
    writeAppWithModule(ws, true);
    const e2e::RunResult real = run({ws.toolFile, "app", "app2"});
    ASSERT_FALSE(real.timedOut);
    EXPECT_EQ(real.exitCode, 0) << real.output;
    EXPECT_EQ(real.output.find(before), std::string::npos) << real.output;
    EXPECT_EQ(readBytes(ws.dir + "/app2/app2.c"), readBytes(ws.dir + "/app/app.c"));
    EXPECT_EQ(readBytes(ws.dir + "/app2/src/module094.c"),
              readBytes(ws.dir + "/app/src/module094.c"));
    const std::string n = ws.toolDir + ws.separator + "app2" + ws.separator;
    const std::string project = readBytes(ws.dir + "/app2/app2.hwp");
    EXPECT_NE(project.find("\"" + n + "app2.c\" \"C source\"\r\n"), std::string::npos) << project;
    EXPECT_NE(project.find("\"" + n + "src" + ws.separator + "module094.c\" \"Data\"\r\n"),
              std::string::npos)
        << project;
  }
  const testing_support::FixtureWorkspace ws = workspaceAt(temp.path() + "/other");
  writeAppWithModule(ws, false);
  const std::string module =
      ws.toolDir + ws.separator + "app" + ws.separator + "src" + ws.separator + "module094.c";
  const std::string told =
      testing_support::line(std::string(before) + "app2" + std::string(after) + ": " + module);
  const e2e::RunResult dry = run({"--dry-run", ws.toolFile, "app", "app2"});
  EXPECT_NE(dry.output.find(told), std::string::npos) << dry.output;
  // The real run tells what the dry run told.
  expectDryRunTellsTheRun(run, {ws.toolFile, "app", "app2"}, ws, texts);
  EXPECT_EQ(readBytes(ws.dir + "/app2/app2.c"), readBytes(ws.dir + "/app/src/module094.c"));
  EXPECT_FALSE(std::filesystem::exists(ws.dir + "/app2/src"));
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
