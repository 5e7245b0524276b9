#include "text/whole_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace {

// `text` with each "\" made the system's path separator.
std::string sep(std::string_view text) {
  std::string path(text);
  std::replace(path.begin(), path.end(), '\\', platform::kPathSeparator);
  return path;
}

// The rewrite's rules on one field, in its order, for a project "ws" in W\ws duplicated as
// "ws2" with its main C file app.c: the project file, then the main C file, then the directory.
// Returns the field and how many rules changed it (each change is echoed once).
std::pair<std::string, int> rewritten(std::string_view before) {
  Text field = sep(before);
  int changes = 0;
  // Each rule views its texts, which live to the end of the statement that replaces.
  changes += replaceWholePaths(
      field, pathRule(sep(R"(W\ws\ws.hwp)"), sep(R"(W\ws2\ws2.hwp)"), PathEnd::edge),
      Occurrences::every);
  changes +=
      replaceWholePaths(field, pathRule(sep(R"(W\ws\app.c)"), sep(R"(W\ws2\ws2.c)"), PathEnd::edge),
                        Occurrences::every);
  changes +=
      replaceWholePaths(field, pathRule(sep(R"(W\ws)"), sep(R"(W\ws2)"), PathEnd::edgeOrSeparator),
                        Occurrences::every);
  return {field, changes};
}

TEST(WholePathsTest, EveryRuleReplacesEachWholeOccurrenceInOptionStrings) {
  struct Case {
    std::string_view before;
    std::string_view after;
    int changes;
  };
  const Case cases[] = {
      {R"(-include=W\ws\inc)", R"(-include=W\ws2\inc)", 1},
      {R"("W\ws\inc;W\ws\lib")", R"("W\ws2\inc;W\ws2\lib")", 1},
      // The main C file's rule takes its path whole; the directory's takes the rest.
      {R"(cc -c W\ws\app.c -o W\ws\Debug\app.obj)", R"(cc -c W\ws2\ws2.c -o W\ws2\Debug\app.obj)",
       2},
      {R"((W\ws\list))", R"((W\ws2\list))", 1},
      {R"(-I W\ws -O2)", R"(-I W\ws2 -O2)", 1},
      {R"("W\ws","W\ws\ws.hwp",W\ws)", R"("W\ws2","W\ws2\ws2.hwp",W\ws2)", 2},
      {"\tW\\ws\t", "\tW\\ws2\t", 1},
      // Siblings named like the project stay alone.
      {R"("W\ws_lib\z.c" "W\ws.cpp" W\wsx)", R"("W\ws_lib\z.c" "W\ws.cpp" W\wsx)", 0},
      // A separator before an occurrence makes it the tail of another path.
      {R"(X\W\ws\a.c /W\ws)", R"(X\W\ws\a.c /W\ws)", 0},
      {R"(xW\ws\a.c)", R"(xW\ws\a.c)", 0},
      // A file path followed by a separator is no file path; the directory in it is.
      {R"(W\ws\app.c\x)", R"(W\ws2\app.c\x)", 1},
      // Where the replacement stands already, the occurrence is left alone, and the next taken.
      {R"(W\ws2\a W\ws\b W\ws2)", R"(W\ws2\a W\ws2\b W\ws2)", 1},
      {R"(W\ws2\ws2.c)", R"(W\ws2\ws2.c)", 0},
  };
  for (const Case& c : cases) {
    const auto [after, changes] = rewritten(c.before);
    EXPECT_EQ(after, sep(c.after)) << c.before;
    EXPECT_EQ(changes, c.changes) << c.before;
  }
}

TEST(WholePathsTest, ReplacesLeftToRightWithoutSearchingReplacedText) {
  struct Case {
    std::string_view field;
    std::string_view search;
    std::string_view replacement;
    PathEnd end;
    std::string_view every;  // after the replacement of every whole occurrence
    std::string_view first;  // after the replacement of the first
  };
  const Case cases[] = {
      // A replacement that holds the search text is not searched again.
      {"a;a", "a", "b a", PathEnd::edge, "b a;b a", "b a;a"},
      // Whether an occurrence begins whole is judged after the replacements before it.
      {"a;a", "a", "", PathEnd::edge, ";", ";a"},
      {"ab b", "ab", "a", PathEnd::edge, "a b", "a b"},
      {"x=b;b", "b", "c", PathEnd::edge, "x=c;c", "x=c;b"},
      // A shorter replacement standing there is not enough to leave it.
      {"a b;a b", "a b", "a", PathEnd::edge, "a;a", "a;a b"},
      // Where the replacement stands already, the next occurrence is taken, but by the single
      // rule.
      {"ws ws;ws", "ws", "ws ws", PathEnd::edge, "ws ws;ws ws", "ws ws;ws"},
      {"ws2 ws", "ws", "ws2", PathEnd::edge, "ws2 ws2", "ws2 ws2"},
      // An empty search never matches.
      {"abc", "", "X", PathEnd::edge, "abc", "abc"},
      {"", "", "X", PathEnd::edgeOrSeparator, "", ""},
  };
  for (const Case& c : cases) {
    const PathRule rule = pathRule(c.search, c.replacement, c.end);
    Text every(c.field);
    EXPECT_EQ(replaceWholePaths(every, rule, Occurrences::every), c.every != c.field) << c.field;
    EXPECT_EQ(every, c.every) << c.field;
    Text first(c.field);
    EXPECT_EQ(replaceWholePaths(first, rule, Occurrences::first), c.first != c.field) << c.field;
    EXPECT_EQ(first, c.first) << c.field;
  }
}

TEST(WholePathsTest, AWholeLongFieldIsRebuiltOnce) {
  std::string field;
  std::string expected;
  for (int i = 0; i < 2000; ++i) {
    field += sep(R"("W\ws\inc;W\ws\lib" )");
    expected += sep(R"("W\ws2\inc;W\ws2\lib" )");
  }
  Text line = field;
  EXPECT_TRUE(replaceWholePaths(line,
                                pathRule(sep(R"(W\ws)"), sep(R"(W\ws2)"), PathEnd::edgeOrSeparator),
                                Occurrences::every));
  EXPECT_EQ(line, expected);
}

TEST(WholePathsTest, FindsEachPathInTheDirectoryFromItsStartEdgeToTheNextEndEdge) {
  struct Case {
    std::string_view field;
    std::vector<std::string_view> paths;
  };
  const Case cases[] = {
      {R"("-include=W\ws\inc\cfg.h -output=W\ws\Debug\ws.abs")",
       {R"(W\ws\inc\cfg.h)", R"(W\ws\Debug\ws.abs)"}},
      {R"(W\ws\inc;W\ws\lib,(W\ws\list))", {R"(W\ws\inc)", R"(W\ws\lib)", R"(W\ws\list)"}},
      {"\"W\\ws\\a.c\"\t\"C source\"", {R"(W\ws\a.c)"}},
      // The directory alone, a sibling, and a path that only ends with the directory's text.
      {R"("W\ws" "W\ws_lib\z.c" "W\ws.cpp" X\W\ws\a.c xW\ws\b.c)", {}},
      // An item holds what a start edge alone would not end.
      {R"(W\ws\a=b(c).d)", {R"(W\ws\a=b(c)"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    const std::string field = sep(c.field);
    std::vector<std::string> found;
    std::string_view path;
    for (std::size_t from = 0; nextPathIn(field, sep(R"(W\ws)"), from, path);) {
      found.emplace_back(path);
    }
    std::vector<std::string> expected;
    for (std::string_view p : c.paths) expected.push_back(sep(p));
    EXPECT_EQ(found, expected) << c.field;
  }
  std::string_view path;
  std::size_t from = 0;
  EXPECT_FALSE(nextPathIn("\"a\"", "", from, path));
}

// The cases of namesDirectory for the old directory W\blink and the new one W\blink2, on the
// table in force.
void checkNamesDirectory(const std::vector<std::pair<std::string_view, bool>>& cases,
                         std::string_view oldDir = R"(W\blink)",
                         std::string_view newDir = R"(W\blink2)") {
  for (const auto& [line, names] : cases) {
    EXPECT_EQ(namesDirectory(sep(line), directorySearch(sep(oldDir), sep(newDir))), names) << line;
  }
}

TEST(NamesDirectoryTest, TellsTheOldDirectoryWhereverItStarts) {
  checkNamesDirectory({
      {R"(W\blink)", true},
      {R"("W\blink\a.c")", true},
      {R"(-output=W\blink\Debug)", true},
      {R"(xW\blink;y)", true},
      {R"(-I W\blink -O2)", true},
      {R"((W\blink))", true},
      {R"(W/blink/a.c)", true},
      // The new directory's own text, and siblings.
      {R"("W\blink2\a.c" W\blink2)", false},
      {R"(W\blink_lib\z.c W\blink.cpp W\blinker)", false},
      {"", false},
      // The new directory beside the old one does not hide it.
      {R"(W\blink2 W\blink)", true},
  });
  // A new directory inside the old one hides the old one only where it stands itself.
  checkNamesDirectory(
      {
          {R"(W\ws\ws2\a.c)", false},
          {R"(W\ws\ws2x\a.c)", true},
          {R"(W\ws\a.c)", true},
      },
      R"(W\ws)", R"(W\ws\ws2)");
}

// On a code page whose lead bytes 0x81 to 0x9F take a second byte, and letter case ignored, a
// character is compared whole: the second byte of a double-byte character is never taken for a
// letter or a separator, nor for the start of the directory.
TEST(NamesDirectoryTest, ComparesWholeCharactersAsFileNamesCompare) {
  platform::ScopedPlatform scoped;
  scoped.table().nextCharacter = [](std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    return std::min(text.size(), pos + (lead >= 0x81 && lead <= 0x9F ? 2 : 1));
  };
  std::vector<std::pair<std::string, std::string>> compared;
  scoped.table().textsEqual = [&](std::string_view left, std::string_view right,
                                  platform::Comparison how) {
    EXPECT_EQ(how, platform::Comparison::asFileNames);
    compared.emplace_back(left, right);
    // Letter case is ignored in characters of one byte only.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (left.size() != 1 || right.size() != 1) return left == right;
    return lower(left[0]) == lower(right[0]);
  };
  scoped.install();
  checkNamesDirectory(
      {
          {R"(w\BLINK\a.c)", true},
          {R"("W\Blink")", true},
          // "\x83\x57" ends in the byte of "W": no character of the line begins the directory
          // there.
          {"\x83W\\blink", false},
          // Nor does "\x83\x5C" end in a separator, though its second byte is "\".
          {"W\x83\\blink", false},
      },
      "W\\blink", "W\\blink2");
  // A double-byte character of the directory is compared whole: its second byte is no letter.
  checkNamesDirectory({{"x W\\\x83\x41", true}, {"W\\\x83\x61", false}}, "W\\\x83\x41",
                      "W\\\x83\x41"
                      "2");
  // Each comparison was of one character with one.
  for (const auto& [left, right] : compared) {
    EXPECT_LE(left.size(), 2u);
    EXPECT_LE(right.size(), 2u);
  }
}

}  // namespace
