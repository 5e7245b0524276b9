#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

#include "text/text.h"

namespace {

// findBytes tests sixteen starts at a time, the last group overlapping the one before, and
// fewer starts one by one. Texts drawn from two or three byte values make matches fall at every
// offset of a group and near misses (first and last byte right, one between them wrong)
// frequent.
TEST(FindBytesTest, AgreesWithTheStandardSearch) {
  std::mt19937 random(7);
  const std::string alphabets[] = {"ab", std::string("a\0\xff", 3)};
  for (const std::string& alphabet : alphabets) {
    for (int round = 0; round < 20000; ++round) {
      auto draw = [&](std::size_t size) {
        std::string text;
        for (std::size_t k = 0; k < size; ++k) text += alphabet[random() % alphabet.size()];
        return text;
      };
      const std::string text = draw(random() % 80);
      const std::string needle = draw(random() % 12);
      const std::size_t from = random() % (text.size() + 2);
      ASSERT_EQ(findBytes(text, needle, from), std::string_view(text).find(needle, from))
          << "text " << text << ", needle " << needle << ", from " << from;
    }
  }
}

TEST(FindBytesTest, FindsTheNeedleAtEveryOffsetAndNotBeyondTheText) {
  const std::string needle = "/ws/big";
  for (std::size_t offset = 0; offset < 40; ++offset) {
    std::string text = std::string(offset, 'x') + needle + std::string(offset % 9, 'y');
    EXPECT_EQ(findBytes(text, needle), offset);
    // A needle cut off by the end of the text is not found.
    std::string cut = text.substr(0, offset + needle.size() - 1);
    EXPECT_EQ(findBytes(cut, needle), std::string_view::npos);
    EXPECT_EQ(findBytes(text, needle, offset + 1), std::string_view::npos);
  }
  EXPECT_EQ(findBytes("abc", "", 3), 3U);
  EXPECT_EQ(findBytes("abc", "", 4), std::string_view::npos);
  EXPECT_EQ(findBytes("abc", "c", 4), std::string_view::npos);
}

}  // namespace
