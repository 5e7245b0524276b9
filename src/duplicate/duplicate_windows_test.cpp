// The run on Windows: paths joined with "\", names compared without regard to case, and names
// of code page 932 whose second byte is "\" (ソース, 表示, 機能).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/paths.h"
#include "duplicate/steps.h"
#include "platform/platform.h"
#include "sample_workspace.h"
#include "test_support.h"
#include "windows_access_rules.h"

namespace {

using testing::HasSubstr;
using testing_support::daclText;
using testing_support::line;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::ScriptedConsole;
using testing_support::setProtectedDacl;
using testing_support::writeBytes;
using namespace std::string_literals;

constexpr std::string_view kSource = "\x83\x5c\x81\x5b\x83\x58";  // ソース
constexpr std::string_view kDisplay = "\x95\x5c\x8e\xa6";         // 表示
constexpr std::string_view kFunction = "\x8b\x40\x94\x5c";        // 機能

// True when the system reads the tool's bytes as code page 932, as the double-byte cases need.
bool codePageIs932() { return platform::nextCharacter("\x83\x5c", 0) == 2; }

std::string str(std::string_view text) { return std::string(text); }

struct NameCase {
  std::string name;
  std::string_view refusal;  // empty when the name is accepted
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << testing::PrintToString(c.name); }

class WindowsNewNameTest : public testing::TestWithParam<NameCase> {};

// A workspace in `top` listing "blink" as its first row, 19 more rows, and "late" on the line
// after the 20 rows, which the menu does not show.
std::string workspaceWithLateProject(const std::string& top) {
  auto projectLine = [&top](const std::string& name) {
    const std::string directory = top + "\\" + name;
    return "\"" + name + "\" \"" + directory + "\" \"" + directory + "\\" + name + ".hwp\" 0\r\n";
  };
  std::string workspace = "[WORKSPACE]\r\n\"ws\" \"" + top + "\"\r\n[PROJECTS]\r\n";
  workspace += projectLine("blink");
  for (int row = 2; row <= kProjectRows; ++row) workspace += projectLine("f" + std::to_string(row));
  return workspace + projectLine("late") + "[INFORMATION]\r\n";
}

// The workspace dir\ws.hws lists "blink" and "late"; the directory also holds a file "notes".
TEST_P(WindowsNewNameTest, ComparesNamesWithoutRegardToCase) {
  ScopedTempDir dir;
  writeBytes(dir.file("ws.hws"), workspaceWithLateProject(dir.path()));
  writeBytes(dir.file("notes"), "x");
  DuplicationRun run;
  run.workspacePath = dir.file("ws.hws");
  run.newName = GetParam().name;
  ASSERT_TRUE(readProjectList(run));
  EXPECT_EQ(checkNewName(run), GetParam().refusal);
}

// The listing and the list read again find a project's name without regard to case too, for a
// row of the menu and for a line beyond it.
TEST(WindowsNewName, EveryPassOverTheListFindsTheNameWithoutRegardToCase) {
  ScopedTempDir dir;
  writeBytes(dir.file("ws.hws"), workspaceWithLateProject(dir.path()));
  ScriptedConsole console("");
  takeConsole();
  for (const char* name : {"BLINK", "Late", "F20", "blink2"}) {
    SCOPED_TRACE(name);
    const bool listed = std::string_view(name) != "blink2";
    DuplicationRun run;
    run.workspacePath = dir.file("ws.hws");
    run.newName = name;
    ASSERT_TRUE(readProjectList(run));
    EXPECT_EQ(listsName(run.projects, name), listed) << "readProjectList";
    run.projects = ProjectTable();
    ASSERT_TRUE(rereadProjectList(run));
    EXPECT_EQ(listsName(run.projects, name), listed) << "rereadProjectList";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, WindowsNewNameTest,
    testing::Values(NameCase{"BLINK", kNameTakenByProject}, NameCase{"Late", kNameTakenByProject},
                    NameCase{"Types_Beep", kNameReserved}, NameCase{"WS.HWS", kNameReserved},
                    NameCase{"ws.Hws.BAK", kNameReserved}, NameCase{"NOTES", kNameTakenByPath},
                    NameCase{"blink2", {}}));

TEST(WindowsNewName, AcceptsDoubleByteNamesWhoseSecondByteIsABackslash) {
  if (!codePageIs932()) GTEST_SKIP() << "needs the ANSI code page 932";
  ScopedTempDir dir;
  DuplicationRun run;
  run.workspacePath = dir.file("ws.hws");
  for (std::string name : {str(kSource), str(kDisplay), str(kFunction), str(kSource) + "2"}) {
    SCOPED_TRACE(testing::PrintToString(name));
    run.newName = name;
    EXPECT_EQ(checkNewName(run), std::string_view());
  }
  run.newName = str(kSource) + "\\x";
  EXPECT_EQ(checkNewName(run), kNameBadCharacter) << "a real separator after the characters";
}

// Bytes that are no whole characters of code page 932 would let the separator after the name,
// or a raw quote, slash or colon, become the second byte of a character.
TEST(WindowsNewName, RefusesBytesThatAreNoWholeCharacters) {
  if (!codePageIs932()) GTEST_SKIP() << "needs the ANSI code page 932";
  ScopedTempDir dir;
  DuplicationRun run;
  run.workspacePath = dir.file("ws.hws");
  const std::string utf8Test = "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88";  // テスト in UTF-8
  for (std::string name : {utf8Test, "q\x81\"x"s, "sub\x81/x"s, "c\x81:x"s, "ab\x81"s}) {
    SCOPED_TRACE(testing::PrintToString(name));
    run.newName = name;
    EXPECT_EQ(checkNewName(run), kNameNotWholeCharacters);
  }
  EXPECT_THAT(testing_support::listDirectory(dir.path()), testing::IsEmpty());
}

// A workspace file marked read-only, which the registration could not replace, is refused before
// anything is made or removed: a killed run's unfinished copy under the new name stays as well.
TEST(WindowsRun, AReadOnlyWorkspaceIsRefusedBeforeAnythingIsMadeOrRemoved) {
  ScopedTempDir temp;
  const testing_support::SampleWorkspace sample =
      testing_support::makeSampleWorkspace(temp.file("ws"));
  const std::string leftover = sample.dir + "\\blink2";
  ASSERT_TRUE(CreateDirectoryA(leftover.c_str(), nullptr));
  writeBytes(leftover + "\\" + str(kUnfinishedMarker), "");
  ASSERT_TRUE(SetFileAttributesA(sample.workspace.c_str(), FILE_ATTRIBUTE_READONLY));
  const auto before = testing_support::snapshotTree(sample.dir);
  const testing_support::ScriptedRun run =
      testing_support::runScripted(runDuplication, testing_support::answersFor(sample, "blink2"));
  // A refusal of the dialogue, which ends with 0 as the refused answers do.
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_FALSE(run.writes.empty());
  EXPECT_EQ(run.writes.back(), line(str(kWorkspaceReadOnly) + ": " + sample.workspace));
  EXPECT_THAT(run.writes, testing::Not(testing::Contains(line(kNotCompleted))));
  EXPECT_EQ(testing_support::snapshotTree(sample.dir), before);
  SetFileAttributesA(sample.workspace.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A workspace file that another program opened after the listing cannot be replaced by a rename
// (which the share mode of the tool's own reading already refuses): it is told as held once
// waited for, and the run ends before anything is made.
TEST(WindowsRun, AWorkspaceHeldAfterTheListingEndsTheRunBeforeAnythingIsMade) {
  ScopedTempDir temp;
  const testing_support::SampleWorkspace sample =
      testing_support::makeSampleWorkspace(temp.file("ws"));
  HANDLE held = INVALID_HANDLE_VALUE;
  platform::Platform table = platform::nativePlatform();
  // Another program takes the workspace as the run takes its lock.
  table.openFile = [&](const std::string& path, platform::FileMode mode, platform::FileHandle& file,
                       platform::FileInfo* info) {
    if (mode == platform::FileMode::lock) {
      held = CreateFileA(sample.workspace.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    return platform::nativePlatform().openFile(path, mode, file, info);
  };
  const auto before = testing_support::snapshotTree(sample.dir);
  const testing_support::ScriptedRun run = testing_support::runScripted(
      runDuplication, testing_support::answersFor(sample, "blink2"), table);
  EXPECT_EQ(run.exitCode, 1);
  const std::vector<std::string>& writes = run.writes;
  ASSERT_GE(writes.size(), 2u);
  // The holder is waited for, then named as one, with the advice to close the workspace.
  EXPECT_THAT(writes[writes.size() - 2],
              testing::StartsWith(std::string(kFileHeldElsewhere) + ": " + sample.workspace +
                                  "\r\n" + std::string(kCloseWorkspaceFirst) + "\r\n"));
  EXPECT_EQ(writes.back(), std::string(kNotCompleted) + "\r\n");
  EXPECT_EQ(testing_support::snapshotTree(sample.dir), before);
  EXPECT_NE(held, INVALID_HANDLE_VALUE);
  CloseHandle(held);
}

// A name whose path the system refuses to look up (here: past 259 characters, the name itself
// short enough) is not taken for an existing one; it is refused with the system's own reason.
TEST(WindowsNewName, ANameTheSystemCannotLookUpIsRefusedWithItsReason) {
  ScopedTempDir dir;
  DuplicationRun run;
  run.workspacePath = dir.file("ws.hws");
  run.newName = std::string(246, 'n');
  ASSERT_GT(dir.file(run.newName).size(), 259u);
  Status lookUp;
  EXPECT_EQ(checkNewName(run, &lookUp), kCannotLookUp);
  EXPECT_FALSE(lookUp.ok);
  EXPECT_FALSE(lookUp.reason.empty());
}

// The typed workspace path is made the ordinary absolute path the IDE's files can hold.
TEST(WindowsPaths, TypedPathsBecomeOrdinaryAbsolutePaths) {
  struct Case {
    std::string typed;
    std::string absolute;
  };
  for (const Case& c : {Case{"C:/WorkSpace/ws/ws.hws", "C:\\WorkSpace\\ws\\ws.hws"},
                        Case{"\\\\?\\C:\\WorkSpace\\ws.hws", "C:\\WorkSpace\\ws.hws"},
                        Case{"C:\\WorkSpace\\ws.hws ", "C:\\WorkSpace\\ws.hws"},
                        Case{"C:\\WorkSpace\\x\\..\\ws.hws", "C:\\WorkSpace\\ws.hws"}}) {
    std::string absolute;
    ASSERT_TRUE(absolutePath(c.typed, &absolute).ok) << c.typed;
    EXPECT_EQ(absolute, c.absolute) << c.typed;
  }
  // A drive-relative path takes that drive's current directory, not the current drive.
  std::string absolute;
  ASSERT_TRUE(absolutePath("C:ws.hws", &absolute).ok);
  EXPECT_TRUE(absolute.starts_with("C:\\")) << absolute;
  EXPECT_TRUE(absolute.ends_with("\\ws.hws")) << absolute;
}

// The path of a file that is there is spelled as the disk spells it: each part in the disk's
// letter case, short 8.3 names as the long names they stand for, the drive letter in capitals. A
// path that names nothing, or whose long form the ANSI code page cannot hold, stays as typed.
TEST(WindowsPaths, TypedPathsOfFilesThatAreThereAreSpelledAsTheDiskSpellsThem) {
  ScopedTempDir dir;
  std::string top;
  ASSERT_TRUE(absolutePath(dir.path(), &top).ok);
  ASSERT_TRUE(platform::makeDirectory(top + "\\WorkSpace").ok);
  const std::string disk = top + "\\WorkSpace\\Sample.hws";
  writeBytes(disk, "x");
  char shortForm[MAX_PATH];
  const DWORD shortLength = GetShortPathNameA(disk.c_str(), shortForm, MAX_PATH);
  ASSERT_GT(shortLength, 0u);
  ASSERT_LT(shortLength, static_cast<DWORD>(MAX_PATH));
  // A folder whose name code page 932 has no character for (Ā ā), reached by its short name.
  const std::wstring unheldFolder = std::wstring(top.begin(), top.end()) + L"\\\u0100\u0101";
  ASSERT_TRUE(CreateDirectoryW(unheldFolder.c_str(), nullptr));
  const HANDLE created = CreateFileW((unheldFolder + L"\\ws.hws").c_str(), GENERIC_WRITE, 0,
                                     nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(created, INVALID_HANDLE_VALUE);
  CloseHandle(created);
  wchar_t unheldShortWide[MAX_PATH];
  const DWORD unheldLength = GetShortPathNameW(unheldFolder.c_str(), unheldShortWide, MAX_PATH);
  ASSERT_GT(unheldLength, 0u);
  ASSERT_LT(unheldLength, static_cast<DWORD>(MAX_PATH));
  std::string unheldShort;
  for (DWORD unit = 0; unit < unheldLength; ++unit) {
    ASSERT_LT(unheldShortWide[unit], 0x80) << "a short name beyond ASCII";
    unheldShort += static_cast<char>(unheldShortWide[unit]);
  }

  auto lowered = [](std::string text) {
    for (char& byte : text) byte = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : byte;
    return text;
  };
  struct Case {
    const char* label;
    std::string typed;
    std::string absolute;
  };
  const Case cases[] = {
      {"as on the disk", disk, disk},
      {"in lower case", lowered(disk), disk},
      {"in capitals below the folder", top + "\\WORKSPACE\\SAMPLE.HWS", disk},
      {"by its short name", std::string(shortForm, shortLength), disk},
      {"through a dot part", top + "\\workspace\\.\\sample.hws", disk},
      {"a file that is not there", lowered(top) + "\\workspace\\missing.hws",
       top.substr(0, 1) + lowered(top).substr(1) + "\\workspace\\missing.hws"},
      {"a long form the code page cannot hold", unheldShort + "\\ws.hws", unheldShort + "\\ws.hws"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string absolute;
    ASSERT_TRUE(absolutePath(c.typed, &absolute).ok) << c.typed;
    EXPECT_EQ(absolute, c.absolute) << c.typed;
  }
}

TEST(WindowsPaths, WorkspaceDirectoryEndsAtTheLastRealSeparator) {
  if (!codePageIs932()) GTEST_SKIP() << "needs the ANSI code page 932";
  const std::string function = str(kFunction);
  const std::string display = str(kDisplay);
  EXPECT_EQ(directoryOf("C:\\ws\\" + function + ".hws"), "C:\\ws\\");
  EXPECT_EQ(directoryOf("C:\\" + display + "\\ws.hws"), "C:\\" + display + "\\");
  EXPECT_EQ(directoryOf("Z:\\tmp/" + function + ".hws"), "Z:\\tmp/");
  EXPECT_EQ(directoryOf(function + ".hws"), "");
}

// A whole run on dir\表示\機能.hws, whose project "blink" is copied as ソース.
TEST(WindowsRun, PutsTheNewProjectBesideADoubleByteWorkspaceFile) {
  if (!codePageIs932()) GTEST_SKIP() << "needs the ANSI code page 932";
  ScopedTempDir dir;
  const std::string top = dir.file(kDisplay);
  ASSERT_TRUE(platform::makeDirectory(top).ok);
  const std::string workspace = top + "\\" + str(kFunction) + ".hws";
  const std::string blink = top + "\\blink";
  ASSERT_TRUE(platform::makeDirectory(blink).ok);
  const std::string oldWorkspace = "[WORKSPACE]\r\n\"ws\" \"" + top +
                                   "\"\r\n[PROJECTS]\r\n\"blink\" \"" + blink + "\" \"" + blink +
                                   "\\blink.hwp\" 0\r\n[INFORMATION]\r\n";
  writeBytes(workspace, oldWorkspace);
  auto projectFile = [](const std::string& name, const std::string& directory) {
    return "[PROJECT_DETAILS]\r\n\"" + name + "\" \"" + directory + "\" \"" + directory + "\\" +
           name + ".hwp\" \"H8S/2600\"\r\n[FILES]\r\n\"" + directory + "\\" + name +
           "start.src\"\r\n\"" + directory + "\\" + name + ".c\"\r\n\"" + directory +
           "\\types_beep.c\"\r\n";
  };
  writeBytes(blink + "\\blink.hwp", projectFile("blink", blink));
  for (const char* name : {"defaultsession.hsf", "blink.tps", "blink.nav", "blinkstart.src",
                           "blink.c", "types_beep.c", "types_beep.h"}) {
    writeBytes(blink + "\\" + name, std::string("bytes of ") + name);
  }

  const std::string source = str(kSource);
  int exitCode = -1;
  std::vector<std::string> writes;
  {
    ScriptedConsole console(workspace + "\r\n1\r\n" + source + "\r\n");
    exitCode = runDuplication();
    writes = console.writes();
  }
  EXPECT_EQ(exitCode, 0);
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.back(), line(kDone));

  const std::string copy = top + "\\" + source;
  EXPECT_EQ(readBytes(copy + "\\" + source + ".tps"), "bytes of blink.tps");
  EXPECT_EQ(readBytes(copy + "\\" + source + ".nav"), "bytes of blink.nav");
  EXPECT_EQ(readBytes(copy + "\\" + source + "start.src"), "bytes of blinkstart.src");
  EXPECT_EQ(readBytes(copy + "\\" + source + ".c"), "bytes of blink.c");
  EXPECT_EQ(readBytes(copy + "\\types_beep.h"), "bytes of types_beep.h");
  EXPECT_EQ(readBytes(copy + "\\defaultsession.hsf"), "bytes of defaultsession.hsf");
  EXPECT_EQ(readBytes(copy + "\\" + source + ".hwp"), projectFile(source, copy));
  EXPECT_THAT(readBytes(workspace), HasSubstr("\"" + source + "\" \"" + copy + "\" \"" + copy +
                                              "\\" + source + ".hwp\" 0\r\n[INFORMATION]"));
  EXPECT_EQ(readBytes(workspace + ".bak"), oldWorkspace);
  bool exists = true;
  EXPECT_TRUE(pathExists(top + "\\tmp.txt", &exists).ok);
  EXPECT_FALSE(exists);
}

// ---- What the registration keeps of the workspace file ------------------------------------

// A hidden workspace file stays hidden once the registration has replaced it, and one that is not
// hidden does not become so (the new version is written under a temporary name that starts with
// a dot, which Wine shows as hidden); the backup shows what the workspace showed. Its access
// rules stay as they were.
TEST(WindowsRun, TheRegistrationKeepsTheWorkspacesAttributesAndAccessRules) {
  constexpr DWORD kShown = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_ARCHIVE;
  const DWORD kAttributes[] = {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE,
                               FILE_ATTRIBUTE_ARCHIVE};
  for (DWORD attributes : kAttributes) {
    SCOPED_TRACE(attributes);
    ScopedTempDir temp;
    const testing_support::SampleWorkspace sample =
        testing_support::makeSampleWorkspace(temp.file("ws"));
    // Access rules of its own, which no new file in the folder gets.
    ASSERT_TRUE(setProtectedDacl(sample.workspace, "D:P(A;;FA;;;WD)"));
    const std::string rules = daclText(sample.workspace);
    ASSERT_NE(rules, daclText(sample.dir + "\\blink\\blink.c"));
    ASSERT_TRUE(SetFileAttributesA(sample.workspace.c_str(), attributes));
    const std::string before = readBytes(sample.workspace);

    const testing_support::ScriptedRun run =
        testing_support::runScripted(runDuplication, testing_support::answersFor(sample, "blink2"));
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_FALSE(run.writes.empty());
    EXPECT_EQ(run.writes.back(), line(kDone));
    EXPECT_NE(readBytes(sample.workspace), before) << "the workspace was not replaced";
    EXPECT_EQ(GetFileAttributesA(sample.workspace.c_str()) & kShown, attributes);
    EXPECT_EQ(GetFileAttributesA((sample.workspace + ".bak").c_str()) & kShown, attributes);
    EXPECT_EQ(daclText(sample.workspace), rules);
    EXPECT_EQ(readBytes(sample.workspace + ".bak"), before);
  }
}

// A workspace folder so deep that the workspace file still fits within 259 characters, but the
// run's working files beside it (the new directory's temporary name and the marker in it) would
// not: the run is refused before it makes anything, naming the first such path.
TEST(WindowsRun, AWorkspaceFolderTooDeepForTheWorkingFilesIsRefused) {
  ScopedTempDir temp;
  std::string folder = temp.path();
  constexpr std::size_t kDepth = 230;
  while (folder.size() < kDepth) {
    folder += "\\" + std::string(std::min<std::size_t>(40, kDepth - folder.size() - 1), 'd');
    ASSERT_TRUE(platform::makeDirectory(folder).ok) << folder;
  }
  ASSERT_EQ(folder.size(), kDepth);
  const testing_support::SampleWorkspace sample =
      testing_support::makeSampleWorkspace(folder + "\\ws");
  const auto before = testing_support::snapshotTree(sample.dir);

  const testing_support::ScriptedRun run =
      testing_support::runScripted(runDuplication, testing_support::answersFor(sample, "blink2"));
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_FALSE(run.writes.empty());
  EXPECT_EQ(run.writes.back(),
            str(kPathTooLong) + ": " + sample.dir + "\\.projdup-0000000000000000.tmp\r\n");
  EXPECT_EQ(testing_support::snapshotTree(sample.dir), before);
}

}  // namespace
