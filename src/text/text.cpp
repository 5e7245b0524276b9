#include "text/text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/platform.h"
#include "text/byte_lanes.h"
#include "text/noinline.h"

namespace {

// The first of the starts from `at` flagged in `flags` (a word of a LaneMask, lane k for the
// start at + k) at which the whole needle stands, or npos. With kCounted, `compared` grows by
// the needle's size for each start compared.
template <bool kCounted>
std::size_t firstWholeMatch(const unsigned char* data, std::size_t at, std::uint64_t flags,
                            std::string_view needle, std::size_t& compared) {
  flags &= 0x8080808080808080;
  while (flags != 0) {
    const std::size_t start = at + firstLane(flags);
    if constexpr (kCounted) compared += needle.size();
    if (std::memcmp(data + start, needle.data(), needle.size()) == 0) return start;
    flags &= flags - 1;
  }
  return std::string_view::npos;
}

// The start of the needle's maximal suffix under the byte order (or the reversed order when
// `reversed`), and that suffix's period, as the two-way search factorizes the needle.
struct Suffix {
  std::ptrdiff_t start;  // the last byte of the part before the suffix; -1 when there is none
  std::ptrdiff_t period;
};

Suffix maximalSuffix(const unsigned char* needle, std::ptrdiff_t length, bool reversed) {
  std::ptrdiff_t start = -1;
  std::ptrdiff_t candidate = 0;
  std::ptrdiff_t offset = 1;
  std::ptrdiff_t period = 1;
  while (candidate + offset < length) {
    const unsigned char a = needle[candidate + offset];
    const unsigned char b = needle[start + offset];
    if (reversed ? a > b : a < b) {
      candidate += offset;
      offset = 1;
      period = candidate - start;
    } else if (a == b) {
      if (offset != period) {
        ++offset;
      } else {
        candidate += period;
        offset = 1;
      }
    } else {
      start = candidate;
      candidate = start + 1;
      offset = 1;
      period = 1;
    }
  }
  return {start, period};
}

// The first start from `from` at which the needle stands, or npos, by the two-way search
// (Crochemore and Perrin): it looks at each byte of the text a bounded number of times, whatever
// the needle, at the price of a pass over the needle first.
std::size_t twoWayFind(const unsigned char* data, std::size_t size, std::size_t from,
                       const unsigned char* needle, std::size_t needleSize) {
  const auto length = static_cast<std::ptrdiff_t>(needleSize);
  const Suffix forward = maximalSuffix(needle, length, false);
  const Suffix backward = maximalSuffix(needle, length, true);
  const Suffix split = forward.start > backward.start ? forward : backward;
  const std::ptrdiff_t left = split.start;  // needle[0..left] is the left part
  const auto* text = data + from;
  const auto lastStart = static_cast<std::ptrdiff_t>(size - from) - length;
  if (std::memcmp(needle, needle + split.period, static_cast<std::size_t>(left + 1)) == 0) {
    // The needle is periodic: after a match of the right part, the bytes one period back are
    // known to match and are not compared again.
    const std::ptrdiff_t period = split.period;
    std::ptrdiff_t known = -1;
    for (std::ptrdiff_t at = 0; at <= lastStart;) {
      std::ptrdiff_t i = std::max(left, known) + 1;
      while (i < length && needle[i] == text[at + i]) ++i;
      if (i < length) {
        at += i - left;
        known = -1;
        continue;
      }
      i = left;
      while (i > known && needle[i] == text[at + i]) --i;
      if (i <= known) return from + static_cast<std::size_t>(at);
      at += period;
      known = length - period - 1;
    }
    return std::string_view::npos;
  }
  // No period shorter than about half the needle: shift past the left part on a left mismatch.
  const std::ptrdiff_t shift = std::max(left + 1, length - left - 1) + 1;
  for (std::ptrdiff_t at = 0; at <= lastStart;) {
    std::ptrdiff_t i = left + 1;
    while (i < length && needle[i] == text[at + i]) ++i;
    if (i < length) {
      at += i - left;
      continue;
    }
    i = left;
    while (i >= 0 && needle[i] == text[at + i]) --i;
    if (i < 0) return from + static_cast<std::size_t>(at);
    at += shift;
  }
  return std::string_view::npos;
}

// Needles longer than this may cost more than a few comparisons a start in the grouped test;
// their comparisons are counted, and the search turns to the two-way one when they outgrow the
// text passed over.
constexpr std::size_t kLongNeedle = 4 * kLanes;

// The first start from `from` at which the needle (two bytes or more, no longer than the text
// from `from`) stands, or npos. With kCounted, the comparisons are counted and the two-way search
// takes over once they outgrow the text passed over.
template <bool kCounted>
std::size_t groupedFind(const unsigned char* data, std::size_t size, std::size_t from,
                        std::string_view needle) {
  const std::size_t length = needle.size();
  const auto* sought = reinterpret_cast<const unsigned char*>(needle.data());
  // A group of kLanes starts at a time is tested for the needle's first and last bytes; only
  // where both stand is the whole needle compared.
  const std::size_t lastStart = size - length;
  const std::size_t lastOffset = length - 1;
  std::size_t at = from;
  // Bytes the whole-needle comparisons may have looked at, and how many they may reach before
  // the two-way search takes over: a few times the text passed over, and a few needles.
  std::size_t compared = 0;
  if (lastStart - at >= kLanes - 1) {
    const ByteLanes first = splatLanes(sought[0]);
    const ByteLanes last = splatLanes(sought[lastOffset]);
    for (;;) {
      // The last group may overlap the one before, whose starts were ruled out already.
      at = std::min(at, lastStart - (kLanes - 1));
      if (kCounted && compared > 4 * (at - from) + 2 * length) {
        return twoWayFind(data, size, at, sought, length);
      }
      const LaneMask flagged =
          maskOf((loadLanes(data + at) == first) & (loadLanes(data + at + lastOffset) == last));
      if ((flagged.low | flagged.high) != 0) {
        std::size_t found = firstWholeMatch<kCounted>(data, at, flagged.low, needle, compared);
        if (found == std::string_view::npos) {
          found = firstWholeMatch<kCounted>(data, at + 8, flagged.high, needle, compared);
        }
        if (found != std::string_view::npos) return found;
      }
      at += kLanes;
      if (at > lastStart) return std::string_view::npos;
    }
  }
  // Fewer than kLanes starts are left, each compared for as long as the needle.
  if (kCounted) return twoWayFind(data, size, at, sought, length);
  for (; at <= lastStart; ++at) {
    if (data[at] == sought[0] && data[at + lastOffset] == sought[lastOffset] &&
        std::memcmp(data + at, sought, length) == 0) {
      return at;
    }
  }
  return std::string_view::npos;
}

// The counted search, kept out of line so that the search for short needles stays as small.
PROJDUP_NOINLINE std::size_t findLongBytes(const unsigned char* data, std::size_t size,
                                           std::size_t from, std::string_view needle) {
  return groupedFind<true>(data, size, from, needle);
}

}  // namespace

std::size_t findBytes(std::string_view text, std::string_view needle, std::size_t from) {
  const std::size_t size = text.size();
  const std::size_t length = needle.size();
  if (from > size || size - from < length) return std::string_view::npos;
  if (length == 0) return from;
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const auto* sought = reinterpret_cast<const unsigned char*>(needle.data());
  if (length == 1) {
    const void* found = std::memchr(data + from, sought[0], size - from);
    return found == nullptr
               ? std::string_view::npos
               : static_cast<std::size_t>(static_cast<const unsigned char*>(found) - data);
  }
  if (length > kLongNeedle) return findLongBytes(data, size, from, needle);
  return groupedFind<false>(data, size, from, needle);
}

std::int32_t findText(std::int32_t start, std::string_view text, std::string_view needle) {
  if (needle.empty()) return start;
  if (start < 1) return 0;
  // Compare in size_t: start - 1 is at least 0 here, and the sizes never go negative.
  const auto from = static_cast<std::size_t>(start) - 1;
  if (needle.size() > text.size() || from > text.size() - needle.size()) return 0;
  const std::size_t found = findBytes(text, needle, from);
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
  joined.append(left);
  joined.append(right);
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
    ++digits[i];
    while (i > 0 && digits[i] > '9') {
      digits[i] = '0';
      --i;
      ++digits[i];
    }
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
