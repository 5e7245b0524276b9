// Two runs on one workspace at once: both held at the name question and answered at the same
// moment, each keeps its registration.
#include <gtest/gtest.h>

#include <cstdlib>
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
  std::string script;
  for (int trial = 0; trial < kTrials; ++trial) {
    const e2e::Workspace& ws = workspaces[static_cast<std::size_t>(trial)];
    for (const char* name : {"first", "second"}) {
      script += "( printf '%s\\n1\\n' '" + ws.file + "'; sleep 1; printf '" + name + "\\n' ) | '" +
                PROJDUP_BINARY + "' > '" + ws.dir + "/" + name + ".out' 2>&1 & ";
    }
  }
  script += "wait";
  ASSERT_EQ(std::system(script.c_str()), 0) << script;

  for (const e2e::Workspace& ws : workspaces) {
    SCOPED_TRACE(ws.dir);
    for (const char* name : {"first", "second"}) {
      EXPECT_TRUE(readBytes(ws.dir + "/" + name + ".out").ends_with(e2e::line(kDone))) << name;
    }
    const std::string workspace = readBytes(ws.file);
    EXPECT_EQ(occurrences(workspace, "\"first\" \"" + ws.dir + "/first\""), 1u) << workspace;
    EXPECT_EQ(occurrences(workspace, "\"second\" \"" + ws.dir + "/second\""), 1u) << workspace;
  }
}

}  // namespace
