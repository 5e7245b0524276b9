#include "text/byte_lanes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

namespace {

using Bytes = std::array<unsigned char, kLanes>;

// The mask that a lane-by-lane comparison gives, lane k in byte k % 8 of its word.
LaneMask expectedMask(const Bytes& a, const Bytes& b) {
  LaneMask mask{0, 0};
  for (std::size_t k = 0; k < kLanes; ++k) {
    if (a[k] != b[k]) continue;
    std::uint64_t& word = k < 8 ? mask.low : mask.high;
    word |= std::uint64_t{0xFF} << (8 * (k % 8));
  }
  return mask;
}

// Checks the selected form and the plain one against the lane-by-lane reference: a lane equal
// to the splatted byte, and the other lanes' results combined by & and |.
template <typename Load, typename Splat, typename Mask>
void checkForm(const char* form, const Bytes& bytes, unsigned char sought, Load load, Splat splat,
               Mask mask) {
  Bytes splatted;
  splatted.fill(sought);
  const LaneMask expected = expectedMask(bytes, splatted);
  const LaneMask found = mask(load(bytes.data()) == splat(sought));
  EXPECT_EQ(found.low, expected.low) << form << ", sought " << int{sought};
  EXPECT_EQ(found.high, expected.high) << form << ", sought " << int{sought};

  // `bytes` against itself matches every lane; & with a mismatch clears, | keeps.
  const auto all = load(bytes.data()) == load(bytes.data());
  const LaneMask anded = mask(all & (load(bytes.data()) == splat(sought)));
  const LaneMask ored = mask((load(bytes.data()) == splat(sought)) | all);
  EXPECT_EQ(anded.low, expected.low) << form;
  EXPECT_EQ(anded.high, expected.high) << form;
  EXPECT_EQ(ored.low, ~std::uint64_t{0}) << form;
  EXPECT_EQ(ored.high, ~std::uint64_t{0}) << form;
}

void checkBothForms(const Bytes& bytes, unsigned char sought) {
  auto loadSelected = [](const void* at) { return loadLanes(at); };
  auto splatSelected = [](unsigned char byte) { return splatLanes(byte); };
  auto maskSelected = [](ByteLanes lanes) { return maskOf(lanes); };
  checkForm("selected", bytes, sought, loadSelected, splatSelected, maskSelected);
  auto loadPlain = [](const void* at) { return portable_lanes::loadLanes(at); };
  auto splatPlain = [](unsigned char byte) { return portable_lanes::splatLanes(byte); };
  auto maskPlain = [](portable_lanes::ByteLanes lanes) { return portable_lanes::maskOf(lanes); };
  checkForm("plain", bytes, sought, loadPlain, splatPlain, maskPlain);
}

// Bytes whose high bit or low seven bits could carry into a neighbour in the plain form's word
// arithmetic, each sought among lanes of its neighbours, at every lane.
TEST(ByteLanesTest, EachLaneComparesAloneWhateverItsNeighbours) {
  const unsigned char edges[] = {0x00, 0x01, 0x7F, 0x80, 0x81, 0xFE, 0xFF, '\n', '"'};
  for (unsigned char sought : edges) {
    for (unsigned char around : edges) {
      for (std::size_t lane = 0; lane < kLanes; ++lane) {
        Bytes bytes;
        bytes.fill(around);
        bytes[lane] = sought;
        checkBothForms(bytes, sought);
      }
    }
  }
}

TEST(ByteLanesTest, AgreesWithTheLaneByLaneComparisonOnRandomBytes) {
  std::mt19937 random(11);
  for (int round = 0; round < 20000; ++round) {
    Bytes bytes;
    // Few distinct values, so that many lanes match.
    const unsigned values = 1 + random() % 4;
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(0x7E + random() % values);
    checkBothForms(bytes, static_cast<unsigned char>(0x7E + random() % values));
  }
}

TEST(ByteLanesTest, LoadsWithoutAlignment) {
  alignas(16) unsigned char buffer[2 * kLanes] = {};
  for (std::size_t offset = 0; offset <= kLanes; ++offset) {
    buffer[offset + 3] = 'x';
    const LaneMask mask = maskOf(loadLanes(buffer + offset) == splatLanes('x'));
    EXPECT_EQ(mask.low, std::uint64_t{0xFF} << 24) << "offset " << offset;
    EXPECT_EQ(mask.high, 0U) << "offset " << offset;
    EXPECT_EQ(firstLane(mask.low), 3U);
    buffer[offset + 3] = 0;
  }
}

}  // namespace
