// Whole runs of the Windows executable under Wine, driven through pipes: the answers are Windows
// paths (Wine's drive Z: is the root of the file system) ended by CR LF, and every path the tool
// joins must carry "\". A pipe gets the tool's texts in code page 932, so the expected output is
// built from the cp932 constants, whatever the encoding of this build's own messages.h.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/messages_cp932.h"
#include "e2e_support.h"
#include "windows_fixture.h"

namespace {

using e2e::line;
using testing_support::listDirectory;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::writeBytes;

// The banner and the first prompt as the Windows executable writes them to a pipe.
std::string dialogueStart() { return line(cp932::kBanner) + std::string(cp932::kAskWorkspace); }

// The output up to the third question: the banner, the first prompt, the menu of `names` and the
// second and third prompts.
std::string dialogueUpToName(const std::vector<std::string>& names) {
  return dialogueStart() + e2e::menu(names) + std::string(cp932::kAskNumber) +
         std::string(cp932::kAskNewName);
}

// A fixture workspace as the tool sees it (`windowsDir`, in its code page) and as this program
// writes it (`dir`, in UTF-8).
struct WindowsWorkspace {
  std::string dir;
  std::string windowsDir;
};

using windows_fixture::projectFileText;
using windows_fixture::windowsPath;

std::string projectLine(const std::string& windowsDir, const std::string& name) {
  const std::string d = windowsDir + "\\" + name;
  return "\"" + name + "\" \"" + d + "\" \"" + d + "\\" + name + ".hwp\" 0\r\n";
}

std::string workspaceText(const WindowsWorkspace& ws, const std::string& extraLine = "") {
  return "[WORKSPACE]\r\n\"ws\" \"" + ws.windowsDir + "\"\r\n[PROJECTS]\r\n" +
         projectLine(ws.windowsDir, "blink") + projectLine(ws.windowsDir, "uart") + extraLine +
         "[INFORMATION]\r\n\"Fixture workspace\"\r\n";
}

// Writes projects "blink" and "uart" into `ws` (their directories named in ASCII).
void writeProjects(const WindowsWorkspace& ws) {
  for (const std::string name : {"blink", "uart"}) {
    const std::string dir = ws.dir + "/" + name;
    std::filesystem::create_directories(dir);
    writeBytes(dir + "/" + name + ".hwp", projectFileText(ws.windowsDir + "\\" + name, name));
    for (const auto& [file, bytes] : e2e::projectSources(name)) writeBytes(dir + "/" + file, bytes);
  }
}

TEST(WindowsRunE2e, DuplicatesAProjectAtAWindowsPath) {
  ScopedTempDir temp;
  WindowsWorkspace ws{temp.path() + "/ws", windowsPath(temp.path() + "/ws")};
  writeProjects(ws);
  const std::string workspaceFile = ws.dir + "/ws.hws";
  writeBytes(workspaceFile, workspaceText(ws));

  e2e::RunResult result = e2e::runTool(ws.windowsDir + "\\ws.hws\r\n1\r\nblink2\r\n");

  ASSERT_FALSE(result.timedOut);
  const std::string n = ws.windowsDir + "\\blink2";
  const std::string o = ws.windowsDir + "\\blink";
  const std::string target = " \"H8S/2600 Advanced, big endian\"";
  const std::string echoes = line("\"blink\" \"" + o + "\" \"" + n + "\\blink2.hwp\"" + target) +
                             line("\"blink2\" \"" + o + "\" \"" + n + "\\blink2.hwp\"" + target) +
                             line("\"blink2\" \"" + n + "\" \"" + n + "\\blink2.hwp\"" + target) +
                             line("\"" + n + "\\blink2start.src\" \"Assembly source\"") +
                             line("\"" + n + "\\blink2.c\" \"C source\"") +
                             line("\"" + n + "\\types_beep.c\" \"C source\"") +
                             line("\"" + n + "\\types_beep.h\" \"Header\"") +
                             line("\"" + n + "\\defaultsession.hsf\"");
  EXPECT_EQ(result.output,
            dialogueUpToName({"blink", "uart"}) + "blink" + std::string(cp932::kSummaryTo) +
                "blink2" + line(cp932::kSummaryCopy) + line(cp932::kStepScan) +
                line(cp932::kStepDirectory) + line(cp932::kStepCopy) + line(cp932::kStepRewrite) +
                echoes + line(cp932::kStepRegister) + line(cp932::kDone));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_GE(result.seconds, 2.9);

  EXPECT_EQ(readBytes(ws.dir + "/blink2/blink2.hwp"), projectFileText(n, "blink2"));
  std::set<std::string> expectedFiles = {"blink2.hwp"};
  for (const auto& [file, bytes] : e2e::projectSources("blink")) {
    std::string copy = file;
    if (copy.starts_with("blink")) copy.replace(0, 5, "blink2");
    EXPECT_EQ(readBytes(ws.dir + "/blink2/" + copy), bytes) << copy;
    expectedFiles.insert(copy);
  }
  auto listed = listDirectory(ws.dir + "/blink2");
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expectedFiles);
  EXPECT_EQ(readBytes(workspaceFile), workspaceText(ws, projectLine(ws.windowsDir, "blink2")));
  EXPECT_EQ(readBytes(workspaceFile + ".bak"), workspaceText(ws));
  EXPECT_EQ(listDirectory(ws.dir),
            (std::vector<std::string>{"blink", "blink2", "uart", "ws.hws", "ws.hws.bak"}));
}

// 表示\機能.hws and the new name ソース: each holds a character whose second byte is "\". The
// tool reads them in code page 932; Wine keeps them on disk in UTF-8.
TEST(WindowsRunE2e, PutsTheNewProjectBesideADoubleByteWorkspaceFile) {
  const std::string displayUtf8 = "\xe8\xa1\xa8\xe7\xa4\xba";
  const std::string displayCp932 = "\x95\x5c\x8e\xa6";
  const std::string functionUtf8 = "\xe6\xa9\x9f\xe8\x83\xbd";
  const std::string functionCp932 = "\x8b\x40\x94\x5c";
  const std::string sourceUtf8 = "\xe3\x82\xbd\xe3\x83\xbc\xe3\x82\xb9";
  const std::string sourceCp932 = "\x83\x5c\x81\x5b\x83\x58";

  ScopedTempDir temp;
  WindowsWorkspace ws{temp.path() + "/" + displayUtf8,
                      windowsPath(temp.path()) + "\\" + displayCp932};
  writeProjects(ws);
  const std::string workspaceFile = ws.dir + "/" + functionUtf8 + ".hws";
  writeBytes(workspaceFile, workspaceText(ws));

  e2e::RunResult result =
      e2e::runTool(ws.windowsDir + "\\" + functionCp932 + ".hws\r\n2\r\n" + sourceCp932 + "\r\n");

  ASSERT_FALSE(result.timedOut);
  EXPECT_TRUE(result.output.ends_with(line(cp932::kDone))) << result.output;
  EXPECT_EQ(result.exitCode, 0);
  const std::string copy = ws.dir + "/" + sourceUtf8;
  EXPECT_EQ(readBytes(copy + "/" + sourceUtf8 + ".c"), readBytes(ws.dir + "/uart/uart.c"));
  EXPECT_EQ(readBytes(copy + "/" + sourceUtf8 + ".hwp"),
            projectFileText(ws.windowsDir + "\\" + sourceCp932, sourceCp932));
  EXPECT_EQ(readBytes(workspaceFile), workspaceText(ws, projectLine(ws.windowsDir, sourceCp932)));
  EXPECT_EQ(listDirectory(ws.dir),
            (std::vector<std::string>{"blink", "uart", sourceUtf8, functionUtf8 + ".hws",
                                      functionUtf8 + ".hws.bak"}));
}

TEST(WindowsRunE2e, AMissingWorkspaceFileIsReportedWithTheSystemsReason) {
  ScopedTempDir temp;
  const std::string path = windowsPath(temp.path()) + "\\missing.hws";

  e2e::RunResult result = e2e::runTool(path + "\r\n1\r\nblink2\r\n");

  ASSERT_FALSE(result.timedOut);
  const std::string opening =
      dialogueStart() + std::string(cp932::kCannotOpen) + ": " + path + ": ";
  const std::string ending = "\r\n" + line(cp932::kNotCompleted);
  EXPECT_TRUE(result.output.starts_with(opening)) << result.output;
  EXPECT_TRUE(result.output.ends_with(ending)) << result.output;
  EXPECT_GT(result.output.size(), opening.size() + ending.size()) << "a reason stands between";
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(listDirectory(temp.path()).empty());
}

}  // namespace
