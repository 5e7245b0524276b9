// Fuzz target: parseNumber and the signed 8-bit conversion against computations written here from
// the rules of the number forms, and against the C library where the two must agree (short
// decimal and hexadecimal integers).
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace {

void check(bool holds, const char* what, std::string_view text) {
  if (holds) return;
  std::fprintf(stderr, "number: %s for a text of %zu bytes\n", what, text.size());
  std::abort();
}

bool sameNumber(double left, double right) {
  if (std::isnan(left) || std::isnan(right)) return std::isnan(left) && std::isnan(right);
  return std::memcmp(&left, &right, sizeof left) == 0;  // tells minus zero from zero
}

int digitOf(char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'Z') return byte - 'A' + 10;
  if (byte >= 'a' && byte <= 'z') return byte - 'a' + 10;
  return 99;
}

// `text` with each full-width digit (U+FF10 to U+FF19, EF BC 90 to EF BC 99 in UTF-8, the code
// page of this build) as its ASCII digit. EF never continues a UTF-8 sequence, so wherever the
// three bytes stand they are one character.
std::string withAsciiDigits(std::string_view text) {
  std::string ascii;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text.substr(at, 2) == "\xEF\xBC" && at + 2 < text.size() &&
        static_cast<unsigned char>(text[at + 2]) >= 0x90 &&
        static_cast<unsigned char>(text[at + 2]) <= 0x99) {
      ascii += static_cast<char>('0' + (static_cast<unsigned char>(text[at + 2]) - 0x90));
      at += 2;
    } else {
      ascii += text[at];
    }
  }
  return ascii;
}

// The number at the start of `text`, by the rules (full-width digits count as digits): blanks and
// tabs skipped; "&O" or "&H" and their digits with a 64-bit weight and products that wrap, each
// product read as signed; or an optional sign, integer digits summed from the last with a growing
// weight, and fraction digits each divided by a growing divisor, all in doubles.
double expectedNumber(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  std::string rest(text.substr(at));
  if (!rest.empty() && rest[0] == '&') {
    if (rest.size() < 2) return 0;
    char letter = rest[1];
    int base = (letter == 'O' || letter == 'o') ? 8 : (letter == 'H' || letter == 'h') ? 16 : 0;
    if (base == 0) return 0;
    std::vector<int> digits;
    for (std::size_t k = 2; k < rest.size() && digitOf(rest[k]) < base; ++k) {
      digits.push_back(digitOf(rest[k]));
    }
    double sum = 0;
    std::uint64_t weight = 1;
    for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {
      std::uint64_t product = weight * static_cast<std::uint64_t>(*digit);
      std::int64_t asSigned;
      std::memcpy(&asSigned, &product, sizeof asSigned);
      sum = sum + static_cast<double>(asSigned);
      weight = weight * static_cast<std::uint64_t>(base);
    }
    return sum;
  }
  std::size_t k = 0;
  bool negative = false;
  if (k < rest.size() && (rest[k] == '-' || rest[k] == '+')) negative = rest[k++] == '-';
  std::vector<int> digits;
  for (; k < rest.size() && rest[k] >= '0' && rest[k] <= '9'; ++k) digits.push_back(rest[k] - '0');
  double sum = 0;
  double weight = 1;
  for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {
    sum = sum + *digit * weight;
    weight = weight * 10;
  }
  if (k < rest.size() && rest[k] == '.') {
    double divisor = 10;
    for (++k; k < rest.size() && rest[k] >= '0' && rest[k] <= '9'; ++k) {
      sum = sum + (rest[k] - '0') / divisor;
      divisor = divisor * 10;
    }
  }
  return negative ? sum * -1 : sum;
}

// The low 8 bits, read as signed, of the value truncated toward zero to 32 signed bits; values
// whose truncation does not fit, infinities and NaN give the pattern 80000000 and so 0.
std::int8_t expectedSigned8(double value) {
  std::int64_t whole = INT32_MIN;
  if (!std::isnan(value) && value > -2147483649.0 && value < 2147483648.0) {
    whole = static_cast<std::int64_t>(value);
  }
  int low = static_cast<int>(((whole % 256) + 256) % 256);
  return static_cast<std::int8_t>(low >= 128 ? low - 256 : low);
}

// A second opinion where the C library reads the same value: blanks, then up to 15 decimal
// digits with an optional sign, or "&H" and up to 13 hexadecimal digits, and nothing after them.
void checkAgainstLibrary(std::string_view text, double parsed) {
  std::string rest(text.substr(std::min(text.find_first_not_of(" \t"), text.size())));
  if (rest.size() > 2 && rest[0] == '&' && (rest[1] == 'H' || rest[1] == 'h') &&
      rest.size() <= 15 && rest.find_first_not_of("0123456789abcdefABCDEF", 2) == rest.npos) {
    double library = static_cast<double>(std::strtoull(rest.c_str() + 2, nullptr, 16));
    check(parsed == library, "a hexadecimal integer differs from strtoull", text);
  }
  std::size_t digits = rest.find_first_of("0123456789");
  if (digits != rest.npos && digits <= 1 && (digits == 0 || rest[0] == '-' || rest[0] == '+') &&
      rest.size() - digits <= 15 && rest.find_first_not_of("0123456789", digits) == rest.npos) {
    double library = static_cast<double>(std::strtoll(rest.c_str(), nullptr, 10));
    check(parsed == library, "a decimal integer differs from strtoll", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  double parsed = parseNumber(text);
  const std::string ascii = withAsciiDigits(text);
  check(sameNumber(parsed, expectedNumber(ascii)), "parseNumber differs from the rules", text);
  checkAgainstLibrary(ascii, parsed);
  check(toSigned8(parsed) == expectedSigned8(parsed), "toSigned8 differs from the rules", text);
  if (size >= sizeof(double)) {
    double raw;
    std::memcpy(&raw, data, sizeof raw);
    check(toSigned8(raw) == expectedSigned8(raw), "toSigned8 of raw bits differs", text);
  }
  return 0;
}
