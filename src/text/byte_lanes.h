// Sixteen bytes compared at once, for the scans that look at every byte of a file. The compiler
// maps these onto the machine's vector unit (GCC and Clang vector extensions).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

using ByteLanes = unsigned char __attribute__((vector_size(16)));
inline constexpr std::size_t kLanes = sizeof(ByteLanes);

// The sixteen bytes at `at`, which need no alignment.
inline ByteLanes loadLanes(const void* at) {
  ByteLanes lanes;
  std::memcpy(&lanes, at, sizeof lanes);
  return lanes;
}

// A comparison's result (each lane 0x00 or 0xFF) as two words, lanes 0 to 7 in `low` and 8 to
// 15 in `high`, each with lane k in its byte k counted from the least significant.
struct LaneMask {
  std::uint64_t low;
  std::uint64_t high;
};

inline LaneMask maskOf(ByteLanes matched) {
  std::uint64_t words[2];
  std::memcpy(words, &matched, sizeof words);
  if constexpr (std::endian::native == std::endian::big) {
    words[0] = __builtin_bswap64(words[0]);
    words[1] = __builtin_bswap64(words[1]);
  }
  return {words[0], words[1]};
}

// The first lane set in a word of a LaneMask that is not 0.
inline std::size_t firstLane(std::uint64_t word) {
  return static_cast<std::size_t>(std::countr_zero(word) / 8);
}
