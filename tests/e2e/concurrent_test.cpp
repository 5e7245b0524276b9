// Two runs on one workspace at once: both held at the name question and answered at the same
// moment, each keeps its registration.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace {

using testing_support::readBytes;
using testing_support::ScopedTempDir;

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

constexpr const char* kNames[] = {"first", "second"};

TEST(ConcurrentE2e, TwoRunsAnsweredTogetherKeepBothRegistrations) {
  constexpr int kTrials = 6;
  ScopedTempDir temp;
  std::vector<e2e::Workspace> workspaces;
  for (int trial = 0; trial < kTrials; ++trial) {
    const std::string parent = temp.file("t" + std::to_string(trial));
    std::filesystem::create_directory(parent);
    workspaces.push_back(e2e::writeWorkspace(parent));
  }
  // Each run gets the workspace and the number at once and its name a second later, so that
  // both wait at the name question and then go on together.
  std::vector<std::unique_ptr<e2e::ChildProcess>> runs;
  e2e::RunOptions options;
  options.keepInputOpen = true;
  for (const e2e::Workspace& ws : workspaces) {
    for (int name = 0; name < 2; ++name) {
      runs.push_back(
          std::make_unique<e2e::ChildProcess>(e2e::toolCommand(), ws.file + "\n1\n", options));
    }
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  for (std::size_t run = 0; run < runs.size(); ++run) {
    EXPECT_TRUE(runs[run]->write(std::string(kNames[run % 2]) + "\n"));
    runs[run]->closeInput();
  }

  for (std::size_t trial = 0; trial < workspaces.size(); ++trial) {
    const e2e::Workspace& ws = workspaces[trial];
    SCOPED_TRACE(ws.dir);
    for (std::size_t name = 0; name < 2; ++name) {
      const e2e::RunResult result = runs[2 * trial + name]->wait();
      EXPECT_TRUE(result.output.ends_with(e2e::line(kDone))) << kNames[name] << result.output;
    }
    const std::string workspace = readBytes(ws.file);
    for (const char* name : kNames) {
      EXPECT_EQ(
          occurrences(workspace, "\"" + std::string(name) + "\" \"" + ws.dir + "/" + name + "\""),
          1u)
          << workspace;
    }
  }
}

}  // namespace
