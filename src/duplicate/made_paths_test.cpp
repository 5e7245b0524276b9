// The index of the paths the run made: a path is found however its text names the same place in
// the new directory, and only there.
#include "duplicate/made_paths.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "duplicate/duplicate.h"
#include "platform/platform.h"

namespace {

using Made = MadePathIndex::Made;

// The workspace's directory of the runs below, without its trailing separator.
#ifdef _WIN32
constexpr std::string_view kRoot = "C:\\w";
#else
constexpr std::string_view kRoot = "/w";
#endif

// `text` with "W" at its start standing for kRoot, each "/" for the system's separator and each
// "|" for a "/" as it stands.
std::string native(std::string_view text) {
  std::string path(kRoot);
  for (const char c : text.substr(1)) {
    path += c == '/' ? platform::kPathSeparator : c == '|' ? '/' : c;
  }
  return path;
}

// A run that makes the new directory W/new.
DuplicationRun runWithNewDirectory() {
  DuplicationRun run;
  run.plan.workspaceDir = native("W/");
  run.plan.newDir = native("W/new");
  return run;
}

struct IndexCase {
  const char* label;
  const char* made;    // the path made, a file unless `expected` is a directory
  std::string looked;  // the path looked up
  Made expected;
  bool doubleByte = false;  // the case needs code page 932
};

void PrintTo(const IndexCase& c, std::ostream* out) { *out << c.label; }

std::vector<IndexCase> indexCases() {
  std::vector<IndexCase> cases = {
      {"the same text", "W/new/src/a.c", "W/new/src/a.c", Made::file},
      {"the new directory itself", "W/new", "W/new", Made::directory},
      {"a folder on the way is not made", "W/new/src/a.c", "W/new/src", Made::no},
      {"doubled separators", "W/new/src/a.c", "W/new//src//a.c", Made::file},
      {"a trailing separator", "W/new/src", "W/new/src/", Made::directory},
      {"a dot part", "W/new/src/a.c", "W/new/./src/a.c", Made::file},
      {"a dot-dot part", "W/new/src/a.c", "W/new/inc/../src/a.c", Made::file},
      {"a dot-dot out and back in", "W/new/src/a.c", "W/new/../new/src/a.c", Made::file},
      {"a dot-dot out to a neighbour", "W/new/a.c", "W/new/../old/a.c", Made::no},
      {"a dot-dot past the workspace", "W/new/a.c", "W/new/../../new/a.c", Made::no},
      {"dot parts made", "W/new/./src//a.c", "W/new/src/a.c", Made::file},
      {"a dot-dot part made", "W/new/inc/../a.c", "W/new/a.c", Made::file},
      {"made outside the new directory", "W/old/a.c", "W/old/a.c", Made::no},
      {"a neighbour that begins alike", "W/new/a.c", "W/newer/a.c", Made::no},
  };
#ifdef _WIN32
  const std::vector<IndexCase> windows = {
      {"another letter case", "W/new/src/a.c", "W/NEW/Src/A.C", Made::file},
      {"another letter case of the workspace", "W/new/a.c", "c:\\W\\new\\a.c", Made::file},
      {"the other separator", "W/new/src/a.c", "W/new|src|a.c", Made::file},
      {"the other separator made", "W/new|src|a.c", "W/new/src/a.c", Made::file},
      // 表 ends in the byte of "\": "表.." is a name of its own, not a dot-dot after one.
      {"a second byte like a separator", "W/new/a.c", "W/new/\x95\x5c../a.c", Made::no, true},
      {"a second byte like a separator made", "W/new/\x95\x5c/a.c", "W/new/\x95\x5c/a.c",
       Made::file, true},
  };
  cases.insert(cases.end(), windows.begin(), windows.end());
#endif
  return cases;
}

class MadePathIndexTest : public testing::TestWithParam<IndexCase> {};

TEST_P(MadePathIndexTest, FindsThePlaceThatThePathNames) {
  const IndexCase& c = GetParam();
  if (c.doubleByte && platform::nextCharacter("\x83\x5c", 0) != 2) {
    GTEST_SKIP() << "the system's code page is not 932";
  }
  const DuplicationRun run = runWithNewDirectory();
  const MadePathIndex index(run, {{native(c.made), c.expected == Made::directory}});
  const std::string looked = c.looked.starts_with("W") ? native(c.looked) : c.looked;
  EXPECT_EQ(index.find(looked), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, MadePathIndexTest, testing::ValuesIn(indexCases()),
                         [](const testing::TestParamInfo<IndexCase>& param) {
                           std::string name;
                           for (const char* c = param.param.label; *c != '\0'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

}  // namespace
