#include "text/replace.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "test_support.h"

namespace {

// Records every console write of its lifetime, with the console taken as the tool takes it.
struct EchoCapture {
  EchoCapture() { takeConsole(); }
  const std::vector<std::string>& writes() const { return console.writes(); }

  testing_support::ScriptedConsole console{""};
};

struct ReplaceCase {
  std::string_view line;
  std::string_view search;
  std::string_view replacement;
  std::string_view expected;
  bool echoed;
};

using ReplaceFunction = void (*)(Text&, std::string_view, std::string_view);

// Runs each case and checks the line and its echo: one write of the new line and CR LF, or none.
void checkCases(ReplaceFunction replace, const std::vector<ReplaceCase>& cases) {
  for (const ReplaceCase& c : cases) {
    EchoCapture console;
    Text line(c.line);
    replace(line, c.search, c.replacement);
    EXPECT_EQ(line, c.expected) << "line '" << c.line << "' search '" << c.search
                                << "' replacement '" << c.replacement << "'";
    const std::vector<std::string> expectedWrites =
        c.echoed ? std::vector<std::string>{std::string(c.expected) + "\r\n"}
                 : std::vector<std::string>{};
    EXPECT_EQ(console.writes(), expectedWrites)
        << "line '" << c.line << "' search '" << c.search << "'";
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
  EchoCapture console;
  const std::string tail(400, 't');
  Text line = "head/old/" + tail;
  replaceOnce(line, "old", "newer");
  EXPECT_EQ(line, "head/newer/" + tail);
  ASSERT_EQ(console.writes().size(), 1u);
  EXPECT_EQ(console.writes()[0], line + "\r\n");
}

TEST(ReplaceOnceTest, WorksBeyondSixteenBitPositions) {
  EchoCapture console;
  const std::string head(40000, 'h');
  const std::string tail(40000, 't');
  Text line = head + "old" + tail;
  replaceOnce(line, "old", "new");
  EXPECT_EQ(line, head + "new" + tail);
  EXPECT_EQ(console.writes().size(), 1u);

  // The replacement standing far into the line is still recognised.
  replaceOnce(line, "ne", "new");
  EXPECT_EQ(line, head + "new" + tail);
  EXPECT_EQ(console.writes().size(), 1u);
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
                               });
}

TEST(ReplaceWholeOnceTest, KeepsAWholeLongTail) {
  EchoCapture console;
  const std::string tail(400, 't');
  Text line = "/ws/ws/" + tail;
  replaceWholeOnce(line, "/ws/ws", "/ws/ws2");
  EXPECT_EQ(line, "/ws/ws2/" + tail);
  ASSERT_EQ(console.writes().size(), 1u);
  EXPECT_EQ(console.writes()[0], line + "\r\n");
}

}  // namespace
