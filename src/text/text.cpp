#include "text/text.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>

#include "platform/platform.h"

std::int32_t findText(std::int32_t start, std::string_view text, std::string_view needle) {
  if (needle.empty()) return start;
  if (start < 1) return 0;
  // Compare in size_t: start - 1 is at least 0 here, and the sizes never go negative.
  const auto from = static_cast<std::size_t>(start) - 1;
  const std::size_t found = text.find(needle, from);
  if (found == std::string_view::npos) return 0;
  // A match beyond the reach of a 32-bit position cannot be reported.
  if (found >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return 0;
  return static_cast<std::int32_t>(found + 1);
}

Text midText(std::string_view text, std::int32_t start) {
  if (start < 1 || static_cast<std::size_t>(start) > text.size()) return {};
  return Text(text.substr(static_cast<std::size_t>(start) - 1));
}

Text midText(std::string_view text, std::int32_t start, std::int32_t count) {
  if (start < 1 || static_cast<std::size_t>(start) > text.size()) return {};
  // No byte count can be taken from a negative count, so it gives nothing, as 0 does.
  if (count <= 0) return {};
  return Text(text.substr(static_cast<std::size_t>(start) - 1, static_cast<std::size_t>(count)));
}

Text joinText(std::string_view left, std::string_view right) {
  Text joined;
  joined.reserve(left.size() + right.size());
  joined.append(left).append(right);
  return joined;
}

bool textEquals(std::string_view left, std::string_view right) {
  return platform::textsEqualInLocale(left, right);
}

namespace {

constexpr int kDigitCount = 15;

// Appends `exponent` as printf would with `format` ("+%03d" or "%03d").
void appendExponent(Text& out, const char* format, int exponent) {
  char buffer[16];
  const int length = std::snprintf(buffer, sizeof buffer, format, exponent);
  if (length > 0) out.append(buffer, static_cast<std::size_t>(length));
}

}  // namespace

Text formatNumber(double value) {
  if (value == 0) return "0";
  // The scaling loops below would never end on these.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

  const bool negative = value < 0;
  double v = negative ? -value : value;

  // Scale the magnitude into [1, 10) with a little slack, counting the decimal exponent.
  int exponent = 1;
  while (v < 0.999999999999999) {
    v *= 10;
    --exponent;
  }
  while (v >= 9.99999999999999) {
    v /= 10;
    ++exponent;
  }

  // Fifteen digits by repeated floor, the sixteenth rounding the last one up.
  char digits[kDigitCount];
  for (char& digit : digits) {
    const double whole = std::floor(v);
    digit = static_cast<char>('0' + static_cast<int>(whole));
    v = (v - whole) * 10;
  }
  if (v >= 5) {
    int i = kDigitCount - 1;
    while (i > 0 && digits[i] == '9') digits[i--] = '0';
    ++digits[i];
  }

  Text out;
  if (negative) out += '-';
  if (exponent > 15 || exponent < -3) {
    out += digits[0];
    out += '.';
    out.append(digits + 1, kDigitCount - 1);
    out += 'e';
    appendExponent(out, exponent > 15 ? "+%03d" : "%03d", exponent - 1);
    return out;
  }
  if (exponent >= 1) {
    const auto whole = static_cast<std::size_t>(exponent);
    out.append(digits, whole);
    out += '.';
    out.append(digits + whole, kDigitCount - whole);
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent), '0');
    out.append(digits, kDigitCount);
  }
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out;
}

char upperCaseLetter(char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte;
}
