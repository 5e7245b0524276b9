// Runs that cannot do their job: each failure is reported with the path and the system's
// reason, the run ends with exit code 1 and without the completion message, and the workspace
// file keeps its bytes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "e2e_support.h"

namespace {

using e2e::line;
using testing_support::fileExists;
using testing_support::listDirectory;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::writeBytes;

std::string failureLine(std::string_view what, std::string_view path, int error) {
  return std::string(what) + ": " + std::string(path) + ": " + std::strerror(error) + "\r\n";
}

std::string summary(std::string_view oldName, std::string_view newName) {
  return std::string(oldName) + std::string(kSummaryTo) + std::string(newName) + line(kSummaryCopy);
}

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

TEST(FailuresE2e, MissingWorkspaceFileIsReported) {
  ScopedTempDir temp;
  const std::string path = temp.file("missing.hws");

  e2e::RunResult result = e2e::runTool(path + "\n1\nblink2\n");

  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.output,
            e2e::dialogueStart() + failureLine(kCannotOpen, path, ENOENT) + line(kNotCompleted));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_GE(result.seconds, 2.9);
  EXPECT_TRUE(listDirectory(temp.path()).empty());
}

TEST(FailuresE2e, MissingProjectFileEndsRunBeforeAnythingIsCreated) {
  ScopedTempDir temp;
  e2e::Workspace ws = e2e::writeWorkspace(temp.path());
  const std::string projectFile = ws.dir + "/blink/blink.hwp";
  std::filesystem::remove(projectFile);
  auto before = testing_support::snapshotTree(temp.path());

  e2e::RunResult result = e2e::runTool(ws.file + "\n1\nblink2\n");

  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.output, e2e::dialogueUpToName({"blink", "uart"}) + summary("blink", "blink2") +
                               line(kStepScan) + failureLine(kCannotOpen, projectFile, ENOENT) +
                               line(kNotCompleted));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(testing_support::snapshotTree(temp.path()), before);
}

// Checks what a run that failed in its last two steps leaves: the message, exit code 1, the
// workspace file's old bytes, and no temporary file beside it.
void expectWorkspaceKept(const e2e::RunResult& result, const e2e::Workspace& ws,
                         const std::string& oldWorkspace, std::string_view failure) {
  EXPECT_TRUE(contains(result.output, failure)) << result.output;
  EXPECT_TRUE(result.output.ends_with(line(kNotCompleted))) << result.output;
  EXPECT_FALSE(contains(result.output, line(kDone))) << result.output;
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(readBytes(ws.file), oldWorkspace);
  for (const std::string& name : listDirectory(ws.dir)) {
    EXPECT_TRUE(name == "blink" || name == "blink2" || name == "uart" || name == "ws.hws" ||
                name == "ws.hws.bak")
        << "left behind: " << name;
  }
  if (std::filesystem::is_regular_file(ws.file + ".bak")) {
    EXPECT_EQ(readBytes(ws.file + ".bak"), oldWorkspace);
  }
}

TEST(FailuresE2e, NewProjectFileThatCannotBeWrittenIsNotRegistered) {
  ScopedTempDir temp;
  e2e::Workspace ws = e2e::writeWorkspace(temp.path());
  const std::string oldWorkspace = readBytes(ws.file);
  // The copied files are smaller than the limit; the new project file is larger.
  e2e::RunOptions options;
  options.fileSizeLimit = 256;
  ASSERT_GT(e2e::projectFileText(ws.dir, "blink2").size(), 256u);

  e2e::RunResult result = e2e::runTool(ws.file + "\n1\nblink2\n", options);

  ASSERT_FALSE(result.timedOut);
  expectWorkspaceKept(result, ws, oldWorkspace,
                      failureLine(kCannotWrite, ws.dir + "/blink2/blink2.hwp", EFBIG));
  EXPECT_FALSE(contains(result.output, line(kStepRegister))) << result.output;
  EXPECT_FALSE(fileExists(ws.file + ".bak"));
}

TEST(FailuresE2e, WorkspaceThatCannotBeWrittenKeepsItsBytes) {
  ScopedTempDir temp;
  e2e::Workspace ws = e2e::writeWorkspace(temp.path());
  // A workspace larger than the new project file: its backup fits the limit exactly, and its
  // new version, one line longer, does not.
  std::string information;
  for (int note = 0; note < 40; ++note) {
    information += "\"note " + std::to_string(note) + " of the fixture workspace\"\r\n";
  }
  writeBytes(ws.file, e2e::workspaceText(ws.dir, {"blink", "uart"}, "", information));
  const std::string oldWorkspace = readBytes(ws.file);
  ASSERT_GT(oldWorkspace.size(), 2 * e2e::projectFileText(ws.dir, "blink2").size());
  e2e::RunOptions options;
  options.fileSizeLimit = oldWorkspace.size();

  e2e::RunResult result = e2e::runTool(ws.file + "\n1\nblink2\n", options);

  ASSERT_FALSE(result.timedOut);
  std::string failure = std::string(": ") + std::strerror(EFBIG) + "\r\n";
  expectWorkspaceKept(result, ws, oldWorkspace, std::string(kCannotWrite));
  EXPECT_TRUE(contains(result.output, failure)) << result.output;
  EXPECT_TRUE(contains(result.output, line(kStepRegister))) << result.output;
  // The new project that was made is taken back, so that the name can be used again.
  EXPECT_FALSE(fileExists(ws.dir + "/blink2"));
  EXPECT_TRUE(contains(result.output, line(kNewProjectRemoved))) << result.output;
}

TEST(FailuresE2e, BackupThatCannotBePutInPlaceKeepsWorkspace) {
  ScopedTempDir temp;
  e2e::Workspace ws = e2e::writeWorkspace(temp.path());
  const std::string oldWorkspace = readBytes(ws.file);
  // A directory where the backup goes makes the rename of the finished backup fail.
  std::filesystem::create_directory(ws.file + ".bak");
  writeBytes(ws.file + ".bak/kept", "kept");

  e2e::RunResult result = e2e::runTool(ws.file + "\n1\nblink2\n");

  ASSERT_FALSE(result.timedOut);
  expectWorkspaceKept(result, ws, oldWorkspace,
                      std::string(kCannotReplace) + ": " + ws.file + ".bak: ");
  EXPECT_EQ(readBytes(ws.file + ".bak/kept"), "kept");
}

TEST(FailuresE2e, RunUnderAFileSizeLimitEndsWithANamedFailure) {
  ScopedTempDir temp;
  e2e::Workspace ws = e2e::writeWorkspace(temp.path());
  constexpr std::uint64_t kLimit = 4096;
  std::string information;
  for (int note = 0; information.size() <= kLimit; ++note) {
    information += "\"note " + std::to_string(note) + " of the fixture workspace\"\r\n";
  }
  writeBytes(ws.file, e2e::workspaceText(ws.dir, {"blink", "uart"}, "", information));
  const std::string oldWorkspace = readBytes(ws.file);
  ASSERT_GT(oldWorkspace.size(), kLimit);
  ASSERT_LT(e2e::projectFileText(ws.dir, "blink2").size(), kLimit);
  // The limit's signal keeps its default action here, which would end a tool that did not
  // ignore it before its report and its clean-up.
  e2e::RunOptions options;
  options.fileSizeLimit = kLimit;

  e2e::RunResult result = e2e::runTool(ws.file + "\n1\nblink2\n", options);

  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 1) << result.output;
  // Whichever of the backup and the new version is written out first names itself.
  const std::string ending = line(kNewProjectRemoved) + line(kNotCompleted);
  EXPECT_TRUE(
      result.output.ends_with(failureLine(kCannotWrite, ws.file + ".bak", EFBIG) + ending) ||
      result.output.ends_with(failureLine(kCannotWrite, ws.file, EFBIG) + ending))
      << result.output;
  expectWorkspaceKept(result, ws, oldWorkspace, std::string(kCannotWrite));
  for (const std::string& name : listDirectory(ws.dir)) {
    EXPECT_FALSE(name.starts_with(".projdup-") && name.ends_with(".tmp"))
        << "left behind: " << name;
  }
  EXPECT_FALSE(fileExists(ws.dir + "/blink2"));
}

}  // namespace
