// The tool's texts in the Windows build: code page 932 bytes, as pipes and files receive them.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "console/messages.h"
#include "console/messages_cp932.h"
#include "console/version.h"

namespace {

// The expected bytes were produced apart from the build's converter (iconv -f UTF-8 -t CP932 by
// hand, and Python's cp932 codec for the workspace prompt and the console's own messages).
TEST(MessagesTest, HoldTheCodePage932BytesOfTheirTexts) {
  constexpr std::string_view tooMany =
      "\x93\xfc\x97\xcd\x83\x66\x81\x5b\x83\x5e\x82\xcc\x8c\xc2\x90\x94\x82\xaa\x91\xbd\x82\xb7"
      "\x82\xac\x82\xdc\x82\xb7";
  constexpr std::string_view banner =
      "ZUK\x8a\xd6\x98\x41\x83\x76\x83\x8d\x83\x57\x83\x46\x83\x4e\x83\x67\x95\xa1\x90\xbb\x83"
      "\x63\x81\x5b\x83\x8b Ver.";
  constexpr std::string_view done = "\x8f\x88\x97\x9d\x8a\xae\x97\xb9";
  constexpr std::string_view askNumberPrompt =
      "\x83\x52\x83\x73\x81\x5b\x8c\xb3\x82\xcc\x83\x76\x83\x8d\x83\x57\x83\x46\x83\x4e\x83\x67"
      "\x82\xcc\x94\xd4\x8d\x86\x82\xf0\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3"
      "\x82\xa2>?";
  constexpr std::string_view askWorkspace =
      "\x83\x8f\x81\x5b\x83\x4e\x83\x58\x83\x79\x81\x5b\x83\x58\x83\x74\x83\x40\x83\x43\x83\x8b"
      "(*.hws)\x82\xf0\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2>?";
  constexpr std::string_view notInCodePage =
      "\x93\xfc\x97\xcd\x82\xc9\x82\xb1\x82\xcc\x83V\x83X\x83\x65\x83\x80\x82\xcc\x95\xb6\x8e\x9a"
      "\x83R\x81[\x83h\x82\xc5\x95\x5c\x82\xb9\x82\xc8\x82\xa2\x95\xb6\x8e\x9a\x82\xaa\x8a\xdc\x82"
      "\xdc\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42\x8fI\x97\xb9\x82\xb5\x82\xdc\x82\xb7";
  constexpr std::string_view pressEnter =
      "Enter\x83L\x81[\x82\xf0\x89\x9f\x82\xb7\x82\xc6\x83\x45\x83\x42\x83\x93\x83h\x83\x45\x82\xf0"
      "\x95\xc2\x82\xb6\x82\xdc\x82\xb7";

  EXPECT_EQ(kTooManyItems, tooMany);
  EXPECT_EQ(kBanner, std::string(banner) + std::string(kVersion));
  EXPECT_EQ(kDone, done);
  EXPECT_EQ(kAskNumber, askNumberPrompt);
  EXPECT_EQ(kAskWorkspace, askWorkspace);
  EXPECT_EQ(kAnswerNotInCodePage, notInCodePage);
  EXPECT_EQ(kPressEnterToClose, pressEnter);
}

TEST(MessagesTest, HaveTheirByteCounts) {
  EXPECT_EQ(kTooManyItems.size(), 28u);
  EXPECT_EQ(kDone.size(), 8u);
  EXPECT_EQ(kAskWorkspace.size(), 49u);
  // Prompts end in ">?" and carry no line end.
  for (std::string_view prompt : {kAskWorkspace, kAskNumber, kAskNewName}) {
    EXPECT_TRUE(prompt.ends_with(">?")) << prompt;
  }
}

// Every text is whole characters of code page 932, which the console conversion relies on, and
// the header of code page 932 constants for other builds' tests holds the same bytes.
TEST(MessagesTest, EveryTextIsValidCodePage932AndMatchesTheCodePage932Header) {
  ASSERT_EQ(std::size(kAllMessages), std::size(cp932::kAllMessages));
  for (std::size_t i = 0; i < std::size(kAllMessages); ++i) {
    std::string_view text = kAllMessages[i];
    SCOPED_TRACE(i);
    EXPECT_FALSE(text.empty());
    EXPECT_GT(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text.data(),
                                  static_cast<int>(text.size()), nullptr, 0),
              0);
    EXPECT_EQ(text, cp932::kAllMessages[i]);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string_view::npos);
  }
}

}  // namespace
