/*
 * Pins the message constants to code page 932: one test compares five of them byte for byte with
 * spelled-out literals, the other checks lengths and how the prompts end. The tests share no state
 * and run in either order.
 */
#include "console/messages.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// The expected bytes were produced apart from the build's converter (iconv -f UTF-8 -t CP932).
TEST(MessagesTest, HoldTheCodePage932BytesOfTheirTexts) {
  constexpr std::string_view tooMany =
      "\x93\xfc\x97\xcd\x83\x66\x81\x5b\x83\x5e\x82\xcc\x8c\xc2\x90\x94\x82\xaa\x91\xbd\x82\xb7"
      "\x82\xac\x82\xdc\x82\xb7";
  constexpr std::string_view tooFew =
      "\x93\xfc\x97\xcd\x83\x66\x81\x5b\x83\x5e\x82\xcc\x8c\xc2\x90\x94\x82\xaa\x91\xab\x82\xe8"
      "\x82\xdc\x82\xb9\x82\xf1";
  // One character, 83 63, is split across the two literals; concatenation rejoins it, so both
  // halves must stay adjacent.
  constexpr std::string_view banner =
      "ZUK\x8a\xd6\x98\x41\x83\x76\x83\x8d\x83\x57\x83\x46\x83\x4e\x83\x67\x95\xa1\x90\xbb\x83"
      "\x63\x81\x5b\x83\x8b Ver.1.20(R8C\x96\xa2\x91\xce\x89\x9e)";
  constexpr std::string_view done = "\x8f\x88\x97\x9d\x8a\xae\x97\xb9";
  constexpr std::string_view askNumberPrompt =
      "\x83\x52\x83\x73\x81\x5b\x8c\xb3\x82\xcc\x83\x76\x83\x8d\x83\x57\x83\x46\x83\x4e\x83\x67"
      "\x82\xcc\x94\xd4\x8d\x86\x82\xf0\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3"
      "\x82\xa2>?";

  EXPECT_EQ(kTooManyItems, tooMany);
  // Both item-count texts have equal length and the same first 18 bytes, so only this byte
  // comparison catches a swap.
  EXPECT_EQ(kTooFewItems, tooFew);
  EXPECT_EQ(kBanner, banner);
  EXPECT_EQ(kDone, done);
  EXPECT_EQ(kAskNumber, askNumberPrompt);
}

TEST(MessagesTest, HaveTheirByteCounts) {
  // Fourteen characters at two bytes each give 28.
  EXPECT_EQ(kTooManyItems.size(), 28u);
  EXPECT_EQ(kTooFewItems.size(), 28u);
  EXPECT_EQ(kDone.size(), 8u);
  // Prompts end in ">?" and carry no line end.
  for (std::string_view prompt : {kAskWorkspace, kAskNumber, kAskNewName}) {
    EXPECT_TRUE(prompt.ends_with(">?")) << prompt;
  }
}

}  // namespace
