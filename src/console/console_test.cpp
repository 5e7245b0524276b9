/*
 * Checks the console dialogue by putting a fake platform under it and comparing the exact writes,
 * reads and waits it causes. A test that talks to the console builds its fake first, which
 * installs the hooks, and then calls takeConsole, because read-ahead input, run style and told
 * warnings belong to the process and would otherwise carry over from the test before. Input is
 * scripted up front, while answers, exit codes and the logged events are compared afterwards. The
 * number parsing and narrowing functions take plain values and are tested directly with tables of
 * cases.
 */
#include "console/console.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "console/messages.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

using testing::ElementsAre;
using testing_support::ScriptedConsole;

const std::string kPrompt = "Q>?";

// The message that refuses a typed comma ends in a lone LF, while the other refusals end in CR LF;
// expectations spell that difference through this helper.
std::string withLineFeed(std::string_view message) { return std::string(message) + "\n"; }

// A piece of PiecewiseConsole's input that stands for a read of a typed character that the
// system's code page cannot hold.
const std::string kUnheldRead = "<unheld>";

// Standard input that hands out the given pieces, one per read (cut further only by the read's
// capacity), and a log of every write, read and wait in the order they happened. With
// `ownWindow`, the console is a window of the process alone.
class PiecewiseConsole {
 public:
  // Fills the hook table first and installs it last, so the dialogue works with these hooks from
  // the first call after construction. The hooks capture `this`, so the object has to outlive
  // every console call of its test.
  explicit PiecewiseConsole(std::vector<std::string> pieces, bool ownWindow = false)
      : pieces_(std::move(pieces)) {
    platform::Platform& hooks = platform_.table();
    // Joins all pieces of one call into a single event, so the number of write events equals the
    // number of writes; a text split over two writes would show as two events.
    hooks.writeConsolePieces = [this](std::span<const platform::ConsolePiece> text) {
      std::string write = "write ";
      for (const platform::ConsolePiece& piece : text) write += piece.bytes;
      events_.push_back(write);
    };
    // Logs the capacity and the read before looking at the script, so a read that finds the input
    // ended is counted too.
    hooks.readConsoleAnswer = [this](char* buffer, std::size_t capacity) -> platform::ConsoleRead {
      capacities_.push_back(capacity);
      events_.push_back("read");
      // Past the last piece each further read gives an empty result, which the dialogue takes as
      // ended input; `next_` stays at the size and the script can be asked again without harm.
      if (next_ == pieces_.size()) return {};
      std::string& piece = pieces_[next_];
      // The marker stands for a whole read: it yields no bytes and only the flag, and is used up
      // at once, so the next read goes on with the piece after it.
      if (piece == kUnheldRead) {
        ++next_;
        return {0, true};
      }
      // Hands out at most `capacity` bytes and keeps the remainder for later reads. A piece of
      // 3001 bytes read with a capacity of 1024 comes as 1024, 1024 and 953 bytes, and only then
      // does `next_` move on.
      std::size_t count = std::min(capacity, piece.size());
      piece.copy(buffer, count);
      piece.erase(0, count);
      if (piece.empty()) ++next_;
      return {count, false};
    };
    // The result tells the caller whether the window is the process's own. The event is logged
    // only in that case, so a test in a shared console expects no "discard" even if the hook is
    // asked.
    hooks.clearOwnWindowInput = [this, ownWindow] {
      if (ownWindow) events_.push_back("discard");
      return ownWindow;
    };
    // Records the pause without sleeping, which keeps the tests fast and makes the length of the
    // pause checkable.
    hooks.sleepMilliseconds = [this](std::uint32_t ms) {
      events_.push_back("wait " + std::to_string(ms));
    };
    platform_.install();
  }
  // The installed hooks hold a pointer to this object; a copy would still log into the original,
  // so copying is ruled out.
  PiecewiseConsole(const PiecewiseConsole&) = delete;
  PiecewiseConsole& operator=(const PiecewiseConsole&) = delete;

  const std::vector<std::string>& events() const { return events_; }
  const std::vector<std::size_t>& capacities() const { return capacities_; }

 private:
  std::vector<std::string> pieces_;
  std::size_t next_ = 0;
  std::vector<std::string> events_;
  std::vector<std::size_t> capacities_;
  // Declared last and therefore destroyed first, before the vectors that its hooks write to.
  platform::ScopedPlatform platform_;
};

// Runs one fresh dialogue with a single ask. The target starts as "stale", so an expected empty
// answer proves that the empty text was really stored and the target not just left alone.
Text askTextOnce(const std::string& input) {
  ScriptedConsole console(input);
  takeConsole();
  Text answer = "stale";
  EXPECT_TRUE(askText(kPrompt, answer));
  return answer;
}

// ---- Numbers ------------------------------------------------------------------------------

struct NumberCase {
  std::string typed;
  std::int8_t stored;
};

// googletest finds this by argument-dependent lookup and prints the typed text when a case fails,
// in place of the raw bytes of the struct.
void PrintTo(const NumberCase& c, std::ostream* out) { *out << '"' << c.typed << '"'; }

class AskNumberTest : public testing::TestWithParam<NumberCase> {};

// Each case runs with both line ends, since a CR left on the answer would show up only with CR LF.
TEST_P(AskNumberTest, StoresTheLowEightBitsOfTheTruncatedNumber) {
  for (const char* lineEnd : {"\r\n", "\n"}) {
    ScriptedConsole console(GetParam().typed + lineEnd);
    takeConsole();
    // No case expects 99, so a target that was never written fails the comparison.
    std::int8_t value = 99;
    EXPECT_TRUE(askNumber(kPrompt, value));
    EXPECT_EQ(value, GetParam().stored) << "line end " << (lineEnd[0] == '\r' ? "CR LF" : "LF");
    // The prompt is the only write: an accepted answer is neither echoed nor followed by anything.
    EXPECT_THAT(console.writes(), ElementsAre(kPrompt));
  }
}

// The number is truncated first and cut to its low byte second. 300 is 256 + 44 and gives 44, -129
// is -256 + 127 and gives 127, and 2147483647 ends in the byte FF and gives -1. Beyond 32 signed
// bits the result is 0 and not the low byte, so &HFFFFFFFF gives 0 although &HFF gives -1. In the
// 17-digit hex case the leading digit's weight, 2^64, wraps to 0 and only the final 1 counts.
INSTANTIATE_TEST_SUITE_P(
    TypedAnswers, AskNumberTest,
    testing::Values(NumberCase{"3", 3}, NumberCase{"&H1F", 31}, NumberCase{"&h1f", 31},
                    NumberCase{"&O17", 15}, NumberCase{"&o17", 15}, NumberCase{"2.9", 2},
                    NumberCase{"-2.9", -2}, NumberCase{"-1", -1}, NumberCase{"255", -1},
                    NumberCase{"128", -128}, NumberCase{"300", 44}, NumberCase{"-129", 127},
                    NumberCase{" \t7", 7}, NumberCase{"7   ", 7}, NumberCase{"12abc", 12},
                    NumberCase{"1e3", 1}, NumberCase{"0x10", 0}, NumberCase{"abc", 0},
                    NumberCase{"", 0}, NumberCase{"-", 0}, NumberCase{"2147483647", -1},
                    NumberCase{"2147483648", 0}, NumberCase{"-2147483648", 0},
                    NumberCase{"-2147483649", 0}, NumberCase{"&HFF", -1},
                    NumberCase{"&HFFFFFFFF", 0}, NumberCase{"&H10000000000000001", 1}));

// Full-width digits, typed with the input method on, as this build's code page spells them:
// each ASCII digit of `typed` becomes its full-width digit, every other byte stays.
std::string fullWidth(std::string_view typed) {
  // The path separator tells the builds apart: a backslash means the Windows build, whose texts
  // are in code page 932, and anything else means UTF-8.
  const bool codePage932 = platform::kPathSeparator == '\\';
  std::string wide;
  for (char byte : typed) {
    // The cast is needed because isdigit is undefined for negative values, which bytes from 0x80
    // up have where char is signed.
    if (!isdigit(static_cast<unsigned char>(byte))) {
      wide += byte;
    } else if (codePage932) {
      // In code page 932 the full-width digits run from 82 4F to 82 58, so '5' becomes 82 54.
      wide += {'\x82', static_cast<char>(0x4F + (byte - '0'))};
    } else {
      // In UTF-8 they run from EF BC 90 to EF BC 99, so '5' becomes EF BC 95.
      wide += {'\xEF', '\xBC', static_cast<char>(0x90 + (byte - '0'))};
    }
  }
  return wide;
}

// The bytes of `cp932` in code page 932 builds, of `utf8` in the others.
std::string inCodePage(std::string_view cp932, std::string_view utf8) {
  // Calling this with the two spellings swapped gives the spelling that the current build must not
  // recognise; one of the cases below relies on that.
  return std::string(platform::kPathSeparator == '\\' ? cp932 : utf8);
}

struct WideCase {
  std::string typed;
  std::int8_t stored;
};

// PrintToString escapes the bytes outside ASCII, which keeps the report of a failed case readable
// whatever the code page of the terminal.
void PrintTo(const WideCase& c, std::ostream* out) { *out << testing::PrintToString(c.typed); }

class FullWidthDigitTest : public testing::TestWithParam<WideCase> {};

// The answer passes through the whole path of askNumber, so the table also covers the truncation
// and narrowing: full-width 128 is stored as -128 and full-width 300 as 44.
TEST_P(FullWidthDigitTest, CountAsTheirAsciiDigits) {
  ScriptedConsole console(GetParam().typed + "\r\n");
  takeConsole();
  std::int8_t value = 99;
  EXPECT_TRUE(askNumber(kPrompt, value));
  EXPECT_EQ(value, GetParam().stored);
}

// Only digits are widened, so signs, points, blanks and the "&H" prefix stay ASCII in these cases,
// as does the letter F of the hex number. Both kinds of digit mix freely within a number: a wide
// 1, an ASCII 0 and a wide 1 make 101. A lead byte with no digit after it ends the number without
// spoiling it, so a wide 4 followed by one still gives 4.
INSTANTIATE_TEST_SUITE_P(
    TypedAnswers, FullWidthDigitTest,
    testing::Values(
        WideCase{fullWidth("0"), 0}, WideCase{fullWidth("1"), 1}, WideCase{fullWidth("9"), 9},
        WideCase{fullWidth("12"), 12}, WideCase{fullWidth("128"), -128},
        WideCase{fullWidth("300"), 44}, WideCase{fullWidth("-3"), -3},
        WideCase{fullWidth("2.9"), 2}, WideCase{fullWidth(" \t5"), 5},
        WideCase{fullWidth("&H1F"), 31}, WideCase{fullWidth("&o17"), 15},
        // Mixed with ASCII digits, either way round.
        WideCase{fullWidth("1") + "2", 12}, WideCase{"1" + fullWidth("2"), 12},
        WideCase{"1." + fullWidth("5"), 1}, WideCase{fullWidth("1") + "0" + fullWidth("1"), 101},
        // What follows the number is ignored, as after ASCII digits.
        WideCase{fullWidth("7") + "abc", 7},
        WideCase{fullWidth("4") + inCodePage("\x82", "\xEF"), 4},
        WideCase{fullWidth("1") + "e" + fullWidth("3"), 1},
        // Not digits: letters before them; the other code page's spelling of a full-width digit;
        // its bytes cut short; the characters beside the digits' range (／ and ：); the
        // full-width blank, which is not skipped as a blank is; a full-width letter.
        WideCase{"x" + fullWidth("5"), 0}, WideCase{inCodePage("\xEF\xBC\x91", "\x82\x50"), 0},
        WideCase{inCodePage("\x82", "\xEF\xBC"), 0},
        WideCase{inCodePage("\x81\x5E", "\xEF\xBC\x8F") + "5", 0},
        WideCase{inCodePage("\x81\x46", "\xEF\xBC\x9A"), 0},
        WideCase{inCodePage("\x81\x40", "\xE3\x80\x80") + fullWidth("5"), 0},
        WideCase{inCodePage("\x82\x60", "\xEF\xBC\xA1"), 0}));

struct ParseCase {
  std::string text;
  double result;
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class ParseNumberTest : public testing::TestWithParam<ParseCase> {};

// The sign is compared separately because -0.0 == 0.0 holds, so EXPECT_EQ alone would accept
// either zero.
TEST_P(ParseNumberTest, ReadsTheNumberAtTheStart) {
  double result = parseNumber(GetParam().text);
  EXPECT_EQ(result, GetParam().result);
  EXPECT_EQ(std::signbit(result), std::signbit(GetParam().result)) << "sign of " << result;
}

// A minus sign with no decimal digits after it gives negative zero; "&H" after a sign is not read
// as a prefix, hence -0.0 for "-&H10". In hex, 8 times 16^15 is 2^63, which as a signed value is
// -2^63, and a 1 with sixteen zeros has the weight 2^64, which wraps to 0. With sixteen F the
// lower fifteen digits sum to 2^60 - 1, which a double rounds to 2^60, and the top product 15 *
// 2^60 counts as -2^60, so the total is 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseNumberTest,
    testing::Values(
        ParseCase{".5", 0.5}, ParseCase{"5.", 5}, ParseCase{"1 2", 1}, ParseCase{"+-5", 0},
        ParseCase{"-&H10", -0.0}, ParseCase{"-", -0.0}, ParseCase{"-0", -0.0}, ParseCase{"+7", 7},
        ParseCase{"--7", -0.0}, ParseCase{"-12.5x", -12.5}, ParseCase{"1.5.3", 1.5},
        ParseCase{"&X1", 0}, ParseCase{"&H", 0}, ParseCase{"&", 0}, ParseCase{"&O", 0},
        ParseCase{" &H10", 16}, ParseCase{"\t&H10", 16}, ParseCase{"&H 10", 0},
        ParseCase{"&H-1", 0}, ParseCase{"&H1.5", 1}, ParseCase{"&Hff", 255},
        ParseCase{"&hAbC", 2748}, ParseCase{"&HFG", 15}, ParseCase{"&O78", 7},
        ParseCase{"&O777", 511}, ParseCase{"\n5", 0}, ParseCase{"", 0}, ParseCase{"e5", 0},
        ParseCase{"1E3", 1}, ParseCase{"4294967296", 4294967296.0},
        // The weights and products wrap modulo 2^64 and each product counts as signed.
        ParseCase{"&H8000000000000000", -9223372036854775808.0},
        ParseCase{"&H10000000000000000", 0},
        ParseCase{"&O1000000000000000000000", -9223372036854775808.0},
        ParseCase{"&O2000000000000000000000", 0},
        // Sixteen F: the sum of the doubles reaches 2^60 before the last product, -2^60.
        ParseCase{"&HFFFFFFFFFFFFFFFF", 0}));

struct SignedCase {
  double value;
  std::int8_t stored;
};

void PrintTo(const SignedCase& c, std::ostream* out) { *out << c.value; }

class ToSigned8Test : public testing::TestWithParam<SignedCase> {};

// Feeds the conversion directly, which reaches values that no typed decimal gives, such as NaN and
// the infinities.
TEST_P(ToSigned8Test, TruncatesThenKeepsTheLowByte) {
  EXPECT_EQ(toSigned8(GetParam().value), GetParam().stored) << GetParam().value;
}

// The 32-bit range is judged after the truncation: 2147483647.9 becomes 2147483647, still fits and
// gives -1, while 2147483648.0 does not fit and gives 0. 383.5 becomes 383, which is 256 + 127,
// and -2147483521 is -2^31 + 127, so both give 127. NaN and the infinities must be caught before
// any cast to an integer, which would be undefined for them.
INSTANTIATE_TEST_SUITE_P(Values, ToSigned8Test,
                         testing::Values(SignedCase{0.0, 0}, SignedCase{-0.0, 0},
                                         SignedCase{127.99, 127}, SignedCase{-128.99, -128},
                                         SignedCase{383.5, 127}, SignedCase{-0.99, 0},
                                         SignedCase{2147483647.9, -1}, SignedCase{-2147483648.9, 0},
                                         SignedCase{-2147483521.0, 127},
                                         SignedCase{2147483648.0, 0}, SignedCase{1e300, 0},
                                         SignedCase{-1e300, 0},
                                         SignedCase{std::numeric_limits<double>::infinity(), 0},
                                         SignedCase{-std::numeric_limits<double>::infinity(), 0},
                                         SignedCase{std::numeric_limits<double>::quiet_NaN(), 0}));

// ---- Texts and items ----------------------------------------------------------------------

TEST(AskTextTest, StoresTheAnswerByteForByte) {
  // Blanks and quotes belong to the answer; only the line end is taken off.
  EXPECT_EQ(askTextOnce("  word  \r\n"), "  word  ");
  EXPECT_EQ(askTextOnce("\"quoted\"\r\n"), "\"quoted\"");
  EXPECT_EQ(askTextOnce("C:\\ws\\ws.hws\n"), "C:\\ws\\ws.hws");
  EXPECT_EQ(askTextOnce("\x83\x76\x83\x8d\r\n"), "\x83\x76\x83\x8d");
  // A CR is dropped only directly before the LF; elsewhere in the line it is an ordinary byte.
  EXPECT_EQ(askTextOnce("a\rb\r\n"), "a\rb");
  EXPECT_EQ(askTextOnce("\r\n"), "");
  EXPECT_EQ(askTextOnce("\n"), "");
  // Input that ends without a line end still gives its last bytes as an answer.
  EXPECT_EQ(askTextOnce("x"), "x");
  EXPECT_EQ(askTextOnce("last line"), "last line");
}

TEST(AskTextTest, EndsTheAnswerAtItsFirstZeroByte) {
  // The explicit length is needed: built from the literal alone, the string would stop at the zero
  // byte and the case would test nothing.
  EXPECT_EQ(askTextOnce(std::string("ab\0cd\r\n", 7)), "ab");
  // The comma after the zero byte is no longer part of the answer.
  EXPECT_EQ(askTextOnce(std::string("ab\0c,d\r\n", 8)), "ab");
  EXPECT_EQ(askTextOnce(std::string("\0\r\n", 3)), "");
}

TEST(AskTextTest, RefusesAnAnswerWithACommaAndAsksAgain) {
  // Quotes do not protect a comma, and a comma at the very end or on its own is refused as well.
  for (const char* refused : {"a,b", ",", "x,", "\"a,b\""}) {
    ScriptedConsole console(std::string(refused) + "\r\nc\r\n");
    takeConsole();
    Text answer;
    EXPECT_TRUE(askText(kPrompt, answer));
    EXPECT_EQ(answer, "c") << refused;
    // One write of the message and a lone LF (29 bytes in code page 932, 43 in UTF-8).
    EXPECT_THAT(console.writes(), ElementsAre(kPrompt, withLineFeed(kTooManyItems), kPrompt))
        << refused;
    // Message plus one byte: an ending of CR LF would make it two.
    EXPECT_EQ(console.writes()[1].size(), kTooManyItems.size() + 1);
  }
}

// The comma is checked before the number is parsed; otherwise "1,2" would be accepted as 1, since
// parsing stops at the first byte that does not fit.
TEST(AskNumber, RefusesAnAnswerWithACommaAndAsksAgain) {
  ScriptedConsole console("1,2\r\n3\r\n");
  takeConsole();
  std::int8_t number = 99;
  EXPECT_TRUE(askNumber(kPrompt, number));
  EXPECT_EQ(number, 3);
  EXPECT_THAT(console.writes(), ElementsAre(kPrompt, withLineFeed(kTooManyItems), kPrompt));
}

TEST(AskTextTest, EndedInputGivesTheEmptyText) {
  EXPECT_EQ(askTextOnce(""), "");
  // Ended while the question is asked again: the ask still ends.
  ScriptedConsole console("a,b\r\n");
  takeConsole();
  Text answer;
  EXPECT_TRUE(askText(kPrompt, answer));
  EXPECT_EQ(answer, "");
  EXPECT_THAT(console.writes(), ElementsAre(kPrompt, withLineFeed(kTooManyItems), kPrompt));
  // Once the input has ended, a question for a number stores 0, the value of the empty text;
  // starting from 5 shows that the 0 was written.
  std::int8_t number = 5;
  EXPECT_TRUE(askNumber(kPrompt, number));
  EXPECT_EQ(number, 0);
}

// ---- Lines --------------------------------------------------------------------------------

TEST(ReadLineTest, TakesAnAnswerOf1022BytesWhole) {
  std::string line(1022, 'x');
  // With a different last byte, an answer that lost its end is told apart from one that lost a
  // byte elsewhere.
  line.back() = 'y';
  // 1022 bytes and CR LF fill one read of 1024 exactly, which makes this the longest answer that
  // is kept whole.
  EXPECT_EQ(askTextOnce(line + "\r\n"), line);
  EXPECT_EQ(askTextOnce(line + "\n"), line);
}

TEST(ReadLineTest, CutsALongerLineAndDropsItsRest) {
  std::string kept(1022, 'k');
  // One byte too many, a CR that is not part of the line end, and a rest far longer than one read:
  // the dropping has to go on across reads until the LF is found.
  for (const std::string& rest : {std::string("z"), std::string("\r"), std::string(5000, 'z')}) {
    ScriptedConsole console(kept + rest + "\r\nnext\r\n");
    takeConsole();
    Text first;
    Text second;
    EXPECT_TRUE(askText(kPrompt, first));
    EXPECT_TRUE(askText(kPrompt, second));
    EXPECT_EQ(first, kept) << rest.size();
    // The next answer must start after the long line's LF; a rest that was cut off but not dropped
    // would be taken as this answer.
    EXPECT_EQ(second, "next") << rest.size();
  }
  // A comma in the dropped rest does not refuse the answer.
  ScriptedConsole console(kept + ",x\n");
  takeConsole();
  Text answer;
  EXPECT_TRUE(askText(kPrompt, answer));
  EXPECT_EQ(answer, kept);
  // A single prompt shows that the answer was not refused: the comma is looked for only in the
  // bytes that were kept.
  EXPECT_THAT(console.writes(), ElementsAre(kPrompt));
  // A CR that is the answer's last byte but not the line's stays in the answer.
  std::string endsInCr = std::string(1021, 'k') + "\r";
  EXPECT_EQ(askTextOnce(endsInCr + "zz\r\n"), endsInCr);
}

TEST(ReadLineTest, CutsSeveralLinesOfOneReadIntoAnswers) {
  // All lines arrive in one read and are then served from what was read ahead. "ab,c" is refused,
  // so question 3 is asked again and takes "d" without a new read. "last" has no line end, so
  // question 5 needs one more read to learn that the input is over, and question 6 reads again and
  // gets nothing.
  PiecewiseConsole console({"3\n&H1F\r\nab,c\nd\n  spaced  \nlast"});
  takeConsole();
  std::int8_t first = 0;
  std::int8_t second = 0;
  Text third;
  Text fourth;
  Text fifth;
  EXPECT_TRUE(askNumber("1>?", first));
  EXPECT_TRUE(askNumber("2>?", second));
  EXPECT_TRUE(askText("3>?", third));
  EXPECT_TRUE(askText("4>?", fourth));
  EXPECT_TRUE(askText("5>?", fifth));
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 31);
  EXPECT_EQ(third, "d");
  EXPECT_EQ(fourth, "  spaced  ");
  EXPECT_EQ(fifth, "last");
  Text ended = "old";
  EXPECT_TRUE(askText("6>?", ended));
  EXPECT_EQ(ended, "");
  // One read served five answers.
  EXPECT_THAT(console.events(), ElementsAre("write 1>?", "read", "write 2>?", "write 3>?",
                                            "write " + withLineFeed(kTooManyItems), "write 3>?",
                                            "write 4>?", "write 5>?", "read", "write 6>?", "read"));
}

TEST(ReadLineTest, JoinsALineDeliveredInPieces) {
  // The second line end is split between reads: the CR closes one piece and the LF opens the next.
  // The CR has to be held until the following byte is known, and the "d" after the LF kept for the
  // next answer, where it joins the "e".
  PiecewiseConsole console({"ab", "c\r", "\nd", "e\n"});
  takeConsole();
  Text first;
  Text second;
  EXPECT_TRUE(askText(kPrompt, first));
  EXPECT_TRUE(askText(kPrompt, second));
  EXPECT_EQ(first, "abc");
  EXPECT_EQ(second, "de");
}

TEST(ReadLineTest, ReadsOnceForEachTypedLineOfAConsole) {
  // A console blocks on a read until the next line is typed: an ask must not read ahead.
  PiecewiseConsole console({"a\r\n", "b\r\n"});
  takeConsole();
  Text answer;
  EXPECT_TRUE(askText(kPrompt, answer));
  EXPECT_EQ(answer, "a");
  // The second line is still unread: once a whole line is there, no further read is made.
  EXPECT_THAT(console.events(), ElementsAre("write " + kPrompt, "read"));
  EXPECT_THAT(console.capacities(), ElementsAre(1024u));
}

TEST(ReadLineTest, NeverAsksForMoreThan1024BytesPerRead) {
  // 3001 bytes with the LF, so the line takes three reads, of which only the first 1022 bytes are
  // kept.
  PiecewiseConsole console({std::string(3000, 'x') + "\n"});
  takeConsole();
  Text answer;
  EXPECT_TRUE(askText(kPrompt, answer));
  EXPECT_EQ(answer, std::string(1022, 'x'));
  EXPECT_THAT(console.capacities(), ElementsAre(1024u, 1024u, 1024u));
}

TEST(TakeConsoleTest, ForgetsInputLeftFromAnEarlierDialogue) {
  {
    // This first console goes out of scope before the second one is built, leaving "b" read ahead
    // in the dialogue; takeConsole below has to drop it, or it would be the next answer in place
    // of "c".
    PiecewiseConsole console({"a\nb\n"});
    takeConsole();
    Text answer;
    EXPECT_TRUE(askText(kPrompt, answer));
    EXPECT_EQ(answer, "a");
    printText("unwritten");
  }
  ScriptedConsole console("c\n");
  takeConsole();
  Text answer;
  EXPECT_TRUE(askText(kPrompt, answer));
  EXPECT_EQ(answer, "c");
  // The prompt alone: "unwritten" went to the first console when it was printed and was not held
  // back for this one.
  EXPECT_EQ(console.output(), kPrompt);
}

// ---- Output -------------------------------------------------------------------------------

TEST(PrintTextTest, WritesEachTextAtOnceOnATerminal) {
  ScriptedConsole console("");
  takeConsole();
  printText("a");
  // An empty text makes no write at all, so it is missing from the expected list.
  printText("");
  printText("b");
  // A zero byte is output like any other byte; the length of the text decides and not a
  // terminator.
  printText(std::string("\0\r\n", 3));
  EXPECT_THAT(console.writes(), ElementsAre("a", "b", std::string("\0\r\n", 3)));
}

TEST(PrintTextTest, APipeGetsEachTextAsItIsPrinted) {
  // A log must hold everything up to the moment a run was interrupted or killed.
  PiecewiseConsole console({"x\n"});
  takeConsole();
  printText("one ");
  printText("two\r\n");
  Text answer;
  EXPECT_TRUE(askText(kPrompt, answer));
  printText("three");
  // Each text is written before the next step, so the writes stand on their own and the prompt
  // comes before the read.
  EXPECT_THAT(console.events(),
              ElementsAre("write one ", "write two\r\n", "write Q>?", "read", "write three"));
}

TEST(PrintTextTest, APieceListIsOneWriteOfItsJoinedBytes) {
  ScriptedConsole console("");
  takeConsole();
  printPieces({ownText("1"), ownText(" : "), fileText("blink"), ownText("\r\n")});
  // Pieces that are all empty add up to an empty text and make no write either.
  printPieces({ownText(""), fileText("")});
  printFailure(kCannotOpen,
               platform::Status::failure(platform::Call::open, "/ws/ws.hws", "No such file"));
  printPieces({fileText("\"a\" \"b\"\r\n")});
  const std::string failure = std::string(kCannotOpen) + ": /ws/ws.hws: No such file\r\n";
  EXPECT_THAT(console.writes(), ElementsAre("1 : blink\r\n", failure, "\"a\" \"b\"\r\n"));
}

TEST(PrintTextTest, ALargePieceListIsOneWrite) {
  ScriptedConsole console("");
  takeConsole();
  const std::string ours(40000, 'o');
  const std::string theirs(40000, 't');
  printText("before");
  // The 80000 bytes exceed the 64 KiB to which gathered echo is limited; that limit must not split
  // a text that is printed as one.
  printPieces({ownText(ours), fileText(theirs)});
  printText("after");
  EXPECT_THAT(console.writes(), ElementsAre("before", ours + theirs, "after"));
}

// A terminal that records the origin of every piece of every write, as "tool:" or "file:" and
// the bytes.
class OriginConsole {
 public:
  // Replaces only the write hook and has no scripted input, so it suits tests that print and ask
  // nothing.
  OriginConsole() {
    platform::Platform& hooks = platform_.table();
    hooks.writeConsolePieces = [this](std::span<const platform::ConsolePiece> pieces) {
      std::vector<std::string> write;
      for (const platform::ConsolePiece& piece : pieces) {
        const char* origin = piece.origin == platform::TextOrigin::tool ? "tool:" : "file:";
        write.push_back(origin + std::string(piece.bytes));
      }
      // One inner list for each write keeps both the grouping into writes and the split into
      // pieces visible.
      writes_.push_back(write);
    };
    platform_.install();
  }
  OriginConsole(const OriginConsole&) = delete;
  OriginConsole& operator=(const OriginConsole&) = delete;

  const std::vector<std::vector<std::string>>& writes() const { return writes_; }

 private:
  std::vector<std::vector<std::string>> writes_;
  // Last member, so it is destroyed before `writes_`, to which its hook appends.
  platform::ScopedPlatform platform_;
};

TEST(PrintTextTest, TellsTheConsoleWhichBytesAreOursAndWhichComeFromFiles) {
  OriginConsole console;
  takeConsole();
  printText(kStepScan);
  printPieces({fileText("\"blink\" \"/ws/blink\"\r\n")});
  printPieces({ownText("1"), ownText(" : "), fileText("blink"), ownText("\r\n")});
  printFailure(kCannotOpen,
               platform::Status::failure(platform::Call::open, "/ws/ws.hws", "No such file"));
  printRefusal(kNameEmpty);
  // The origins decide which code page a Windows console converts from, so a wrong one garbles
  // text although the bytes are right. In a failure the path and the system's reason form one file
  // piece, while the separator before them and the line end are the tool's own.
  EXPECT_THAT(console.writes(),
              ElementsAre(ElementsAre("tool:" + std::string(kStepScan)),
                          ElementsAre("file:\"blink\" \"/ws/blink\"\r\n"),
                          ElementsAre("tool:1", "tool: : ", "file:blink", "tool:\r\n"),
                          ElementsAre("tool:" + std::string(kCannotOpen),
                                      "tool:: ", "file:/ws/ws.hws: No such file", "tool:\r\n"),
                          ElementsAre("tool:" + std::string(kNameEmpty), "tool:\r\n")));
}

// ---- Answers the code page cannot hold ----------------------------------------------------

TEST(ReadAnswerTest, RefusesAnAnswerTheCodePageCannotHoldAndEndsTheRun) {
  // The unheld read may come first or after a part of the line.
  for (const std::vector<std::string>& input :
       {std::vector<std::string>{kUnheldRead, "next\r\n"},
        std::vector<std::string>{"ab", kUnheldRead, "c\r\n"}}) {
    SCOPED_TRACE(input.size());
    PiecewiseConsole console(input);
    takeConsole();
    Text answer = "old";
    // The refusal returns false at once: the expected events hold no second prompt, unlike after a
    // comma.
    EXPECT_FALSE(askText(kPrompt, answer));
    EXPECT_EQ(finishRun(2000), 0);
    EXPECT_EQ(answer, "old");
    std::vector<std::string> expected = {"write " + kPrompt};
    // The final piece of each script stays unread, so the reads number one less than the pieces:
    // one for the first script and two for the second. Reading stops at the character that cannot
    // be held, and the "ab" before it is thrown away.
    expected.insert(expected.end(), input.size() - 1, "read");
    expected.push_back("write " + std::string(kAnswerNotInCodePage) + "\r\n");
    expected.push_back("wait 2000");
    EXPECT_EQ(console.events(), expected);
  }
  // A number is refused the same way, before any item is stored.
  PiecewiseConsole console({kUnheldRead});
  takeConsole();
  std::int8_t number = 7;
  EXPECT_FALSE(askNumber(kPrompt, number));
  EXPECT_EQ(number, 7);
}

// ---- The end of a run in a window of its own ----------------------------------------------

// What a run printed besides its steps, which decides whether it has told something to read.
enum class Told { nothing, warning, failure };

struct WindowCase {
  const char* label;
  bool ownWindow;
  bool refused;  // the run printed a refusal
  int exitCode;
  bool waitsForEnter;
  // The default lets the rows that print neither a warning nor a failure leave this out.
  Told told = Told::nothing;
};

void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.label; }

class FinishRunWindowTest : public testing::TestWithParam<WindowCase> {};

TEST_P(FinishRunWindowTest, KeepsAWindowOfItsOwnOpenAfterARefusalAFailureOrAWarning) {
  const WindowCase& c = GetParam();
  // The one scripted line is the Enter that closes the window; cases that do not wait leave it
  // unread.
  PiecewiseConsole console({"\r\n"}, c.ownWindow);
  takeConsole();
  if (c.refused) printRefusal(kNameEmpty);
  if (c.told == Told::warning) printWarning({ownText(kCopySkipped), ownText(": x.h\r\n")});
  if (c.told == Told::failure)
    printFailure(kCannotLookUp, platform::Status::failure(platform::Call::lookUp, "y", "z"));
  // A warning or a told failure affects only the waiting; the exit code comes back as it was
  // passed in.
  EXPECT_EQ(finishRun(3000, c.exitCode), c.exitCode);
  std::vector<std::string> expected;
  if (c.refused) expected.push_back("write " + std::string(kNameEmpty) + "\r\n");
  if (c.told == Told::warning)
    expected.push_back("write " + std::string(kCopySkipped) + ": x.h\r\n");
  if (c.told == Told::failure)
    expected.push_back("write " + std::string(kCannotLookUp) + ": y: z\r\n");
  expected.push_back("wait 3000");
  // The order matters: typed-ahead input is dropped before the prompt appears, so that only an
  // Enter pressed after it can close the window.
  if (c.waitsForEnter) {
    expected.push_back("discard");
    expected.push_back("write " + std::string(kPressEnterToClose));
    expected.push_back("read");
  }
  EXPECT_EQ(console.events(), expected);
}

// An exit code of 0 does not rule out the wait: a refusal, a warning or a told failure is enough
// in a window of its own. In a shared console none of them waits, since the text stays on screen
// after the process ends.
INSTANTIATE_TEST_SUITE_P(
    Endings, FinishRunWindowTest,
    testing::Values(WindowCase{"failure in its own window", true, false, 1, true},
                    WindowCase{"refusal in its own window", true, true, 0, true},
                    WindowCase{"success in its own window", true, false, 0, false},
                    WindowCase{"success with a warning in its own window", true, false, 0, true,
                               Told::warning},
                    WindowCase{"success with a failure told in its own window", true, false, 0,
                               true, Told::failure},
                    WindowCase{"failure in a shared console", false, false, 1, false},
                    WindowCase{"refusal in a shared console", false, true, 0, false},
                    WindowCase{"success with a warning in a shared console", false, false, 0, false,
                               Told::warning}),
    testing_support::LabelName());

// A warning or a report of an earlier dialogue in the same process is forgotten with it.
TEST(FinishRunTest, ANewDialogueForgetsTheWarningsOfAnEarlierOne) {
  // The window is the process's own, so a warning or report mark that survived the second
  // takeConsole would show as extra events after the pause.
  PiecewiseConsole console({"\r\n"}, true);
  takeConsole();
  printWarning({ownText(kCopySkipped), ownText(": x.h\r\n")});
  markReportToRead();
  takeConsole();
  (void)finishRun(3000, 0);
  EXPECT_THAT(console.events(),
              ElementsAre("write " + std::string(kCopySkipped) + ": x.h\r\n", "wait 3000"));
}

TEST(FinishRunTest, AnAnswerRefusedInItsOwnWindowWaitsForEnterAfterThePause) {
  PiecewiseConsole console({kUnheldRead, "\r\n"}, true);
  takeConsole();
  Text answer;
  EXPECT_FALSE(askText(kPrompt, answer));
  // The dialogue style keeps exit code 0 even for a refusal, so the wait for Enter that follows
  // comes from the refusal and not from the code.
  EXPECT_EQ(finishRun(2000), 0);
  EXPECT_THAT(
      console.events(),
      ElementsAre("write " + kPrompt, "read", "write " + std::string(kAnswerNotInCodePage) + "\r\n",
                  "wait 2000", "discard", "write " + std::string(kPressEnterToClose), "read"));
}

TEST(FinishRunTest, DropsLinesTypedAheadBeforeWaitingForEnter) {
  // The first read brings two lines, and "ahead" stays in the dialogue after the ask. Clearing the
  // console's own input would not remove it; if it were kept, it would answer the wait for Enter
  // and the last read would be missing.
  PiecewiseConsole console({"x\r\nahead\r\n", "\r\n"}, true);
  takeConsole();
  Text answer;
  EXPECT_TRUE(askText(kPrompt, answer));
  (void)finishRun(3000, 1);
  EXPECT_THAT(console.events(), ElementsAre("write " + kPrompt, "read", "wait 3000", "discard",
                                            "write " + std::string(kPressEnterToClose), "read"));
}

TEST(FinishRunTest, WaitsThenEndsWithTheExitCode) {
  ScriptedConsole console("");
  takeConsole();
  printText("done\r\n");
  // A nonzero code passes through unchanged, and the pause is made although nothing was refused.
  EXPECT_EQ(finishRun(2000, 3), 3);
  EXPECT_THAT(console.writes(), ElementsAre("done\r\n"));
  EXPECT_THAT(console.waits(), ElementsAre(2000u));
}

}  // namespace

// ---- Answers given on the command line ---------------------------------------------------

TEST(TakeGivenAnswerTest, EchoesThePromptAndTheAnswerAndStoresItWholeReadingNothing) {
  // The scripted line must stay unread: a given answer takes the place of the typed one, and the
  // expected events contain no read.
  PiecewiseConsole console({"typed\r\n"});
  takeConsole();
  setRunStyle(RunStyle::unattended);
  Text answer = "old";
  // The false in the argument says that the code page holds all its characters. The bytes 95 5C
  // end in the value of a backslash and, like the blank in the path, must be stored unchanged.
  EXPECT_TRUE(takeGivenAnswer(kPrompt, {"C:\\My Work\\\x95\x5c.hws", false}, answer));
  EXPECT_EQ(answer, "C:\\My Work\\\x95\x5c.hws");
  EXPECT_THAT(console.events(), ElementsAre("write " + kPrompt + "C:\\My Work\\\x95\x5c.hws\r\n"));
}

struct GivenRefusalCase {
  const char* label;
  // The text, and a flag that is true when the code page cannot hold one of its characters.
  platform::Argument answer;
  std::string_view message;
};

void PrintTo(const GivenRefusalCase& c, std::ostream* out) { *out << c.label; }

class GivenRefusalTest : public testing::TestWithParam<GivenRefusalCase> {};

// A typed answer with a comma is asked again; one given on the command line is refused, as no
// one is there to answer again. Both end as refusals, with their own exit code and pause.
TEST_P(GivenRefusalTest, RefusesAsATypedAnswerIsRefusedAndEndsTheRun) {
  const GivenRefusalCase& c = GetParam();
  for (RunStyle style : {RunStyle::commanded, RunStyle::unattended}) {
    PiecewiseConsole console({"typed\r\n"});
    takeConsole();
    setRunStyle(style);
    Text answer = "old";
    EXPECT_FALSE(takeGivenAnswer(kPrompt, c.answer, answer));
    // finishRun is asked to end with 0, and both styles turn that into 2 because an answer was
    // refused.
    EXPECT_EQ(finishRun(2000), kRefusedExitCode);
    EXPECT_EQ(answer, "old");
    // The prompt and the answer are echoed even when the answer is then refused, so a log shows
    // what the refusal is about. The comma message ends in CR LF here, not in the lone LF it has
    // when the question is asked again.
    std::vector<std::string> expected = {"write " + kPrompt + c.answer.bytes + "\r\n",
                                         "write " + std::string(c.message) + "\r\n"};
    // Only the unattended style skips the pause; the rest of the events are the same for both.
    if (style == RunStyle::commanded) expected.push_back("wait 2000");
    EXPECT_EQ(console.events(), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, GivenRefusalTest,
    testing::Values(GivenRefusalCase{"unheld", {"?.hws", true}, kAnswerNotInCodePage},
                    GivenRefusalCase{"comma", {"a,b", false}, kTooManyItems},
                    GivenRefusalCase{"lone comma", {",", false}, kTooManyItems}),
    testing_support::LabelName());

struct StyleCase {
  const char* label;
  RunStyle style;
  bool ownWindow;
  bool refused;
  int exitCode;         // asked of finishRun
  int endsWith;         // the process's exit code
  bool pauses;          // the 3000 ms pause is made
  bool waitsForEnter;   // in the window of its own
  bool report = false;  // marked as a report to read, as a dry run is
};

void PrintTo(const StyleCase& c, std::ostream* out) { *out << c.label; }

class FinishRunStyleTest : public testing::TestWithParam<StyleCase> {};

// A single expectation is built up from the flags of the row, in the order finishRun must keep:
// the refusal, the pause, then the wait for Enter.
TEST_P(FinishRunStyleTest, EndsAsTheRunsStyleSays) {
  const StyleCase& c = GetParam();
  PiecewiseConsole console({"\r\n"}, c.ownWindow);
  takeConsole();
  setRunStyle(c.style);
  if (c.report) markReportToRead();
  if (c.refused) printRefusal(kNameEmpty);
  EXPECT_EQ(finishRun(3000, c.exitCode), c.endsWith);
  std::vector<std::string> expected;
  if (c.refused) expected.push_back("write " + std::string(kNameEmpty) + "\r\n");
  if (c.pauses) expected.push_back("wait 3000");
  if (c.waitsForEnter) {
    expected.push_back("discard");
    expected.push_back("write " + std::string(kPressEnterToClose));
    expected.push_back("read");
  }
  EXPECT_EQ(console.events(), expected);
}

// Only a refusal that would end with 0 becomes 2; a failure keeps its own 1. The unattended style
// drops both the pause and the wait, and a report brings back the wait alone: the refused
// unattended report in its own window ends with 2, makes no pause and still awaits Enter. In a
// shared console even a report waits for nothing.
INSTANTIATE_TEST_SUITE_P(
    Styles, FinishRunStyleTest,
    testing::Values(
        StyleCase{"dialogue refusal", RunStyle::dialogue, false, true, 0, 0, true, false},
        StyleCase{"commanded refusal", RunStyle::commanded, false, true, 0, 2, true, false},
        StyleCase{"commanded refusal in its own window", RunStyle::commanded, true, true, 0, 2,
                  true, true},
        StyleCase{"commanded failure", RunStyle::commanded, false, false, 1, 1, true, false},
        StyleCase{"commanded success in its own window", RunStyle::commanded, true, false, 0, 0,
                  true, false},
        StyleCase{"unattended success", RunStyle::unattended, false, false, 0, 0, false, false},
        StyleCase{"unattended refusal in its own window", RunStyle::unattended, true, true, 0, 2,
                  false, false},
        StyleCase{"unattended failure in its own window", RunStyle::unattended, true, false, 1, 1,
                  false, false},
        // A dry run's report is read before its window closes, even when nothing else waits.
        StyleCase{"unattended report in its own window", RunStyle::unattended, true, false, 0, 0,
                  false, true, true},
        StyleCase{"unattended refused report in its own window", RunStyle::unattended, true, true,
                  0, 2, false, true, true},
        StyleCase{"commanded report in its own window", RunStyle::commanded, true, false, 0, 0,
                  true, true, true},
        StyleCase{"unattended report in a shared console", RunStyle::unattended, false, false, 0, 0,
                  false, false, true}),
    testing_support::LabelName());

TEST(FinishRunStyleTest, TakeConsoleStartsWithTheDialoguesWay) {
  PiecewiseConsole console({});
  takeConsole();
  setRunStyle(RunStyle::unattended);
  // Resets the style just set. Had the unattended style survived, the run would end with 2 and
  // make no pause, so the two expectations below each reveal it.
  takeConsole();
  printRefusal(kNameEmpty);
  EXPECT_EQ(finishRun(2000), 0);
  EXPECT_THAT(console.events(),
              ElementsAre("write " + std::string(kNameEmpty) + "\r\n", "wait 2000"));
}

namespace {

// The echo of a rewrite is gathered into writes of up to 64 KiB, and whatever else is printed
// comes after all of it, in order.
TEST(PrintGathered, WritesTheEchoInFewWritesBeforeAnythingElse) {
  ScriptedConsole console("");
  takeConsole();
  std::string echoed;
  // The lines come to 98890 bytes, more than one write of 64 KiB can hold, so the echo needs at
  // least two writes; with the two texts after it that makes the four required below.
  for (int i = 0; i < 5000; ++i) {
    const std::string line = "\"echoed line " + std::to_string(i) + "\"\r\n";
    printGathered(line);
    echoed += line;
  }
  // An ordinary print first writes what is gathered, which keeps the output in the order of the
  // calls.
  printText("next step\r\n");
  printGathered("last echo\r\n");
  // Nothing is printed after the last echo, so it has to be written explicitly before the log is
  // examined.
  writeGathered();
  const std::vector<std::string>& writes = console.writes();
  // An assertion that stops the test, because the indexing below counts back from the end and
  // would go out of bounds with fewer than two writes.
  ASSERT_GE(writes.size(), 4u);
  EXPECT_LT(writes.size(), 10u);
  std::string first;
  // All writes but the last two are echo. Adding 2 to `i` instead of subtracting it from the
  // unsigned size avoids a wrap-around.
  for (std::size_t i = 0; i + 2 < writes.size(); ++i) {
    EXPECT_LE(writes[i].size(), 64u * 1024);
    first += writes[i];
  }
  EXPECT_EQ(first, echoed);
  EXPECT_EQ(writes[writes.size() - 2], "next step\r\n");
  EXPECT_EQ(writes.back(), "last echo\r\n");
}

}  // namespace
