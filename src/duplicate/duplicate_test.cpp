/*
 * Runs the whole tool against a real temporary directory tree with scripted console answers, then
 * checks the exit code, the pauses, the console writes and the bytes left on disk. The fixture
 * lays out a workspace with the project "blink"; a test alters it if needed, records what it will
 * compare with, and only then starts the run. Refusals and failures are judged by comparing
 * snapshots of the tree from before and after, completed runs by the new directory, the registered
 * line and the backup. Where a real system state is hard to produce, such as a file held by
 * another program or a console window of its own, the test hands the run a copy of the platform
 * table with some functions replaced.
 */
#include "duplicate/duplicate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/messages.h"
#include "duplicate/steps.h"
#include "named_files_test_fixture.h"
#include "platform/platform.h"
#include "test_support.h"
#include "workspace_files.h"

namespace {

namespace fs = std::filesystem;

using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::Not;
using testing_support::fileExists;
using testing_support::joinPath;
using testing_support::line;
using testing_support::listDirectory;
using testing_support::readBytes;
using testing_support::replaceAll;
using testing_support::ScopedTempDir;
using testing_support::writeBytes;

// A workspace dir/ws.hws listing "blink" (with its project file and seven files) and "uart".
class WorkspaceFixture : public named_files_test::NamedFilesFixture {
 public:
  // The base class is built first, so `blink` and the temporary directory are ready here. "@W@"
  // stands for the workspace directory and "@/@" for the separator, which keeps the templates the
  // same on each system.
  WorkspaceFixture() {
    write("@W@@/@ws.hws",
          "[WORKSPACE]\r\n\"ws\" \"@W@\"\r\n[PROJECTS]\r\n"
          "\"blink\" \"@W@@/@blink\" \"@W@@/@blink@/@blink.hwp\" 0\r\n"
          "\"uart\" \"@W@@/@uart\" \"@W@@/@uart@/@uart.hwp\" 0\r\n"
          "[INFORMATION]\r\n\"A workspace of our own\"\r\n");
    writeProjectFile(projectFile("blink", blink));
  }

  // Both parameters are strings and projectFileText takes them in the opposite order, so a swap
  // would compile unnoticed. The same generator gives the project file before the run and the
  // expected one after it.
  static std::string projectFile(const std::string& name, const std::string& directory) {
    return testing_support::projectFileText(directory, name);
  }
};

using RunResult = testing_support::ScriptedRun;

// Takes the answers in the order in which the run asks for them, one per line: workspace path,
// project number, new name. The platform functions stay the usual ones; tests that replace some
// call runScripted themselves.
RunResult runWith(const std::string& input) {
  return testing_support::runScripted(runDuplication, input);
}

TEST(RunDuplication, DuplicatesTheProjectAndRegistersIt) {
  WorkspaceFixture fixture;
  // Read before the run, because the registration replaces the file; these bytes are needed for
  // both the expected workspace and the expected backup.
  const std::string oldWorkspace = readBytes(fixture.workspacePath);
  RunResult result = runWith(fixture.workspacePath + "\r\n1\r\nws2\r\n");
  EXPECT_EQ(result.exitCode, 0);
  // One pause only: the default one of RunEnding before the process ends.
  EXPECT_THAT(result.waits, ElementsAre(3000u));

  const std::string n = fixture.temp.file("ws2");
  const std::string b = fixture.blink;
  const std::string target = " \"H8S/2600 Advanced, big endian\"";
  // The first three lines are one details line, told after each of its replacements: first the
  // project file's path, then the name, then the directory. Changing the order of the replacements
  // changes this text.
  const std::string echo =
      line("\"blink\" \"" + b + "\" \"" + joinPath(n, "ws2.hwp") + "\"" + target) +
      line("\"ws2\" \"" + b + "\" \"" + joinPath(n, "ws2.hwp") + "\"" + target) +
      line("\"ws2\" \"" + n + "\" \"" + joinPath(n, "ws2.hwp") + "\"" + target) +
      line("\"" + joinPath(n, "ws2start.src") + "\" \"Assembly source\"") +
      line("\"" + joinPath(n, "ws2.c") + "\" \"C source\"") +
      line("\"" + joinPath(n, "types_beep.c") + "\" \"C source\"") +
      line("\"" + joinPath(n, "types_beep.h") + "\" \"Header\"") +
      line("\"" + joinPath(n, "defaultsession.hsf") + "\"") +
      line("\"output\" \"" + joinPath(n, "Debug") + "\"");
  // The comparison covers the full sequence, so an additional write, a split one or a changed
  // order fails the test.
  std::vector<std::string> expected = {
      line(kBanner),
      std::string(kAskWorkspace),
      "1 : blink\r\n2 : uart\r\n",
      std::string(kAskNumber),
      std::string(kAskNewName),
      "blink" + std::string(kSummaryTo) + "ws2" + line(kSummaryCopy),
      line(kStepScan),
      line(kStepDirectory),
      line(kStepCopy),
      line(kStepRewrite),
      // The echo of the rewrite, gathered into one write.
      echo,
      line(kStepRegister),
      line(kDone),
  };
  EXPECT_THAT(result.writes, ElementsAreArray(expected));

  // An exact listing: besides the new directory and the backup nothing may stay beside the
  // workspace, so a working file left behind would show here.
  EXPECT_THAT(listDirectory(fixture.temp.path()),
              ElementsAre("blink", "ws.hws", "ws.hws.bak", "ws2"));
  EXPECT_THAT(listDirectory(n),
              ElementsAre("defaultsession.hsf", "types_beep.c", "types_beep.h", "ws2.c", "ws2.hwp",
                          "ws2.nav", "ws2.tps", "ws2start.src"));
  EXPECT_EQ(readBytes(joinPath(n, "ws2.tps")), readBytes(joinPath(b, "blink.tps")));
  EXPECT_EQ(readBytes(joinPath(n, "ws2start.src")), readBytes(joinPath(b, "blinkstart.src")));
  EXPECT_EQ(readBytes(joinPath(n, "ws2.c")), readBytes(joinPath(b, "blink.c")));
  EXPECT_EQ(readBytes(joinPath(n, "types_beep.h")), readBytes(joinPath(b, "types_beep.h")));
  // Generating the expectation with the new name and directory shows that the rewrite changes
  // those and leaves the other bytes alone.
  EXPECT_EQ(readBytes(joinPath(n, "ws2.hwp")), WorkspaceFixture::projectFile("ws2", n));

  const std::string registered = "\"ws2\" \"" + n + "\" \"" + joinPath(n, "ws2.hwp") + "\" 0\r\n";
  // "[INFORMATION]" stands once in the fixture's workspace, so the replacement inserts exactly one
  // line, after the last project and before the next section; the remaining bytes must be
  // unchanged.
  EXPECT_EQ(readBytes(fixture.workspacePath),
            replaceAll(oldWorkspace, "[INFORMATION]", registered + "[INFORMATION]"));
  EXPECT_EQ(readBytes(fixture.workspacePath + ".bak"), oldWorkspace);
}

// The selection is kept in eight bits: 257 is 256 + 1, and its low eight bits are 1.
TEST(RunDuplication, TakesTheNumberInEightBits) {
  WorkspaceFixture fixture;
  RunResult result = runWith(fixture.workspacePath + "\n257\nws2\n");
  EXPECT_EQ(result.exitCode, 0);
  // 257 selects row 1.
  EXPECT_THAT(result.writes,
              Contains("blink" + std::string(kSummaryTo) + "ws2" + line(kSummaryCopy)));
  EXPECT_TRUE(fileExists(joinPath(fixture.temp.file("ws2"), "ws2.hwp")));
}

// Makes `directory` the current directory for the object's lifetime.
class CurrentDirectory {
 public:
  // The old directory is saved in the initializer, before the body changes it. If the change
  // throws, the destructor does not run, and there is nothing to restore.
  explicit CurrentDirectory(const std::string& directory) : saved_(fs::current_path()) {
    fs::current_path(directory);
  }
  // Runs also when a test leaves the scope early. The object must go before the temporary
  // directory does, since Windows does not remove a directory that is a process's current one.
  ~CurrentDirectory() { fs::current_path(saved_); }
  // A copy would set the directory back a second time, possibly after other code had changed it.
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  fs::path saved_;
};

TEST(RunDuplication, PutsTheNewProjectBesideARelativeWorkspacePath) {
  WorkspaceFixture fixture;
  // Declared outside the block so that it outlives the change of directory; the checks below run
  // with the old directory restored.
  RunResult result;
  {
    CurrentDirectory inWorkspace(fixture.temp.path());
    result = runWith("ws.hws\n1\nws2\n");
  }
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.writes.back(), line(kDone));
  EXPECT_THAT(listDirectory(fixture.temp.path()),
              ElementsAre("blink", "ws.hws", "ws.hws.bak", "ws2"));
  // Eight files: the seven copies and the rewritten project file.
  EXPECT_EQ(listDirectory(fixture.temp.file("ws2")).size(), 8u);
  // The new project's paths are absolute, whatever way the workspace path was typed.
  const std::string n = fixture.temp.file("ws2");
  EXPECT_THAT(readBytes(fixture.workspacePath),
              testing::HasSubstr("\"ws2\" \"" + n + "\" \"" + joinPath(n, "ws2.hwp") +
                                 "\" 0\r\n[INFORMATION]"));
}

TEST(RunDuplication, TakesThePathAsPastedWithQuotesOrAByteOrderMark) {
  // The "\xBF" escape ends at "@" because that is no hexadecimal digit. A path starting with a
  // letter from A to F would be read as part of the escape.
  for (std::string typed :
       {"\"@W@@/@ws.hws\"", "\xEF\xBB\xBF@W@@/@ws.hws", "\xEF\xBB\xBF\"@W@@/@ws.hws\""}) {
    // Each form needs a fresh tree: after the first run "ws2" exists and is registered, so the
    // name would be refused.
    WorkspaceFixture fixture;
    SCOPED_TRACE(testing::PrintToString(typed));
    RunResult result = runWith(fixture.paths(typed) + "\n1\nws2\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.writes.back(), line(kDone));
    EXPECT_EQ(readBytes(fixture.workspacePath + ".bak").empty(), false);
    EXPECT_EQ(listDirectory(fixture.temp.file("ws2")).size(), 8u);
  }
}

// ---- Refused answers ----------------------------------------------------------------------

struct RefusalCase {
  const char* label;
  // The answers end with the one that is refused, since nothing is asked after it.
  std::string input;  // a template of the fixture's
  std::string_view message;
  // In milliseconds: 3000 after a refused workspace path, 2000 after a refused number or name.
  std::uint32_t wait;
};

// Found by GoogleTest through the argument's type, so a failure shows the label instead of the
// struct's raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.label; }

class RefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, EndsWithItsMessageAndTouchesNothing) {
  WorkspaceFixture fixture;
  // The same snapshot is compared after the run, so a file made, changed or removed along the way
  // and not put back fails the test.
  const auto before = fixture.snapshot();
  RunResult result = runWith(fixture.paths(GetParam().input));
  // A refused answer is an ordinary end of the dialogue and gives 0; the runs that fail further on
  // give 1.
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_THAT(result.waits, ElementsAre(GetParam().wait));
  // Must stop the test here, as back() of an empty vector is undefined.
  ASSERT_FALSE(result.writes.empty());
  EXPECT_EQ(result.writes.back(), line(GetParam().message));
  EXPECT_EQ(fixture.snapshot(), before);
}

// The fixture lists two projects, so 0, -1 and 3 lie just outside or below the accepted 1 and 2.
// The path of the first case need not exist, because it is refused for its extension before any
// file is opened.
INSTANTIATE_TEST_SUITE_P(
    Answers, RefusalTest,
    testing::Values(
        RefusalCase{"no .hws", "C:\\ws\\ws.hwp\n", kNotWorkspaceFile, 3000},
        RefusalCase{"input ended", "", kNotWorkspaceFile, 3000},
        RefusalCase{"number 0", "@W@@/@ws.hws\n0\n", kInvalidNumber, 2000},
        RefusalCase{"negative number", "@W@@/@ws.hws\n-1\n", kInvalidNumber, 2000},
        RefusalCase{"above the rows", "@W@@/@ws.hws\n3\n", kInvalidNumber, 2000},
        RefusalCase{"not a number", "@W@@/@ws.hws\nblink\n", kInvalidNumber, 2000},
        RefusalCase{"empty name", "@W@@/@ws.hws\n1\n\n", kNameEmpty, 2000},
        RefusalCase{"name of a listed project", "@W@@/@ws.hws\n1\nuart\n", kNameTakenByProject,
                    2000},
        RefusalCase{"path in the name", "@W@@/@ws.hws\n1\n../ws2\n", kNameBadCharacter, 2000},
        RefusalCase{"workspace file's name", "@W@@/@ws.hws\n1\nws.hws\n", kNameReserved, 2000},
        RefusalCase{"name too long", "@W@@/@ws.hws\n1\n" + std::string(300, 'n') + "\n",
                    kNameTooLong, 2000}));

// The workspace file's path must hold ".hws", in any case of its letters, anywhere in it.
struct ExtensionCase {
  const char* label;
  std::string name;  // the workspace file's name
  bool accepted;
};

class WorkspaceExtensionTest : public testing::TestWithParam<ExtensionCase> {};

TEST_P(WorkspaceExtensionTest, TakesHwsInAnyCaseAnywhereInThePath) {
  const ExtensionCase& c = GetParam();
  WorkspaceFixture fixture;
  const std::string workspace = fixture.temp.file(c.name);
  // Compared byte for byte, so "WS.HWS" is renamed too, even where the file system treats both
  // spellings as one name.
  if (workspace != fixture.workspacePath) fs::rename(fixture.workspacePath, workspace);
  const std::string before = readBytes(workspace);
  // Taken after the rename; otherwise the refused cases would differ from it by the rename alone.
  const auto tree = fixture.snapshot();
  // All three answers are given in every case; a refused path leaves the last two unread.
  RunResult result = runWith(workspace + "\n1\nws2\n");
  EXPECT_EQ(result.exitCode, 0);
  ASSERT_FALSE(result.writes.empty());
  if (c.accepted) {
    EXPECT_EQ(result.writes.back(), line(kDone));
    // The name followed by the start of the next item is how a project line begins, so this finds
    // the registration and not some path that holds "ws2".
    EXPECT_NE(readBytes(workspace).find("\"ws2\" \""), std::string::npos);
    EXPECT_EQ(readBytes(workspace + ".bak"), before);
  } else {
    EXPECT_EQ(result.writes.back(), line(kNotWorkspaceFile));
    EXPECT_THAT(result.waits, ElementsAre(3000u));
    EXPECT_EQ(fixture.snapshot(), tree);
  }
}

// The whole path is searched, not just the file name, so the refused cases count on a temporary
// directory whose own path does not hold ".hws".
INSTANTIATE_TEST_SUITE_P(Names, WorkspaceExtensionTest,
                         testing::Values(ExtensionCase{"lower", "ws.hws", true},
                                         ExtensionCase{"upper", "WS.HWS", true},
                                         ExtensionCase{"upper extension", "ws.HWS", true},
                                         ExtensionCase{"first letter upper", "ws.Hws", true},
                                         ExtensionCase{"middle letter upper", "ws.hWs", true},
                                         ExtensionCase{"last letter upper", "ws.hwS", true},
                                         ExtensionCase{"inside the name", "ws.HwS.old", true},
                                         ExtensionCase{"a project file", "ws.HWP", false},
                                         ExtensionCase{"without the dot", "ws_HWS", false},
                                         ExtensionCase{"cut short", "ws.HW", false},
                                         ExtensionCase{"split", "ws.H.WS", false}),
                         testing_support::LabelName());

// ---- Failures -----------------------------------------------------------------------------

TEST(RunDuplication, StopsBeforeCreatingAnythingWhenTheProjectFileIsMissing) {
  WorkspaceFixture fixture;
  fs::remove(joinPath(fixture.blink, "blink.hwp"));
  // Taken after the removal, so that the tree without the project file is what the run must leave.
  const auto before = fixture.snapshot();
  RunResult result = runWith(fixture.workspacePath + "\n1\nws2\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.waits, ElementsAre(3000u));
  // Guards the look at the last three writes; with fewer, the index would wrap around.
  ASSERT_GE(result.writes.size(), 3u);
  EXPECT_EQ(result.writes[result.writes.size() - 3], line(kStepScan));
  // Only the beginning is compared, because the system's own reason follows the path and differs
  // between systems.
  EXPECT_THAT(result.writes[result.writes.size() - 2],
              testing::StartsWith(std::string(kCannotOpen) + ": " +
                                  joinPath(fixture.blink, "blink.hwp") + ": "));
  EXPECT_EQ(result.writes.back(), line(kNotCompleted));
  EXPECT_FALSE(fileExists(fixture.temp.file("ws2")));
  EXPECT_EQ(fixture.snapshot(), before);
}

TEST(RunDuplication, StopsWhenTheWorkspaceFileIsMissing) {
  ScopedTempDir dir;
  // The path is the only answer, since the run ends on opening the file, before it has a list to
  // choose from.
  RunResult result = runWith(dir.file("ws.hws") + "\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.waits, ElementsAre(3000u));
  ASSERT_GE(result.writes.size(), 2u);
  EXPECT_THAT(result.writes[result.writes.size() - 2],
              testing::StartsWith(std::string(kCannotOpen) + ": " + dir.file("ws.hws") + ": "));
  EXPECT_EQ(result.writes.back(), line(kNotCompleted));
  // Not even a lock or another working file may stay in the directory.
  EXPECT_THAT(listDirectory(dir.path()), testing::IsEmpty());
}

TEST(RunDuplication, LeavesOutAFileTheProjectDoesNotHaveAndCompletes) {
  WorkspaceFixture fixture;
  const std::string missing = joinPath(fixture.blink, "types_beep.h");
  fs::remove(missing);
  const std::string oldWorkspace = readBytes(fixture.workspacePath);
  RunResult result = runWith(fixture.workspacePath + "\n1\nws2\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_THAT(result.waits, ElementsAre(3000u));
  const std::vector<std::string>& writes = result.writes;
  // Gives the index of the first write equal to the line, or writes.size() when there is none. A
  // warning never told thus gets the largest index and fails the comparison with the rewrite step.
  auto at = [&](std::string_view text) {
    return std::find(writes.begin(), writes.end(), line(text)) - writes.begin();
  };
  const std::string told = line(std::string(kCopySkipped) + ": " + missing);
  const auto toldAt = std::find(writes.begin(), writes.end(), told) - writes.begin();
  EXPECT_LT(at(kStepCopy), toldAt);
  EXPECT_LT(toldAt, at(kStepRewrite));
  EXPECT_EQ(writes.back(), line(kDone));
  const std::string n = fixture.temp.file("ws2");
  // Seven names instead of eight: the source that is absent is left out, and the project is
  // registered all the same.
  EXPECT_THAT(listDirectory(n), ElementsAre("defaultsession.hsf", "types_beep.c", "ws2.c",
                                            "ws2.hwp", "ws2.nav", "ws2.tps", "ws2start.src"));
  EXPECT_THAT(readBytes(fixture.workspacePath),
              testing::HasSubstr("\"ws2\" \"" + n + "\" \"" + joinPath(n, "ws2.hwp") +
                                 "\" 0\r\n[INFORMATION]"));
  EXPECT_EQ(readBytes(fixture.workspacePath + ".bak"), oldWorkspace);
}

// A file that is there but cannot be copied fails the run, which takes back all it made, so that
// the same name can be used again at once.
TEST(RunDuplication, AFailedCopyRemovesTheNewProjectAndARerunWorks) {
  WorkspaceFixture fixture;
  const std::string unreadable = joinPath(fixture.blink, "types_beep.h");
  fs::remove(unreadable);
  // The name is still there, so the look-up finds it, but a directory cannot be copied as a file.
  // That makes this a failed copy, whereas an absent source is merely skipped with a warning.
  fs::create_directory(unreadable);
  const auto before = fixture.snapshot();
  RunResult result = runWith(fixture.workspacePath + "\n1\nws2\n");
  EXPECT_EQ(result.exitCode, 1);
  const std::vector<std::string>& writes = result.writes;
  EXPECT_TRUE(std::any_of(writes.begin(), writes.end(), [&](const std::string& write) {
    return write.starts_with(std::string(kCannotCopy) + ": " + unreadable + ": ");
  }));
  // The failure ends the run within the copy step, before the new project file is written.
  EXPECT_THAT(writes, Not(Contains(line(kStepRewrite))));
  ASSERT_GE(writes.size(), 2u);
  // The removal is told before the closing message, and the snapshot below confirms it: "ws2" is
  // gone and the workspace is unchanged.
  EXPECT_EQ(writes[writes.size() - 2], line(kNewProjectRemoved));
  EXPECT_EQ(writes.back(), line(kNotCompleted));
  EXPECT_EQ(fixture.snapshot(), before);

  fs::remove(unreadable);
  writeBytes(unreadable, "bytes of types_beep.h\r\n");
  // The same name is accepted again, which it would not be if the directory or a registered line
  // had stayed.
  RunResult rerun = runWith(fixture.workspacePath + "\n1\nws2\n");
  EXPECT_EQ(rerun.exitCode, 0);
  EXPECT_EQ(rerun.writes.back(), line(kDone));
}

// ---- Files that another program holds -----------------------------------------------------

// What another program holds: the workspace file or the project file, at every open of it or
// only at its first few, and which call finds it held.
struct HeldCase {
  const char* label;
  bool projectFile;   // the project file blink.hwp, else the workspace file
  bool replaceCheck;  // found by the check that the workspace can be replaced, else by opens
  int heldCalls;      // the first calls that find it held; -1 for all of them
};

void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.label; }

class HeldFileRunTest : public testing::TestWithParam<HeldCase> {};

TEST_P(HeldFileRunTest, WaitsFiveSecondsForTheHolderThenTellsToCloseTheWorkspace) {
  const HeldCase& c = GetParam();
  WorkspaceFixture fixture;
  const std::string held =
      c.projectFile ? joinPath(fixture.blink, "blink.hwp") : fixture.workspacePath;
  const auto before = fixture.snapshot();
  // The replaced functions pass on to this untouched table; calling through `table` would make
  // them call themselves.
  const platform::Platform& native = platform::nativePlatform();
  platform::Platform table = native;
  int calls = 0;
  // Counts only calls for the held path, and only when the case has a limit. With heldCalls 3,
  // calls 1 to 3 find the file held and the fourth goes through.
  auto holds = [&](const std::string& path) {
    return path == held && (c.heldCalls < 0 || ++calls <= c.heldCalls);
  };
  auto heldFailure = [](platform::Call call, const std::string& path) {
    Status failed = Status::failure(call, path, "held by another program");
    // This flag, not the reason text, sets the failure apart from an ordinary one that is reported
    // at once without waiting.
    failed.heldElsewhere = true;
    return failed;
  };
  table.openFile = [&](const std::string& path, platform::FileMode mode, platform::FileHandle& file,
                       platform::FileInfo* info) {
    // Only opens for reading are refused; other modes, such as the one for the lock, reach the
    // system.
    if (!c.replaceCheck && mode == platform::FileMode::read && holds(path)) {
      return heldFailure(platform::Call::open, path);
    }
    return native.openFile(path, mode, file, info);
  };
  table.checkReplaceable = [&](const std::string& path) {
    if (c.replaceCheck && holds(path)) return heldFailure(platform::Call::replace, path);
    return native.checkReplaceable(path);
  };
  RunResult result =
      testing_support::runScripted(runDuplication, fixture.workspacePath + "\n1\nws2\n", table);

  if (c.heldCalls >= 0) {
    // A holder that lets go within the five seconds: the run waited for it and completed.
    EXPECT_EQ(result.exitCode, 0);
    // One wait of 100 ms follows each held call, then comes the closing pause: 3 held calls give
    // 100, 100, 100, 3000.
    std::vector<std::uint32_t> waits(static_cast<std::size_t>(c.heldCalls), 100u);
    waits.push_back(3000u);
    EXPECT_EQ(result.waits, waits);
    EXPECT_EQ(result.writes.back(), line(kDone));
    EXPECT_EQ(listDirectory(fixture.temp.file("ws2")).size(), 8u);
    return;
  }
  EXPECT_EQ(result.exitCode, 1);
  // Fifty waits of 100 ms make up the five seconds; after them the run gives up and adds its
  // closing pause.
  std::vector<std::uint32_t> waits(50, 100u);
  waits.push_back(3000u);
  EXPECT_EQ(result.waits, waits);
  ASSERT_GE(result.writes.size(), 2u);
  // The held file and the advice come in a single write of two lines, so they are one element
  // here.
  EXPECT_EQ(result.writes[result.writes.size() - 2],
            std::string(kFileHeldElsewhere) + ": " + held + "\r\n" + line(kCloseWorkspaceFirst));
  EXPECT_EQ(result.writes.back(), line(kNotCompleted));
  // Ended before anything was made.
  EXPECT_EQ(fixture.snapshot(), before);
}

// The limited cases stay far below fifty held calls, so the holder lets go in time; -1 never lets
// go.
INSTANTIATE_TEST_SUITE_P(
    Holders, HeldFileRunTest,
    testing::Values(HeldCase{"workspace let go", false, false, 3},
                    HeldCase{"workspace held", false, false, -1},
                    HeldCase{"project file let go", true, false, 2},
                    HeldCase{"project file held", true, false, -1},
                    HeldCase{"workspace let go at the replace check", false, true, 4},
                    HeldCase{"workspace held at the replace check", false, true, -1}),
    testing_support::LabelName());

// ---- What a completed run told --------------------------------------------------------------

// A completed run in a console window of its own (started from Explorer) that told something
// besides its steps keeps the window open until Enter, so that it can be read; one that told
// nothing closes after its pause.
struct ToldCase {
  const char* label;
  // Changes the files on disk before the run; the fixture object itself stays const.
  std::function<void(const WorkspaceFixture&)> prepare;
  std::string_view told;  // the start of the warning; empty for a run that tells nothing
};

void PrintTo(const ToldCase& c, std::ostream* out) { *out << c.label; }

class ToldRunTest : public testing::TestWithParam<ToldCase> {};

TEST_P(ToldRunTest, ACompletedRunThatToldSomethingWaitsForEnterInAWindowOfItsOwn) {
  const ToldCase& c = GetParam();
  WorkspaceFixture fixture;
  c.prepare(fixture);
  platform::Platform table = platform::nativePlatform();
  // With true the run takes the console window for its own, which is the condition for waiting for
  // Enter at the end.
  table.clearOwnWindowInput = [] { return true; };
  // The additional empty line is the Enter for the closing prompt. Without a prompt it stays
  // unread.
  RunResult result =
      testing_support::runScripted(runDuplication, fixture.workspacePath + "\n1\nws2\n\n", table);

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_THAT(result.waits, ElementsAre(3000u));
  std::vector<std::string> ending = {line(kDone)};
  // The prompt is written without a line end, unlike the messages, so it is compared bare.
  if (!c.told.empty()) ending.emplace_back(kPressEnterToClose);
  ASSERT_GE(result.writes.size(), ending.size());
  // Compares only the tail, since the writes before it differ from case to case.
  EXPECT_EQ(
      std::vector<std::string>(result.writes.end() - static_cast<std::ptrdiff_t>(ending.size()),
                               result.writes.end()),
      ending);
  if (!c.told.empty()) {
    EXPECT_TRUE(std::any_of(result.writes.begin(), result.writes.end(), [&](const std::string& w) {
      return w.starts_with(c.told);
    })) << "the warning was not told";
  }
  EXPECT_EQ(listDirectory(fixture.temp.file("ws2")).empty(), false);
}

// Removes the line of `file` that holds `text`.
void dropLineWith(const std::string& file, const std::string& text) {
  std::string bytes = readBytes(file);
  const std::size_t at = bytes.find(text);
  ASSERT_NE(at, std::string::npos);
  const std::size_t start = bytes.rfind('\n', at) + 1;
  bytes.erase(start, bytes.find('\n', at) + 1 - start);
  writeBytes(file, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Warnings, ToldRunTest,
    testing::Values(
        ToldCase{"nothing to tell", [](const WorkspaceFixture&) {}, {}},
        ToldCase{"a source the project lacks",
                 [](const WorkspaceFixture& f) { fs::remove(joinPath(f.blink, "types_beep.h")); },
                 kCopySkipped},
        ToldCase{"no startup file named",
                 [](const WorkspaceFixture& f) {
                   // Without this line the project file names no startup file, though
                   // blinkstart.src still lies in the directory.
                   dropLineWith(joinPath(f.blink, "blink.hwp"), "blinkstart.src");
                 },
                 kNoStartupFile},
        ToldCase{"a main C file not named after the project",
                 [](const WorkspaceFixture& f) {
                   const std::string hwp = joinPath(f.blink, "blink.hwp");
                   // The closing quote ties the match to a path that ends in "blink.c".
                   dropLineWith(hwp, "blink.c\"");
                   writeBytes(joinPath(f.blink, "main.c"), "int main(void) { return 0; }\r\n");
                   // Reads the file again after the line was dropped, so the new entry is added to
                   // the shortened text; main.c is then the C file that the project names.
                   writeBytes(hwp, readBytes(hwp) + "\"" + joinPath(f.blink, "main.c") + "\"\r\n");
                 },
                 kNewMainCFileBefore},
        ToldCase{"a line that still names the old project",
                 [](const WorkspaceFixture& f) {
                   // The .tps file is copied byte for byte, so a path to the old directory in it
                   // survives into the new project and has to be told.
                   writeBytes(joinPath(f.blink, "blink.tps"),
                              "\"" + joinPath(f.blink, "blink.c") + "\"\r\n");
                 },
                 kStillNamesOldDirectory},
        ToldCase{"a named file not copied",
                 [](const WorkspaceFixture& f) {
                   // The directory must exist for "sub/.." to lead anywhere on systems that follow
                   // each part. The named file is really there, so it is the ".." in its path that
                   // keeps it from being copied.
                   fs::create_directory(joinPath(f.blink, "sub"));
                   writeBytes(joinPath(f.blink, "notes.txt"), "notes\r\n");
                   const std::string hwp = joinPath(f.blink, "blink.hwp");
                   writeBytes(hwp,
                              readBytes(hwp) + "\"" +
                                  joinPath(joinPath(joinPath(f.blink, "sub"), ".."), "notes.txt") +
                                  "\"\r\n");
                 },
                 kNotCopiedDotPart},
        ToldCase{"a killed run's leftover removed",
                 [](const WorkspaceFixture& f) {
                   fs::create_directory(f.temp.file("ws2"));
                   // The marker inside is what shows the directory to be an unfinished copy that
                   // may be removed; an ordinary existing "ws2" is a name already taken.
                   writeBytes(joinPath(f.temp.file("ws2"), ".projdup-incomplete"), "");
                 },
                 kUnfinishedCopyRemoved}),
    testing_support::LabelName());

}  // namespace
