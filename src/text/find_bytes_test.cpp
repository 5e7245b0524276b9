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

// Needles longer than 64 bytes go to the two-way search once the grouped test has compared too
// much. Each word of up to six bytes over "ab", repeated into a periodic needle, with one byte
// flipped or not, against texts of the same word with one byte flipped, from every start.
TEST(FindBytesTest, AgreesWithTheStandardSearchOnLongPeriodicNeedles) {
  auto repeated = [](const std::string& word, std::size_t size) {
    std::string text;
    while (text.size() < size) text += word;
    text.resize(size);
    return text;
  };
  auto flipped = [](std::string text, std::size_t at) {
    if (at < text.size()) text[at] = text[at] == 'a' ? 'b' : 'a';
    return text;
  };
  for (std::size_t wordSize = 1; wordSize <= 6; ++wordSize) {
    for (unsigned bits = 0; bits < (1u << wordSize); ++bits) {
      std::string word;
      for (std::size_t k = 0; k < wordSize; ++k) word += (bits >> k & 1) != 0 ? 'b' : 'a';
      for (std::size_t needleSize : {65, 70, 97}) {
        for (std::size_t needleFlip :
             {needleSize, std::size_t{0}, std::size_t{33}, needleSize - 1}) {
          const std::string needle = flipped(repeated(word, needleSize), needleFlip);
          for (std::size_t textFlip : {std::size_t{300}, std::size_t{5}, std::size_t{150}}) {
            const std::string text = flipped(repeated(word, 300), textFlip);
            for (std::size_t from = 0; from <= text.size() + 1; from += 7) {
              ASSERT_EQ(findBytes(text, needle, from), std::string_view(text).find(needle, from))
                  << "word " << word << ", needle " << needle << ", text " << text << ", from "
                  << from;
            }
          }
        }
      }
    }
  }
}

// Long needles of random bytes over two or three values, in texts that hold pieces of them.
TEST(FindBytesTest, AgreesWithTheStandardSearchOnLongRandomNeedles) {
  std::mt19937 random(11);
  const std::string alphabets[] = {"ab", std::string("a\0\xff", 3)};
  for (const std::string& alphabet : alphabets) {
    for (int round = 0; round < 3000; ++round) {
      std::string needle;
      const std::size_t needleSize = 65 + random() % 100;
      for (std::size_t k = 0; k < needleSize; ++k) needle += alphabet[random() % alphabet.size()];
      std::string text;
      while (text.size() < 600) {
        if (random() % 3 == 0) {
          text += needle.substr(random() % needle.size());
        } else {
          text += needle.substr(0, random() % needle.size());
        }
        text += alphabet[random() % alphabet.size()];
      }
      const std::size_t from = random() % (text.size() + 2);
      ASSERT_EQ(findBytes(text, needle, from), std::string_view(text).find(needle, from))
          << "text " << text << ", needle " << needle << ", from " << from;
    }
  }
}

// The self-similar directory of the performance case, and others near it, in lines that hold
// them whole, cut or with one byte wrong.
TEST(FindBytesTest, FindsLongSelfSimilarNeedles) {
  auto slashes = [](std::size_t pairs, char letter) {
    std::string text;
    for (std::size_t k = 0; k < pairs; ++k) text += std::string("/") + letter;
    return text;
  };
  const std::string needle = slashes(4000, 'a') + "/b" + slashes(4000, 'a');
  const std::string lines = slashes(20000, 'a');
  const std::string texts[] = {
      lines,
      lines + needle,
      slashes(3, 'a') + needle + lines,  // the first of many overlapping starts
      lines + needle.substr(0, needle.size() - 1),
      "x" + needle.substr(1) + lines,
      slashes(7, 'a') + "/b" + needle,
      std::string(70, 'a'),
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(findBytes(text, needle), std::string_view(text).find(needle));
  }
  EXPECT_EQ(findBytes(texts[0], needle), std::string_view::npos);
  EXPECT_EQ(findBytes(texts[1], needle), lines.size());
  EXPECT_EQ(findBytes(texts[2], needle), 6U);
  const std::string periodic(5000, 'a');
  EXPECT_EQ(findBytes(std::string(9000, 'a'), periodic, 17), 17U);
  EXPECT_EQ(findBytes(std::string(9000, 'a') + "b", periodic + "b"), 4000U);
  EXPECT_EQ(findBytes(std::string(4999, 'a'), periodic), std::string_view::npos);
}

}  // namespace
