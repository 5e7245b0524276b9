// Bad input through pipes to the built tool: each gives a clear message or a sound result, no
// crash, no hang and nothing lost. The runs take the tool's real pauses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "console/messages.h"
#include "fault_support.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using faults::contains;
using faults::ProcessResult;
using faults::Tree;
using testing_support::line;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::writeBytes;

// The input holds the answers one per line in the order the tool asks for them: workspace path,
// project number, new name.
ProcessResult runTool(std::string_view input) {
  return faults::runProcess({faults::toolPath()}, input);
}

// No crash, no hang, nothing on standard error, and exit code 0 (done or refused) or 1 (failed,
// and said so).
void expectSound(const ProcessResult& result) {
  // A failed ASSERT leaves this helper alone, not the calling test, which goes on with its own
  // checks. The later lines read the exit code and output, so they need a process that started and
  // ended by itself.
  ASSERT_TRUE(result.started) << result.errors;
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.signal, 0);
  EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1) << result.exitCode;
  EXPECT_EQ(result.errors, "");
  // Exit code 1 has to come with the failure text and without kDone. Exit code 0 covers both a
  // finished and a refused run, so callers check the message themselves.
  if (result.exitCode == 1) {
    EXPECT_TRUE(faults::namesFailure(result.output));
    EXPECT_TRUE(contains(result.output, kNotCompleted));
    EXPECT_FALSE(contains(result.output, kDone));
  }
}

// A run with `input` ends in the refusal `message`, soundly, and changes nothing under `dir`.
void expectRefused(const std::string& dir, const std::string& input, std::string_view message) {
  // The snapshot has to precede the run, since the last check compares the tree with it to show
  // that a refusal leaves the files as they were.
  const Tree before = faults::snapshotTree(dir);
  ProcessResult result = runTool(input);
  expectSound(result);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(contains(result.output, message)) << result.output;
  EXPECT_EQ(faults::snapshotTree(dir), before);
}

void expectNoTemporaryFile(const std::string& dir) {
  for (const auto& [path, entry] : faults::snapshotTree(dir)) {
    EXPECT_FALSE(faults::isTemporaryName(path)) << "left behind: " << path;
  }
}

// The workspace line of the new project blink2 of a fixture at `dir`.
std::string blink2Line(const std::string& dir) {
  // Four items: name, directory, project file and a 0. The line end is left to the caller because
  // it follows the style of the workspace.
  return "\"blink2\" \"" + dir + "/blink2\" \"" + dir + "/blink2/blink2.hwp\" 0";
}

// `workspace` with the line of blink2 inserted at the start of the line holding
// "[INFORMATION]", ended as that line is.
std::string registered(const std::string& workspace, const std::string& dir) {
  // The header must be present in the workspace. The test that cuts it off builds its expected
  // text itself.
  std::size_t at = workspace.find("[INFORMATION]");
  // The search runs backwards to the line feed that ends the previous line. In
  // "a\r\n[INFORMATION]\r\n" the header is at 3 and that line feed at 2, so the insertion point is
  // 3. With no earlier line feed the header is in the first line and the point is 0.
  std::size_t lineStart = workspace.rfind('\n', at);
  lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
  // This is the line feed of the header's own line; a CR just before it selects CRLF. The test for
  // lineFeed > 0 keeps the index from wrapping below zero.
  std::size_t lineFeed = workspace.find('\n', at);
  std::string ending =
      lineFeed != std::string::npos && lineFeed > 0 && workspace[lineFeed - 1] == '\r' ? "\r\n"
                                                                                       : "\n";
  std::string result = workspace;
  result.insert(lineStart, blink2Line(dir) + ending);
  return result;
}

// The position moves past the inserted text, so a replacement that contains the searched text, as
// "/blink2" contains "/blink", is not found again and the loop ends. The searched text must not be
// empty, or it would match at every position.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

// The project file of blink rewritten for blink2: its own file names, its directory and, in
// the details line, its name. Every path of the sample's project file stands alone in a line.
std::string rewrittenForBlink2(std::string hwp, const std::string& dir) {
  const std::string old = dir + "/blink";
  const std::string now = dir + "/blink2";
  // The whole file names go first. If the directory rule for old + "/" ran earlier,
  // "/ws/blink/blink.hwp" would become "/ws/blink2/blink.hwp", which this pattern no longer
  // matches, and the file would keep its old name.
  hwp = replaced(hwp, old + "/blink.hwp", now + "/blink2.hwp");
  hwp = replaced(hwp, old + "/blinkstart.src", now + "/blink2start.src");
  // The closing quote ties the match to a path that ends in blink.c, so a longer name that merely
  // begins that way keeps its name.
  hwp = replaced(hwp, old + "/blink.c\"", now + "/blink2.c\"");
  // What is left are files that keep their names: "/ws/blink/types_beep.c" becomes
  // "/ws/blink2/types_beep.c". Paths already rewritten don't match, because a 2 now stands where
  // the slash would have to be.
  hwp = replaced(hwp, old + "/", now + "/");
  // The directory by itself, with no slash after it, is followed by its closing quote.
  hwp = replaced(hwp, old + "\"", now + "\"");
  // The header is part of the pattern so that a quoted "blink" elsewhere is left alone. In a
  // project file without that header this step changes nothing.
  return replaced(hwp, "[PROJECT_DETAILS]\r\n\"blink\" ", "[PROJECT_DETAILS]\r\n\"blink2\" ");
}

// Expects a whole run that duplicated blink to blink2: the new workspace, the backup of the old
// one, the rewritten project file, the copies, and no temporary file.
void expectDuplicated(const ProcessResult& result, const std::string& dir,
                      const std::string& workspacePath, const std::string& oldWorkspace,
                      const std::string& oldProjectFile) {
  expectSound(result);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(contains(result.output, kDone));
  // workspacePath is the path given to the tool and may be a link inside dir. Reading follows the
  // link, while the backup is expected beside the path as given.
  EXPECT_EQ(readBytes(workspacePath), registered(oldWorkspace, dir));
  EXPECT_EQ(readBytes(workspacePath + ".bak"), oldWorkspace);
  EXPECT_EQ(readBytes(dir + "/blink2/blink2.hwp"), rewrittenForBlink2(oldProjectFile, dir));
  EXPECT_EQ(readBytes(dir + "/blink2/blink2.c"), readBytes(dir + "/blink/blink.c"));
  expectNoTemporaryFile(dir);
}

// Bytes from a fixed pseudo-random sequence, every value included.
std::string noise(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    // Unsigned arithmetic wraps at 32 bits, so the sequence is the same on every run. The byte
    // comes from the top eight bits because the low ones repeat quickly; the lowest just
    // alternates. Seed 1 becomes 1015568748, whose top byte is 60.
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<char>(seed >> 24);
  }
  return bytes;
}

TEST(BadInput, WorkspaceFilesWithNoProjectListEndInARefusal) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"binary", noise(200 * 1024, 7)},
      {"blanks only", " \t \t"},
  };
  for (const auto& [label, bytes] : cases) {
    SCOPED_TRACE(label);
    ScopedTempDir temp;
    const std::string workspace = temp.file("ws.hws");
    writeBytes(workspace, bytes);
    // With no project to choose from, even the number 1 is out of range, so the refusal comes at
    // the second question.
    expectRefused(temp.path(), workspace + "\n1\nblink2\n", kInvalidNumber);
  }
}

TEST(BadInput, BinaryProjectListIsListedAndItsPathsFailToOpen) {
  ScopedTempDir temp;
  const std::string workspace = temp.file("ws.hws");
  // The header is sound and a quote opens the first item, so the noise is read as project lines
  // instead of being passed over.
  std::string bytes = "[PROJECTS]\r\n\"" + noise(100 * 1024, 11);
  writeBytes(workspace, bytes);
  const Tree before = faults::snapshotTree(temp.path());
  ProcessResult result = runTool(workspace + "\n1\nblink2\n");
  // Either exit code is accepted here; what the test fixes is that a project is listed and that
  // nothing on disk changes.
  expectSound(result);
  EXPECT_TRUE(contains(result.output, "1 : ")) << "no project was listed";
  EXPECT_EQ(faults::snapshotTree(temp.path()), before);
}

TEST(BadInput, TenThousandProjectsAreReadAndTheFirstTwentyListed) {
  ScopedTempDir temp;
  faults::Fixture fixture = faults::makeFixture(temp.path() + "/ws");
  std::string workspace = readBytes(fixture.workspace);
  std::string extra;
  // The fixture already lists two projects, so counting from 3 makes each name agree with its row,
  // and the total is 10000.
  for (int k = 3; k <= 10000; ++k) {
    std::string name = "p" + std::to_string(k);
    extra += "\"" + name + "\" \"" + fixture.dir + "/" + name + "\" \"" + fixture.dir + "/" + name +
             "/" + name + ".hwp\" 0\r\n";
  }
  workspace.insert(workspace.find("[INFORMATION]"), extra);
  writeBytes(fixture.workspace, workspace);
  const std::string projectFile = readBytes(fixture.dir + "/blink/blink.hwp");

  ProcessResult result = runTool(fixture.workspace + "\n1\nblink2\n");
  expectDuplicated(result, fixture.dir, fixture.workspace, workspace, projectFile);
  // The line end is part of the text, so a longer name starting with p20 would not pass.
  EXPECT_TRUE(contains(result.output, "20 : p20\r\n"));
  EXPECT_FALSE(contains(result.output, "21 : "));
  EXPECT_TRUE(contains(result.output, kTooManyProjects));
}

TEST(BadInput, TwentyMegabyteAnswerIsCutAndRefused) {
  ScopedTempDir temp;
  faults::Fixture fixture = faults::makeFixture(temp.path() + "/ws");
  const Tree before = faults::snapshotTree(fixture.dir);
  ProcessResult result = runTool(std::string(20 << 20, 'a') + "\n1\nblink2\n");
  expectSound(result);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(contains(result.output, kNotWorkspaceFile));
  // The answer has 20971520 bytes, so an output below 4096 shows that it is not echoed back whole.
  EXPECT_LT(result.output.size(), 4096u);
  EXPECT_EQ(faults::snapshotTree(fixture.dir), before);
}

TEST(BadInput, TwentyMegabyteLinesPassThroughWhole) {
  ScopedTempDir temp;
  faults::Fixture fixture = faults::makeFixture(temp.path() + "/ws");
  const std::size_t size = 20 << 20;
  // The workspace ends in a line of 20 MB without a line end; the project file holds one that
  // names the project's directory, so it is rewritten and echoed.
  std::string workspace = readBytes(fixture.workspace) + "\"" + std::string(size, 'y');
  writeBytes(fixture.workspace, workspace);
  const std::string projectPath = fixture.dir + "/blink/blink.hwp";
  // The path lies under blink's directory and keeps its file name, so the directory rule of
  // rewrittenForBlink2 covers this line too.
  std::string projectFile =
      readBytes(projectPath) + "\"" + fixture.dir + "/blink/big.dat\" " + std::string(size, 'x');
  projectFile += "\r\n";
  writeBytes(projectPath, projectFile);

  ProcessResult result = runTool(fixture.workspace + "\n1\nblink2\n");
  // The comparisons are byte for byte, so a long line that was cut, split or given a line end
  // would show in the workspace, its backup or the project file.
  expectDuplicated(result, fixture.dir, fixture.workspace, workspace, projectFile);
  EXPECT_TRUE(contains(result.output, "\"" + fixture.dir + "/blink2/big.dat\" xxxx"));
  EXPECT_GT(result.output.size(), size);
}

// A project of our own with NUL bytes and lone CRs in every file.
TEST(BadInput, NulBytesAndLoneCarriageReturnsPassThroughEveryFile) {
  ScopedTempDir temp;
  const std::string dir = temp.file("ws");
  // Built by length, because appending the literal "\0" would add nothing: a C string ends at its
  // first NUL.
  const std::string nul(1, '\0');
  fs::create_directories(dir + "/blink");
  // The last project line ends in CR CR LF and the file in a lone CR. The header's line ends in
  // CRLF, so the new line is expected with CRLF, right after that doubled CR.
  const std::string workspace = "[WORKSPACE]\r\n\"sample\" \"" + dir + "\"\r\n" + nul +
                                "\r\nlone\rCR\r\n[PROJECTS]\r\n\"blink\" \"" + dir + "/blink\" \"" +
                                dir + "/blink/blink.hwp\" 0\r\n\"uart\" \"" + dir + "/uart\" \"" +
                                dir + "/uart/uart.hwp\" 0\r\r\n[INFORMATION]\r\n" + "\"text" + nul +
                                "with NUL\"\r\n\"lone\rCR\"\r";
  writeBytes(dir + "/ws.hws", workspace);
  const std::string d = dir + "/blink";
  // The line shapes that rewrittenForBlink2 searches for are kept: each path under blink is
  // followed by a slash or a quote, and the name comes directly after the details header.
  const std::string projectFile = "[PROJECT_DETAILS]\r\n\"blink\" \"" + d + "\" \"" + d +
                                  "/blink.hwp\" \"H8S/2600 target\"\r\n[FILES]\r\n\"" + d +
                                  "/blinkstart.src\" \"Assembly\rsource\"\r\n\"" + d +
                                  "/blink.c\"" + nul + "\"C source\"\r\n\"" + d +
                                  "/types_beep.c\" \"C source\"\r\r\n[SESSIONS]\r\n\"" + d +
                                  "/defaultsession.hsf\"\r\nlone\rCR\rline\r\n" + nul + nul +
                                  "\r\n[OPTIONS,Debug]\r\n" + "\"output\" \"" + d + "/Debug\"\r";
  writeBytes(d + "/blink.hwp", projectFile);
  std::uint32_t seed = 1;
  for (const char* name : {"blinkstart.src", "blink.c", "blink.tps", "blink.nav",
                           "defaultsession.hsf", "types_beep.c", "types_beep.h"}) {
    // Each file gets its own seed, so two copies that were swapped would differ from their
    // sources. The fixed tail puts a NUL and lone CRs at the very end, whatever the noise holds.
    writeBytes(d + "/" + name, noise(3000, seed++) + "\r" + nul + "\r");
  }

  ProcessResult result = runTool(dir + "/ws.hws\n1\nblink2\n");
  expectDuplicated(result, dir, dir + "/ws.hws", workspace, projectFile);
  // expectDuplicated compares blink.c alone among the copies; these two add a renamed file and one
  // that keeps its name.
  EXPECT_EQ(readBytes(dir + "/blink2/blink2start.src"), readBytes(d + "/blinkstart.src"));
  EXPECT_EQ(readBytes(dir + "/blink2/types_beep.h"), readBytes(d + "/types_beep.h"));
}

TEST(BadInput, ProjectListWithoutInformationHeaderGetsTheLineAtTheEnd) {
  for (bool lastLineEnded : {true, false}) {
    SCOPED_TRACE(lastLineEnded ? "last line ended" : "last line without a line end");
    ScopedTempDir temp;
    faults::Fixture fixture = faults::makeFixture(temp.path() + "/ws");
    std::string workspace = readBytes(fixture.workspace);
    workspace.resize(workspace.find("[INFORMATION]"));
    // The two bytes removed are the CRLF of the last project line.
    if (!lastLineEnded) workspace.resize(workspace.size() - 2);
    writeBytes(fixture.workspace, workspace);
    ProcessResult result = runTool(fixture.workspace + "\n1\nblink2\n");
    expectSound(result);
    EXPECT_EQ(result.exitCode, 0);
    // The missing line end has to be written before the new line, or the new project would be
    // joined to the last one. The backup below must still lack it.
    EXPECT_EQ(readBytes(fixture.workspace),
              workspace + (lastLineEnded ? "" : "\r\n") + blink2Line(fixture.dir) + "\r\n");
    EXPECT_EQ(readBytes(fixture.workspace + ".bak"), workspace);
    expectNoTemporaryFile(fixture.dir);
  }
}

TEST(BadInput, ProjectFileWithoutDetailsHeaderIsRegisteredFromItsOwnPaths) {
  ScopedTempDir temp;
  faults::Fixture fixture = faults::makeFixture(temp.path() + "/ws");
  const std::string projectPath = fixture.dir + "/blink/blink.hwp";
  std::string projectFile = readBytes(projectPath);
  // Everything before the file list goes, the details header included, so the expected project
  // file differs from the old one in its paths alone.
  projectFile.erase(0, projectFile.find("[FILES]"));
  writeBytes(projectPath, projectFile);
  const std::string workspace = readBytes(fixture.workspace);
  ProcessResult result = runTool(fixture.workspace + "\n1\nblink2\n");
  expectDuplicated(result, fixture.dir, fixture.workspace, workspace, projectFile);
}

TEST(BadInput, ProjectLinesWithFewerItemsFailCleanlyAndStayInTheFile) {
  // The rows hold two quoted items, one item, a bare word and a lone quote, none of them the four
  // items of a full project line.
  const std::string odd = "\"two\" \"@W@/two\"\r\n\"one\"\r\nbare\r\n\"\r\n";
  // Rows 3 to 6 are the odd lines; row 1 is still a sound project.
  for (const char* number : {"3", "4", "5", "6", "1"}) {
    SCOPED_TRACE(std::string("project ") + number);
    ScopedTempDir temp;
    faults::Fixture fixture = faults::makeFixture(temp.path() + "/ws");
    std::string workspace = readBytes(fixture.workspace);
    workspace.insert(workspace.find("[INFORMATION]"), faults::placed(odd, fixture.dir));
    writeBytes(fixture.workspace, workspace);
    const Tree before = faults::snapshotTree(fixture.dir);
    const std::string projectFile = readBytes(fixture.dir + "/blink/blink.hwp");
    ProcessResult result = runTool(fixture.workspace + "\n" + number + "\nblink2\n");
    // The view makes this compare the text; two char pointers would compare addresses.
    if (std::string_view(number) == "1") {
      // The expected workspace is built from the text with the odd lines in it, so they must come
      // through unchanged and in place.
      expectDuplicated(result, fixture.dir, fixture.workspace, workspace, projectFile);
      continue;
    }
    expectSound(result);
    EXPECT_TRUE(contains(result.output, "6 : ")) << "the odd lines were not listed";
    EXPECT_EQ(faults::snapshotTree(fixture.dir), before);
  }
}

TEST(BadInput, WorkspacePathThatIsNoRegularFileIsReported) {
  ScopedTempDir temp;
  const std::string folder = temp.file("folder.hws");
  fs::create_directory(folder);
  const std::string fifo = temp.file("fifo.hws");
  // Nothing ever opens the other end, so a plain blocking open for reading would wait until the
  // time limit, which expectSound reports.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {folder, fifo}) {
    SCOPED_TRACE(path);
    const Tree before = faults::snapshotTree(temp.path());
    ProcessResult result = runTool(path + "\n1\nblink2\n");
    expectSound(result);
    EXPECT_EQ(result.exitCode, 1);
    // The output is matched at both ends because the reason in the middle comes from the system
    // and differs between a directory and a pipe. The error follows the question on the same line,
    // since piped input is not echoed.
    const std::string opening =
        line(kBanner) + std::string(kAskWorkspace) + std::string(kCannotOpen) + ": " + path + ": ";
    const std::string ending = "\r\n" + line(kNotCompleted);
    EXPECT_TRUE(result.output.starts_with(opening)) << result.output;
    EXPECT_TRUE(result.output.ends_with(ending)) << result.output;
    // A reason stands between the path and the line end.
    EXPECT_GT(result.output.size(), opening.size() + ending.size()) << result.output;
    EXPECT_EQ(faults::snapshotTree(temp.path()), before);
  }
}

TEST(BadInput, WorkspaceFileThatIsALinkIsReplacedThroughIt) {
  ScopedTempDir temp;
  faults::Fixture fixture = faults::makeFixture(temp.path() + "/ws");
  const std::string link = fixture.dir + "/link.hws";
  // The relative target is resolved from the directory of the link, where the workspace lies.
  fs::create_symlink("sample.hws", link);
  const std::string workspace = readBytes(fixture.workspace);
  const std::string projectFile = readBytes(fixture.dir + "/blink/blink.hwp");
  ProcessResult result = runTool(link + "\n1\nblink2\n");
  expectDuplicated(result, fixture.dir, link, workspace, projectFile);
  // Renaming a new file over the link's own path would turn it into a regular file and leave
  // sample.hws old, so the link, its target and the file behind it are each checked.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "sample.hws");
  EXPECT_EQ(readBytes(fixture.workspace), registered(workspace, fixture.dir));
  EXPECT_FALSE(fs::is_symlink(link + ".bak"));
}

TEST(BadInput, NewProjectDirectoryThatIsALinkIsRefused) {
  // A check that follows links reports a dangling one as not existing, yet the name is taken all
  // the same.
  for (bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling link" : "link to a directory");
    ScopedTempDir temp;
    faults::Fixture fixture = faults::makeFixture(temp.path() + "/ws");
    fs::create_directory(temp.file("elsewhere"));
    fs::create_symlink(dangling ? temp.file("nowhere") : temp.file("elsewhere"),
                       fixture.dir + "/blink2");
    // The whole temporary directory is compared, not just the fixture, so anything created through
    // the link in elsewhere or at nowhere would show.
    expectRefused(temp.path(), fixture.workspace + "\n1\nblink2\n", kNameTakenByPath);
  }
}

TEST(BadInput, BackupThatIsALinkIsReplacedAndItsTargetKept) {
  ScopedTempDir temp;
  faults::Fixture fixture = faults::makeFixture(temp.path() + "/ws");
  const std::string victim = temp.file("victim.txt");
  writeBytes(victim, "a file of the user's\r\n");
  // The target lies outside the workspace directory. Writing the backup through the link would
  // overwrite it, so the link itself has to give way to a regular file.
  fs::create_symlink(victim, fixture.workspace + ".bak");
  const std::string workspace = readBytes(fixture.workspace);
  const std::string projectFile = readBytes(fixture.dir + "/blink/blink.hwp");
  ProcessResult result = runTool(fixture.workspace + "\n1\nblink2\n");
  expectDuplicated(result, fixture.dir, fixture.workspace, workspace, projectFile);
  EXPECT_FALSE(fs::is_symlink(fixture.workspace + ".bak"));
  EXPECT_EQ(readBytes(victim), "a file of the user's\r\n");
}

}  // namespace
