/*
 * Pins the hashes and draws to known numbers, because peers that computed even one bit differently
 * would lay out different meadows. Comparisons are exact throughout: a 24-bit integer fits a float
 * without rounding, and dividing by 2^24 only changes the exponent.
 */
#include "core/simulation/random.h"

#include <gtest/gtest.h>

namespace grazeling_core::simulation {
namespace {

TEST(NextRandom, IsSplitmix64) {
  // The published splitmix64 sequence from state 0 starts 0xe220a8397b1dcdaf,
  // 0x6e789e6aa1b965f4; a draw keeps the top 24 bits.
  std::uint64_t state = 0;
  // The state advances before the draw, so the first value comes from mix(kGamma), not mix(0).
  // 0xe220a8 is the first six hex digits of that result.
  EXPECT_EQ(next_random(state), static_cast<float>(0xe220a8u) / 16777216.0f);
  EXPECT_EQ(state, kGamma);
  EXPECT_EQ(next_random(state), static_cast<float>(0x6e789eu) / 16777216.0f);
  EXPECT_EQ(state, 2 * kGamma);
  EXPECT_EQ(mix(kGamma), 0xe220a8397b1dcdafull);
}

TEST(NextRandom, DrawsStayBelowOne) {
  // The largest possible top-24-bit value still maps below 1.
  std::uint64_t state = 0x123456789abcdefull;
  for (int i = 0; i < 100000; ++i) {
    const float u = next_random(state);
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
  }
  // This is 1 - 2^-24, the largest float below 1. Keeping more bits could round up to 1.
  EXPECT_LT(static_cast<float>(0xffffffu) * (1.0f / 16777216.0f), 1.0f);
}

TEST(Fnv1a64, StandardVectors) {
  EXPECT_EQ(fnv1a64("", kFnvOffsetBasis), 0xcbf29ce484222325ull);
  EXPECT_EQ(fnv1a64("a", kFnvOffsetBasis), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(fnv1a64("foobar", kFnvOffsetBasis), 0x85944171f73967e8ull);
}

TEST(NameHash, SaltSevenBasis) {
  // Salt 7 gives the offset basis 0xcbf29be4842228c0.
  EXPECT_EQ(salted_hash("", 7) - kGamma, 0xcbf29be4842228c0ull);
  // The basis plus kGamma exceeds 64 bits; the constant is the sum after wrapping.
  EXPECT_EQ(name_hash(""), mix(0x6a2a159e036ca4d5ull));
  EXPECT_EQ(name_hash("iris"), mix(fnv1a64("iris", 0xcbf29be4842228c0ull) + kGamma));
  // Computed at compile time and at run time alike, so every peer's build agrees.
  static_assert(name_hash("iris") != name_hash("daisy"));
  constexpr std::uint64_t kIrisAtCompileTime = name_hash("iris");
  const std::string iris = "iris";
  EXPECT_EQ(name_hash(iris), kIrisAtCompileTime);
}

TEST(SaltedHash, SaltChangesTheBasis) {
  struct Case {
    const char* name;
    std::uint64_t salt;
    std::uint64_t basis;
  };
  // Salt -2 becomes 2^64 - 2, and its product with the prime wraps as well.
  const Case cases[] = {
      {"salt 0 is the standard basis", 0, kFnvOffsetBasis},
      {"salt 1", 1, kFnvOffsetBasis ^ kFnvPrime},
      {"salt 3", 3, kFnvOffsetBasis ^ (3 * kFnvPrime)},
      {"negative seeds wrap", static_cast<std::uint64_t>(-2), kFnvOffsetBasis ^ (static_cast<std::uint64_t>(-2) * kFnvPrime)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(salted_hash("member", c.salt), fnv1a64("member", c.basis) + kGamma) << c.name;
  }
}

TEST(Draw, OfTheSameValueAgrees) {
  EXPECT_EQ(draw(kGamma), static_cast<float>(0xe220a8u) / 16777216.0f);
  EXPECT_EQ(smoothstep(0.0f), 0.0f);
  // (3 - 2 * 0.5) * 0.25 = 0.5, exact in binary.
  EXPECT_EQ(smoothstep(0.5f), 0.5f);
  EXPECT_EQ(smoothstep(1.0f), 1.0f);
}

}  // namespace
}  // namespace grazeling_core::simulation
