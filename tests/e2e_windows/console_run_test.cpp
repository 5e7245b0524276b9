// Runs of the Windows executable in a console, as a user at a terminal sees them: Wine makes a
// pseudo-terminal the program's console (cmake/wine-console-run.sh), so the tool's texts and the
// files' names must reach the screen as characters, converted from code page 932 and from the
// ANSI code page, here 1252 for a western system. The terminal shows UTF-8, so the screen is
// compared with this build's messages.h constants. The program is alone on that console, as when
// started from Explorer: a refusal or a failure keeps the window open until Enter.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "child_process.h"
#include "console/messages.h"
#include "sample_workspace.h"
#include "test_support.h"
#include "windows_fixture.h"

namespace {

using namespace std::chrono_literals;
using testing_support::listDirectory;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::writeBytes;

// `output` as the screen reads: without the terminal's escape sequences and carriage returns.
std::string screenText(std::string_view output) {
  std::string text;
  for (std::size_t pos = 0; pos < output.size(); ++pos) {
    char byte = output[pos];
    if (byte == '\r') continue;
    if (byte != '\x1b') {
      text += byte;
      continue;
    }
    if (pos + 1 < output.size() && output[pos + 1] == '[') {
      // A control sequence ends at its first byte from '@' to '~'.
      pos += 2;
      const std::size_t parameters = pos;
      while (pos < output.size() && (output[pos] < '@' || output[pos] > '~')) ++pos;
      // The console moves the cursor forward over blanks that end a write ("CSI n C").
      if (pos < output.size() && output[pos] == 'C') {
        const std::string count(output.substr(parameters, pos - parameters));
        text.append(count.empty() ? 1 : static_cast<std::size_t>(std::atoi(count.c_str())), ' ');
      }
    } else if (pos + 1 < output.size() && output[pos + 1] == ']') {
      // An operating system command ends at BEL or at ESC backslash.
      pos += 2;
      while (pos < output.size() && output[pos] != '\a' && output[pos] != '\x1b') ++pos;
      if (pos < output.size() && output[pos] == '\x1b') ++pos;
    } else {
      ++pos;
    }
  }
  return text;
}

// One run of projdup.exe in a console with the locale `locale`, typed into and read from here,
// started with `arguments` (in UTF-8, which Wine gives the program as its characters).
class ConsoleSession {
 public:
  explicit ConsoleSession(const std::string& locale,
                          const std::vector<std::string>& arguments = {}) {
    const windows_fixture::WindowsProgram windows = windows_fixture::windowsProgram();
    std::vector<std::string> command = {"/bin/sh", windows.consoleScript, windows.prefix, locale,
                                        windows.program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    testing_support::ProcessOptions options;
    options.keepInputOpen = true;
    options.timeout = 180s;
    console_ = std::make_unique<testing_support::ChildProcess>(command, "", options);
  }

  // Waits until the screen shows `text` after everything an earlier call found; false, with a
  // failure that shows the screen, when it does not within `timeout`.
  bool waitFor(std::string_view text, std::chrono::seconds timeout = 60s) {
    std::size_t found = std::string::npos;
    console_->readUntil(
        [&] {
          found = screen().find(text, seen_);
          return found != std::string::npos;
        },
        timeout);
    if (found == std::string::npos) {
      ADD_FAILURE() << "the console did not show " << testing::PrintToString(std::string(text))
                    << "; it shows:\n"
                    << screen();
      return false;
    }
    seen_ = found + text.size();
    return true;
  }

  // Types `keys` into the console, a moment after the prompt appeared: Wine switches the terminal
  // to take keys one by one only once the program reads, and keys typed before are taken as a
  // line of the terminal's own, CR turned into LF.
  void type(std::string_view keys) {
    std::this_thread::sleep_for(500ms);
    if (!console_->write(keys)) ADD_FAILURE() << "cannot type into the console";
  }

  // Waits for `question`, then types `keys`; false, with a failure, when it does not show.
  bool answer(std::string_view question, std::string_view keys) {
    if (!waitFor(question)) return false;
    type(keys);
    return true;
  }

  // The end of a run that keeps its window open: the request to press Enter shows, the window
  // stays open without it, and Enter ends the program. Gives its exit code, -1 when it did not
  // end so.
  int exitCodeAfterEnter() {
    if (!waitFor(kPressEnterToClose)) return -1;
    EXPECT_TRUE(stillRunningAfter(1500ms)) << "the window closed before Enter";
    type("\r");
    return exitCode();
  }

  // True when the program is still running after `pause` (its output is read meanwhile).
  bool stillRunningAfter(std::chrono::milliseconds pause) {
    console_->readUntil([] { return false; }, pause);
    return console_->running();
  }

  // Waits for the end of the program and gives its exit code; -1 when it had to be killed.
  int exitCode() {
    const testing_support::ProcessResult result = console_->wait();
    if (result.timedOut) ADD_FAILURE() << "the console run did not end; it shows:\n" << screen();
    return result.exitCode;
  }

  // Everything the screen showed so far.
  std::string screen() const { return screenText(console_->output()); }

 private:
  std::unique_ptr<testing_support::ChildProcess> console_;
  std::size_t seen_ = 0;
};

// café and crème: in code page 1252 in the files and the answers the tool takes, in UTF-8 on
// the screen and in Wine's names on the disk.
constexpr std::string_view kCafe1252 = "caf\xe9";
constexpr std::string_view kCafeUtf8 = "caf\xc3\xa9";
constexpr std::string_view kCreme1252 = "cr\xe8me";
constexpr std::string_view kCremeUtf8 = "cr\xc3\xa8me";

// Joins two texts into a string, as C++20 does not for two views.
std::string operator+(std::string_view left, std::string_view right) {
  return std::string(left) + std::string(right);
}

using windows_fixture::projectFileText;
using windows_fixture::windowsPath;

// A workspace `<parent>/ws/ws.hws` with the one project café, its texts in code page 1252.
struct CafeWorkspace {
  explicit CafeWorkspace(const std::string& parent)
      : dir(parent + "/ws"), windowsDir(windowsPath(dir)), file(dir + "/ws.hws") {
    const std::string project = dir + "/" + std::string(kCafeUtf8);
    std::filesystem::create_directories(project);
    const std::string name(kCafe1252);
    const std::string windowsProject = windowsDir + "\\" + name;
    writeBytes(project + "/" + std::string(kCafeUtf8) + ".hwp",
               projectFileText(windowsProject, name));
    for (const std::string& source :
         {std::string(kCafeUtf8) + "start.src", std::string(kCafeUtf8) + ".c",
          std::string("types_beep.c"), std::string("types_beep.h"),
          std::string("defaultsession.hsf"), std::string(kCafeUtf8) + ".tps",
          std::string(kCafeUtf8) + ".nav"}) {
      writeBytes(project + "/" + source, "/* " + source + " */\r\n");
    }
    writeBytes(file, text());
  }

  // The workspace file, with `extraLine` added to its project list.
  std::string text(const std::string& extraLine = "") const {
    return testing_support::workspaceText(windowsDir, {std::string(kCafe1252)}, '\\', extraLine);
  }

  std::string projectLine(const std::string& name) const {
    return windows_fixture::projectLine(windowsDir, name);
  }

  std::string dir;
  std::string windowsDir;
  std::string file;
};

TEST(ConsoleRunE2e, ShowsTheToolsTextsAndTheFilesNamesAsCharactersOfAWesternSystem) {
  ScopedTempDir temp;
  CafeWorkspace ws(temp.path());
  ConsoleSession console("en_US.UTF-8");

  ASSERT_TRUE(console.waitFor(kBanner));
  ASSERT_TRUE(console.answer(kAskWorkspace, ws.windowsDir + "\\ws.hws\r"));
  ASSERT_TRUE(console.waitFor("1 : " + kCafeUtf8 + "\n"));
  ASSERT_TRUE(console.answer(kAskNumber, "1\r"));
  ASSERT_TRUE(console.answer(kAskNewName, kCremeUtf8 + "\r"));
  ASSERT_TRUE(console.waitFor(kCafeUtf8 + kSummaryTo + kCremeUtf8 + kSummaryCopy + "\n"));
  for (std::string_view step : {kStepScan, kStepDirectory, kStepCopy, kStepRewrite}) {
    ASSERT_TRUE(console.waitFor(step));
  }
  // An echoed line of the new project file: a path of the file, in the console's characters.
  const std::string newDirUtf8 = ws.windowsDir + "\\" + kCremeUtf8;
  ASSERT_TRUE(
      console.waitFor("\"" + newDirUtf8 + "\\" + kCremeUtf8 + "start.src\" \"Assembly source\""));
  ASSERT_TRUE(console.waitFor(kStepRegister));
  ASSERT_TRUE(console.waitFor(kDone));
  // A complete run ends by itself after its pause, without waiting for Enter.
  EXPECT_EQ(console.exitCode(), 0);
  EXPECT_EQ(console.screen().find(kPressEnterToClose), std::string::npos) << console.screen();

  // The answer reached the files in code page 1252, and Wine named the new files from it.
  const std::string creme(kCreme1252);
  const std::string newDir = ws.windowsDir + "\\" + creme;
  const std::string copy = ws.dir + "/" + std::string(kCremeUtf8);
  EXPECT_EQ(readBytes(copy + "/" + std::string(kCremeUtf8) + ".hwp"),
            projectFileText(newDir, creme));
  EXPECT_EQ(readBytes(ws.file), ws.text(ws.projectLine(creme)));
  EXPECT_EQ(listDirectory(copy).size(), 8u);
}

// A run that completes but told something (here: a file the project lacks, left out of the copy)
// keeps its window open until Enter, as a failure does, so that the warning can be read.
TEST(ConsoleRunE2e, ACompletedRunThatToldSomethingWaitsForEnter) {
  ScopedTempDir temp;
  CafeWorkspace ws(temp.path());
  std::filesystem::remove(ws.dir + "/" + std::string(kCafeUtf8) + "/types_beep.h");
  ConsoleSession console("en_US.UTF-8");

  ASSERT_TRUE(console.answer(kAskWorkspace, ws.windowsDir + "\\ws.hws\r"));
  ASSERT_TRUE(console.answer(kAskNumber, "1\r"));
  ASSERT_TRUE(console.answer(kAskNewName, kCremeUtf8 + "\r"));
  ASSERT_TRUE(console.waitFor(std::string(kCopySkipped) + ": " + ws.windowsDir + "\\" +
                              std::string(kCafeUtf8) + "\\types_beep.h\n"));
  ASSERT_TRUE(console.waitFor(std::string(kDone) + "\n"));
  EXPECT_EQ(console.exitCodeAfterEnter(), 0);
  EXPECT_EQ(readBytes(ws.file), ws.text(ws.projectLine(std::string(kCreme1252))));
}

// A dry run started in a window of its own with every answer, as from a shortcut, keeps the
// window open until Enter, so that its report can be read; it changes nothing.
TEST(ConsoleRunE2e, ADryRunGivenEveryAnswerKeepsItsWindowOpenUntilEnter) {
  ScopedTempDir temp;
  CafeWorkspace ws(temp.path());
  const testing_support::Tree before = testing_support::snapshotTree(ws.dir);
  ConsoleSession console("en_US.UTF-8",
                         {"--dry-run", ws.windowsDir + "\\ws.hws", "1", std::string(kCremeUtf8)});

  ASSERT_TRUE(console.waitFor(kAskNewName + kCremeUtf8 + "\n"));
  ASSERT_TRUE(console.waitFor(std::string(kDryRunDone) + "\n"));
  EXPECT_EQ(console.exitCodeAfterEnter(), 0);
  EXPECT_EQ(testing_support::snapshotTree(ws.dir), before);
}

TEST(ConsoleRunE2e, RefusesATypedCharacterThatTheCodePageCannotHoldAndWaitsForEnter) {
  ScopedTempDir temp;
  CafeWorkspace ws(temp.path());
  const std::string before = readBytes(ws.file);
  ConsoleSession console("en_US.UTF-8");

  ASSERT_TRUE(console.answer(kAskWorkspace, ws.windowsDir + "\\ws.hws\r"));
  ASSERT_TRUE(console.answer(kAskNumber, "1\r"));
  ASSERT_TRUE(
      console.answer(kAskNewName, "\xe4\xb8\xad\r"));  // 中, which code page 1252 has no form for
  ASSERT_TRUE(console.waitFor(std::string(kAnswerNotInCodePage) + "\n"));
  EXPECT_EQ(console.exitCodeAfterEnter(), 0);

  EXPECT_EQ(listDirectory(ws.dir), (std::vector<std::string>{std::string(kCafeUtf8), "ws.hws"}));
  EXPECT_EQ(readBytes(ws.file), before);
}

TEST(ConsoleRunE2e, AFailureOnAJapaneseSystemKeepsTheWindowOpenUntilEnter) {
  ScopedTempDir temp;
  const std::string missing = windowsPath(temp.path()) + "\\missing.hws";
  ConsoleSession console("ja_JP.UTF-8");

  ASSERT_TRUE(console.waitFor(kBanner));
  ASSERT_TRUE(console.answer(kAskWorkspace, missing + "\r"));
  ASSERT_TRUE(console.waitFor(std::string(kCannotOpen) + ": " + missing + ": "));
  ASSERT_TRUE(console.waitFor(std::string(kNotCompleted) + "\n"));
  EXPECT_EQ(console.exitCodeAfterEnter(), 1);
  EXPECT_TRUE(listDirectory(temp.path()).empty());
}

// A workspace file dropped on the program starts it alone in a console of its own with the file
// as its one argument: the list and the other questions follow.
TEST(ConsoleRunE2e, AWorkspaceFileDroppedOnTheProgramListsItsProjectsAndAsksTheRest) {
  ScopedTempDir temp;
  CafeWorkspace ws(temp.path());
  const std::string dropped = ws.windowsDir + "\\ws.hws";
  ConsoleSession console("en_US.UTF-8", {dropped});

  ASSERT_TRUE(console.waitFor(kBanner));
  ASSERT_TRUE(console.waitFor(kAskWorkspace + dropped + "\n"));
  ASSERT_TRUE(console.waitFor("1 : " + kCafeUtf8 + "\n"));
  ASSERT_TRUE(console.answer(kAskNumber, "1\r"));
  ASSERT_TRUE(console.answer(kAskNewName, kCremeUtf8 + "\r"));
  ASSERT_TRUE(console.waitFor(kDone));
  EXPECT_EQ(console.exitCode(), 0);
  EXPECT_EQ(console.screen().find(kPressEnterToClose), std::string::npos) << console.screen();
  const std::string creme(kCreme1252);
  EXPECT_EQ(readBytes(ws.file), ws.text(ws.projectLine(creme)));
}

TEST(ConsoleRunE2e, ARefusalAfterADroppedWorkspaceFileKeepsTheWindowOpenUntilEnter) {
  ScopedTempDir temp;
  CafeWorkspace ws(temp.path());
  const std::string before = readBytes(ws.file);
  ConsoleSession console("en_US.UTF-8", {ws.windowsDir + "\\ws.hws"});

  ASSERT_TRUE(console.answer(kAskNumber, "1\r"));
  ASSERT_TRUE(console.answer(kAskNewName, kCafeUtf8 + "\r"));  // the listed project's own name
  ASSERT_TRUE(console.waitFor(std::string(kNameTakenByProject) + "\n"));
  EXPECT_EQ(console.exitCodeAfterEnter(), 2);
  EXPECT_EQ(listDirectory(ws.dir), (std::vector<std::string>{std::string(kCafeUtf8), "ws.hws"}));
  EXPECT_EQ(readBytes(ws.file), before);
}

}  // namespace
