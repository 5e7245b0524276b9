#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "sample_workspace.h"
#include "test_support.h"
#include "workspace_files.h"

namespace {

using testing::Contains;
using testing::Not;
using testing_support::line;
using testing_support::projectLine;
using testing_support::ScopedTempDir;
using testing_support::snapshotTree;
using testing_support::writeBytes;

// A workspace in `top` whose "[PROJECTS]" list holds `first` as its first row, 19 more rows, and
// `beyond` on the line after the 20 rows, which the menu does not show.
std::string workspaceListing(const std::string& top, const std::string& first,
                             const std::string& beyond) {
  std::string workspace = "[WORKSPACE]\r\n\"ws\" \"" + top + "\"\r\n[PROJECTS]\r\n";
  workspace += projectLine(top, first);
  for (int row = 2; row <= kProjectRows; ++row) {
    workspace += projectLine(top, "filler" + std::to_string(row));
  }
  return workspace + projectLine(top, beyond) + "[INFORMATION]\r\n\"about\"\r\n";
}

std::string repeated(std::string_view text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

struct NameCase {
  std::string name;
  std::string_view refusal;  // empty when the name is accepted
};

void PrintTo(const NameCase& c, std::ostream* out) {
  if (c.name.size() > 40) {
    *out << c.name.size() << " bytes from " << testing::PrintToString(c.name.substr(0, 4));
  } else {
    *out << testing::PrintToString(c.name);
  }
}

class NewNameTest : public testing::TestWithParam<NameCase> {};

// The workspace dir/ws.hws lists "blink" in its menu and "late" beyond the menu's rows; the
// directory also holds a file "notes", a directory "old", and the directories "unfinished" and
// "late" that an unfinished copy marked.
TEST_P(NewNameTest, RefusesWithItsReasonOrAccepts) {
  ScopedTempDir dir;
  writeBytes(dir.file("ws.hws"), workspaceListing(dir.path(), "blink", "late"));
  writeBytes(dir.file("notes"), "x");
  std::filesystem::create_directory(dir.file("old"));
  for (const char* unfinished : {"unfinished", "late"}) {
    std::filesystem::create_directory(dir.file(unfinished));
    writeBytes(unfinishedMarkerIn(dir.file(unfinished)), "");
  }
  DuplicationRun run;
  run.workspacePath = dir.file("ws.hws");
  run.newName = GetParam().name;
  ASSERT_TRUE(readProjectList(run));
  EXPECT_EQ(checkNewName(run), GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NewNameTest,
    testing::Values(NameCase{"ws2", {}}, NameCase{"my_proj-1", {}}, NameCase{"a.b", {}},
                    NameCase{"\x93\xfa\x96\x7b", {}},  // two double-byte characters without 0x5C
                    NameCase{"CONSOLE", {}}, NameCase{"COM10", {}}, NameCase{"LPT10", {}},
                    NameCase{"types_beep2", {}}, NameCase{"blink2", {}},
                    // Empty and dot names.
                    NameCase{"", kNameEmpty}, NameCase{".", kNameDots}, NameCase{"..", kNameDots},
                    NameCase{"ws2.", kNameEndsWithDot}, NameCase{"...", kNameEndsWithDot},
                    // Separators, characters Windows refuses, a blank, control bytes.
                    NameCase{"a/b", kNameBadCharacter}, NameCase{"..\\x", kNameBadCharacter},
                    NameCase{"a\\b", kNameBadCharacter}, NameCase{"a<b", kNameBadCharacter},
                    NameCase{"a>b", kNameBadCharacter}, NameCase{"c:", kNameBadCharacter},
                    NameCase{"a\"b", kNameBadCharacter}, NameCase{"a|b", kNameBadCharacter},
                    NameCase{"a?", kNameBadCharacter}, NameCase{"a*", kNameBadCharacter},
                    NameCase{"a b", kNameBadCharacter}, NameCase{"a\tb", kNameBadCharacter},
                    NameCase{"a\x01", kNameBadCharacter}, NameCase{"a\x1f", kNameBadCharacter},
                    NameCase{std::string("a\0b", 3), kNameBadCharacter},
                    // Names the workspace directory needs for itself.
                    NameCase{"types_beep", kNameReserved}, NameCase{"ws.hws", kNameReserved},
                    NameCase{"ws.hws.bak", kNameReserved}, NameCase{"CON", kNameReserved},
                    NameCase{"con", kNameReserved}, NameCase{"Prn", kNameReserved},
                    NameCase{"AUX", kNameReserved}, NameCase{"nul.txt", kNameReserved},
                    NameCase{"COM1", kNameReserved}, NameCase{"com9.c", kNameReserved},
                    NameCase{"LPT1", kNameReserved}, NameCase{"lpt9", kNameReserved},
                    NameCase{"COM0", kNameReserved}, NameCase{"lpt0.c", kNameReserved},
                    NameCase{"CONIN$", kNameReserved}, NameCase{"conout$", kNameReserved},
                    // Names already taken.
                    NameCase{"blink", kNameTakenByProject}, NameCase{"late", kNameTakenByProject},
                    NameCase{"notes", kNameTakenByPath}, NameCase{"old", kNameTakenByPath},
                    // What an unfinished copy left is cleared, unless the workspace names it.
                    NameCase{"unfinished", {}},
                    // The longest file name of the new project, N + "start.src", must fit one
                    // part of a path: 255 bytes on POSIX, 255 characters on Windows, where the
                    // look-up of a name that fits refuses a path past 259 characters.
                    NameCase{std::string(246, 'n'),
                             platform::kPathSeparator == '\\' ? kCannotLookUp : std::string_view{}},
                    NameCase{std::string(247, 'n'), kNameTooLong},
                    NameCase{std::string(300, 'n'), kNameTooLong},
                    NameCase{std::string(1000, 'n'), kNameTooLong},
                    // 150 double-byte characters: 300 bytes, 159 characters with the ending.
                    NameCase{repeated("\x93\xfa", 150), platform::kPathSeparator == '\\'
                                                            ? std::string_view{}
                                                            : kNameTooLong}));

}  // namespace

// Only the system's "not found" makes a name free: a look-up that fails refuses the name with the
// system's reason, instead of taking it for free or for taken.
TEST(NewName, ALookUpThatFailsRefusesTheNameWithItsReason) {
  ScopedTempDir dir;
  DuplicationRun run;
  run.workspacePath = dir.file("ws.hws");
  run.newName = "ws2";
  platform::ScopedPlatform failing;
  failing.table().lookUpPath = [](const std::string& path, platform::PathKind* kind) {
    *kind = platform::PathKind::nothing;
    return Status::failure(platform::Call::lookUp, path, "The network path was not found");
  };
  failing.install();
  Status lookUp;
  std::string_view refusal = checkNewName(run, &lookUp);
  EXPECT_EQ(refusal, kCannotLookUp);
  EXPECT_FALSE(lookUp.ok);
  EXPECT_EQ(lookUp.path, dir.file("ws2"));
  EXPECT_EQ(lookUp.reason, "The network path was not found");
}

namespace {

// A workspace made from the sample, with a 21st project line "late" that the menu does not show.
testing_support::SampleWorkspace sampleWithLateProject(const ScopedTempDir& temp) {
  testing_support::SampleWorkspace sample = testing_support::makeSampleWorkspace(temp.file("ws"));
  std::string workspace = testing_support::readBytes(sample.workspace);
  std::string lines;
  for (int row = 3; row <= kProjectRows; ++row) {
    lines += projectLine(sample.dir, "filler" + std::to_string(row));
  }
  lines += projectLine(sample.dir, "late");
  workspace.insert(workspace.find("[INFORMATION]"), lines);
  writeBytes(sample.workspace, workspace);
  return sample;
}

// The name of a project line that the menu does not show is refused at the first check, after
// the name is typed, though nothing of that name exists beside the workspace file.
TEST(NewNameRun, ANameOfAProjectLineBeyondTheMenuIsRefusedBeforeAnythingIsMade) {
  ScopedTempDir temp;
  const testing_support::SampleWorkspace sample = sampleWithLateProject(temp);
  ASSERT_FALSE(testing_support::fileExists(sample.dir + platform::kPathSeparator + "late"));
  const auto before = snapshotTree(sample.dir);
  testing_support::ScriptedRun result =
      testing_support::runScripted(runDuplication, testing_support::answersFor(sample, "late"));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_THAT(result.writes, Contains(line(kTooManyProjects)));
  EXPECT_EQ(result.writes.back(), line(kNameTakenByProject));
  EXPECT_THAT(result.writes, Not(Contains(line(kStepScan))));
  EXPECT_EQ(snapshotTree(sample.dir), before);

  // A name that no line has goes on to the end.
  result =
      testing_support::runScripted(runDuplication, testing_support::answersFor(sample, "late2"));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.writes.back(), line(kDone));
}

// The workspace file read again under the lock, where the new name is looked for once more,
// fails (its open, or a read after it): the run ends with the failure named, having made nothing.
TEST(NewNameRun, AWorkspaceThatCannotBeReadForTheNameEndsTheRun) {
  for (bool openFails : {true, false}) {
    SCOPED_TRACE(openFails ? "the open fails" : "a read fails");
    ScopedTempDir temp;
    const testing_support::SampleWorkspace sample =
        testing_support::makeSampleWorkspace(temp.file("ws"));
    const auto before = snapshotTree(sample.dir);
    const platform::Platform& native = platform::nativePlatform();
    platform::Platform table = native;
    int opens = 0;  // the workspace's opens for reading
    bool readsFail = false;
    table.openFile = [&](const std::string& path, platform::FileMode mode,
                         platform::FileHandle& file, platform::FileInfo* info) {
      if (path == sample.workspace && mode == platform::FileMode::read && ++opens == 2) {
        if (openFails) return Status::failure(platform::Call::open, path, "injected failure");
        readsFail = true;
      }
      return native.openFile(path, mode, file, info);
    };
    table.readFile = [&](platform::FileHandle& file, char* buffer, std::size_t capacity,
                         std::size_t* count) {
      if (readsFail && file.path() == sample.workspace) {
        *count = 0;
        return Status::failure(platform::Call::read, file.path(), "injected failure");
      }
      return native.readFile(file, buffer, capacity, count);
    };
    testing_support::ScriptedRun result = testing_support::runScripted(
        runDuplication, testing_support::answersFor(sample, "blink2"), std::move(table));
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(result.exitCode, 1);
    ASSERT_GE(result.writes.size(), 3u);
    EXPECT_EQ(result.writes[result.writes.size() - 3], line(kStepScan));
    EXPECT_EQ(result.writes[result.writes.size() - 2],
              std::string(openFails ? kCannotOpen : kCannotRead) + ": " + sample.workspace +
                  ": injected failure\r\n");
    EXPECT_EQ(result.writes.back(), line(kNotCompleted));
    EXPECT_EQ(snapshotTree(sample.dir), before);
  }
}

// A name the system cannot look up is no refused answer but a failure of the system: told with
// its reason, the failure's end and exit code 1, nothing made; at the first check as under the
// workspace's lock.
TEST(NewNameRun, ALookUpThatFailsEndsTheRunAsAFailure) {
  for (int failingLookUp : {1, 2}) {
    SCOPED_TRACE(failingLookUp == 1 ? "at the first check" : "under the lock");
    ScopedTempDir temp;
    const testing_support::SampleWorkspace sample =
        testing_support::makeSampleWorkspace(temp.file("ws"));
    const std::string newDir = sample.dir + platform::kPathSeparator + "blink2";
    const auto before = snapshotTree(sample.dir);
    int lookUps = 0;
    platform::Platform table = platform::nativePlatform();
    table.lookUpPath = [&](const std::string& path, platform::PathKind* kind) {
      if (path == newDir && ++lookUps == failingLookUp) {
        *kind = platform::PathKind::nothing;
        return Status::failure(platform::Call::lookUp, path, "Input/output error");
      }
      return platform::nativePlatform().lookUpPath(path, kind);
    };
    testing_support::ScriptedRun result = testing_support::runScripted(
        runDuplication, testing_support::answersFor(sample, "blink2"), table);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.writes,
                Contains(std::string(kCannotLookUp) + ": " + newDir + ": Input/output error\r\n"));
    EXPECT_EQ(result.writes.back(), line(kNotCompleted));
    EXPECT_EQ(snapshotTree(sample.dir), before);
  }
}

}  // namespace
