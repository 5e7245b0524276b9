// The platform layer's statuses and copies, as every system must give them: a failure names the
// operation, the file it concerns and the system's reason, and a copy never destroys its source.
// The table in force is changed only whole, and each guard puts back the table before it.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "test_support.h"

namespace {

using platform::Call;
using platform::FileHandle;
using platform::FileMode;
using platform::PathKind;
using platform::Status;
using testing_support::fileExists;
using testing_support::readBytes;
using testing_support::ScopedTempDir;
using testing_support::writeBytes;

// Expects `status` to be a failure of `call` on `path` with a reason of the system's.
void expectFailure(const Status& status, platform::Call call, const std::string& path) {
  EXPECT_FALSE(status.ok);
  EXPECT_EQ(status.call, call);
  EXPECT_EQ(status.path, path);
  EXPECT_FALSE(status.reason.empty());
}

// Nothing makes a table, or a member of one, without its functions: a table that leaves a member
// out does not compile, and no member is emptied by accident.
static_assert(!std::is_default_constructible_v<platform::Platform>);
static_assert(!std::is_default_constructible_v<platform::Operation<void()>>);
static_assert(!std::is_assignable_v<platform::Operation<void()>&, std::nullptr_t>);
static_assert(std::is_copy_assignable_v<platform::Platform>);

TEST(PlatformTable, AGuardStartsFromTheTableInForceAndPutsItBack) {
  {
    platform::ScopedPlatform outer;
    outer.table().uniqueNumber = [] { return std::uint64_t{1}; };
    outer.install();
    {
      platform::ScopedPlatform inner;
      EXPECT_EQ(inner.table().uniqueNumber(), 1u);
      inner.table().uniqueNumber = [] { return std::uint64_t{2}; };
      EXPECT_EQ(platform::uniqueNumber(), 1u) << "in force before it was installed";
      inner.install();
      EXPECT_EQ(platform::uniqueNumber(), 2u);
    }
    EXPECT_EQ(platform::uniqueNumber(), 1u);
  }
  // The native table again, whose numbers differ between calls.
  EXPECT_NE(platform::uniqueNumber(), platform::uniqueNumber());
}

TEST(PlatformStatus, DescribeGivesThePathAndTheReason) {
  EXPECT_EQ(Status::failure(Call::open, "/ws/ws.hws", "No such file").describe(),
            "/ws/ws.hws: No such file");
  EXPECT_EQ(Status::failure(Call::open, "", "file slot 0 is not between 1 and 256").describe(),
            "file slot 0 is not between 1 and 256");
  EXPECT_EQ(Status::success().describe(), "");

  ScopedTempDir dir;
  FileHandle file;
  const std::string missing = dir.file("missing.hws");
  Status opened = platform::openFile(missing, FileMode::read, file);
  ASSERT_FALSE(opened.ok);
  EXPECT_EQ(opened.describe(), missing + ": " + opened.reason);
}

// One call that must fail: what it does, and the operation and path its status must name.
struct FailureCase {
  const char* name;
  std::function<Status(const std::string& dir)> call;
  platform::Call expected;
  std::string path;  // relative to the directory, with the system's separator
};

TEST(PlatformStatus, EachFailedCallNamesItsOperationAndItsFile) {
  const std::string sep(1, platform::kPathSeparator);
  // "present.txt" exists and holds "kept"; nothing else does.
  auto readFromWriteOnly = [&sep](const std::string& dir) {
    FileHandle file;
    Status opened = platform::openFile(dir + sep + "out.txt", FileMode::write, file);
    EXPECT_TRUE(opened.ok) << opened.describe();
    char buffer[8];
    std::size_t count = 99;
    Status read = platform::readFile(file, buffer, sizeof buffer, &count);
    EXPECT_EQ(count, 0u);
    return read;
  };
  auto writeToReadOnly = [&sep](const std::string& dir) {
    FileHandle file;
    Status opened = platform::openFile(dir + sep + "present.txt", FileMode::read, file);
    EXPECT_TRUE(opened.ok) << opened.describe();
    return platform::writeFile(file, "lost");
  };
  // A handle keeps the path it was opened by after it is closed, for the statuses of later calls.
  auto afterClose = [&sep](std::function<Status(FileHandle&)> call) {
    return [&sep, call](const std::string& dir) {
      FileHandle file;
      Status opened = platform::openFile(dir + sep + "present.txt", FileMode::read, file);
      EXPECT_TRUE(opened.ok) << opened.describe();
      EXPECT_TRUE(platform::closeFile(file).ok);
      return call(file);
    };
  };
  char buffer[8];
  std::size_t count = 0;
  const std::vector<FailureCase> cases = {
      {"open of a missing file",
       [&sep](const std::string& dir) {
         FileHandle file;
         return platform::openFile(dir + sep + "missing.txt", FileMode::read, file);
       },
       Call::open, "missing.txt"},
      {"read of a write-only handle", readFromWriteOnly, platform::Call::read, "out.txt"},
      {"write to a read-only handle", writeToReadOnly, platform::Call::write, "present.txt"},
      {"read after close", afterClose([&](FileHandle& file) {
         return platform::readFile(file, buffer, sizeof buffer, &count);
       }),
       Call::read, "present.txt"},
      {"write after close",
       afterClose([](FileHandle& file) { return platform::writeFile(file, "x"); }), Call::write,
       "present.txt"},
      {"flush after close", afterClose([](FileHandle& file) { return platform::flushFile(file); }),
       Call::flush, "present.txt"},
      {"directory that exists",
       [&sep](const std::string& dir) {
         return platform::makeDirectory(dir + sep + "present.txt");
       },
       Call::createDirectory, "present.txt"},
      {"delete of a missing file",
       [&sep](const std::string& dir) { return platform::deleteFile(dir + sep + "missing.txt"); },
       Call::deleteFile, "missing.txt"},
      {"listing of a missing folder",
       [&sep](const std::string& dir) {
         return platform::listDirectory(dir + sep + "missing",
                                        [](std::string_view, PathKind) { return true; });
       },
       Call::list, "missing"},
      {"info of a missing file",
       [&sep](const std::string& dir) {
         platform::FileInfo info;
         return platform::pathInfo(dir + sep + "missing.txt", &info);
       },
       Call::stat, "missing.txt"},
      {"rename of a missing file",
       [&sep](const std::string& dir) {
         return platform::rename(dir + sep + "missing.txt", dir + sep + "renamed.txt",
                                 platform::Existing::replaced);
       },
       Call::rename, "renamed.txt"},
  };
  for (const FailureCase& failureCase : cases) {
    SCOPED_TRACE(failureCase.name);
    ScopedTempDir dir;
    writeBytes(dir.file("present.txt"), "kept");
    expectFailure(failureCase.call(dir.path()), failureCase.expected, dir.file(failureCase.path));
    EXPECT_EQ(readBytes(dir.file("present.txt")), "kept");
  }
}

// A directory is renamed only to a free name: an empty directory or a file there stays.
TEST(PlatformRenameDirectory, RenamesOnlyToAFreeName) {
  ScopedTempDir dir;
  const std::string from = dir.file("staging");
  std::filesystem::create_directory(from);
  writeBytes(from + platform::kPathSeparator + "inside.txt", "x");
  const std::string emptyDirectory = dir.file("empty");
  std::filesystem::create_directory(emptyDirectory);
  writeBytes(dir.file("file"), "the user's");
  for (const std::string& taken : {emptyDirectory, dir.file("file")}) {
    SCOPED_TRACE(taken);
    expectFailure(platform::rename(from, taken, platform::Existing::refused), Call::rename, taken);
    EXPECT_TRUE(fileExists(from + platform::kPathSeparator + "inside.txt"));
  }
  EXPECT_EQ(readBytes(dir.file("file")), "the user's");
  EXPECT_TRUE(std::filesystem::is_empty(emptyDirectory));

  const std::string to = dir.file("blink2");
  ASSERT_TRUE(platform::rename(from, to, platform::Existing::refused).ok);
  EXPECT_EQ(readBytes(to + platform::kPathSeparator + "inside.txt"), "x");
  EXPECT_FALSE(fileExists(from));
}

}  // namespace

namespace {

// Each entry comes with the kind that a look-up of its name tells.
TEST(PlatformListing, GivesEveryEntryOnceWithItsKindWithoutDotsAndStopsWhenAsked) {
  ScopedTempDir dir;
  writeBytes(dir.file("main.c"), "");
  writeBytes(dir.file("Util.H"), "");
  ASSERT_TRUE(platform::makeDirectory(dir.file("Debug")).ok);
  std::vector<std::pair<std::string, PathKind>> entries;
  Status listed = platform::listDirectory(dir.path(), [&](std::string_view name, PathKind kind) {
    entries.emplace_back(name, kind);
    return true;
  });
  ASSERT_TRUE(listed.ok) << listed.describe();
  for (const auto& [name, kind] : entries) {
    SCOPED_TRACE(name);
    PathKind looked = PathKind::other;
    ASSERT_TRUE(platform::lookUpPath(dir.file(name), &looked).ok);
    EXPECT_EQ(kind, looked);
  }
  // A short name, where the system gives one, is another name of the same entry.
  std::sort(entries.begin(), entries.end());
  std::erase_if(entries, [](const auto& entry) {
    return entry.first != "Debug" && entry.first != "Util.H" && entry.first != "main.c";
  });
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, PathKind>>{{"Debug", PathKind::directory},
                                                                    {"Util.H", PathKind::file},
                                                                    {"main.c", PathKind::file}}));

  int taken = 0;
  listed =
      platform::listDirectory(dir.path(), [&](std::string_view, PathKind) { return ++taken < 2; });
  EXPECT_TRUE(listed.ok);
  EXPECT_EQ(taken, 2);
}

// The keys by which the run keeps names in hash tables agree with the file system's comparison.
TEST(PlatformText, FileNameKeysAreEqualExactlyForNamesTheSystemTakesForOne) {
  const std::vector<std::pair<std::string_view, std::string_view>> pairs = {
      {"main.c", "main.c"}, {"main.c", "MAIN.C"}, {"main.c", "main.h"},       {"a", ""}, {"", ""},
      {"Util.H", "util.h"}, {"dir/x", "dir/x "},  {"\xe9t\xe9", "\xc9t\xc9"},
  };
  for (const auto& [left, right] : pairs) {
    SCOPED_TRACE(testing::PrintToString(left) + " / " + testing::PrintToString(right));
    EXPECT_EQ(platform::fileNameKey(left) == platform::fileNameKey(right),
              platform::namesEqualAsFileNames(left, right));
  }
}

TEST(PlatformFiles, MakesOneDirectory) {
  ScopedTempDir dir;
  std::string made = dir.file("Project2");
  ASSERT_TRUE(platform::makeDirectory(made).ok);
  EXPECT_TRUE(std::filesystem::is_directory(made));
  writeBytes(made + "/inside.txt", "x");

  Status again = platform::makeDirectory(made);
  EXPECT_FALSE(again.ok);
  EXPECT_FALSE(again.reason.empty());
  EXPECT_EQ(readBytes(made + "/inside.txt"), "x");
  EXPECT_FALSE(platform::makeDirectory(dir.file("no/parent")).ok);
  EXPECT_FALSE(fileExists(dir.file("no")));
}

TEST(PlatformFiles, DeletesOneFile) {
  ScopedTempDir dir;
  std::string path = dir.file("tmp.txt");
  writeBytes(path, "x");
  ASSERT_TRUE(platform::deleteFile(path).ok);
  EXPECT_FALSE(fileExists(path));
  Status missing = platform::deleteFile(path);
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(missing.reason.empty());
}

// One look-up tells what is at a path, a link at its end not followed.
TEST(PlatformFiles, LookUpPathTellsWhatIsThere) {
  ScopedTempDir dir;
  writeBytes(dir.file("main.c"), "int main;\r\n");
  ASSERT_TRUE(platform::makeDirectory(dir.file("Debug")).ok);
  const std::vector<std::pair<std::string, platform::PathKind>> cases = {
      {dir.file("main.c"), platform::PathKind::file},
      {dir.file("Debug"), platform::PathKind::directory},
      {dir.file("gone.c"), platform::PathKind::nothing},
      {dir.file("gone") + platform::kPathSeparator + "x.c", platform::PathKind::nothing},
      // A file on the way names nothing below it.
      {dir.file("main.c") + platform::kPathSeparator + "x.h", platform::PathKind::nothing},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    platform::PathKind kind = platform::PathKind::other;
    ASSERT_TRUE(platform::lookUpPath(path, &kind).ok);
    EXPECT_EQ(kind, expected);
  }
}

// A file's identity stays with it through a rename and tells it from any other file; with its size
// and its last write it tells one version of the file from another.
TEST(PlatformFiles, PathInfoTellsAFileAndItsVersion) {
  ScopedTempDir dir;
  writeBytes(dir.file("ws.hws"), "[Workspace]\r\n");
  writeBytes(dir.file("other.hws"), "[Workspace]\r\n");
  auto infoOf = [](const std::string& path) {
    platform::FileInfo info;
    EXPECT_TRUE(platform::pathInfo(path, &info).ok) << path;
    return info;
  };
  const platform::FileInfo before = infoOf(dir.file("ws.hws"));
  EXPECT_EQ(before.kind, platform::PathKind::file);
  EXPECT_EQ(before.size, 13u);
  const platform::FileInfo other = infoOf(dir.file("other.hws"));
  EXPECT_EQ(other.volume, before.volume);
  EXPECT_NE(other.index, before.index);

  ASSERT_TRUE(
      platform::rename(dir.file("ws.hws"), dir.file("moved.hws"), platform::Existing::replaced).ok);
  const platform::FileInfo moved = infoOf(dir.file("moved.hws"));
  EXPECT_EQ(moved.index, before.index);
  EXPECT_EQ(moved.modified, before.modified);

  writeBytes(dir.file("moved.hws"), "[Workspace]\r\nVersion=1\r\n");
  EXPECT_EQ(infoOf(dir.file("moved.hws")).size, 24u);
}

// Each limit at its edge: the longest path or name within it, and one unit more.
TEST(PlatformFiles, WithinLimitsHoldsAtEachEdge) {
  using platform::Limit;
  // A path of `parts` parts of `size` bytes each, "a" repeated, joined by the separator.
  auto pathOf = [](std::size_t parts, std::size_t size) {
    std::string path(size, 'a');
    for (std::size_t part = 1; part < parts; ++part)
      path += platform::kPathSeparator + std::string(size, 'a');
    return path;
  };
#ifdef _WIN32
  const std::vector<std::pair<Limit, std::size_t>> longest = {
      {Limit::file, 259}, {Limit::directory, 247}, {Limit::name, 255}};
  for (const auto& [limit, size] : longest) {
    SCOPED_TRACE(size);
    EXPECT_TRUE(platform::withinLimits(pathOf(1, size), limit));
    EXPECT_FALSE(platform::withinLimits(pathOf(1, size + 1), limit));
  }
#else
  EXPECT_TRUE(platform::withinLimits(pathOf(1, NAME_MAX), Limit::name));
  EXPECT_FALSE(platform::withinLimits(pathOf(1, NAME_MAX + 1), Limit::name));
  // Parts short enough, up to PATH_MAX - 1 bytes in all; one part too long in a short path.
  for (Limit limit : {Limit::file, Limit::directory}) {
    const std::string longest = pathOf(PATH_MAX / 16, 15);
    ASSERT_EQ(longest.size(), PATH_MAX - 1u);
    EXPECT_TRUE(platform::withinLimits(longest, limit));
    EXPECT_FALSE(platform::withinLimits(longest + "a", limit));
    EXPECT_TRUE(platform::withinLimits(pathOf(2, NAME_MAX), limit));
    EXPECT_FALSE(platform::withinLimits(pathOf(2, NAME_MAX + 1), limit));
  }
#endif
}

TEST(PlatformText, DeviceNamesAreKnownWithOrWithoutAnExtension) {
  for (std::string_view name : {"CON", "nul", "Aux.txt", "prn.c.h", "COM1", "lpt9.x", "COM0",
                                "lpt0.h", "CONIN$", "conout$", "Conin$.txt"}) {
    EXPECT_TRUE(platform::isDeviceName(name)) << name;
  }
  for (std::string_view name :
       {"CONSOLE", "nul_", "COM10", "COMA", "LPT", "main.c", "", "CONIN", "CONOUT$$", "CONERR$"}) {
    EXPECT_FALSE(platform::isDeviceName(name)) << name;
  }
}

}  // namespace
