// Whole runs of the tool on fixture workspaces: every console byte, the new project, the copies,
// the registration in the workspace file and its backup.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "e2e_support.h"
#include "option_strings.h"

namespace {

using e2e::line;
using testing_support::listDirectory;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::writeBytes;

// "@W@" marks the workspace folder, which e2e::expand fills in for each test's temporary path. The
// quoted item with a comma, the section name with a comma and the line that starts with a tab are
// there to show that a rewrite leaves such text as it stood.
constexpr std::string_view kSourceProjectFile =
    "[PROJECT_DETAILS]\r\n"
    "\"blink\" \"@W@/blink\" \"@W@/blink/blink.hwp\" \"H8S/2600 Advanced, big endian\"\r\n"
    "[FILES]\r\n"
    "\"@W@/blink/blinkstart.src\" \"Assembly source\"\r\n"
    "\"@W@/blink/blink.c\" \"C source\"\r\n"
    "\"@W@/blink/types_beep.c\" \"C source\"\r\n"
    "\"@W@/blink/types_beep.h\" \"Header\"\r\n"
    "[SESSIONS]\r\n"
    "\"@W@/blink/defaultsession.hsf\"\r\n"
    "[OPTIONS,Debug]\r\n"
    "\t\"output\" \"@W@/blink/Debug\"\r\n";

// Every line as it stood, but for the paths and the name; the comma and the tab stay.
constexpr std::string_view kExpectedProjectFile =
    "[PROJECT_DETAILS]\r\n"
    "\"blink2\" \"@W@/blink2\" \"@W@/blink2/blink2.hwp\" \"H8S/2600 Advanced, big endian\"\r\n"
    "[FILES]\r\n"
    "\"@W@/blink2/blink2start.src\" \"Assembly source\"\r\n"
    "\"@W@/blink2/blink2.c\" \"C source\"\r\n"
    "\"@W@/blink2/types_beep.c\" \"C source\"\r\n"
    "\"@W@/blink2/types_beep.h\" \"Header\"\r\n"
    "[SESSIONS]\r\n"
    "\"@W@/blink2/defaultsession.hsf\"\r\n"
    "[OPTIONS,Debug]\r\n"
    "\t\"output\" \"@W@/blink2/Debug\"\r\n";

// Each replacement that changes a field is echoed: the details line three times (project file,
// name, directory), then one echo per changed path.
constexpr std::string_view kExpectedEchoes =
    "\"blink\" \"@W@/blink\" \"@W@/blink2/blink2.hwp\" \"H8S/2600 Advanced, big endian\"\r\n"
    "\"blink2\" \"@W@/blink\" \"@W@/blink2/blink2.hwp\" \"H8S/2600 Advanced, big endian\"\r\n"
    "\"blink2\" \"@W@/blink2\" \"@W@/blink2/blink2.hwp\" \"H8S/2600 Advanced, big endian\"\r\n"
    "\"@W@/blink2/blink2start.src\" \"Assembly source\"\r\n"
    "\"@W@/blink2/blink2.c\" \"C source\"\r\n"
    "\"@W@/blink2/types_beep.c\" \"C source\"\r\n"
    "\"@W@/blink2/types_beep.h\" \"Header\"\r\n"
    "\"@W@/blink2/defaultsession.hsf\"\r\n"
    "\"output\" \"@W@/blink2/Debug\"\r\n";

// A section follows the project list, so a new project line added at the end of the file instead
// of the end of the list would show as a difference.
constexpr std::string_view kSourceWorkspaceFile =
    "[WORKSPACE]\r\n"
    "\"ws\" \"@W@\"\r\n"
    "[PROJECTS]\r\n"
    "\"blink\" \"@W@/blink\" \"@W@/blink/blink.hwp\" 0\r\n"
    "\"uart\" \"@W@/uart\" \"@W@/uart/uart.hwp\" 0\r\n"
    "[INFORMATION]\r\n"
    "\"Fixture workspace\"\r\n";

// The added line comes after uart's, the last of the list, and before [INFORMATION]. It ends in
// the same 0 as the lines around it, and the other lines keep their bytes.
constexpr std::string_view kExpectedWorkspaceFile =
    "[WORKSPACE]\r\n"
    "\"ws\" \"@W@\"\r\n"
    "[PROJECTS]\r\n"
    "\"blink\" \"@W@/blink\" \"@W@/blink/blink.hwp\" 0\r\n"
    "\"uart\" \"@W@/uart\" \"@W@/uart/uart.hwp\" 0\r\n"
    "\"blink2\" \"@W@/blink2\" \"@W@/blink2/blink2.hwp\" 0\r\n"
    "[INFORMATION]\r\n"
    "\"Fixture workspace\"\r\n";

// The seven copies of blink's files into blink2: source name, new name.
const std::vector<std::pair<std::string, std::string>> kCopies = {
    {"defaultsession.hsf", "defaultsession.hsf"},
    {"blink.tps", "blink2.tps"},
    {"blink.nav", "blink2.nav"},
    {"blinkstart.src", "blink2start.src"},
    {"blink.c", "blink2.c"},
    {"types_beep.c", "types_beep.c"},
    {"types_beep.h", "types_beep.h"},
};

// Builds the whole output of a successful run on a workspace that lists blink and uart. The echoes
// must bring their own line ends, since they go in as they are between the rewrite step and the
// register step.
std::string consoleOfCompletedRun(std::string_view oldName, std::string_view newName,
                                  std::string_view echoes) {
  // The old name follows the new-name question directly, because answers read from a pipe do not
  // appear in the output. The std::string wrappers are needed because C++20 has no + for a string
  // and a string_view.
  return e2e::dialogueUpToName({"blink", "uart"}) + std::string(oldName) + std::string(kSummaryTo) +
         std::string(newName) + line(kSummaryCopy) + line(kStepScan) + line(kStepDirectory) +
         line(kStepCopy) + line(kStepRewrite) + std::string(echoes) + line(kStepRegister) +
         line(kDone);
}

// The strictest of these runs: the output is compared as a whole, so one byte too many or too few
// on the console fails it, and so does a stray file in the workspace.
TEST(WholeRunE2e, DuplicatesProjectAndRegistersIt) {
  ScopedTempDir temp;
  e2e::Workspace ws = e2e::writeWorkspace(temp.path());
  const std::string& w = ws.dir;
  // These two writes replace the project file and the workspace file that writeWorkspace made; the
  // sources it wrote beside them stay and are what the run copies.
  writeBytes(w + "/blink/blink.hwp", e2e::expand(kSourceProjectFile, w));
  writeBytes(ws.file, e2e::expand(kSourceWorkspaceFile, w));
  // Taken after the fixture is complete and before the tool starts, so that a later difference can
  // come only from the run.
  auto before = testing_support::snapshotTree(w);

  // The three answers in the order of the questions: the workspace file, row 1 (blink), the new
  // name.
  e2e::RunResult result = e2e::runTool(ws.file + "\n1\nblink2\n");

  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.output,
            consoleOfCompletedRun("blink", "blink2", e2e::expand(kExpectedEchoes, w)));
  EXPECT_EQ(result.exitCode, 0);
  // A completed run pauses before it ends; the bound lies a little under three seconds to leave
  // room for timer inaccuracy.
  EXPECT_GE(result.seconds, 2.9);

  EXPECT_EQ(readBytes(w + "/blink2/blink2.hwp"), e2e::expand(kExpectedProjectFile, w));
  // The project file is rewritten, not copied, so it is missing from kCopies and is put in here.
  // With the seven copies the new folder must hold eight names.
  std::set<std::string> newFiles = {"blink2.hwp"};
  for (const auto& [source, copy] : kCopies) {
    EXPECT_EQ(readBytes(w + "/blink2/" + copy), readBytes(w + "/blink/" + source)) << copy;
    newFiles.insert(copy);
  }
  auto listed = listDirectory(w + "/blink2");
  // Comparing sets makes the order of the listing irrelevant, while a missing file and an
  // unexpected one both fail.
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), newFiles);

  EXPECT_EQ(readBytes(ws.file), e2e::expand(kExpectedWorkspaceFile, w));
  // The backup must hold the bytes from before the run, without the blink2 line.
  EXPECT_EQ(readBytes(ws.file + ".bak"), e2e::expand(kSourceWorkspaceFile, w));
  // No temporary file is left beside the workspace file.
  EXPECT_EQ(listDirectory(w),
            (std::vector<std::string>{"blink", "blink2", "uart", "ws.hws", "ws.hws.bak"}));
  // The source projects are untouched.
  auto after = testing_support::snapshotTree(w);
  for (const auto& [path, bytes] : before) {
    // The workspace file is the one path from before the run that may change, and it has been
    // compared above. New paths are not visited here, because the loop runs over the earlier
    // snapshot; the two listings cover those.
    if (path != "ws.hws") {
      EXPECT_EQ(after[path], bytes) << path;
    }
  }
}

// 257 is 256 + 1, so its low byte is 1, and row 1 of this two-row list is blink. A number beyond
// the list is thus not refused here but selects a row.
TEST(WholeRunE2e, Number257SelectsTheFirstRow) {
  ScopedTempDir temp;
  e2e::Workspace ws = e2e::writeWorkspace(temp.path());

  e2e::RunResult result = e2e::runTool(ws.file + "\n257\nblink3\n");

  ASSERT_FALSE(result.timedOut);
  std::string summary = "blink" + std::string(kSummaryTo) + "blink3" + line(kSummaryCopy);
  // The summary names the project that was really selected, so finding "blink" before the new name
  // proves the choice of row, whatever number was typed.
  EXPECT_NE(result.output.find(summary), std::string::npos) << result.output;
  EXPECT_TRUE(result.output.ends_with(line(kDone))) << result.output;
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(readBytes(ws.dir + "/blink3/blink3.c"), readBytes(ws.dir + "/blink/blink.c"));
}

TEST(WholeRunE2e, DeepWorkspacePathPutsProjectBesideWorkspaceFile) {
  ScopedTempDir temp;
  e2e::Workspace ws = e2e::writeWorkspace(temp.path() + "/a/deeper/path/to/the");
  // The snapshot starts at the temporary root and not at the workspace folder, so a project put
  // into one of the folders above the workspace would be noticed too.
  auto before = testing_support::snapshotTree(temp.path());

  e2e::RunResult result = e2e::runTool(ws.file + "\n2\nuart2\n");

  ASSERT_FALSE(result.timedOut);
  EXPECT_TRUE(result.output.ends_with(line(kDone))) << result.output;
  EXPECT_EQ(result.exitCode, 0);
  // Exactly the new project and the backup appear, and only the workspace file changes.
  auto after = testing_support::snapshotTree(temp.path());
  std::set<std::string> added;
  for (const auto& [path, bytes] : after) {
    // A path unknown to the first snapshot is collected as new; a known one must have kept its
    // content, except for the workspace file, which gains a line.
    if (!before.contains(path)) {
      added.insert(path);
    } else if (path != "a/deeper/path/to/the/ws/ws.hws") {
      EXPECT_EQ(bytes, before[path]) << path;
    }
  }
  const std::string w = "a/deeper/path/to/the/ws/";
  // Ten paths: the folder uart2 itself, since the snapshot lists folders as well, its eight files,
  // and the backup of the workspace file.
  EXPECT_EQ(added, (std::set<std::string>{w + "uart2", w + "uart2/uart2.hwp",
                                          w + "uart2/defaultsession.hsf", w + "uart2/uart2.tps",
                                          w + "uart2/uart2.nav", w + "uart2/uart2start.src",
                                          w + "uart2/uart2.c", w + "uart2/types_beep.c",
                                          w + "uart2/types_beep.h", w + "ws.hws.bak"}));
  EXPECT_EQ(readBytes(ws.file),
            e2e::workspaceText(ws.dir, {"blink", "uart"}, e2e::projectLine(ws.dir, "uart2")));
}

TEST(WholeRunE2e, RelativeWorkspacePathPutsProjectBesideWorkspaceFile) {
  ScopedTempDir temp;
  e2e::Workspace ws = e2e::writeWorkspace(temp.path());
  e2e::RunOptions options;
  // The typed "ws.hws" has no folder part, so it can be found only if the tool is started inside
  // the workspace folder.
  options.workingDirectory = ws.dir;

  e2e::RunResult result = e2e::runTool("ws.hws\n1\nblink2\n", options);

  ASSERT_FALSE(result.timedOut);
  EXPECT_TRUE(result.output.ends_with(line(kDone))) << result.output;
  EXPECT_EQ(result.exitCode, 0);
  for (const auto& [source, copy] : kCopies) {
    EXPECT_EQ(readBytes(ws.dir + "/blink2/" + copy), readBytes(ws.dir + "/blink/" + source));
  }
  EXPECT_EQ(listDirectory(ws.dir),
            (std::vector<std::string>{"blink", "blink2", "uart", "ws.hws", "ws.hws.bak"}));
  // The new project's paths are absolute, whatever way the workspace path was typed.
  const std::string n = ws.dir + "/blink2";
  // The expected line is spelled out from the absolute ws.dir, so a relative path carried over
  // from the answer into the workspace file would fail here.
  EXPECT_EQ(readBytes(ws.file),
            e2e::workspaceText(ws.dir, {"blink", "uart"},
                               "\"blink2\" \"" + n + "\" \"" + n + "/blink2.hwp\" 0\r\n"));
}

// Folders with blanks, an ASCII one and 開発 部/ファーム 開発 (in UTF-8): the project lines hold
// them in their quoted items, and so does the line the run adds, from which a second run copies.
TEST(WholeRunE2e, AWorkspaceUnderFoldersWithBlanksDuplicatesAndReruns) {
  // The second entry contains a slash and so makes two nested folders, each with a blank in its
  // name.
  for (const std::string folder : {"my work",
                                   "\xe9\x96\x8b\xe7\x99\xba \xe9\x83\xa8/"
                                   "\xe3\x83\x95\xe3\x82\xa1\xe3\x83\xbc\xe3\x83\xa0 "
                                   "\xe9\x96\x8b\xe7\x99\xba"}) {
    SCOPED_TRACE(folder);
    // A fresh directory for each folder name, so that the second pass does not meet the blink2 and
    // blink3 of the first.
    ScopedTempDir temp;
    const e2e::Workspace ws = testing_support::fixtureWorkspace(temp.path() + "/" + folder);
    testing_support::writeWorkspace(ws);

    e2e::RunResult result = e2e::runTool(ws.file + "\n1\nblink2\n");
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(result.output.starts_with(e2e::dialogueUpToName({"blink", "uart"}) + "blink" +
                                          std::string(kSummaryTo) + "blink2"))
        << result.output;
    EXPECT_TRUE(result.output.ends_with(line(kDone))) << result.output;
    EXPECT_EQ(readBytes(ws.dir + "/blink2/blink2.hwp"), e2e::projectFileText(ws.dir, "blink2"));
    for (const auto& [source, copy] : kCopies) {
      EXPECT_EQ(readBytes(ws.dir + "/blink2/" + copy), readBytes(ws.dir + "/blink/" + source));
    }
    // Kept for the checks after the second run, which must leave this line in place and add its
    // own behind it.
    const std::string registered = e2e::projectLine(ws.dir, "blink2");
    EXPECT_EQ(readBytes(ws.file), e2e::workspaceText(ws.dir, {"blink", "uart"}, registered));

    // The second run lists the new project's line whole and copies from it.
    result = e2e::runTool(ws.file + "\n3\nblink3\n");
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The menu now has three rows, and row 3 is the line that the first run wrote. A path cut at a
    // blank in that line would make this second run fail.
    EXPECT_TRUE(result.output.starts_with(e2e::dialogueUpToName({"blink", "uart", "blink2"}) +
                                          "blink2" + std::string(kSummaryTo) + "blink3"))
        << result.output;
    EXPECT_EQ(readBytes(ws.dir + "/blink3/blink3.hwp"), e2e::projectFileText(ws.dir, "blink3"));
    for (const auto& [source, copy] : kCopies) {
      std::string copied = copy;
      // kCopies gives the names of the first copy, so the six characters of "blink2" are
      // exchanged: "blink2start.src" becomes "blink3start.src", while "types_beep.c" stays. The
      // bytes are compared with blink's own files, which shows that nothing was lost over two
      // generations.
      if (copied.starts_with("blink2")) copied.replace(0, 6, "blink3");
      EXPECT_EQ(readBytes(ws.dir + "/blink3/" + copied), readBytes(ws.dir + "/blink/" + source));
    }
    EXPECT_EQ(readBytes(ws.file),
              e2e::workspaceText(ws.dir, {"blink", "uart"},
                                 registered + e2e::projectLine(ws.dir, "blink3")));
    // The second run replaces the backup of the first: it holds the state between the runs, with
    // blink2 listed and blink3 not yet.
    EXPECT_EQ(readBytes(ws.file + ".bak"),
              e2e::workspaceText(ws.dir, {"blink", "uart"}, registered));
  }
}

// Option strings name the project's folder wherever an item begins; the new project file names
// the new folder there, the header an option names is copied, and the review tells each line
// that still names the old folder, and only those.
TEST(WholeRunE2e, OptionStringsNameTheNewFolderAndTheReviewTellsWhatStillNamesTheOld) {
  ScopedTempDir temp;
  e2e::Workspace ws = e2e::writeWorkspace(temp.path());
  const std::string& w = ws.dir;
  writeBytes(w + "/blink/blink.hwp", option_strings::filled(option_strings::kProjectFile, w, '/'));
  // This header lies in a subfolder and is not among the files the fixture writes; it reaches the
  // copy because an option names it.
  std::filesystem::create_directories(w + "/blink/inc");
  writeBytes(w + "/blink/inc/cfg.h", "#define CFG 1\r\n");
  // The sibling's name begins with "blink", so a plain prefix match that did not stop at the end
  // of a folder name would take its paths for the project's own.
  std::filesystem::create_directories(w + "/blink_lib");
  writeBytes(w + "/blink_lib/z.c", "/* the sibling's */\r\n");

  e2e::RunResult result = e2e::runTool(ws.file + "\n1\nblink2\n");

  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(result.output.ends_with(line(kDone))) << result.output;
  const std::string written = readBytes(w + "/blink2/blink2.hwp");
  EXPECT_EQ(written, option_strings::filled(option_strings::kNewProjectFile, w, '/'));
  EXPECT_EQ(readBytes(w + "/blink2/inc/cfg.h"), "#define CFG 1\r\n");
  // The line end straight after the 1 makes the count exact; "10" would not match.
  EXPECT_NE(result.output.find(line(std::string(kNamedFilesCopied) + ": 1")), std::string::npos)
      << result.output;
  // The sibling's line is neither changed, nor copied from, nor told.
  EXPECT_EQ(result.output.find("blink_lib"), std::string::npos) << result.output;
  EXPECT_FALSE(std::filesystem::exists(w + "/blink2/z.c"));
  // The glued option alone: letter case tells folders apart here.
  const std::vector<int> told = option_strings::linesTold(
      result.output, std::string(kStillNamesOldDirectory) + ": " + w + "/blink2/blink2.hwp");
  // The expected lines are worked out from the written file itself, independently of what the tool
  // reported.
  EXPECT_EQ(told, option_strings::linesNaming(written, w + "/blink", w + "/blink2", '/', false));
  // The fixed number guards the comparison above, which would also pass if both lists were empty.
  EXPECT_EQ(told, std::vector<int>{16});
}

}  // namespace
