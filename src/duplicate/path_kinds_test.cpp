// The kinds of the paths below a project's directory, answered by its folders' listings: the
// same as a look-up of each path, with each folder listed at most once.
#include "duplicate/path_kinds.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

using platform::PathKind;
using testing_support::ScopedTempDir;
using testing_support::writeBytes;
using Listing = std::function<bool(std::string_view, PathKind)>;

// A project's directory with a file, a folder holding two files, and a folder holding a folder.
struct Tree {
  Tree() {
    fs::create_directories(dir.file("src"));
    fs::create_directories(dir.file("inc") + sep + "sys");
    writeBytes(dir.file("main.c"), "");
    writeBytes(dir.file("src") + sep + "a.c", "");
    writeBytes(dir.file("src") + sep + "b.c", "");
    writeBytes(dir.file("inc") + sep + "sys" + sep + "io.h", "");
  }
  // `rest` below the directory, "/" standing for the system's separator.
  std::string path(std::string rest) const {
    for (char& byte : rest) {
      if (byte == '/') byte = sep;
    }
    return dir.file(rest);
  }
  ScopedTempDir dir;
  const char sep = platform::kPathSeparator;
};

// Every path is told as its own look-up tells it, asked in turn and again, whatever was asked
// before it; no folder is listed twice.
TEST(PathKinds, TellEachPathAsItsLookUpDoesListingEachFolderOnce) {
  Tree tree;
  const std::vector<std::string> rests = {
      "main.c",       "src/a.c",        "src/b.c",    "src/gone.c", "src",          "gone.c",
      "gone/x.c",     "gone/y.c",       "main.c/x.h", "src/./a.c",  "src//b.c",     "src/../main.c",
      "inc/sys/io.h", "inc/sys/gone.h", "inc/sys",    "src/",       "inc/gone/x.h", "SRC/A.C"};
  std::map<std::string, int> listings;
  platform::ScopedPlatform table;
  table.table().listDirectory = [&](const std::string& directory, const Listing& take) {
    ++listings[directory];
    return platform::nativePlatform().listDirectory(directory, take);
  };
  table.install();
  PathKinds kinds;
  for (int pass = 0; pass < 2; ++pass) {
    for (const std::string& rest : rests) {
      SCOPED_TRACE(rest);
      PathKind expected = PathKind::other;
      ASSERT_TRUE(platform::nativePlatform().lookUpPath(tree.path(rest), &expected).ok);
      PathKind kind = PathKind::other;
      ASSERT_TRUE(kinds.kindOf(tree.path(rest), tree.dir.path(), &kind).ok);
      EXPECT_EQ(kind, expected);
    }
  }
  EXPECT_EQ(listings[tree.dir.path()], 1);
  EXPECT_EQ(listings[tree.path("src")], 1);
  for (const auto& [directory, count] : listings) EXPECT_EQ(count, 1) << directory;
}

// A folder that finds a name in another letter case, where the system's listings hold every
// name (FAT or a network share on POSIX), has each path looked up itself, and so does one that
// cannot be listed.
TEST(PathKinds, AFolderThatFoldsCaseOrCannotBeListedHasEachPathLookedUp) {
  Tree tree;
  for (bool listingsFail : {false, true}) {
    SCOPED_TRACE(listingsFail ? "listings fail" : "names fold");
    platform::ScopedPlatform table;
    // A file system that finds names without regard to letter case below the directory.
    table.table().lookUpPath = [&](const std::string& path, PathKind* kind) {
      std::string folded = path;
      for (std::size_t at = tree.dir.path().size(); at < folded.size(); ++at) {
        folded[at] = static_cast<char>(std::tolower(static_cast<unsigned char>(folded[at])));
      }
      return platform::nativePlatform().lookUpPath(folded, kind);
    };
    if (listingsFail) {
      table.table().listDirectory = [](const std::string& directory, const Listing&) {
        return platform::Status::failure(platform::Call::list, directory, "no access");
      };
    }
    table.install();
    PathKinds kinds;
    for (const char* rest : {"main.c", "MAIN.C", "src/a.c", "Src/B.c", "SRC/gone.c"}) {
      SCOPED_TRACE(rest);
      PathKind expected = PathKind::other;
      ASSERT_TRUE(platform::lookUpPath(tree.path(rest), &expected).ok);
      PathKind kind = PathKind::other;
      ASSERT_TRUE(kinds.kindOf(tree.path(rest), tree.dir.path(), &kind).ok);
      EXPECT_EQ(kind, expected);
    }
  }
}

// A look-up that fails is told, and nothing is kept of it: the path is asked again.
TEST(PathKinds, AFailedLookUpIsToldEachTime) {
  Tree tree;
  int failures = 0;
  platform::ScopedPlatform table;
  table.table().lookUpPath = [&](const std::string& path, PathKind* kind) {
    *kind = PathKind::nothing;
    ++failures;
    return platform::Status::failure(platform::Call::lookUp, path, "no access");
  };
  table.install();
  PathKinds kinds;
  for (int pass = 0; pass < 2; ++pass) {
    PathKind kind = PathKind::other;
    const platform::Status looked = kinds.kindOf(tree.path("src/a.c"), tree.dir.path(), &kind);
    EXPECT_FALSE(looked.ok);
    EXPECT_EQ(kind, PathKind::nothing);
  }
  EXPECT_GE(failures, 2);
}

// Only a path whose every folder below the directory is a real directory is reached through
// directories alone; one through a link, or through a folder not told, is not.
TEST(PathKinds, ReachedThroughDirectoriesOnlyWhereEveryFolderIsOne) {
  Tree tree;
  std::error_code linked;
  fs::create_directory_symlink(tree.dir.file("inc"), tree.dir.file("link"), linked);
  PathKinds kinds;
  PathKind kind = PathKind::nothing;
  for (const char* rest : {"main.c", "src/a.c", "inc/sys/io.h", "link/sys/io.h"}) {
    ASSERT_TRUE(kinds.kindOf(tree.path(rest), tree.dir.path(), &kind).ok);
  }
  EXPECT_TRUE(kinds.reachedThroughDirectories(tree.path("main.c"), tree.dir.path()));
  EXPECT_TRUE(kinds.reachedThroughDirectories(tree.path("src/a.c"), tree.dir.path()));
  EXPECT_TRUE(kinds.reachedThroughDirectories(tree.path("inc/sys/io.h"), tree.dir.path()));
  EXPECT_FALSE(kinds.reachedThroughDirectories(tree.path("other/a.c"), tree.dir.path()));
  if (!linked) {
    EXPECT_FALSE(kinds.reachedThroughDirectories(tree.path("link/sys/io.h"), tree.dir.path()));
  }
}

}  // namespace
