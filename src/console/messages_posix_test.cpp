// The tool's texts in a POSIX build: UTF-8, as terminals, files and pipes receive them there.
// The header of code page 932 constants, which the tests of the Windows executable compare
// with, is checked here too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "console/messages.h"
#include "console/messages_cp932.h"
#include "console/version.h"

namespace {

// The bytes of a UTF-8 literal, which the compiler encodes apart from the build's converter.
std::string_view bytesOf(std::u8string_view text) {
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

// True when `text` is well-formed UTF-8: no stray continuation byte, no overlong form, no
// surrogate, nothing past U+10FFFF, no sequence cut short.
bool isUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byte(pos);
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || pos + length > text.size()) return false;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      if ((byte(pos + i) & 0xC0) != 0x80) return false;
      code = (code << 6) | (byte(pos + i) & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      return false;
    }
    pos += length;
  }
  return true;
}

TEST(MessagesTest, HoldTheUtf8BytesOfTheirTexts) {
  // The banner carries projdup's own version, which the build puts in.
  EXPECT_EQ(kBanner,
            std::string(bytesOf(u8"ZUK関連プロジェクト複製ツール Ver.")) + std::string(kVersion));
  EXPECT_EQ(kAskWorkspace, bytesOf(u8"ワークスペースファイル(*.hws)を入力してください>?"));
  EXPECT_EQ(kAskNumber, bytesOf(u8"コピー元のプロジェクトの番号を入力してください>?"));
  EXPECT_EQ(kTooManyItems, bytesOf(u8"入力データの個数が多すぎます"));
  EXPECT_EQ(kDone, bytesOf(u8"処理完了"));
  EXPECT_EQ(kSummaryTo, bytesOf(u8"を"));
  // Backslash, double quote and bar pass the generator's escaping as they are.
  EXPECT_EQ(kNameBadCharacter,
            bytesOf(u8"プロジェクト名に使えない文字(\\ / < > : \" | ? * 空白 制御文字)が含まれて"
                    u8"います。終了します"));
  EXPECT_EQ(kAnswerNotInCodePage,
            bytesOf(u8"入力にこのシステムの文字コードで表せない文字が含まれています。終了します"));
  EXPECT_EQ(kPressEnterToClose, bytesOf(u8"Enterキーを押すとウィンドウを閉じます"));
}

// Byte counts a terminal and a script see: three bytes for each of these characters.
TEST(MessagesTest, HaveTheirUtf8ByteCounts) {
  EXPECT_EQ(kDone.size(), 12u);
  EXPECT_EQ(kTooManyItems.size(), 42u);
  EXPECT_EQ(kAskWorkspace.size(), 69u);
  for (std::string_view prompt : {kAskWorkspace, kAskNumber, kAskNewName}) {
    EXPECT_TRUE(prompt.ends_with(">?")) << prompt;
  }
}

TEST(MessagesTest, EveryTextIsWellFormedUtf8OnOneLine) {
  ASSERT_GT(std::size(kAllMessages), 40u);
  for (std::string_view text : kAllMessages) {
    EXPECT_FALSE(text.empty());
    EXPECT_TRUE(isUtf8(text)) << text;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string_view::npos) << text;
  }
  EXPECT_FALSE(isUtf8("\x93\xfc\x97\xcd")) << "the check tells code page 932 from UTF-8";
}

// The same bytes as the Windows build's messages.h holds (produced with Python's cp932 codec).
TEST(MessagesTest, TheCodePage932HeaderHoldsTheWindowsBytesUnderTheSameNames) {
  EXPECT_EQ(cp932::kBanner,
            "ZUK\x8a\xd6\x98\x41\x83\x76\x83\x8d\x83\x57\x83\x46\x83\x4e\x83\x67\x95\xa1\x90\xbb"
            "\x83\x63\x81\x5b\x83\x8b Ver." +
                std::string(kVersion));
  EXPECT_EQ(cp932::kDone, "\x8f\x88\x97\x9d\x8a\xae\x97\xb9");
  EXPECT_EQ(
      cp932::kAskWorkspace,
      "\x83\x8f\x81\x5b\x83\x4e\x83\x58\x83\x79\x81\x5b\x83\x58\x83\x74\x83\x40\x83\x43\x83\x8b"
      "(*.hws)\x82\xf0\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2>?");
  ASSERT_EQ(std::size(cp932::kAllMessages), std::size(kAllMessages));
  for (std::size_t i = 0; i < std::size(kAllMessages); ++i) {
    // ASCII texts are the same in both; every other one differs.
    const std::string_view text = kAllMessages[i];
    const bool ascii = std::all_of(text.begin(), text.end(), [](char byte) {
      return static_cast<unsigned char>(byte) < 0x80;
    });
    EXPECT_EQ(cp932::kAllMessages[i] == kAllMessages[i], ascii) << kAllMessages[i];
  }
}

}  // namespace
