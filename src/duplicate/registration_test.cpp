/*
 * Tests the step that adds a new project's line to a workspace file, using real files in temporary
 * directories. The first suites feed in a template of the workspace or the project file and
 * compare the line and the bytes that come out. A table of failures then swaps functions in a copy
 * of the native platform table, so that registration breaks while its temporary files exist, and
 * checks the printed messages against the files left. The last tests run the project file's
 * rewrite first and compare the line it hands over with the one got by reading the new file back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/registration_test_fixture.h"
#include "duplicate/steps.h"
#include "duplicate/steps_testing.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::fileExists;
using testing_support::fillIn;
using testing_support::listDirectory;
using testing_support::readBytes;
using testing_support::replaceAll;
using testing_support::ScopedTempDir;
using testing_support::ScriptedConsole;
using testing_support::writeBytes;
using namespace std::string_literals;

using registration_test::kWorkspace;
using registration_test::RegisterFixture;
using registration_test::RewriteRegisterFixture;

// ---- Where the line goes ------------------------------------------------------------------

struct PlacementCase {
  const char* label;
  // Expanded by writeWorkspace before newProject has set the new directory, so this template can
  // use "@W@" but not "@N@". `after` is expanded once the project exists and can use both.
  std::string before;
  std::string after;
};

// GoogleTest finds this overload through the parameter's namespace and prints the label for a
// failing case, not a dump of the struct, so it has to stay beside the type.
void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.label; }

// Carries only the parameter. The fixture is built inside the test body, so each case works in a
// temporary directory of its own.
class PlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, InsertsTheLineOnceAtTheEndOfTheList) {
  RegisterFixture fixture;
  fixture.writeWorkspace(GetParam().before);
  fixture.newProject("ws2");
  ASSERT_TRUE(fixture.registerIt());
  // ownLine comes without its line end, as does projectLine. The end is chosen at insertion and
  // shows only in the workspace comparison that follows.
  EXPECT_EQ(fixture.registration.projectLine, fixture.ownLine());
  EXPECT_EQ(fixture.workspace(), fixture.paths(GetParam().after));
  // A successful registration prints nothing, so a case that places the line correctly but also
  // emits a message still fails.
  EXPECT_THAT(fixture.writes, IsEmpty());
}

// Serves as the prefix of both `before` and `after` in many cases, so a changed byte in the
// existing list fails them, not just a misplaced new line.
const std::string kList = "[PROJECTS]\r\n\"a\" \"d\" \"f\" 0\r\n";
const std::string kListLf = "[PROJECTS]\n\"a\" \"d\" \"f\" 0\n";
// The line registered for the new project "ws2", as a template.
const std::string kLine = "\"ws2\" \"@N@\" \"@N@@/@ws2.hwp\" 0";

// The new line takes the line end of the header line it goes before: a CRLF list followed by
// "[INFORMATION]\n" gives a line ending in "\n". A header line without an end gives "\r\n", even
// after an LF list. With no header the line goes last, and an unfinished last line is closed
// first: "[PROJECTS]" becomes "[PROJECTS]\r\n", then the line, then "\r\n". Only a header after
// the last list counts, and of two such headers the first. The `s` suffix in the last case keeps
// the bytes after the embedded NUL, which a plain literal would drop.
INSTANTIATE_TEST_SUITE_P(
    Workspaces, PlacementTest,
    testing::Values(
        PlacementCase{"before the header", kWorkspace,
                      "[WORKSPACE]\r\n\"ws\" \"@W@\"\r\n[PROJECTS]\r\n"
                      "\"ws\" \"@W@@/@ws\" \"@W@@/@ws@/@ws.hwp\" 0\r\n" +
                          kLine +
                          "\r\n[INFORMATION]\r\n"
                          "\"about\"\r\n"},
        PlacementCase{"LF-only file keeps LF", kListLf + "[INFORMATION]\n\"i\"\n",
                      kListLf + kLine + "\n[INFORMATION]\n\"i\"\n"},
        PlacementCase{"the header line's own end", kList + "[INFORMATION]\n",
                      kList + kLine + "\n[INFORMATION]\n"},
        PlacementCase{"header line without an end", kListLf + "[INFORMATION]",
                      kListLf + kLine + "\r\n[INFORMATION]"},
        PlacementCase{"after a blank line", kList + "\r\n[INFORMATION]\r\n",
                      kList + "\r\n" + kLine + "\r\n[INFORMATION]\r\n"},
        PlacementCase{"before the blanks of the header line", kList + " \t[INFORMATION]\r\n",
                      kList + kLine + "\r\n \t[INFORMATION]\r\n"},
        PlacementCase{"before the line's first field", kList + "x,[INFORMATION],y\r\n",
                      kList + kLine + "\r\nx,[INFORMATION],y\r\n"},
        PlacementCase{"two headers, one line", kList + "[INFORMATION]\r\n[INFORMATION]\r\n",
                      kList + kLine + "\r\n[INFORMATION]\r\n[INFORMATION]\r\n"},
        PlacementCase{"a header before the list is passed over",
                      "[INFORMATION]\r\n\"i\"\r\n" + kList + "[INFORMATION]\r\n",
                      "[INFORMATION]\r\n\"i\"\r\n" + kList + kLine + "\r\n[INFORMATION]\r\n"},
        PlacementCase{"after the last list",
                      kList + "[INFORMATION]\r\n" + kList + "[INFORMATION]\r\n",
                      kList + "[INFORMATION]\r\n" + kList + kLine + "\r\n[INFORMATION]\r\n"},
        PlacementCase{"no header: at the end", kList, kList + kLine + "\r\n"},
        PlacementCase{"no header, LF-only", kListLf, kListLf + kLine + "\n"},
        PlacementCase{"no header, no last line end", "[PROJECTS]\r\n\"a\" \"d\" \"f\" 0",
                      "[PROJECTS]\r\n\"a\" \"d\" \"f\" 0\r\n" + kLine + "\r\n"},
        PlacementCase{"no line end at all", "[PROJECTS]", "[PROJECTS]\r\n" + kLine + "\r\n"},
        PlacementCase{"no header, blanks after the last line end", kList + " \t",
                      kList + " \t\r\n" + kLine + "\r\n"},
        PlacementCase{
            "other bytes kept",
            "\t[PROJECTS] \r\n\"a\" \"d\" \"f\" 0,x\r\n\"b\"\0z\rq\r\n"s + "[INFORMATION]\r\n  \t",
            "\t[PROJECTS] \r\n\"a\" \"d\" \"f\" 0,x\r\n\"b\"\0z\rq\r\n"s + kLine +
                "\r\n[INFORMATION]\r\n  \t"}));

TEST(RegisterProject, InsertsAfterAListLongerThanTheReadersBuffer) {
  std::string list = "[PROJECTS]\r\n";
  // Rows p0 to p3999 take 42 to 45 bytes each, about 179 kB in all, so the header comes long after
  // the start of the list. A reader working in pieces has to carry its position across them to
  // insert at the right byte.
  for (int i = 0; i < 4000; ++i) {
    list += "\"p" + std::to_string(i) + "\" \"/some/where\" \"/some/where/p.hwp\" 0\r\n";
  }
  RegisterFixture fixture;
  fixture.writeWorkspace(list + "[INFORMATION]\r\n\"about\"\r\n");
  fixture.newProject("ws2");
  ASSERT_TRUE(fixture.registerIt());
  EXPECT_EQ(fixture.workspace(), list + fixture.ownLine() + "\r\n[INFORMATION]\r\n\"about\"\r\n");
}

// ---- The line itself ----------------------------------------------------------------------

struct LineCase {
  const char* label;
  // Must not be empty: newProject takes an empty template as a request for its own details line,
  // and the case would no longer test its own text.
  std::string projectFile;
  std::string line;  // empty: the line built from the new project's own name and paths
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.label; }

class DetailsLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(DetailsLineTest, CutsTheDetailsBeforeTheTarget) {
  RegisterFixture fixture;
  fixture.writeWorkspace(kWorkspace);
  fixture.newProject("ws2", GetParam().projectFile);
  ASSERT_TRUE(fixture.registerIt());
  // newProject has to run before either expansion, since both ownLine and paths use the name or
  // directory it sets.
  std::string expected =
      GetParam().line.empty() ? fixture.ownLine() : fixture.paths(GetParam().line);
  EXPECT_EQ(fixture.registration.projectLine, expected);
  // The CRLF on both sides and the header behind prove that the line stands whole and directly
  // before "[INFORMATION]". The project file's own line ends do not matter: the LF-only details
  // case expects CRLF here too.
  EXPECT_THAT(fixture.workspace(), testing::HasSubstr("\r\n" + expected + "\r\n[INFORMATION]"));
}

// 151 bytes long. Used twice in one details line, it puts the opening quote of "H8S" at offset
// 320, well past 127, so a search limited to a short prefix would miss the target.
const std::string kLongDir = "/" + std::string(150, 'd');

// The text before the quoted target is kept and 0 takes the target's place: "ws2" "q" "r"
// "H8S/2600" becomes "ws2" "q" "r" 0. The cut has to be at the target item, not at the first H8S:
// with /x/H8S/ws/ws2 as the directory, cutting there would leave half a path. The project name has
// to match in full, so "ws22" does not pass for "ws2". A case with an empty line expects the
// fallback to the project's own name and paths.
INSTANTIATE_TEST_SUITE_P(
    DetailsFields, DetailsLineTest,
    testing::Values(LineCase{"project details",
                             "[PROJECT_DETAILS]\r\n\"ws2\" \"q\" \"r\" \"H8S/2600\"\r\n",
                             "\"ws2\" \"q\" \"r\" 0"},
                    LineCase{"workspace details",
                             "[WORKSPACE_DETAILS]\n\"ws2\" \"q\" \"r\" \"H8S/2000\"\n",
                             "\"ws2\" \"q\" \"r\" 0"},
                    LineCase{"H8S in a path before the target",
                             "[PROJECT_DETAILS]\r\n"
                             "\"ws2\" \"/x/H8S/ws/ws2\" \"/x/H8S/ws/ws2/ws2.hwp\" \"H8S/2600\"\r\n",
                             "\"ws2\" \"/x/H8S/ws/ws2\" \"/x/H8S/ws/ws2/ws2.hwp\" 0"},
                    LineCase{"target beyond byte 127",
                             "[PROJECT_DETAILS]\r\n\"ws2\" \"" + kLongDir + "\" \"" + kLongDir +
                                 "/p.hwp\" \"H8S\"\r\n",
                             "\"ws2\" \"" + kLongDir + "\" \"" + kLongDir + "/p.hwp\" 0"},
                    LineCase{"the last header wins",
                             "[PROJECT_DETAILS]\r\n\"ws2\" \"b\" \"c\" \"H8S\"\r\n"
                             "[WORKSPACE_DETAILS]\r\n\"ws2\" \"q\" \"r\" \"H8S\"\r\n",
                             "\"ws2\" \"q\" \"r\" 0"},
                    // A details line that names another project is not the new one's.
                    LineCase{"details of another project",
                             "[PROJECT_DETAILS]\r\n\"p\" \"q\" \"r\" \"H8S/2600\"\r\n", ""},
                    LineCase{"a foreign line on top, the header last",
                             "[WORKSPACE_DETAILS]\r\n\"foo\" \"/x\" \"/x/foo.hwp\" \"H8S\"\r\n"
                             "[PROJECT_DETAILS]\r\n",
                             ""},
                    LineCase{"a name that only begins with the new one",
                             "[PROJECT_DETAILS]\r\n\"ws22\" \"q\" \"r\" \"H8S/2600\"\r\n", ""},
                    LineCase{"fourth item not a target",
                             "[PROJECT_DETAILS]\r\n\"p\" \"q\" \"r\" \"X/7000 H8S\"\r\n", ""},
                    LineCase{"three items", "[PROJECT_DETAILS]\r\n\"p\" \"q\" \"H8S\"\r\n", ""},
                    LineCase{"empty details field",
                             "[PROJECT_DETAILS]\r\n\r\n\"p\" \"q\" \"r\" \"H8S\"\r\n", ""},
                    LineCase{"header as the last field",
                             "\"p\" \"q\" \"r\" \"H8S\"\r\n[PROJECT_DETAILS]\r\n", ""},
                    LineCase{"no header", "\"p\" \"q\" \"r\" \"H8S\"\r\n", ""}));

// ---- The files around the workspace file --------------------------------------------------

TEST(RegisterProject, KeepsTheOldWorkspaceAsBackupAndLeavesNoTemporaryFile) {
  RegisterFixture fixture;
  fixture.writeWorkspace(kWorkspace);
  // Read back from disk, not taken from kWorkspace, because the file holds real paths where the
  // template has placeholders.
  const std::string old = fixture.workspace();
  // An existing backup has to be replaced by the current workspace; it must neither stop the
  // registration nor survive it.
  writeBytes(fixture.run.workspacePath + ".bak", "an older backup");
  fixture.newProject("ws2");
  ASSERT_TRUE(fixture.registerIt());
  EXPECT_EQ(readBytes(fixture.run.workspacePath + ".bak"), old);
  EXPECT_NE(fixture.workspace(), old);
  // ElementsAre accepts no extra entry, so a temporary file left under whatever name fails here.
  // "ws2" is the new project's directory, made by newProject.
  EXPECT_THAT(listDirectory(fixture.temp.path()), ElementsAre("ws.hws", "ws.hws.bak", "ws2"));
}

TEST(RegisterProject, TwoRunsWithDifferentNamesAddTwoLines) {
  RegisterFixture fixture;
  fixture.writeWorkspace(kList + "[INFORMATION]\r\n");
  fixture.newProject("ws2");
  ASSERT_TRUE(fixture.registerIt());
  // Has to be saved now: the next newProject changes the name and directory, and ownLine would
  // then give the line for "ws3".
  const std::string first = fixture.ownLine();
  fixture.newProject("ws3");
  ASSERT_TRUE(fixture.registerIt());
  // The second line also goes directly before the header, which puts it after the first and keeps
  // the order of registration.
  EXPECT_EQ(fixture.workspace(),
            kList + first + "\r\n" + fixture.ownLine() + "\r\n[INFORMATION]\r\n");
}

// ---- Temporary files that cannot be deleted ------------------------------------------------

// A registration that goes wrong once its temporary files exist, and how it is made to.
struct UndeletedCase {
  const char* label;
  // Breaks one step; `created` holds the temporary files made so far, the new version's first.
  std::function<void(platform::Platform&, const std::vector<std::string>& created)> breakStep;
  // Every line printed, in order, with the placeholders of fillIn ("@W@" the workspace's folder)
  // and "@0@" to "@5@" for the temporary files by their creation.
  std::vector<std::string> lines;
  // The expected Registration::registered. registerIt reports failure in each case, so this flag
  // separates a failure after the workspace was replaced (true) from one before it, where the
  // workspace has to keep its old bytes.
  bool registered = false;
};

// Every temporary file left by a failed registration is named, so that the user can delete it:
// after the failure that left it, the backup's before the new version's, before a later attempt.
TEST(RegisterProject, NamesEachTemporaryFileItCannotDeleteAfterTheFailure) {
  const std::string kReason = "the test refuses";
  // Builds a message as it is printed, without its line end: what failed, the path and the reason,
  // joined by ": ". The path may still be a placeholder, which the loop below fills in once the
  // real names are known.
  auto refused = [kReason](std::string_view what, std::string_view path) {
    return std::string(what) + ": " + std::string(path) + ": " + kReason;
  };
  const std::string deleted0 = refused(kCannotDelete, "@0@");
  const std::string deleted1 = refused(kCannotDelete, "@1@");
  const std::vector<UndeletedCase> cases = {
      {"the backup cannot be created",
       [kReason](platform::Platform& table, const std::vector<std::string>& created) {
         table.openFile = [kReason, &created](const std::string& path, platform::FileMode mode,
                                              platform::FileHandle& file,
                                              platform::FileInfo* info) {
           // A size of 1 means that the new version's temporary file exists and the backup's is
           // being created. Only the first file can then be left, so only "@0@" is named.
           if (mode == platform::FileMode::createNew && created.size() == 1) {
             return Status::failure(platform::Call::open, path, kReason);
           }
           return platform::nativePlatform().openFile(path, mode, file, info);
         };
       },
       {refused(kCannotWrite, "@W@@/@ws.hws.bak"), deleted0}},
      {"a write is refused",
       [kReason](platform::Platform& table, const std::vector<std::string>&) {
         // Fails from the first write on. Both temporary files are named although the failure
         // concerns the backup, which shows that both are created before anything is written.
         table.writeFile = [kReason](platform::FileHandle& file, std::string_view) {
           return Status::failure(platform::Call::write, file.path(), kReason);
         };
       },
       {refused(kCannotWrite, "@W@@/@ws.hws.bak"), deleted1, deleted0}},
      {"the workspace cannot be replaced",
       [kReason](platform::Platform& table, const std::vector<std::string>&) {
         table.rename = [kReason](const std::string& from, const std::string& to,
                                  platform::Existing existing) {
           // "ws.hws.bak" does not end in ".hws", so the backup's rename goes through and uses up
           // temporary file 1. Only the workspace's own rename fails, leaving file 0 to be named.
           if (to.ends_with(".hws")) return Status::failure(platform::Call::rename, to, kReason);
           return platform::nativePlatform().rename(from, to, existing);
         };
       },
       {refused(kCannotReplace, "@W@@/@ws.hws"), deleted0}},
      {"interrupted before the commit",
       [](platform::Platform& table, const std::vector<std::string>& created) {
         // Stays 0 until both temporary files exist, so the interruption falls between their
         // creation and the commit. No failure message is expected besides the two about deletion.
         table.interruption = [&created] { return created.size() == 2 ? 2 : 0; };
       },
       {deleted1, deleted0}},
      {"the workspace keeps changing",
       [](platform::Platform& table, const std::vector<std::string>&) {
         // The counter grows with each look, so two looks at an untouched file differ in their
         // modified time, by one more each time. Each attempt therefore finds the workspace
         // changed. Files 0 to 5 in the expected lines are three attempts with two temporary files
         // each, and the message that it gave up comes last.
         table.pathInfo = [changes = 0](const std::string& path, platform::FileInfo* info) mutable {
           Status looked = platform::nativePlatform().pathInfo(path, info);
           info->modified += static_cast<std::uint64_t>(++changes);
           return looked;
         };
       },
       {deleted1, deleted0, refused(kCannotDelete, "@3@"), refused(kCannotDelete, "@2@"),
        refused(kCannotDelete, "@5@"), refused(kCannotDelete, "@4@"),
        std::string(kWorkspaceChanged)}},
      // Nothing is left; the workspace names the new project once it is renamed.
      {"the directory is not synced after the workspace is replaced",
       [kReason](platform::Platform& table, const std::vector<std::string>&) {
         table.syncDirectory = [kReason, syncs = 0](const std::string& directory,
                                                    platform::Sync what) mutable {
           // Other kinds of sync are passed on without being counted, since the && stops before
           // ++syncs. The first directory sync succeeds and the second fails, by which time the
           // workspace has been replaced and both temporary files have been renamed away.
           if (what == platform::Sync::directory && ++syncs == 2)
             return Status::failure(platform::Call::syncDirectory, directory, kReason);
           return platform::nativePlatform().syncDirectory(directory, what);
         };
       },
       {refused(kCannotWrite, "@W@@/@")},
       true},
  };
  for (const UndeletedCase& c : cases) {
    SCOPED_TRACE(c.label);
    RegisterFixture fixture;
    fixture.writeWorkspace(kWorkspace);
    const std::string old = fixture.workspace();
    fixture.newProject("ws2");
    // Declared before `table` so that it outlives it: functions in the table hold references to
    // this vector and read it during the registration.
    std::vector<std::string> created;
    platform::Platform table = platform::nativePlatform();
    // Has to run before the two wrappers below. The recording of opened files then wraps the
    // function the case installed; in the other order the case would overwrite it and `created`
    // would stay empty.
    c.breakStep(table, created);
    // `open` is a copy of the current function, taken before the assignment. Calling
    // table.openFile from inside the wrapper instead would call the wrapper itself without end.
    table.openFile = [&created, open = table.openFile](
                         const std::string& path, platform::FileMode mode,
                         platform::FileHandle& file, platform::FileInfo* info) {
      Status opened = open(path, mode, file, info);
      // Recorded only after success, so a refused creation leaves no entry, and the index in "@0@"
      // to "@5@" is the order in which files really came into being.
      if (opened.ok && mode == platform::FileMode::createNew) created.push_back(path);
      return opened;
    };
    table.deleteFile = [kReason](const std::string& path) {
      // Only temporary files, known by this part of their names, resist deletion. Other deletions
      // still work, so the messages expected here come from the temporary files alone.
      if (path.find(".projdup-") != std::string::npos) {
        return Status::failure(platform::Call::deleteFile, path, kReason);
      }
      return platform::nativePlatform().deleteFile(path);
    };
    EXPECT_FALSE(fixture.registerIt(table));
    EXPECT_EQ(fixture.registration.registered, c.registered);
    std::vector<std::string> expected;
    // Taken by value because the placeholders are replaced in place while the table of cases is
    // const.
    for (std::string line : c.lines) {
      line = fillIn(line, fixture.temp.path());
      // Covers only files that were created. If a case names "@1@" but just one file was made, the
      // placeholder stays in the text and the comparison fails.
      for (std::size_t index = 0; index < created.size(); ++index) {
        line = replaceAll(line, "@" + std::to_string(index) + "@", created[index]);
      }
      expected.push_back(line + "\r\n");
    }
    // Compares order as well as content: the failure first, then the backup's file before the new
    // version's, with one element of `writes` for each line.
    EXPECT_EQ(fixture.writes, expected);
    if (!c.registered) {
      EXPECT_EQ(fixture.workspace(), old);
    }
    for (const std::string& path : created) {
      SCOPED_TRACE(path);
      // Looks for the file's real path in what was printed. A temporary file renamed to its final
      // name no longer exists under this path and must not be named: when the workspace cannot be
      // replaced, that holds for file 1, which became the backup.
      const bool named = std::any_of(
          fixture.writes.begin(), fixture.writes.end(),
          [&](const std::string& write) { return write.find(path) != std::string::npos; });
      EXPECT_EQ(fileExists(path), named) << "a file left is named, and a file named is left";
    }
  }
}

// ---- The details line the rewrite gives ---------------------------------------------------

struct NotedCase {
  const char* label;
  std::string projectFile;    // the old project file
  std::string line;           // the line registered; empty: the new project's own
  // Needed where the registered line is neither a fixed text nor the project's own, as an empty
  // `line` would otherwise demand the own line. The comparison with the line read back still
  // applies.
  bool readBackOnly = false;  // the line is only compared with the one read back
};

void PrintTo(const NotedCase& c, std::ostream* out) { *out << c.label; }

class NotedLineTest : public testing::TestWithParam<NotedCase> {};

// The registration takes the line the rewrite gives of the bytes it wrote: the same line and the
// same workspace as reading the new project file back gives.
TEST_P(NotedLineTest, RegistersWhatReadingTheNewFileBackGives) {
  const NotedCase& c = GetParam();
  RewriteRegisterFixture fixture;
  // Has to come first: it plans the destination and writes the new project file that
  // registerByReadingBack reads later.
  ASSERT_TRUE(fixture.rewriteAndRegister(c.projectFile));
  if (!c.readBackOnly) {
    EXPECT_EQ(fixture.line, c.line.empty() ? fixture.ownLine() : fixture.paths(c.line));
  }
  // Puts the old workspace back and registers again, so it also has to run before
  // workspaceReadBack is compared. The first result is already held in `workspace` and is not lost
  // by this.
  EXPECT_EQ(fixture.registerByReadingBack(), fixture.line);
  EXPECT_EQ(fixture.workspaceReadBack, fixture.workspace);
  EXPECT_THAT(fixture.workspace, testing::HasSubstr("\r\n" + fixture.line + "\r\n[INFORMATION]"));
}

// Here the old file's name and paths pass through the rewrite before the line is cut: "ws" "@D@"
// "@D@@/@ws.hwp" becomes "ws2" "@N@" "@N@@/@ws2.hwp" 0. A comma outside quotes ends the field, so
// "ws" "@D@", leaves two items and the own line is used, while commas and a lone CR inside quotes
// stay in the line. A later header replaces an earlier line only if a usable details line follows
// it; "a" "b" does not count.
INSTANTIATE_TEST_SUITE_P(
    ProjectFiles, NotedLineTest,
    testing::Values(
        NotedCase{"details rewritten",
                  "[PROJECT_DETAILS]\r\n\"ws\" \"@D@\" \"@D@@/@ws.hwp\" \"H8S/2600, big\"\r\n"
                  "[FILES]\r\n\"@D@@/@ws.c\" \"C source\"\r\n",
                  "\"ws2\" \"@N@\" \"@N@@/@ws2.hwp\" 0"},
        NotedCase{"a details line other than the own one",
                  "[PROJECT_DETAILS]\r\n\"ws\" \"@D@@/@sub\" \"@D@@/@ws.hwp\" \"H8S\"\r\n",
                  "\"ws2\" \"@N@@/@sub\" \"@N@@/@ws2.hwp\" 0"},
        NotedCase{"workspace details, name not replaced",
                  "[WORKSPACE_DETAILS]\n\"ws2\" \"q\" \"r\" \"H8S/2000\"\n",
                  "\"ws2\" \"q\" \"r\" 0"},
        NotedCase{"the last header wins",
                  "[PROJECT_DETAILS]\r\n\"ws\" \"@D@\" \"@D@@/@ws.hwp\" \"H8S\"\r\n"
                  "[WORKSPACE_DETAILS]\r\n\"ws2\" \"@D@@/@x\" \"r\" \"H8S\"\r\n",
                  "\"ws2\" \"@N@@/@x\" \"r\" 0"},
        NotedCase{"a later header without a line keeps the earlier line",
                  "[PROJECT_DETAILS]\r\n\"ws\" \"@D@\" \"@D@@/@ws.hwp\" \"H8S\"\r\n"
                  "[PROJECT_DETAILS]\r\n\"a\" \"b\"\r\n",
                  "\"ws2\" \"@N@\" \"@N@@/@ws2.hwp\" 0"},
        NotedCase{"details of another project",
                  "[WORKSPACE_DETAILS]\r\n\"other\" \"q\" \"r\" \"H8S\"\r\n", ""},
        NotedCase{"empty details field", "[PROJECT_DETAILS]\r\n\r\n\"ws2\" \"q\" \"r\" \"H8S\"\r\n",
                  ""},
        NotedCase{"no header", "\"ws2\" \"q\" \"r\" \"H8S\"\r\n", ""},
        NotedCase{"a comma ends the details field",
                  "[PROJECT_DETAILS]\r\n\"ws\" \"@D@\", \"@D@@/@ws.hwp\" \"H8S\"\r\n", ""},
        NotedCase{"commas in quotes, a lone CR, a NUL and blanks",
                  "  [PROJECT_DETAILS]\n\t\"ws\" \"@D@,x\rz\" \"@D@@/@ws.hwp\" \"H8S, big\",y\0"
                  "tail"s,
                  "\"ws2\" \"@N@,x\rz\" \"@N@@/@ws2.hwp\" 0"},
        NotedCase{"the details line last, without a line end",
                  "[PROJECT_DETAILS]\n\"ws\" \"@D@\" \"@D@@/@ws.hwp\" \"H8S\"",
                  "\"ws2\" \"@N@\" \"@N@@/@ws2.hwp\" 0"},
        // Reading back goes on from the header the rewrite ended on: a "[PROJECT_DETAILS]" last
        // in the file makes the first field a details field.
        NotedCase{"a project details header last",
                  "\"ws2\" \"q\" \"r\" \"H8S\"\r\n[PROJECT_DETAILS]\r\n", "", true},
        NotedCase{"a project details header last, a later details line",
                  "\"ws2\" \"q\" \"r\" \"H8S\"\r\n[WORKSPACE_DETAILS]\r\n"
                  "\"ws2\" \"s\" \"t\" \"H8S\"\r\n[PROJECT_DETAILS]\r\n",
                  "\"ws2\" \"s\" \"t\" 0"},
        NotedCase{"a project details header first and last",
                  "[PROJECT_DETAILS]\r\n\"ws\" \"@D@\" \"@D@@/@ws.hwp\" \"H8S\"\r\n"
                  "[PROJECT_DETAILS]",
                  "\"ws2\" \"@N@\" \"@N@@/@ws2.hwp\" 0"},
        NotedCase{"a header first that holds a line, a header last",
                  "\"ws2\" \"q\" \"r\" \"H8S\" [PROJECT_DETAILS]\r\n[PROJECT_DETAILS]\r\n", ""},
        NotedCase{"a workspace details header last",
                  "\"ws2\" \"q\" \"r\" \"H8S\"\r\n[WORKSPACE_DETAILS]\r\n", ""}));

// Goes through the steps by hand, because rewriteAndRegister leaves no gap between rewriting and
// registering in which the new file could be altered.
TEST(RegisterProject, TakesTheRewrittenLineWithoutReadingTheNewFile) {
  RewriteRegisterFixture fixture;
  ScriptedConsole console("");
  takeConsole();
  writeBytes(fixture.paths("@D@@/@ws.hwp"),
             fixture.paths("[PROJECT_DETAILS]\r\n\"ws\" \"@D@@/@x\" \"@D@@/@ws.hwp\" \"H8S\"\r\n"));
  FileBytes project;
  ASSERT_TRUE(readWholeFile(fixture.paths("@D@@/@ws.hwp"), project).ok);
  ASSERT_TRUE(steps_testing::makeDestination(fixture.run, fixture.made));
  // Fills fixture.rewritten, which carries the details line into the registration; the file itself
  // is overwritten right after.
  ASSERT_TRUE(rewriteProjectFile(fixture.run, project, fixture.made, fixture.rewritten));
  // What the file holds now is not read: the line is the one written.
  writeBytes(fixture.run.plan.newProjectFile,
             "[PROJECT_DETAILS]\r\n\"ws2\" \"y\" \"z\" \"H8S\"\r\n");
  const Registration registration = steps_testing::registerProject(fixture.run, fixture.rewritten);
  ASSERT_TRUE(registration.done);
  // The "x" directory marks the line as the rewritten one. Had the file been read again, the
  // result would be "ws2" "y" "z" 0.
  EXPECT_EQ(registration.projectLine, fixture.paths("\"ws2\" \"@N@@/@x\" \"@N@@/@ws2.hwp\" 0"));
}

// A new directory with a comma splits the details field where a path stands outside quotes; the
// file is read back, and its first part is no details line.
TEST(RegisterProject, TakesTheLineOfTheBytesWrittenWhenTheNewDirectoryHoldsAComma) {
  // The new project goes below "a,b" and the old one below "p", so the comma first appears when
  // the rewrite puts in the new path.
  RewriteRegisterFixture fixture("a,b", "p");
  ASSERT_TRUE(
      fixture.rewriteAndRegister("[PROJECT_DETAILS]\r\n\"ws\" \"q\" \"r\" @D@ \"H8S\"\r\n"));
  // Checks the bytes before the line, to show that the unquoted path was replaced as well. The
  // field now ends inside "a,b", ahead of "H8S", so it has no target and the own line is expected.
  EXPECT_EQ(readBytes(fixture.run.plan.newProjectFile),
            fixture.paths("[PROJECT_DETAILS]\r\n\"ws2\" \"q\" \"r\" @N@ \"H8S\"\r\n"));
  EXPECT_EQ(fixture.line, fixture.ownLine());
  EXPECT_EQ(fixture.registerByReadingBack(), fixture.line);
}

// A blank in the new directory stays inside the field; the line is the one read back.
TEST(RegisterProject, TakesTheDetailsLineWhenTheNewDirectoryHoldsABlank) {
  RewriteRegisterFixture fixture("a b", "p");
  ASSERT_TRUE(
      fixture.rewriteAndRegister("[PROJECT_DETAILS]\r\n\"ws\" \"q\" \"r\" @D@ \"H8S\"\r\n"));
  // The unquoted path is kept whole, blank included, and 0 stands where the quoted target was.
  // Unlike a comma, a blank does not end the field, so the target is still found.
  EXPECT_EQ(fixture.line, fixture.paths("\"ws2\" \"q\" \"r\" @N@ 0"));
  EXPECT_EQ(fixture.registerByReadingBack(), fixture.line);
}

}  // namespace
