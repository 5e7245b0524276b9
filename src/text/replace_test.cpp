#include "text/replace.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

struct ReplaceCase {
  std::string_view line;
  std::string_view search;
  std::string_view replacement;
  std::string_view expected;
  bool replaced;  // the call reports a change, which its caller echoes
};

using ReplaceFunction = bool (*)(Text&, std::string_view, std::string_view);

// Runs each case and checks the line and whether the call reported it changed.
void checkCases(ReplaceFunction replace, const std::vector<ReplaceCase>& cases) {
  for (const ReplaceCase& c : cases) {
    Text line(c.line);
    const bool replaced = replace(line, c.search, c.replacement);
    EXPECT_EQ(line, c.expected) << "line '" << c.line << "' search '" << c.search
                                << "' replacement '" << c.replacement << "'";
    EXPECT_EQ(replaced, c.replaced) << "line '" << c.line << "' search '" << c.search << "'";
  }
}

TEST(ReplaceOnceTest, ReplacesTheFirstOccurrenceUnlessTheReplacementStandsThere) {
  checkCases(replaceOnce,
             {
                 {"abc", "b", "bb", "abbc", true},
                 {"abbc", "b", "bb", "abbc", false},
                 {"abc", "ab", "a", "ac", true},
                 {"abc", "a", "X", "Xbc", true},
                 {"abcabc", "b", "X", "aXcabc", true},
                 {"ab", "b", "a", "aa", true},
                 {"ba", "b", "a", "aa", true},
                 {"abc", "x", "X", "abc", false},
                 {"abc", "b", "b", "abc", false},
                 {"abc", "b", "", "ac", true},
                 {"abc", "", "X", "Xabc", true},
                 {"Xabc", "", "X", "Xabc", false},
                 {"", "", "X", "X", true},
                 {R"(C:\ws\ws\ws.c)", R"(C:\ws\ws)", R"(C:\ws\ws2)", R"(C:\ws\ws2\ws.c)", true},
                 {R"(C:\ws\ws2\ws.c)", R"(C:\ws\ws)", R"(C:\ws\ws2)", R"(C:\ws\ws2\ws.c)", false},
             });
}

TEST(ReplaceOnceTest, DecidesByTheFirstOccurrenceOfTheReplacement) {
  checkCases(replaceOnce,
             {
                 // The replacement occurs before or after the search text.
                 {"bb-a", "a", "bb", "bb-bb", true},
                 {"a-bb", "a", "bb", "bb-bb", true},
                 {"ab-abc", "abc", "ab", "ab-ab", true},
                 // An empty replacement is found at position 1 only.
                 {"abc", "a", "", "bc", true},
                 {"", "", "", "", false},
                 {"abc", "", "", "abc", false},
                 {"", "a", "X", "", false},
                 // Zero bytes are ordinary content.
                 {std::string_view("a\0b", 3), std::string_view("\0", 1), "-", "a-b", true},
             });
}

TEST(ReplaceOnceTest, KeepsAWholeLongTail) {
  const std::string tail(400, 't');
  Text line = "head/old/" + tail;
  EXPECT_TRUE(replaceOnce(line, "old", "newer"));
  EXPECT_EQ(line, "head/newer/" + tail);
}

TEST(ReplaceOnceTest, WorksBeyondSixteenBitPositions) {
  const std::string head(40000, 'h');
  const std::string tail(40000, 't');
  Text line = head + "old" + tail;
  EXPECT_TRUE(replaceOnce(line, "old", "new"));
  EXPECT_EQ(line, head + "new" + tail);

  // The replacement standing far into the line is still recognised.
  EXPECT_FALSE(replaceOnce(line, "ne", "new"));
  EXPECT_EQ(line, head + "new" + tail);
}

TEST(ReplaceWholeOnceTest, ReplacesOnlyAnOccurrenceThatStandsWhole) {
  checkCases(replaceWholeOnce,
             {
                 {"/ws/ws_lib/a.c", "/ws/ws", "/ws/ws2", "/ws/ws_lib/a.c", false},
                 {"/ws/ws/a.c", "/ws/ws", "/ws/ws2", "/ws/ws2/a.c", true},
                 {"/ws/ws.old", "/ws/ws", "/ws/ws2", "/ws/ws.old", false},
                 {"/ws/ws2/a.c", "/ws/ws", "/ws/ws2", "/ws/ws2/a.c", false},
                 {"/ws/ws", "/ws/ws", "/ws/ws2", "/ws/ws2", true},
                 {"x/ws/ws", "/ws/ws", "/ws/ws2", "x/ws/ws", false},
                 {"ws.cpp", "ws.c", "main.c", "ws.cpp", false},
                 {"ws.c", "ws.c", "main.c", "main.c", true},
                 {"src/ws.c", "ws.c", "main.c", "src/main.c", true},
                 {R"("ws.c")", "ws.c", "main.c", R"("main.c")", true},
                 {"a.c,ws.c,b.c", "ws.c", "main.c", "a.c,main.c,b.c", true},
                 {"x ws.c\t", "ws.c", "main.c", "x main.c\t", true},
                 {"\tws.c ", "ws.c", "main.c", "\tmain.c ", true},
                 // A part occurrence is passed over for a later whole one,
                 // and only the first whole one is replaced.
                 {"ws.cpp ws.c ws.c", "ws.c", "main.c", "ws.cpp main.c ws.c", true},
                 {"xws.c/ws.c", "ws.c", "m.c", "xws.c/m.c", true},
                 // An empty search never matches.
                 {"abc", "", "X", "abc", false},
                 {"", "", "X", "", false},
                 {"x ws.c", "ws.c", "", "x ", true},
             });
}

TEST(ReplaceWholeOnceTest, LeavesAReplacementThatStandsAtTheWholeOccurrence) {
  checkCases(replaceWholeOnce, {
                                   // "ws ws" already stands where the whole "ws" was found.
                                   {"ws ws", "ws", "ws ws", "ws ws", false},
                                   // A shorter replacement standing there is not enough.
                                   {"a b", "a b", "a", "a", true},
                                   // The replacement elsewhere in the line does not matter.
                                   {"ws2 ws", "ws", "ws2", "ws2 ws2", true},
                                   // It stands there only where it stands whole: a folder
                                   // whose name begins with the new one's is moved in too.
                                   {"W/ws2x/f", "W", "W/ws2", "W/ws2/ws2x/f", true},
                                   {"W/ws2/f", "W", "W/ws2", "W/ws2/f", false},
                                   {"W/ws2", "W", "W/ws2", "W/ws2", false},
                                   {"W/other/x", "W", "W/ws2", "W/ws2/other/x", true},
                               });
}

TEST(ReplaceWholeOnceTest, KeepsAWholeLongTail) {
  const std::string tail(400, 't');
  Text line = "/ws/ws/" + tail;
  EXPECT_TRUE(replaceWholeOnce(line, "/ws/ws", "/ws/ws2"));
  EXPECT_EQ(line, "/ws/ws2/" + tail);
}

// A line that outgrows its buffer is rebuilt with the occurrence at its start, in its middle or
// at its end, into a buffer near its new size; a line with room to spare keeps its buffer.
TEST(ReplaceWholeOnceTest, GrowsALongLineWithoutDoublingItsBuffer) {
  const std::string body(100000, 'x');
  const std::string lines[][2] = {
      {"/ws " + body, "/ws2 " + body},
      {body + " /ws " + body, body + " /ws2 " + body},
      {body + " /ws", body + " /ws2"},
  };
  for (const auto& [before, after] : lines) {
    Text line;
    line.reserve(before.size());
    line.assign(before);
    const std::size_t capacity = line.capacity();
    EXPECT_TRUE(replaceWholeOnce(line, "/ws", "/ws2"));
    EXPECT_EQ(line, after);
    if (capacity < after.size()) {
      EXPECT_LT(line.capacity(), after.size() + after.size() / 2);
    }

    Text roomy;
    roomy.reserve(after.size() + 10);
    roomy.assign(before);
    const char* storage = roomy.data();
    EXPECT_TRUE(replaceOnce(roomy, "/ws", "/ws2"));
    EXPECT_EQ(roomy, after);
    EXPECT_EQ(roomy.data(), storage);
  }
}

// ---- Searches made only where a prefix stands ----------------------------------------------

struct AfterPrefixCase {
  std::string_view line;
  std::string_view prefix;
  std::string_view search;  // begins with the prefix
  std::string_view replacement;
  std::string_view expected;
  bool replaced;
};

// Each case gives what replaceWholeOnce gives, with the search looked for after the prefix.
TEST(ReplaceWholeOnceAfterTest, GivesWhatTheFullSearchGives) {
  const std::vector<AfterPrefixCase> cases = {
      // No prefix in the line: nothing can match.
      {"\"/p/ws.c\"", "/d", "/d/ws.c", "/n/ws.c", "\"/p/ws.c\"", false},
      {"", "/d", "/d/ws.c", "/n/ws.c", "", false},
      // The search stands where the prefix first stands.
      {"\"/d/ws.c\" x", "/d", "/d/ws.c", "/n/ws.c", "\"/n/ws.c\" x", true},
      // It stands at a later place of the prefix only.
      {"/d/a /d/ws.c", "/d", "/d/ws.c", "/n/ws.c", "/d/a /n/ws.c", true},
      {"/d/a /d/b /d/ws.c", "/d", "/d/ws.c", "/n/ws.c", "/d/a /d/b /n/ws.c", true},
      // The prefix stands once, and the search is not there.
      {"/d/a", "/d", "/d/ws.c", "/n/ws.c", "/d/a", false},
      // At the first place it stands, but not whole; a whole one follows.
      {"/d/ws.cpp /d/ws.c", "/d", "/d/ws.c", "/n/ws.c", "/d/ws.cpp /n/ws.c", true},
      {"x/d/ws.c /d/ws.c", "/d", "/d/ws.c", "/n/ws.c", "x/d/ws.c /n/ws.c", true},
      // Places of the prefix that overlap.
      {"aa aaa/b aa/b", "aa", "aa/b", "c", "aa aaa/b c", true},
      // The replacement already stands at the first whole occurrence.
      {"/d/ws.c2 /d/ws.c", "/d", "/d/ws.c", "/d/ws.c2", "/d/ws.c2 /d/ws.c2", true},
      {"/d/ws.c2", "/d/ws.c", "/d/ws.c", "/d/ws.c2", "/d/ws.c2", false},
      // The search is the prefix itself.
      {"\"/d\" \"/d/x\"", "/d", "/d", "/n", "\"/n\" \"/d/x\"", true},
  };
  for (const AfterPrefixCase& c : cases) {
    ASSERT_TRUE(beginsWithPrefix(c.search, c.prefix)) << c.search;
    Text line(c.line);
    PrefixPlaces places{c.prefix};
    const bool replaced = replaceWholeOnceAfter(line, c.search, c.replacement, places, true);
    EXPECT_EQ(line, c.expected) << "line '" << c.line << "' search '" << c.search << "'";
    EXPECT_EQ(replaced, c.replaced) << "line '" << c.line << "' search '" << c.search << "'";
    Text reference(c.line);
    EXPECT_EQ(replaceWholeOnce(reference, c.search, c.replacement), c.replaced) << c.line;
    EXPECT_EQ(reference, c.expected) << c.line;
  }
}

TEST(ReplaceWholeOnceAfterTest, TellsWhichSearchesBeginWithThePrefix) {
  EXPECT_TRUE(beginsWithPrefix("/d/ws.c", "/d"));
  EXPECT_TRUE(beginsWithPrefix("/d", "/d"));
  EXPECT_FALSE(beginsWithPrefix("/e/ws.c", "/d"));
  EXPECT_FALSE(beginsWithPrefix("/", "/d"));
  EXPECT_FALSE(beginsWithPrefix("", "/d"));
  // Every text begins with the empty text; no search can be ruled out by it.
  EXPECT_FALSE(beginsWithPrefix("/d/ws.c", ""));
}

TEST(ReplaceWholeOnceAfterTest, TellsWhichTextsHoldThePrefixOnlyAtTheirStart) {
  struct Case {
    std::string_view text;
    std::string_view prefix;
    bool only;
  };
  const Case cases[] = {
      {"/d", "/d", true},    {"/d2", "/d", true}, {"/d/n", "/d", true}, {"aab", "aa", true},
      {"/d/d", "/d", false},  // holds it again
      {"/d/", "/d", false},   // the last "/" could begin it with the bytes that follow
      {"aa", "a", false},    {"/n", "/d", false}, {"", "/d", false},    {"/d", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(holdsPrefixOnlyAtStart(c.text, c.prefix), c.only) << c.text << " " << c.prefix;
  }
}

// A chain of replacements over one record of the prefix's places gives, step by step, what the
// chain of full searches gives, on every line made of a few pieces: replacements that bring the
// prefix in or take it out, searches that do not begin with it, an empty search, and places of
// the prefix that do not start a search text. Wherever the record knows the prefix's places
// after a step, they are those a search of the line finds.
TEST(ReplaceWholeOnceAfterTest, AChainGivesWhatTheChainOfFullSearchesGives) {
  const std::string_view prefix = "/d";
  struct Pair {
    std::string_view search;
    std::string_view replacement;
  };
  const std::vector<std::vector<Pair>> chains = {
      {
          {"/p/ws.hwp", "/d/ws2.hwp"},  // outside the prefix, brings it in
          {"/d/ws.c", "/n/ws2.c"},
          {"", "/x"},
          {"/d/s.src", "/d/d/s.src"},  // brings a second place in
          {"ws", "ws2"},
          {"/d", "/n"},  // takes it out
          {"/d/ws2.hwp", "/m"},
          {"/d", "/d/d"},
      },
      // The prefix replaced by texts that hold it at their start only, as a new directory beside
      // the old one or inside it does, and then searched for again.
      {{"/d/ws.c", "/d2/ws.c"}, {"/d", "/d2"}, {"/d/ws.c", "/x"}, {"/d", "/d/n"}, {"/d", "/q"}},
  };
  const std::vector<std::string_view> pieces = {"/d",       "/d/ws.c", "/d/s.src", "/p/ws.hwp",
                                                "/d/ws.cx", "ws",      "/dd",      "/d/d"};
  const std::vector<std::string_view> joints = {"", "/", " ", "\"", ","};
  std::vector<std::string> lines = {""};
  for (std::size_t round = 0; round < 3; ++round) {
    std::vector<std::string> longer;
    for (const std::string& line : lines) {
      for (std::string_view joint : joints) {
        for (std::string_view piece : pieces) {
          longer.push_back(line + std::string(joint) + std::string(piece));
        }
      }
    }
    lines.insert(lines.end(), longer.begin(), longer.end());
  }
  std::size_t compared = 0;
  std::size_t known = 0;
  for (const std::vector<Pair>& chain : chains) {
    for (const std::string& original : lines) {
      for (std::string_view end : {"", "\""}) {
        Text line = original + std::string(end);
        Text reference = line;
        PrefixPlaces places{prefix};
        for (const Pair& pair : chain) {
          const bool after = beginsWithPrefix(pair.search, prefix);
          places.leadingReplacement = {};
          if (pair.search == prefix && holdsPrefixOnlyAtStart(pair.replacement, prefix)) {
            places.leadingReplacement = pair.replacement;
          }
          const bool replaced =
              replaceWholeOnceAfter(line, pair.search, pair.replacement, places, after);
          const bool expected = replaceWholeOnce(reference, pair.search, pair.replacement);
          ASSERT_EQ(replaced, expected) << "line '" << original << "' search '" << pair.search;
          ASSERT_EQ(line, reference) << "line '" << original << "' search '" << pair.search;
          ++compared;
          if (places.first == PrefixPlaces::kUnsought) continue;
          const std::size_t first = findBytes(line, prefix);
          ASSERT_EQ(places.first, first) << "line '" << original << "' search '" << pair.search;
          if (places.next == PrefixPlaces::kUnsought) continue;
          ASSERT_EQ(places.next, findBytes(line, prefix, first + 1)) << "line '" << original;
          ++known;
        }
      }
    }
  }
  EXPECT_GT(compared, 100000u);
  EXPECT_GT(known, 10000u);
}

}  // namespace
