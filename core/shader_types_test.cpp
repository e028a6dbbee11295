/*
 * Checks at run time what a byte-wise upload relies on: limits that agree with the arrays, a
 * default frame made of zero bytes, and lists with no gaps between elements. Member offsets are
 * already fixed at compile time beside the structures.
 */
#include "core/shader_types.h"

#include <gtest/gtest.h>

#include <cstring>

namespace grazeling_core::shader_types {
namespace {

TEST(ShaderTypes, LimitsMatchTheArrays) {
  struct Case {
    const char* name;
    std::uint32_t limit, want;
    std::size_t array_bytes;
  };
  const FrameUniforms u{};
  const Case cases[] = {
      {"cloud shadows", ORLUM_MAX_CLOUD_SHADOWS, 8, sizeof u.cloudShadow},
      {"glow spots", ORLUM_MAX_GLOW_SPOTS, 8, sizeof u.glowSpot},
      {"presses", ORLUM_MAX_PRESSES, 24, sizeof u.press},
      {"press looks", ORLUM_MAX_PRESSES, 24, sizeof u.pressLook},
      {"press leans", ORLUM_MAX_PRESSES, 24, sizeof u.pressLean},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.limit, c.want) << c.name;
    // Measured against the literal count: 24 presses take 24 * 16 = 384 bytes.
    EXPECT_EQ(c.array_bytes, c.want * sizeof(Vec4)) << c.name;
  }
  // No array in FrameUniforms is sized by this limit, so only its value is checked.
  EXPECT_EQ(ORLUM_MAX_LAMPS, 40u);
}

TEST(ShaderTypes, EmptyFrameUploadsAllZeroUniforms) {
  const FrameData frame;
  unsigned char zero[sizeof(FrameUniforms)] = {};
  // Comparing bytes is stricter than comparing floats: -0.0f equals 0.0f but has a non-zero bit.
  EXPECT_EQ(std::memcmp(&frame.uniforms, zero, sizeof zero), 0);
  EXPECT_EQ(frame.uniforms.counts.x, 0.0f);
  EXPECT_EQ(frame.uniforms.pressCount.x, 0.0f);
  EXPECT_EQ(frame.behind, 0u);
  EXPECT_EQ(frame.ground, 0u);
  EXPECT_FALSE(frame.darkening.has_value());
  EXPECT_TRUE(frame.glows.empty());
}

TEST(ShaderTypes, ListsUploadAsPackedBytes) {
  // The compositor copies whole lists: element i starts at i * size, nothing in between.
  std::vector<SheepInstance> sheep(3);
  sheep[1].place = {10.0f, 20.0f, 30.0f, 40.0f};
  sheep[2].ground.w = 7.0f;
  const auto* bytes = reinterpret_cast<const unsigned char*>(sheep.data());
  float read[4] = {};
  // Element 1 begins at byte 144 with place, so read[2] is place.z.
  std::memcpy(read, bytes + 144, sizeof read);
  EXPECT_EQ(read[2], 30.0f);
  float last = 0.0f;
  // ground.w is the last float of element 2, at byte 3 * 144 - 4 = 428.
  std::memcpy(&last, bytes + 3 * 144 - 4, sizeof last);
  EXPECT_EQ(last, 7.0f);
}

}  // namespace
}  // namespace grazeling_core::shader_types
