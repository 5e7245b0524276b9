// Sixteen bytes compared at once, for the scans that look at every byte of a file: with SSE2
// where the target has it (every x86-64 compiler: GCC, Clang, MSVC), else in two 64-bit words
// compared a byte at a time in parallel, which every C++ compiler builds.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define PROJDUP_LANES_SSE2 1
#include <emmintrin.h>
#endif

inline constexpr std::size_t kLanes = 16;

// A comparison's result (each lane 0x00 or 0xFF) as two words, lanes 0 to 7 in `low` and 8 to
// 15 in `high`, each with lane k in its byte k counted from the least significant.
struct LaneMask {
  std::uint64_t low;
  std::uint64_t high;
};

// The first lane set in a word of a LaneMask that is not 0.
inline std::size_t firstLane(std::uint64_t word) {
  return static_cast<std::size_t>(std::countr_zero(word) / 8);
}

// The plain form: each half of the sixteen bytes in a word, lane k in byte k of its word.
namespace portable_lanes {

struct ByteLanes {
  std::uint64_t low;
  std::uint64_t high;
};

// Eight bytes as a word, the first in the least significant byte on any byte order (one load
// on a little-endian machine).
inline std::uint64_t wordAt(const unsigned char* at) {
  std::uint64_t word = 0;
  for (int k = 0; k < 8; ++k) word |= std::uint64_t{at[k]} << (8 * k);
  return word;
}

// 0xFF in each byte of `word` that is 0, 0x00 in the others, without a carry between bytes.
inline std::uint64_t zeroBytes(std::uint64_t word) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  const std::uint64_t nonZero = ((word & kLow7) + kLow7) | word;
  return ((~nonZero & ~kLow7) >> 7) * 0xFF;
}

inline ByteLanes loadLanes(const void* at) {
  const auto* bytes = static_cast<const unsigned char*>(at);
  return {wordAt(bytes), wordAt(bytes + 8)};
}
inline ByteLanes splatLanes(unsigned char byte) {
  const std::uint64_t word = std::uint64_t{byte} * 0x0101010101010101;
  return {word, word};
}
inline ByteLanes operator==(ByteLanes a, ByteLanes b) {
  return {zeroBytes(a.low ^ b.low), zeroBytes(a.high ^ b.high)};
}
inline ByteLanes operator&(ByteLanes a, ByteLanes b) { return {a.low & b.low, a.high & b.high}; }
inline ByteLanes operator|(ByteLanes a, ByteLanes b) { return {a.low | b.low, a.high | b.high}; }
inline LaneMask maskOf(ByteLanes matched) { return {matched.low, matched.high}; }

}  // namespace portable_lanes

#ifdef PROJDUP_LANES_SSE2
namespace sse2_lanes {

struct ByteLanes {
  __m128i bytes;
};

// The sixteen bytes at `at`, which need no alignment.
inline ByteLanes loadLanes(const void* at) {
  return {_mm_loadu_si128(static_cast<const __m128i*>(at))};
}
inline ByteLanes splatLanes(unsigned char byte) { return {_mm_set1_epi8(static_cast<char>(byte))}; }
inline ByteLanes operator==(ByteLanes a, ByteLanes b) { return {_mm_cmpeq_epi8(a.bytes, b.bytes)}; }
inline ByteLanes operator&(ByteLanes a, ByteLanes b) { return {_mm_and_si128(a.bytes, b.bytes)}; }
inline ByteLanes operator|(ByteLanes a, ByteLanes b) { return {_mm_or_si128(a.bytes, b.bytes)}; }
// x86 is little-endian: lane k is byte k of its half as it is.
inline LaneMask maskOf(ByteLanes matched) {
#if defined(__x86_64__) || defined(_M_X64)
  return {static_cast<std::uint64_t>(_mm_cvtsi128_si64(matched.bytes)),
          static_cast<std::uint64_t>(
              _mm_cvtsi128_si64(_mm_unpackhi_epi64(matched.bytes, matched.bytes)))};
#else
  alignas(16) std::uint64_t words[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(words), matched.bytes);
  return {words[0], words[1]};
#endif
}

}  // namespace sse2_lanes
namespace lanes = sse2_lanes;
#else
namespace lanes = portable_lanes;
#endif

using lanes::ByteLanes;
using lanes::loadLanes;
using lanes::maskOf;
using lanes::splatLanes;
