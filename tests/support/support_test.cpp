// The test support itself: its trouble fails the current test (or ends a program without a test
// framework), the templates' placeholders, the sample's copy names its own files with this
// system's separator, a large file's snapshot sees it change unread, the child-process runner,
// and the promise checks catch each kind of damage they speak of.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "console/messages.h"
#include "platform/platform.h"
#include "promises.h"
#include "sample_workspace.h"
#include "test_support.h"
#include "workspace_files.h"
#ifndef _WIN32
#include <signal.h>

#include "child_process.h"
#endif

namespace {

using testing_support::Entry;
using testing_support::Tree;

// Each statement must add exactly one nonfatal failure holding the given text, so the helpers have
// to report once and then return to the test.
TEST(TestSupport, TroubleFailsTheCurrentTest) {
  testing_support::ScopedTempDir temp;
  EXPECT_NONFATAL_FAILURE(testing_support::readBytes(temp.file("missing")), "cannot read");
  // The folders "no/such" do not exist and opening a stream creates none, so the write fails
  // whatever rights the user has.
  EXPECT_NONFATAL_FAILURE(testing_support::writeBytes(temp.file("no") + "/such/file", "x"),
                          "cannot write");
}

TEST(TestSupportDeathTest, TroubleWithoutAHandlerEndsTheProgram) {
  // The statement runs in a child process, so taking the handler out there leaves this program's
  // own in place. The text is looked for in what the child prints to standard error.
  EXPECT_DEATH(
      {
        testing_support::setTroubleHandler(nullptr);
        testing_support::reportTrouble("a fixture that cannot be written");
      },
      "a fixture that cannot be written");
}

TEST(TestSupport, FillsInEveryPlaceholderInOnePass) {
  using testing_support::fillIn;
  // The separator given replaces "@/@" alone: the "/" inside "/w/d" stays, though the separator is
  // a backslash.
  EXPECT_EQ(fillIn("@W@@/@ws.hws \"@D@@/@a.c\" @N@@/@", "/w", "/w/d", "/w/n", '\\'),
            "/w\\ws.hws \"/w/d\\a.c\" /w/n\\");
  // What a place holds is not read again, and a placeholder without a place stays.
  EXPECT_EQ(fillIn("@W@ @D@ @N@", "@D@"), "@D@ @D@ @N@");
  // Neighbouring placeholders share no "@": "@/@" gives "/", the scan goes on at "@W@", which
  // gives "x", and the last "@" is too short for a placeholder and stays.
  EXPECT_EQ(fillIn("@/@@W@@", "x", {}, {}, '/'), "/x@");
}

TEST(TestSupport, WritesTheIdesFilesWithTheSeparatorGiven) {
  EXPECT_EQ(testing_support::projectLine("C:\\ws", "b", '\\'),
            "\"b\" \"C:\\ws\\b\" \"C:\\ws\\b\\b.hwp\" 0\r\n");
  const std::string project = testing_support::projectFileText("/w/b", "b", '/', {"x.h"});
  for (const char* path :
       {"/w/b/b.hwp", "/w/b/bstart.src", "/w/b/b.c", "/w/b/types_beep.c", "/w/b/types_beep.h",
        "/w/b/x.h", "/w/b/defaultsession.hsf", "/w/b/Debug"}) {
    // The quotes belong to the search, so a path must appear whole: a longer path that starts with
    // "/w/b/Debug" would not do.
    EXPECT_NE(project.find(std::string("\"") + path + "\""), std::string::npos) << path;
  }
  EXPECT_EQ(project.find('\\'), std::string::npos);
}

TEST(TestSupport, ALargeFilesSnapshotSeesItChangeWithoutReadingIt) {
  testing_support::ScopedTempDir temp;
  const std::string big = temp.file("big.bin");
  testing_support::writeBytes(big, std::string(100, 'a'));
  // The limit of 10 is below the file's 100 bytes, so the entry holds its size and time in place
  // of its content.
  const Tree before = testing_support::snapshotTree(temp.path(), 10);
  EXPECT_EQ(before.at("big.bin").bytes.find('a'), std::string::npos) << "it was read";
  // One byte more changes the recorded size from 100 to 101, so the snapshots differ even where
  // the file system's clock is too coarse to tell the two writes apart.
  testing_support::writeBytes(big, std::string(101, 'a'));
  EXPECT_NE(testing_support::snapshotTree(temp.path(), 10), before);
  EXPECT_EQ(testing_support::snapshotTree(temp.path()).at("big.bin").bytes, std::string(101, 'a'));
}

#ifndef _WIN32
using testing_support::ChildProcess;
using testing_support::ProcessOptions;
using testing_support::ProcessResult;
using testing_support::runProcess;

ProcessResult runShell(const std::string& script, std::string_view input = "",
                       const ProcessOptions& options = {}) {
  // The script is a single argument to "-c", so the shell itself reads its quotes, semicolons and
  // redirections.
  return runProcess({"/bin/sh", "-c", script}, input, options);
}

TEST(ChildProcess, RunsInTheFolderWithTheEnvironmentAndTheInputGiven) {
  testing_support::ScopedTempDir temp;
  ProcessOptions options;
  options.workingDirectory = temp.path();
  options.environment = {"PROJDUP_TEST_VALUE=given"};
  // More than a pipe holds, both ways, while the output is read.
  const std::string input(1 << 20, 'i');
  // The child's cat sends back 1048576 bytes while it is still being fed. A runner that wrote the
  // whole input before reading would wait on a full pipe, and so would the child.
  const ProcessResult result =
      runShell("pwd; echo \"$PROJDUP_TEST_VALUE\"; cat; echo error >&2; exit 3", input, options);
  ASSERT_TRUE(result.started) << result.errors;
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.signal, 0);
  // The shell prints the folder it was started in with links resolved, and the temporary directory
  // may be reached through a link, so the expected path is resolved too.
  EXPECT_EQ(result.output, std::filesystem::canonical(temp.path()).string() + "\ngiven\n" + input);
  EXPECT_EQ(result.errors, "error\n");
}

TEST(ChildProcess, TellsTheSignalThatEndedItAndTheFileSizeLimitsIt) {
  // "$$" is the shell's own process id, so the signal ends the child that the runner waits for,
  // not a grandchild.
  EXPECT_EQ(runShell("kill -TERM $$").signal, SIGTERM);
  testing_support::ScopedTempDir temp;
  ProcessOptions limited;
  limited.fileSizeLimit = 1000;
  const ProcessResult result =
      runShell("head -c 2000 /dev/zero > '" + temp.file("f") + "'", "", limited);
  // Either ending is right: a shell that replaces itself with head dies of the signal, while one
  // that runs head as its child turns head's failure into a nonzero exit code.
  EXPECT_TRUE(result.signal == SIGXFSZ || result.exitCode != 0)
      << result.exitCode << " " << result.signal;
  EXPECT_LE(std::filesystem::file_size(temp.file("f")), 1000u);
}

// The signals that a child started ignoring, read from the system's record of the child's own
// dispositions; bit k stands for the signal k + 1.
unsigned long long ignoredInChild(const ProcessOptions& options) {
  // No shell stands between: cat opens "/proc/self" itself, so the record read is that of the
  // process the runner started.
  const ProcessResult result = runProcess({"/bin/cat", "/proc/self/status"}, "", options);
  const std::size_t at = result.output.find("SigIgn:");
  EXPECT_NE(at, std::string::npos) << result.output;
  // The number follows the 7 characters of "SigIgn:"; stoull skips the blank before it and stops
  // at the line's end. Without the label, at + 7 would wrap round to 6 and read unrelated text,
  // hence the 0.
  return at == std::string::npos ? 0 : std::stoull(result.output.substr(at + 7), nullptr, 16);
}

// Signals count from 1 and bits from 0: SIGTERM, 15, is bit 14, the mask 0x4000.
bool holds(unsigned long long mask, int signal) { return ((mask >> (signal - 1)) & 1) != 0; }

// Under nohup or in a script's background job the suite starts with SIGHUP or SIGINT ignored:
// its children start with them at their default all the same, unless a test asks otherwise.
TEST(ChildProcess, StartsWithTheInterruptionsAtTheirDefaultOrIgnoredAsAsked) {
  struct sigaction ignore {
  }, hangUp{}, interrupt{};
  // An ignored signal stays ignored in a started program, unlike one with a handler, so ignoring
  // both here puts the runner in the position of a suite under nohup.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGHUP, &ignore, &hangUp);
  ::sigaction(SIGINT, &ignore, &interrupt);
  // Both children run while the suite ignores the two signals. The results are kept and judged
  // after the old dispositions are back.
  const unsigned long long inherited = ignoredInChild({});
  ProcessOptions ignoring;
  ignoring.ignoredSignals = {SIGHUP};
  const unsigned long long asked = ignoredInChild(ignoring);
  ::sigaction(SIGHUP, &hangUp, nullptr);
  ::sigaction(SIGINT, &interrupt, nullptr);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) EXPECT_FALSE(holds(inherited, signal)) << signal;
  EXPECT_TRUE(holds(asked, SIGHUP));
  // SIGINT was ignored by the suite too, but not asked for, so naming SIGHUP must not let it
  // through.
  EXPECT_FALSE(holds(asked, SIGINT));
  EXPECT_FALSE(holds(asked, SIGTERM));
}

TEST(ChildProcess, AnInputKeptOpenIsWrittenToLaterAndAReaderOfItTimesOut) {
  ProcessOptions open;
  open.keepInputOpen = true;
  ChildProcess child({"/bin/cat"}, "first\n", open);
  // Waiting for the echo shows that cat has handled the first line before the second is written,
  // so the two cannot arrive as one input.
  EXPECT_TRUE(
      child.readUntil([&] { return child.output() == "first\n"; }, std::chrono::seconds(10)));
  EXPECT_TRUE(child.running());
  EXPECT_TRUE(child.write("second\n"));
  // Cat ends at the end of its input, so without this the wait below would last until the timeout.
  child.closeInput();
  const ProcessResult result = child.wait();
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "first\nsecond\n");

  open.timeout = std::chrono::milliseconds(300);
  // The options still ask for an open input, yet cat ends by itself well within the 300
  // milliseconds, as nothing keeps its input open.
  const ProcessResult waiting = runProcess({"/bin/cat"}, "", open);
  EXPECT_FALSE(waiting.timedOut) << "runProcess closes the input";
  // Used directly, the child keeps its input open and no one closes it: cat waits for more until
  // the timeout, and wait() reports the kill.
  ChildProcess reader({"/bin/cat"}, "", open);
  const ProcessResult timedOut = reader.wait();
  EXPECT_TRUE(timedOut.timedOut);
  EXPECT_EQ(timedOut.signal, SIGKILL);
}

TEST(ChildProcess, AProcessGroupOfItsOwnGoesWithIt) {
  ProcessOptions grouped;
  grouped.ownProcessGroup = true;
  // The sleep's output goes to /dev/null so that it does not hold the child's pipes open. The
  // shell exits right after its echo and leaves the sleep behind in the group.
  ChildProcess child({"/bin/sh", "-c", "sleep 100 >/dev/null 2>&1 & echo started"}, "", grouped);
  // The leader's process id is also the id of its group, and it is taken before wait() so that the
  // group can still be asked about afterwards.
  const pid_t group = child.pid();
  ASSERT_TRUE(child.readUntil([&] { return !child.output().empty(); }, std::chrono::seconds(10)));
  // Signal 0 to a negative id sends nothing and tells whether the group has a member. The sleep
  // keeps it alive even if the shell has already ended.
  EXPECT_EQ(::kill(-group, 0), 0) << "the child has no group of its own";
  const ProcessResult result = child.wait();
  EXPECT_EQ(result.output, "started\n");
  // Far below the sleep's 100 seconds: wait() must not last as long as what the child left
  // running.
  EXPECT_LT(result.seconds, 30);
  // Killed, it is gone once the system has reaped it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // A killed process still counts as a member of its group until it is reaped, which happens
  // outside this program, so the check is repeated for up to 10 seconds.
  while (::kill(-group, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(::kill(-group, 0), 0) << "the sleep it started outlived it";
}
#endif

TEST(TestSupport, SampleCopyNamesItsOwnFilesWithThisSystemsSeparator) {
  testing_support::ScopedTempDir temp;
  const testing_support::SampleWorkspace copy =
      testing_support::makeSampleWorkspace(temp.file("ws"));
  const std::string workspace = testing_support::readBytes(copy.workspace);
  const std::string sep(1, platform::kPathSeparator);
  const std::string blink = copy.dir + sep + "blink";
  // The line is searched for with its quotes and line end, so a "/" left in a path or a lost CR LF
  // would fail here on Windows.
  EXPECT_NE(workspace.find("\"blink\" \"" + blink + "\" \"" + blink + sep + "blink.hwp\" 0\r\n"),
            std::string::npos)
      << workspace;
  const std::string project = testing_support::readBytes(blink + sep + "blink.hwp");
  for (const char* name :
       {"blinkstart.src", "blink.c", "types_beep.c", "types_beep.h", "defaultsession.hsf"}) {
    const std::string path = blink + sep + name;
    // A path must be both named in the project file and present on disk, which ties the rewritten
    // text to the files copied.
    EXPECT_NE(project.find("\"" + path + "\""), std::string::npos) << name;
    EXPECT_TRUE(testing_support::fileExists(path)) << path;
  }
  // The text that is no path keeps its slash.
  EXPECT_NE(project.find("\"H8S/2600 sample target, big endian\""), std::string::npos);
  EXPECT_EQ(project.find(testing_support::kWorkspaceDirPlaceholder), std::string::npos);
}

TEST(TestSupport, SnapshotsOfCopiesInDifferentPlacesCompareEqual) {
  testing_support::ScopedTempDir temp;
  testing_support::makeSampleWorkspace(temp.file("one"));
  testing_support::makeSampleWorkspace(temp.file("two"));
  const Tree one = testing_support::snapshotTree(temp.file("one"));
  EXPECT_EQ(one, testing_support::snapshotTree(temp.file("two")));
  // Two empty trees would compare equal as well, so this shows that the copies hold files. It also
  // stops the test before at() could throw.
  ASSERT_EQ(one.count("blink/blink.hwp"), 1u);
  EXPECT_EQ(one.at("blink").kind, Entry::Kind::directory);
  // The copy's file holds its real folder; the snapshot turns that back into the placeholder,
  // which is what makes the two trees equal.
  EXPECT_NE(one.at("sample.hws").bytes.find("\"@W@"), std::string::npos);
}

TEST(TestSupport, TemporaryNamesAreOursAlone) {
  // The name needs 16 lowercase hexadecimal digits, and a folder before it may end in either
  // separator on every system. Below, capitals and a name with 15 digits are refused.
  EXPECT_TRUE(testing_support::isTemporaryName(".projdup-0123456789abcdef.tmp"));
  EXPECT_TRUE(testing_support::isTemporaryName("C:\\ws\\.projdup-0123456789abcdef.tmp"));
  EXPECT_TRUE(testing_support::isTemporaryName("/ws/.projdup-0123456789abcdef.tmp"));
  EXPECT_FALSE(testing_support::isTemporaryName(".projdup-0123456789ABCDEF.tmp"));
  EXPECT_FALSE(testing_support::isTemporaryName(".projdup-0123456789abcde.tmp"));
  EXPECT_FALSE(testing_support::isTemporaryName("tmp.txt"));
}

// A workspace before a run, and after a clean one.
struct Trees {
  Tree before;
  // The tree expected when the job is done; the checks compare what a run left with both trees.
  Tree clean;
};

Trees sampleTrees() {
  Trees trees;
  auto file = [](std::string bytes) { return Entry{Entry::Kind::file, std::move(bytes)}; };
  trees.before = {{"sample.hws", file("old workspace")},
                  {"sample.hws.bak", file("older backup")},
                  {"blink", Entry{Entry::Kind::directory, ""}},
                  {"blink/blink.hwp", file("project")}};
  trees.clean = trees.before;
  trees.clean["sample.hws"] = file("new workspace");
  // The backup takes the bytes that the workspace file had before, and "older backup" is gone from
  // the clean tree. The checks depend on this link between the two files.
  trees.clean["sample.hws.bak"] = file("old workspace");
  trees.clean["blink2"] = Entry{Entry::Kind::directory, ""};
  trees.clean["blink2/blink2.hwp"] = file("new project");
  return trees;
}

TEST(TestSupport, FileChecksCatchEveryKindOfDamage) {
  const Trees trees = sampleTrees();
  const Entry file{Entry::Kind::file, "x"};
  struct Case {
    const char* label;
    // A plain function pointer, so the lambdas below capture nothing and get the trees as an
    // argument.
    void (*damage)(Tree&, const Trees&);
    const char* broken;  // a part of the one sentence expected; "" for none
  };
  // Each damage starts from the clean tree, so one change stands for one broken promise; "nothing
  // done" puts the whole old tree back instead.
  const std::vector<Case> cases = {
      {"nothing done", [](Tree& after, const Trees& t) { after = t.before; }, ""},
      {"all done", [](Tree& after, const Trees& t) { after = t.clean; }, ""},
      {"a user's file changed",
       [](Tree& after, const Trees&) { after["blink/blink.hwp"].bytes = "y"; }, "was changed"},
      {"a user's file gone", [](Tree& after, const Trees&) { after.erase("blink/blink.hwp"); },
       "is gone"},
      {"workspace gone", [](Tree& after, const Trees&) { after.erase("sample.hws"); },
       "workspace file is gone"},
      {"workspace half written",
       [](Tree& after, const Trees&) { after["sample.hws"].bytes = "new work"; },
       "neither its old bytes"},
      {"backup of something else",
       [](Tree& after, const Trees&) { after["sample.hws.bak"].bytes = "new workspace"; },
       "backup is neither"},
      {"older backup gone", [](Tree& after, const Trees&) { after.erase("sample.hws.bak"); },
       "older backup is gone"},
      {"registered without its project file",
       [](Tree& after, const Trees&) { after.erase("blink2/blink2.hwp"); },
       "project file is not complete"},
      {"temporary file left",
       [](Tree& after, const Trees&) {
         after[".projdup-0123456789abcdef.tmp"] = Entry{Entry::Kind::file, ""};
       },
       "temporary file is left"},
      {"file outside the new project",
       [](Tree& after, const Trees&) {
         // This name is not in the form of a temporary file, so it counts as a stray file, unlike
         // the case before it.
         after["tmp.txt"] = Entry{Entry::Kind::file, ""};
       },
       "appeared outside"},
  };
  for (const Case& c : cases) {
    Tree after = trees.clean;
    c.damage(after, trees);
    // The last argument is false here, so a temporary file left behind counts as damage; the check
    // after the loop passes true and accepts one.
    const std::vector<std::string> broken =
        testing_support::checkFiles(trees.before, trees.clean, after, false);
    if (std::string(c.broken).empty()) {
      // The message is built only when the check fails, so front() is not called on an empty list.
      EXPECT_TRUE(broken.empty()) << c.label << ": " << broken.front();
    } else {
      // Exactly one sentence: a damage must not be reported twice under different names. Stopping
      // here also keeps front() away from an empty list.
      ASSERT_EQ(broken.size(), 1u) << c.label;
      EXPECT_NE(broken.front().find(c.broken), std::string::npos)
          << c.label << ": " << broken.front();
    }
  }
  Tree withTemporary = trees.before;
  withTemporary[".projdup-0123456789abcdef.tmp"] = file;
  EXPECT_TRUE(testing_support::checkFiles(trees.before, trees.clean, withTemporary, true).empty());
}

TEST(TestSupport, TemporaryFilesLeftMustBeNamedByTheirWholePath) {
  const Trees trees = sampleTrees();
  Tree after = trees.before;
  after[".projdup-0123456789abcdef.tmp"] = Entry{Entry::Kind::file, ""};
  const std::string dir = "C:\\ws";
  const std::string whole = dir + platform::kPathSeparator + ".projdup-0123456789abcdef.tmp";
  EXPECT_TRUE(
      testing_support::checkTemporariesNamed(trees.before, after, "delete " + whole, dir).empty());
  // The bare name does not tell the user where the file lies, so it counts as not named.
  EXPECT_EQ(testing_support::checkTemporariesNamed(trees.before, after,
                                                   ".projdup-0123456789abcdef.tmp", dir)
                .size(),
            1u);
}

TEST(TestSupport, EndingsOtherThanTheThreeAllowedAreBroken) {
  const Trees trees = sampleTrees();
  const std::string done = std::string(kDone) + "\r\n";
  const std::string failed =
      std::string(kCannotWrite) + ": x: y\r\n" + std::string(kNotCompleted) + "\r\n";
  const std::string refused = std::string(kNameTakenByPath) + "\r\n";
  struct Case {
    const char* label;
    int exitCode;
    std::string console;
    // Points into `trees`, which outlives the cases.
    const Tree* after;
    // What the ending claims to be, or "" when it fits none of the three. It is separate from
    // `kept`: a completion claimed over an unchanged tree is still "completed", but broken.
    const char* outcome;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"completed", 0, done, &trees.clean, "completed", true},
      {"completion claimed, job not done", 0, done, &trees.before, "completed", false},
      {"failed and said so", 1, failed, &trees.before, "failed", true},
      {"failed without naming what", 1, std::string(kNotCompleted), &trees.before, "failed", false},
      {"failed without saying so", 1, std::string(kCannotWrite), &trees.before, "failed", false},
      {"failed but printed the completion", 1, failed + done, &trees.before, "failed", false},
      {"refused, nothing changed", 0, refused, &trees.before, "refused", true},
      {"refused after a change", 0, refused, &trees.clean, "", false},
      {"exit 0 with a failure", 0, failed, &trees.before, "", false},
      {"another exit code", 2, done, &trees.clean, "", false},
  };
  for (const Case& c : cases) {
    // Since "" is a result some cases expect, the start value differs from it, so an outcome left
    // unwritten shows up.
    std::string outcome = "unset";
    const std::vector<std::string> broken = testing_support::checkEnding(
        c.exitCode, c.console, trees.before, trees.clean, *c.after, outcome);
    EXPECT_EQ(outcome, c.outcome) << c.label;
    EXPECT_EQ(broken.empty(), c.kept) << c.label;
  }
}

}  // namespace
