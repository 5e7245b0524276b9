// What a dry run's report says, set against what the real run on the same workspace then did: for
// the tests of the dry run in this process and end to end in both builds, each giving the texts
// as the tool it runs writes them. Header-only, over GoogleTest.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/messages.h"
#include "sample_workspace.h"

namespace dry_run_report {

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

// The texts as the tool of this build writes them.
inline const Texts kOwnTexts = {kDryRunMakeDirectory,
                                kDryRunCopy,
                                kDryRunWriteFile,
                                kDryRunRemoveLeftover,
                                kDryRunProjectLine,
                                kDryRunDone,
                                kNamedFilesCopied,
                                kUnfinishedCopyRemoved,
                                kDone};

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

}  // namespace dry_run_report
