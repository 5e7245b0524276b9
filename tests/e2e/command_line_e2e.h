// What the command-line end-to-end tests of both builds share, each giving the texts as the tool
// it runs writes them: a dry run's report set against what the real run on the same workspace
// then did, and the runs that print a text and end. Header-only, as the rest of the end-to-end
// support.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e_support.h"
#include "sample_workspace.h"
#include "test_support.h"
#include "workspace_files.h"

namespace command_line_e2e {

// The tool's texts that only a dry run or only a real run writes.
struct Texts {
  std::string_view makeDirectory;
  std::string_view copy;
  std::string_view writeFile;
  std::string_view removeLeftover;
  std::string_view projectLine;
  std::string_view dryRunDone;
  std::string_view namedFilesCopied;
  std::string_view unfinishedCopyRemoved;
  std::string_view done;
};

// The lines of a run's output, each without its CR LF.
inline std::vector<std::string> linesOf(std::string_view output) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < output.size();) {
    std::size_t end = output.find("\r\n", start);
    if (end == std::string_view::npos) end = output.size();
    lines.emplace_back(output.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// What the dry run told it would make, copy and add.
struct Told {
  std::vector<std::string> directories;
  std::vector<std::pair<std::string, std::string>> copies;
  std::vector<std::string> files;
  std::vector<std::string> projectLines;
};

inline Told toldBy(std::string_view output, const Texts& texts) {
  Told told;
  for (const std::string& line : linesOf(output)) {
    auto after = [&](std::string_view message) {
      const std::string start = std::string(message) + ": ";
      return line.starts_with(start) ? line.substr(start.size()) : std::string();
    };
    if (std::string path = after(texts.makeDirectory); !path.empty()) {
      told.directories.push_back(path);
    } else if (std::string copy = after(texts.copy); !copy.empty()) {
      const std::size_t arrow = copy.find(" -> ");
      told.copies.emplace_back(copy.substr(0, arrow), copy.substr(arrow + 4));
    } else if (std::string file = after(texts.writeFile); !file.empty()) {
      told.files.push_back(file);
    } else if (std::string projectLine = after(texts.projectLine); !projectLine.empty()) {
      told.projectLines.push_back(projectLine);
    }
  }
  return told;
}

// The dry run's lines without those only a dry run writes are the real run's without those only
// it writes: the dialogue, the steps, the new project file's echoes, the files passed over and
// told, and the review.
inline void expectSameMessages(std::string_view dry, std::string_view real, const Texts& texts) {
  auto startsWithOneOf = [](const std::string& line,
                            std::initializer_list<std::string_view> starts) {
    for (std::string_view text : starts) {
      if (line.starts_with(text)) return true;
    }
    return false;
  };
  std::vector<std::string> dryLines;
  for (const std::string& line : linesOf(dry)) {
    if (!startsWithOneOf(line, {texts.makeDirectory, texts.copy, texts.writeFile,
                                texts.removeLeftover, texts.projectLine, texts.dryRunDone})) {
      dryLines.push_back(line);
    }
  }
  std::vector<std::string> realLines;
  for (const std::string& line : linesOf(real)) {
    if (!startsWithOneOf(line, {texts.namedFilesCopied, texts.unfinishedCopyRemoved}) &&
        line != texts.done) {
      realLines.push_back(line);
    }
  }
  EXPECT_THAT(dryLines, testing::ElementsAreArray(realLines));
}

// What the dry run told is what the real run made, in the trees of the workspace's folder before
// and after the real run: the directories and files, each copy with its source's bytes, and the
// told line added to the workspace file just before its "[INFORMATION]". `keyOf` gives a path
// the tool writes as the trees key it; `asStored` a text the tool writes as the trees hold it.
inline void expectToldIsMade(const Told& told, const testing_support::Tree& before,
                             const testing_support::Tree& after, const std::string& workspaceKey,
                             const std::function<std::string(const std::string&)>& keyOf,
                             const std::function<std::string(const std::string&)>& asStored) {
  std::set<std::string> toldPaths;
  for (const std::string& directory : told.directories) toldPaths.insert(keyOf(directory));
  for (const std::string& file : told.files) toldPaths.insert(keyOf(file));
  for (const auto& [source, destination] : told.copies) {
    toldPaths.insert(keyOf(destination));
    const auto made = after.find(keyOf(destination));
    ASSERT_NE(made, after.end()) << destination;
    ASSERT_EQ(before.count(keyOf(source)), 1u) << source;
    EXPECT_EQ(made->second, before.at(keyOf(source))) << destination;
  }
  std::set<std::string> madePaths;
  for (const auto& [path, entry] : after) {
    if (before.count(path) == 0 && path != workspaceKey + ".bak") madePaths.insert(path);
  }
  EXPECT_EQ(madePaths, toldPaths);
  ASSERT_EQ(told.projectLines.size(), 1u);
  ASSERT_EQ(before.count(workspaceKey), 1u);
  std::string registered = before.at(workspaceKey).bytes;
  registered.insert(registered.find("[INFORMATION]"), asStored(told.projectLines[0]) + "\r\n");
  EXPECT_EQ(after.at(workspaceKey).bytes, registered);
}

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
  expectSameMessages(dry.output, real.output, texts);
  // The tool's paths as the trees key them: relative to the workspace's folder, parts by "/".
  auto keyOf = [&](const std::string& path) {
    std::string key = path.substr(ws.toolDir.size() + 1);
    std::replace(key.begin(), key.end(), ws.separator, '/');
    return key;
  };
  expectToldIsMade(
      toldBy(dry.output, texts), before, snapshotTree(ws.dir), keyOf(ws.toolFile), keyOf,
      [&](const std::string& text) { return testing_support::normalized(text, ws.dir); });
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
