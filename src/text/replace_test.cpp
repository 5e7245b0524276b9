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

// Runs each case and checks the line and whether the call reported it changed.
void checkCases(const std::vector<ReplaceCase>& cases) {
  for (const ReplaceCase& c : cases) {
    Text line(c.line);
    const bool replaced = replaceWholeOnce(line, c.search, c.replacement);
    EXPECT_EQ(line, c.expected) << "line '" << c.line << "' search '" << c.search
                                << "' replacement '" << c.replacement << "'";
    EXPECT_EQ(replaced, c.replaced) << "line '" << c.line << "' search '" << c.search << "'";
  }
}

TEST(ReplaceWholeOnceTest, ReplacesOnlyAnOccurrenceThatStandsWhole) {
  checkCases({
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
  checkCases({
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
}  // namespace
