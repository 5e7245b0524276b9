// The files that a project file names besides the seven: copied to where the new project file
// names them, or told and left; and what the run tells after the registration about what still
// points at the old project.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "duplicate/duplicate.h"
#include "duplicate/steps.h"
#include "duplicate/steps_testing.h"
#include "named_files_test_fixture.h"
#include "platform/platform.h"
#include "test_support.h"
#include "textfile/textfile.h"

namespace {

namespace fs = std::filesystem;

using named_files_test::NamedFilesFixture;
using named_files_test::ProjectWithNamedFiles;
using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::Not;
using testing_support::fileExists;
using testing_support::joinPath;
using testing_support::line;
using testing_support::listDirectory;
using testing_support::readBytes;
using testing_support::ScriptedRun;
using Listing = std::function<bool(std::string_view, platform::PathKind)>;

// The writes after `first` and before `last`.
std::vector<std::string> writesBetween(const std::vector<std::string>& writes,
                                       std::string_view first, std::string_view last) {
  auto begin = std::find(writes.begin(), writes.end(), line(first));
  auto end = std::find(writes.begin(), writes.end(), line(last));
  if (begin == writes.end() || end == writes.end() || end < begin) return {"<not found>"};
  return {begin + 1, end};
}

// A line as the review shows it: cut before 100 bytes, and marked so, when it is longer (the
// paths of the system's temporary folder make some lines so).
std::string shown(const std::string& text) {
  return text.size() > 100 ? text.substr(0, 100) + std::string(kLineCut) : text;
}

std::string told(std::string_view message, const std::string& path) {
  return line(std::string(message) + ": " + path);
}

TEST(NamedFiles, CopiesWhatTheProjectFileNamesAndTellsWhatStillPointsBack) {
  ProjectWithNamedFiles fixture;
  auto before = fixture.snapshot();
  const std::string oldProjectFile = readBytes(fixture.paths("@D@@/@blink.hwp"));
  ScriptedRun result = fixture.run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_THAT(result.waits, ElementsAre(3000u));
  ASSERT_FALSE(result.writes.empty());
  EXPECT_EQ(result.writes.back(), line(kDone));

  const std::string n = fixture.newDir;
  // The copy step: the seven say nothing, the named files are told in the project file's
  // order, then counted once.
  EXPECT_THAT(writesBetween(result.writes, kStepCopy, kStepRewrite),
              ElementsAre(told(kNotCopiedDotPart, fixture.paths("@D@@/@..@/@shared@/@common.h")),
                          told(kNotCopiedDotPart, fixture.paths("@D@@/@inc@/@..@/@extra.c")),
                          told(kNotCopiedDestinationExists, joinPath(n, "ws2.c")),
                          line(std::string(kNamedFilesCopied) + ": 4")));
  // After the registration: each line that still names the old directory, by file and line, and
  // the file the new project file names in place of one of the old project's.
  ASSERT_GT(fixture.longSessionLine().size(), 100u);
  const std::string cut = shown(fixture.longSessionLine());
  EXPECT_THAT(
      writesBetween(result.writes, kStepRegister, kDone),
      ElementsAre(
          line(std::string(kStillNamesOldDirectory) + ": " + joinPath(n, "ws2.tps") +
               ":2: " + shown(fixture.paths("\"compiler\" \"@D@@/@inc\""))),
          line(std::string(kStillNamesOldDirectory) + ": " + joinPath(n, "ws2.tps") +
               ":3: " + shown(fixture.paths("\"-include=@D@@/@inc\""))),
          line(std::string(kStillNamesOldDirectory) + ": " + joinPath(n, "defaultsession.hsf") +
               ":2: " + cut),
          line(std::string(kStillNamesOldDirectory) + ": " + joinPath(n, "ws2.hwp") + ":19: " +
               shown(fixture.paths("\"headers\" \"@N@@/@inc@/@util.h\" \"-I@D@@/@inc\""))),
          told(kNewProjectLacksFile, fixture.paths("@N@@/@inc@/@..@/@extra.c"))));

  // The new project: the seven, the new project file, and the named files in their folders,
  // each with its source's bytes; the output folder, the paths through "..", and the file that
  // is not there are not in it, and the new main C file is not overwritten.
  EXPECT_THAT(listDirectory(n),
              ElementsAre("blink.sub", "defaultsession.hsf", "inc", "types_beep.c", "types_beep.h",
                          "util.c", "ws2.c", "ws2.hwp", "ws2.nav", "ws2.tps", "ws2start.src"));
  EXPECT_THAT(listDirectory(joinPath(n, "inc")), ElementsAre("cfg.h", "util.h"));
  // The option string names the new project's paths; the sibling's path is left as it was.
  EXPECT_THAT(readBytes(joinPath(n, "ws2.hwp")),
              testing::HasSubstr(
                  fixture.paths("\"options\" \"-include=@N@@/@inc@/@cfg.h -output=@N@@/@Debug\"\r\n"
                                "\"Sibling\" \"@D@_lib@/@z.c\"\r\n")));
  for (const char* name : {"util.c", "blink.sub", "inc@/@util.h", "inc@/@cfg.h"}) {
    EXPECT_EQ(readBytes(fixture.paths(std::string("@N@@/@") + name)),
              readBytes(fixture.paths(std::string("@D@@/@") + name)))
        << name;
  }
  EXPECT_EQ(readBytes(joinPath(n, "ws2.c")), readBytes(joinPath(fixture.blink, "blink.c")));
  // The settings files are told about, not changed.
  EXPECT_EQ(readBytes(joinPath(n, "ws2.tps")), readBytes(joinPath(fixture.blink, "blink.tps")));
  EXPECT_EQ(readBytes(joinPath(n, "defaultsession.hsf")),
            readBytes(joinPath(fixture.blink, "defaultsession.hsf")));

  // Nothing of the user's changed but the workspace file and its new backup.
  auto after = fixture.snapshot();
  std::erase_if(after, [&](const auto& entry) {
    return entry.first == fixture.newName || entry.first.starts_with(fixture.newName + "/") ||
           entry.first == "ws.hws.bak";
  });
  before.erase("ws.hws");
  after.erase("ws.hws");
  EXPECT_EQ(after, before);
  EXPECT_EQ(readBytes(fixture.paths("@D@@/@blink.hwp")), oldProjectFile);
}

// A file named in several fields, and a directory named again, are looked at once.
TEST(NamedFiles, CopiesAFileNamedTwiceOnce) {
  NamedFilesFixture fixture;
  fixture.writeProjectFile(
      "\"@D@@/@blinkstart.src\"\r\n\"@D@@/@blink.c\"\r\n"
      "\"@D@@/@lib@/@a.lib\" \"Library\"\r\n\"@D@@/@lib@/@a.lib\",\"@D@@/@lib@/@a.lib\"\r\n"
      "\"@D@@/@lib\"\r\n\"@D@@/@lib\"\r\n");
  fs::create_directory(fixture.paths("@D@@/@lib"));
  fixture.write("@D@@/@lib@/@a.lib", "library bytes\r\n");
  int copies = 0;
  platform::Platform table = platform::nativePlatform();
  // Each copy reads its source shared, as nothing else does.
  table.openFile = [&](const std::string& path, platform::FileMode mode, platform::FileHandle& file,
                       platform::FileInfo* info) {
    if (mode == platform::FileMode::readShared) ++copies;
    return platform::nativePlatform().openFile(path, mode, file, info);
  };
  ScriptedRun result = fixture.run(table);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(copies, 7 + 1);
  EXPECT_THAT(writesBetween(result.writes, kStepCopy, kStepRewrite),
              ElementsAre(line(std::string(kNamedFilesCopied) + ": 1")));
  EXPECT_EQ(readBytes(fixture.paths("@N@@/@lib@/@a.lib")), "library bytes\r\n");
}

// A project file that names many files its directory does not hold, each twice: the directory
// is listed once, each path is asked of the system at most once (none where the listing holds
// every name), and none of them is copied.
TEST(NamedFiles, EachPathIsLookedUpOnce) {
  constexpr int kAbsent = 300;
  NamedFilesFixture fixture;
  // The last C file named is the project's main one.
  std::string projectFile = "\"@D@@/@util.c\"\r\n\"@D@@/@blinkstart.src\"\r\n\"@D@@/@blink.c\"\r\n";
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < kAbsent; ++i) {
      projectFile += "\t-include=\"@D@@/@include" + std::to_string(i) + "\" -nologo\r\n";
    }
  }
  fixture.writeProjectFile(projectFile);
  fixture.write("@D@@/@util.c", "int util(void);\r\n");
  const std::string absentPrefix = fixture.paths("@D@@/@include");
  int absentLookUps = 0;
  std::map<std::string, int> listings;
  platform::Platform table = platform::nativePlatform();
  table.lookUpPath = [&](const std::string& path, platform::PathKind* kind) {
    if (path.starts_with(absentPrefix)) ++absentLookUps;
    return platform::nativePlatform().lookUpPath(path, kind);
  };
  table.listDirectory = [&](const std::string& directory, const Listing& take) {
    ++listings[directory];
    return platform::nativePlatform().listDirectory(directory, take);
  };
  ScriptedRun result = fixture.run(table);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(absentLookUps, platform::kListingsHoldEveryName ? 0 : kAbsent);
  EXPECT_EQ(listings[fixture.blink], 1);
  for (const auto& [directory, count] : listings) EXPECT_EQ(count, 1) << directory;
  EXPECT_EQ(readBytes(fixture.paths("@N@@/@util.c")), "int util(void);\r\n");
  EXPECT_FALSE(fileExists(fixture.paths("@N@@/@include0")));
  EXPECT_THAT(writesBetween(result.writes, kStepCopy, kStepRewrite),
              ElementsAre(line(std::string(kNamedFilesCopied) + ": 1")));
}

// Where the folders cannot be listed, each path in them is looked up itself: the run copies the
// same files and says the same, word for word, as where they can.
TEST(NamedFiles, AFolderThatCannotBeListedHasEachPathLookedUp) {
  auto runOnce = [](bool listingsFail, int* lookUps) {
    ProjectWithNamedFiles fixture;
    platform::Platform table = platform::nativePlatform();
    table.lookUpPath = [&fixture, lookUps](const std::string& path, platform::PathKind* kind) {
      if (path.starts_with(fixture.blink)) ++*lookUps;
      return platform::nativePlatform().lookUpPath(path, kind);
    };
    if (listingsFail) {
      table.listDirectory = [&](const std::string& directory, const Listing& take) {
        if (directory.starts_with(fixture.blink)) {
          return platform::Status::failure(platform::Call::list, directory, "no access");
        }
        return platform::nativePlatform().listDirectory(directory, take);
      };
    }
    ScriptedRun result = fixture.run(table);
    EXPECT_EQ(result.exitCode, 0);
    std::vector<std::string> writes;
    for (const std::string& written : result.writes) {
      writes.push_back(testing_support::normalized(written, fixture.temp.path()));
    }
    std::vector<std::string> copied = listDirectory(fixture.newDir);
    copied.insert(copied.end(), writes.begin(), writes.end());
    return copied;
  };
  int listedLookUps = 0;
  int unlistedLookUps = 0;
  EXPECT_EQ(runOnce(true, &unlistedLookUps), runOnce(false, &listedLookUps));
  EXPECT_LT(listedLookUps, unlistedLookUps);
}

// A project file that names many paths its directory does not hold, in a folder that is there
// and in one that is not: none is copied, the file named beside them is, and the missing folder
// is asked about once rather than each path in it.
TEST(NamedFiles, PathsThatNameNothingAreLookedUpOnceAndLeftOut) {
  constexpr int kAbsent = 300;
  NamedFilesFixture fixture;
  // The last C file named is the project's main one.
  std::string projectFile = "\"@D@@/@util.c\"\r\n\"@D@@/@blinkstart.src\"\r\n\"@D@@/@blink.c\"\r\n";
  for (int i = 0; i < kAbsent; ++i) {
    projectFile += "\t-x \"@D@@/@include" + std::to_string(i) + ".h\" \"@D@@/@missing@/@m" +
                   std::to_string(i) + ".h\"\r\n";
  }
  fixture.writeProjectFile(projectFile);
  fixture.write("@D@@/@util.c", "int util(void);\r\n");
  const std::string missingFolder = fixture.paths("@D@@/@missing");
  int missingLookUps = 0;
  platform::Platform table = platform::nativePlatform();
  table.lookUpPath = [&](const std::string& path, platform::PathKind* kind) {
    if (path.starts_with(missingFolder)) ++missingLookUps;
    return platform::nativePlatform().lookUpPath(path, kind);
  };
  ScriptedRun result = fixture.run(table);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_LE(missingLookUps, 2);
  EXPECT_EQ(readBytes(fixture.paths("@N@@/@util.c")), "int util(void);\r\n");
  EXPECT_FALSE(fileExists(fixture.paths("@N@@/@include0.h")));
  EXPECT_THAT(writesBetween(result.writes, kStepCopy, kStepRewrite),
              ElementsAre(line(std::string(kNamedFilesCopied) + ": 1")));
}

// The copy step computes each destination with the rewrite's own replacements, run without
// their echo: field by field they give the very bytes the rewrite writes, and print nothing.
TEST(NamedFiles, TheReplacementsWithoutEchoGiveTheNewProjectFile) {
  NamedFilesFixture fixture;
  // The name after the details header, full paths before the directory, a field with two
  // paths, a sibling folder that is not the directory, commas and a field after "[x,y]".
  fixture.writeProjectFile(
      "[PROJECT_DETAILS]\r\n\"blink\" \"@D@\" \"@D@@/@blink.hwp\" \"blink, H8S\"\r\n"
      "\"@D@@/@blinkstart.src\" \"@D@@/@blink.c\"\r\n\"@D@@/@defaultsession.hsf\",@D@@/@a.c\n"
      "\"@D@_lib@/@x.c\" \"@D@\" \"blink\"\r\n[x,y]\r\n\"@D@@/@blink.c\",\"@D@@/@blink.c\"");
  DuplicationRun run;
  run.workspacePath = fixture.workspacePath;
  run.projects.rows[0] = {"blink", fixture.blink, fixture.paths("@D@@/@blink.hwp")};
  run.projects.count = 1;
  run.selection = 1;
  run.newName = "ws2";
  testing_support::ScriptedConsole console("");
  takeConsole();
  FileBytes project;
  ASSERT_TRUE(scanProjectFile(run, project));
  MadePaths made;
  ASSERT_TRUE(steps_testing::makeDestination(run, made));
  RewrittenProject rewritten;
  ASSERT_TRUE(rewriteProjectFile(run, project, made, rewritten));
  const std::size_t echoes = testing_support::linesOf(console.writes()).size();
  EXPECT_GT(echoes, 4u);

  std::string replaced;
  HeaderFollower details;
  (void)forEachRead(project, [&](const FieldRead& read) {
    replaced += read.skipped;
    Text field(read.field);
    if (read.hasField) replaceProjectPaths(run, field, 0, details, false);
    replaced += field;
    replaced += read.ending;
    return true;
  });
  EXPECT_EQ(replaced, readBytes(run.plan.newProjectFile));
  EXPECT_EQ(testing_support::linesOf(console.writes()).size(), echoes);
}

// Paths outside the project's directory (another folder, a sibling whose name begins with the
// directory's, the directory itself) are not copied, and the run says nothing more of them.
TEST(NamedFiles, APathOutsideTheProjectIsNotCopied) {
  NamedFilesFixture fixture;
  fs::create_directory(fixture.paths("@W@@/@other"));
  fs::create_directory(fixture.paths("@D@x"));
  fixture.write("@W@@/@other@/@o.h", "other\r\n");
  fixture.write("@D@x@/@y.h", "sibling\r\n");
  fixture.writeProjectFile(
      "\"@W@@/@other@/@o.h\"\r\n\"@D@\" \"@D@x@/@y.h\"\r\n\"@D@@/@blinkstart.src\"\r\n"
      "\"@D@@/@blink.c\"\r\n");
  ScriptedRun result = fixture.run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_THAT(writesBetween(result.writes, kStepCopy, kStepRewrite), IsEmpty());
  EXPECT_THAT(writesBetween(result.writes, kStepRegister, kDone), IsEmpty());
  EXPECT_EQ(listDirectory(fixture.newDir).size(), 8u);
}

// ---- Odd contents, harmless -----------------------------------------------------------------

struct OddCase {
  const char* label;
  std::string field;      // a line of the project file besides the startup and main C lines
  std::string_view told;  // what the copy step tells, "" for nothing
  std::string toldPath;   // the path it names, a template
  bool bigField = false;  // the field is followed by 1 MB of path bytes
};

void PrintTo(const OddCase& c, std::ostream* out) { *out << c.label; }

class OddContentsTest : public testing::TestWithParam<OddCase> {};

// Contents that name no file the run could copy complete the run, told or passed over.
TEST_P(OddContentsTest, CompletesAndTellsOnlyWhatIsTaken) {
  const OddCase& odd = GetParam();
  NamedFilesFixture fixture;
  // A folder in the old project named as the new project's .tps copy will be named.
  fs::create_directory(fixture.paths("@D@@/@ws2.tps"));
  fixture.write("@D@@/@ws2.tps@/@x.h", "x\r\n");
  std::string field = odd.field;
  if (odd.bigField) field += std::string(1 << 20, 'a') + "\"";
  fixture.writeProjectFile("\"@D@@/@blinkstart.src\"\r\n\"@D@@/@blink.c\"\r\n" + field + "\r\n");
  ScriptedRun result = fixture.run();
  EXPECT_EQ(result.exitCode, 0);
  const std::vector<std::string> told = writesBetween(result.writes, kStepCopy, kStepRewrite);
  if (odd.told.empty()) {
    EXPECT_THAT(told, IsEmpty());
  } else {
    EXPECT_THAT(told,
                ElementsAre(std::string(odd.told) + ": " + fixture.paths(odd.toldPath) + "\r\n"));
  }
  EXPECT_EQ(readBytes(fixture.paths("@N@@/@ws2.tps")), "bytes of blink.tps\r\n");
  EXPECT_FALSE(fileExists(fixture.paths("@N@@/@blink.hwp")));
}

INSTANTIATE_TEST_SUITE_P(
    Odd, OddContentsTest,
    testing::Values(
        // The project file named again is the rewrite's alone, wherever the field puts it.
        OddCase{
            "the project file twice in a field", "\"@D@@/@blink.hwp\" \"@D@@/@blink.hwp\"", {}, ""},
        // A path the system cannot hold names nothing.
        OddCase{"a name too long", "\"@D@@/@" + std::string(300, 'x') + ".h\"", {}, ""},
        OddCase{"a field of a megabyte", "\"@D@@/@", {}, "", true},
        // A folder on the way that is taken by a copy is a taken place.
        OddCase{"a folder on the way taken", "\"@D@@/@ws2.tps@/@x.h\"", kNotCopiedDestinationExists,
                "@N@@/@ws2.tps@/@x.h"},
        // A path through a file names nothing.
        OddCase{"a path through a file", "\"@D@@/@blink.c@/@x.h\"", {}, ""}),
    [](const testing::TestParamInfo<OddCase>& param) {
      std::string name;
      for (const char* c = param.param.label; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      }
      return name;
    });

// ---- Failures of the copies of the named
// files------------------------------------------------------

struct NamedFileFailureCase {
  const char* label;
  const char* call;          // the table member that fails
  const char* pathEnd;       // for the path ending so
  std::string_view message;  // the message that names it
};

void PrintTo(const NamedFileFailureCase& c, std::ostream* out) { *out << c.label; }

class NamedFileFailureTest : public testing::TestWithParam<NamedFileFailureCase> {};

// The run fails as a whole: the failure is named, the new directory with the folders and files
// made in it is removed, nothing of the user's changed, and a rerun with the same name works.
TEST_P(NamedFileFailureTest, FailsTheRunAndRemovesTheNewProject) {
  ProjectWithNamedFiles fixture;
  const auto before = fixture.snapshot();
  const NamedFileFailureCase& c = GetParam();
  const std::string call = c.call;
  const std::string failing = fixture.paths(c.pathEnd);
  platform::Platform table = platform::nativePlatform();
  bool failed = false;
  auto fails = [&](const std::string& path) {
    if (path != failing) return false;
    failed = true;
    return true;
  };
  if (call == "copyFile") {
    table.openFile = [&](const std::string& path, platform::FileMode mode,
                         platform::FileHandle& file, platform::FileInfo* info) {
      if (mode == platform::FileMode::createNew && fails(path))
        return Status::failure(platform::Call::open, path, "no space");
      return platform::nativePlatform().openFile(path, mode, file, info);
    };
  } else if (call == "makeDirectory") {
    table.makeDirectory = [&](const std::string& path) {
      if (fails(path)) return Status::failure(platform::Call::createDirectory, path, "no space");
      return platform::nativePlatform().makeDirectory(path);
    };
  } else {
    table.lookUpPath = [&](const std::string& path, platform::PathKind* kind) {
      *kind = platform::PathKind::nothing;
      if (fails(path)) return Status::failure(platform::Call::lookUp, path, "no access");
      return platform::nativePlatform().lookUpPath(path, kind);
    };
    // The folder cannot be listed either, so that each path in it is looked up itself.
    if (call == "listDirectory") {
      table.listDirectory = [&](const std::string& directory, const Listing& take) {
        if (failing.starts_with(directory + platform::kPathSeparator)) {
          return platform::Status::failure(platform::Call::list, directory, "no access");
        }
        return platform::nativePlatform().listDirectory(directory, take);
      };
    }
  }
  ScriptedRun result = fixture.run(table);
  ASSERT_TRUE(failed);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.writes,
              Contains(testing::StartsWith(std::string(c.message) + ": " + failing + ": ")));
  EXPECT_THAT(result.writes, Not(Contains(line(kStepRewrite))));
  ASSERT_GE(result.writes.size(), 2u);
  EXPECT_EQ(result.writes[result.writes.size() - 2], line(kNewProjectRemoved));
  EXPECT_EQ(result.writes.back(), line(kNotCompleted));
  EXPECT_FALSE(fileExists(fixture.newDir));
  EXPECT_EQ(fixture.snapshot(), before);

  ScriptedRun rerun = fixture.run();
  EXPECT_EQ(rerun.exitCode, 0);
  EXPECT_EQ(rerun.writes.back(), line(kDone));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, NamedFileFailureTest,
    testing::Values(NamedFileFailureCase{"copy of a file in a folder", "copyFile",
                                         "@N@@/@inc@/@util.h", kCannotCopy},
                    NamedFileFailureCase{"the folder on its way", "makeDirectory", "@N@@/@inc",
                                         kCannotCopy},
                    // The first path asked in a folder is looked up itself, and its failure
                    // told: a folder may be listed where its files cannot be looked up.
                    NamedFileFailureCase{"the lookup of a named file", "lookUpPath",
                                         "@D@@/@inc@/@util.h", kCannotCopy},
                    NamedFileFailureCase{"the lookup of a named file in a folder not listed",
                                         "listDirectory", "@D@@/@blink.sub", kCannotCopy}),
    [](const testing::TestParamInfo<NamedFileFailureCase>& param) {
      return std::string(param.param.call);
    });

}  // namespace

namespace {

// The files under `directory`, by their paths below it.
std::vector<std::string> filesBelow(const std::string& directory) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), directory).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The fields that the scan keeps for the copy, or the project file read again when they are
// more than the scan keeps or when a bracket in the new paths could move a details header: the
// same files are copied, with the same messages.
TEST(NamedFiles, CopiesTheSameWhetherTheScanKeptTheFieldsOrTheFileIsReadAgain) {
  struct ReadCase {
    const char* name;
    const char* newName;
    int repeats;  // more lines naming util.h, to pass the room the scan keeps
  };
  const std::vector<ReadCase> cases = {
      {"fields kept by the scan", "ws2", 0},
      {"more fields than the scan keeps", "ws2", 90000},
      {"a bracket in the new paths", "w[2]", 0},
  };
  std::vector<std::string> expected;
  std::vector<std::string> expectedCopyStep;
  for (const ReadCase& readCase : cases) {
    SCOPED_TRACE(readCase.name);
    ProjectWithNamedFiles fixture;
    if (readCase.repeats > 0) {
      std::string projectFile = fixture.paths(named_files_test::kNamedFilesProjectFile);
      const std::string repeated = fixture.paths("\"@D@@/@inc@/@util.h\" \"Header, again\"\r\n");
      for (int i = 0; i < readCase.repeats; ++i) projectFile += repeated;
      testing_support::writeBytes(fixture.paths("@D@@/@blink.hwp"), projectFile);
    }
    fixture.newName = readCase.newName;
    fixture.newDir = fixture.temp.file(readCase.newName);
    ScriptedRun result = fixture.run();
    ASSERT_EQ(result.exitCode, 0);
    std::vector<std::string> files = filesBelow(fixture.newDir);
    std::erase(files, std::string(readCase.newName) + ".hwp");
    std::erase(files, std::string(readCase.newName) + ".c");
    EXPECT_THAT(files, Contains("util.c"));
    EXPECT_THAT(files, Contains(joinPath("inc", "util.h")));
    if (readCase.newName != std::string("ws2")) continue;
    // Each fixture has a folder of its own; the messages are compared below it.
    std::vector<std::string> copyStep = writesBetween(result.writes, kStepCopy, kStepRewrite);
    for (std::string& write : copyStep) {
      write = testing_support::normalized(write, fixture.temp.path());
    }
    if (expected.empty()) {
      expected = files;
      expectedCopyStep = copyStep;
    } else {
      EXPECT_EQ(files, expected);
      EXPECT_EQ(copyStep, expectedCopyStep);
    }
  }
}

// A copy that the file system refuses because its name is taken (by another spelling of a
// file the run made, say) is told as a taken destination; the run completes and removes
// nothing of what was there.
TEST(NamedFiles, ACopyWhoseNameIsTakenIsToldAndTheFileThereKept) {
  ProjectWithNamedFiles fixture;
  const std::string taken = fixture.paths("@N@@/@util.c");
  platform::Platform table = platform::nativePlatform();
  table.openFile = [&](const std::string& path, platform::FileMode mode, platform::FileHandle& file,
                       platform::FileInfo* info) {
    if (path != taken || mode != platform::FileMode::createNew) {
      return platform::nativePlatform().openFile(path, mode, file, info);
    }
    testing_support::writeBytes(taken, "already there\r\n");
    platform::Status refused = Status::failure(platform::Call::open, path, "File exists");
    refused.nameTaken = true;
    return refused;
  };
  ScriptedRun result = fixture.run(table);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_THAT(result.writes, Contains(told(kNotCopiedDestinationExists, taken)));
  EXPECT_EQ(readBytes(taken), "already there\r\n");
  EXPECT_EQ(readBytes(fixture.paths("@N@@/@inc@/@util.h")), "int util(void);\r\n");
}

}  // namespace
