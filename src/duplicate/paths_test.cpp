/*
 * Checks two functions on path strings alone, with no file or directory made: foldedBelow, which
 * resolves dot parts below a given directory, and hasDotPart, which tells whether a path has any.
 * The folding cases run as one parameterized test, each pairing a path with its expected result.
 */
#include "duplicate/paths.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

// A path of `parts` joined by the system's separator, as foldedBelow joins them.
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string path;
  for (std::string_view part : parts) {
    // The separator goes in before a part once something is there, so "a" and "b" give one
    // separator between them and none at the ends.
    if (!path.empty()) path += platform::kPathSeparator;
    path += part;
  }
  return path;
}

struct FoldCase {
  std::string path;
  std::string folded;  // empty when a ".." leaves the directory
};

void PrintTo(const FoldCase& c, std::ostream* out) { *out << testing::PrintToString(c.path); }

class FoldedBelowTest : public testing::TestWithParam<FoldCase> {};

TEST_P(FoldedBelowTest, FoldsThePartsBelowTheDirectory) {
  // The directory is passed with its slash, which comes back unchanged whatever the system's
  // separator is.
  EXPECT_EQ(foldedBelow(GetParam().path, "ws/"), GetParam().folded);
}

// In "ws/a/b/../../c" the two ".." drop b, then a, leaving c. In "ws/a/../../b" the second has
// nothing left to drop, so the result is empty despite the b after it.
INSTANTIATE_TEST_SUITE_P(Paths, FoldedBelowTest,
                         testing::Values(FoldCase{"ws/a/b", "ws/" + joined({"a", "b"})},
                                         FoldCase{"ws/a/./b", "ws/" + joined({"a", "b"})},
                                         FoldCase{"ws/a//b/", "ws/" + joined({"a", "b"})},
                                         FoldCase{"ws/a/../b", "ws/b"},
                                         FoldCase{"ws/a/b/../../c", "ws/c"},
                                         FoldCase{"ws/a/..", "ws/"}, FoldCase{"ws/", "ws/"},
                                         FoldCase{"ws/.../a", "ws/" + joined({"...", "a"})},
                                         FoldCase{"ws/..a/b..", "ws/" + joined({"..a", "b.."})},
                                         FoldCase{"ws/..", ""}, FoldCase{"ws/a/../../b", ""}));

TEST(Paths, ADotPartIsOneOfJustOneOrTwoDots) {
  for (std::string_view rest : {".", "..", "a/.", "./a", "a/../b", "a/./b", "a//.."}) {
    EXPECT_TRUE(hasDotPart(rest)) << rest;
  }
  // Empty parts, as in "a//b", are not dot parts.
  for (std::string_view rest : {"", "a", "...", ".a", "a.", "a/..b/c", "a//b", "a/b/"}) {
    EXPECT_FALSE(hasDotPart(rest)) << rest;
  }
}

}  // namespace
