/*
 * Checks the seeded stream, the system source and the fixed bits of new UUIDs.
 */
#include "core/random_bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace grazeling_core {
namespace {

TEST(RandomBytes, SeededStreamIsReproducible) {
  SeededRandomBytes a(42);
  SeededRandomBytes b(42);
  SeededRandomBytes other(43);
  // 13 is not a multiple of eight, so the first fill ends inside a draw; the second comparison
  // shows that both streams go on from the same state.
  std::vector<std::uint8_t> a1(13), a2(8), b1(13), b2(8), c1(13);
  a.fill(a1);
  a.fill(a2);
  b.fill(b1);
  b.fill(b2);
  other.fill(c1);
  EXPECT_EQ(a1, b1);
  EXPECT_EQ(a2, b2);
  EXPECT_NE(a1, c1);

  // State 0 gives splitmix64's first output little-endian first.
  SeededRandomBytes zero(0);
  std::uint8_t first[8] = {};
  zero.fill(first);
  EXPECT_EQ(first[0], 0xaf);
  EXPECT_EQ(first[7], 0xe2);
}

TEST(RandomBytes, SystemSourceFills) {
  auto source = system_random_bytes();
  std::vector<std::uint8_t> a(32), b(32);
  source->fill(a);
  source->fill(b);
  EXPECT_NE(a, b);  // a repeat of 256 random bits does not happen
}

TEST(Uuid, VersionFourAndRfcVariant) {
  SeededRandomBytes source(7);
  for (int i = 0; i < 50; ++i) {
    const Uuid id = new_uuid_v4(source);
    EXPECT_EQ(id[6] >> 4, 4);
    // The top two bits of byte 8 are binary 10, so it lies between 0x80 and 0xbf.
    EXPECT_EQ(id[8] >> 6, 2);
  }
  auto system = system_random_bytes();
  EXPECT_NE(new_uuid_v4(*system), new_uuid_v4(*system));
}

}  // namespace
}  // namespace grazeling_core
