/*
 * Runs the text operations on fixed inputs and compares the results with values worked out by
 * hand: search, substring, joining, comparison and number formatting. The larger tests are tables
 * whose rows go through one non-fatal check that prints the row's inputs, so a failing row neither
 * stops the later ones nor needs a debugger to identify. Expected positions count from 1, while
 * the offsets used to build the long search text count from 0. The tests share only constants, so
 * they can run in any order.
 */
#include "text/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();

// Both views point at string literals, which live for the whole run, so a row owns nothing. A
// literal with zero bytes needs the sv suffix, because a view made from a plain literal ends at
// its first zero.
struct FindCase {
  std::int32_t start;
  std::string_view text;
  std::string_view needle;
  std::int32_t expected;
};

TEST(FindTextTest, GivesTheFirstOccurrenceAtOrAfterStart) {
  // In the first row the path has backslashes at positions 3, 13 and 16; starting at 14 skips the
  // first two and gives 16, counted from the start of the text and not from the search start.
  const FindCase cases[] = {
      {14, R"(C:\WorkSpace\ws\ws.hws)", R"(\)", 16},
      {1, R"(C:\WorkSpace\ws\ws.hws)", ".hws", 19},
      {1, "abc", "", 1},
      {10, "abc", "", 10},
      {0, "abc", "", 0},
      {0, "abc", "a", 0},
      {3, "abc", "c", 3},
      {4, "abc", "c", 0},
      {1, "ab", "abc", 0},
      {1, "abc", "B", 0},
      {2, "aaa", "aa", 2},
      // The second byte of a double-byte character matches a one-byte needle.
      {1, "\x95\x5C", R"(\)", 2},
      // Beyond the ordinary range of start values.
      {-5, "abc", "", -5},
      {kMinInt, "abc", "", kMinInt},
      {kMaxInt, "abc", "", kMaxInt},
      {-1, "abc", "a", 0},
      {kMinInt, "abc", "a", 0},
      {kMaxInt, "abc", "c", 0},
      {2, "abc", "bc", 2},
      {3, "abc", "bc", 0},
      {1, "", "a", 0},
      {1, "", "", 1},
      // Zero bytes are ordinary content, in the text and in the needle.
      {1, "a\0b\0c"sv, "\0c"sv, 4},
      {1, "a\0b"sv, "b"sv, 3},
      {1, "ab"sv, "\0"sv, 0},
      // Bytes compare as unsigned values: 0xFF is not 0x7F.
      {1, "\x7F\xFF", "\xFF", 2},
  };
  for (const FindCase& c : cases) {
    EXPECT_EQ(findText(c.start, c.text, c.needle), c.expected)
        << "start " << c.start << " text '" << c.text << "' needle '" << c.needle << "'";
  }
}

TEST(FindTextTest, FindsMatchesFarIntoALongText) {
  std::string text(100000, 'x');
  // Offset 70000 is position 70001.
  text.replace(70000, 3, "abc");
  text.replace(90000, 3, "abc");
  EXPECT_EQ(findText(1, text, "abc"), 70001);
  // Starting one past the first match must skip it and reach the copy at offset 90000.
  EXPECT_EQ(findText(70002, text, "abc"), 90001);
  EXPECT_EQ(findText(90002, text, "abc"), 0);
  // A needle that almost matches everywhere still finds its one place.
  EXPECT_EQ(findText(1, text, std::string(5, 'x') + "ab"), 69996);
}

struct MidCase {
  std::string_view text;
  std::int32_t start;
  std::int32_t count;  // kNoCount: the form without a count
  std::string_view expected;
};

// Because this value marks a missing count, no row can pass it as a real count; the most negative
// count tested is therefore kMinInt + 1.
constexpr std::int32_t kNoCount = kMinInt;

TEST(MidTextTest, TakesTheBytesFromStart) {
  const MidCase cases[] = {
      {"abc", 2, kNoCount, "bc"},
      {"abc", 2, 0, ""},
      {"abc", 2, 1, "b"},
      {"abc", 2, 5, "bc"},
      {"abc", 1, kNoCount, "abc"},
      {"abc", 1, 0, ""},
      {"abc", 3, kNoCount, "c"},
      {"abc", 4, 1, ""},
      {"abc", 0, 2, ""},
      {"", 1, kNoCount, ""},
      // Outside the ordinary ranges.
      {"abc", 4, kNoCount, ""},
      {"abc", 0, kNoCount, ""},
      {"abc", -1, kNoCount, ""},
      {"abc", kMinInt + 1, 2, ""},
      {"abc", kMaxInt, kNoCount, ""},
      {"abc", kMaxInt, 1, ""},
      {"abc", 2, kMaxInt, "bc"},
      {"abc", 2, -1, ""},
      {"abc", 1, kMinInt + 1, ""},
      {"abc", 3, 1, "c"},
      // Zero bytes are kept.
      {"a\0b\0"sv, 2, kNoCount, "\0b\0"sv},
      {"a\0b\0"sv, 2, 2, "\0b"sv},
  };
  for (const MidCase& c : cases) {
    // The marker selects the overload without a count and is never passed on as a count itself.
    const Text result =
        c.count == kNoCount ? midText(c.text, c.start) : midText(c.text, c.start, c.count);
    EXPECT_EQ(result, c.expected) << "text '" << c.text << "' start " << c.start << " count "
                                  << (c.count == kNoCount ? std::string("none")
                                                          : std::to_string(c.count));
  }
}

TEST(JoinTextTest, PutsTheLeftBytesFirst) {
  EXPECT_EQ(joinText("ab", "cd"), "abcd");
  EXPECT_EQ(joinText("", "cd"), "cd");
  EXPECT_EQ(joinText("ab", ""), "ab");
  EXPECT_EQ(joinText("", ""), "");
  EXPECT_EQ(joinText("a\0"sv, "\0b"sv), "a\0\0b"sv);
}

TEST(TextEqualsTest, ComparesWholeTexts) {
  EXPECT_TRUE(textEquals("", ""));
  EXPECT_FALSE(textEquals("a", ""));
  EXPECT_FALSE(textEquals("", "a"));
  EXPECT_FALSE(textEquals("a", "A"));
  EXPECT_TRUE(textEquals("abc", "abc"));
  EXPECT_FALSE(textEquals("abc", "ab"));
  // The counted length decides, not a terminating zero.
  EXPECT_FALSE(textEquals("a\0b"sv, "a"sv));
  EXPECT_TRUE(textEquals("a\0b"sv, "a\0b"sv));
}

struct FormatCase {
  double value;
  std::string_view expected;
};

TEST(FormatNumberTest, WritesTheDecimalDigits) {
  // The rows 1e14 and 1e15 stand on either side of the switch to an exponent: the first has
  // fifteen digits and stays plain, the second would need sixteen. Two thirds rounds up to a final
  // 7, and negative zero loses its sign.
  const FormatCase cases[] = {
      {1, "1"},
      {20, "20"},
      {127, "127"},
      {-128, "-128"},
      {0, "0"},
      {-0.0, "0"},
      {0.5, "0.5"},
      {1.5, "1.5"},
      {1.0 / 3.0, "0.333333333333333"},
      {1e14, "100000000000000"},
      {1e15, "1.00000000000000e+015"},
      {999999, "999999"},
      {1000000, "1000000"},
      {-2.5, "-2.5"},
      {0.001, "0.001"},
      {2.0 / 3.0, "0.666666666666667"},
      {-1e20, "-1.00000000000000e+020"},
      {1e-5, "1.00000000000000e-05"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(formatNumber(c.value), c.expected) << "value " << c.value;
  }
}

TEST(FormatNumberTest, GivesPlainDigitsForEverySigned8BitValue) {
  // The counter is an int because a signed 8-bit one could never exceed 127 and end the loop.
  // Every value converts to double exactly, so std::to_string of the integer is a valid reference.
  for (int value = -128; value <= 127; ++value) {
    EXPECT_EQ(formatNumber(value), std::to_string(value));
  }
}

TEST(FormatNumberTest, EndsForValuesWithoutDigits) {
  EXPECT_EQ(formatNumber(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(formatNumber(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(formatNumber(std::nan("")), "nan");
}

}  // namespace
