#include "render/baked_plate.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/half.h"

namespace grazeling_render {
namespace {

// The plate cache and the live-blade buffer read the height's half float as bytes 12 and 13.
TEST(LiveBlade, RecordBytesAreLittleEndianWordsInFieldOrder) {
  LiveBlade blade;
  blade.rootX = 1.0f;
  blade.size = float_to_half(0.75f) | (std::uint32_t{float_to_half(0.0625f)} << 16);
  blade.radius = -2.0f;
  std::byte bytes[kLiveBladeBytes];
  std::memcpy(bytes, &blade, sizeof bytes);
  const std::uint8_t* b = reinterpret_cast<const std::uint8_t*>(bytes);
  EXPECT_EQ(b[3], 0x3F);                 // 1.0f = 0x3F800000, highest byte last
  EXPECT_EQ(b[12] | (b[13] << 8), 0x3A00);  // height 0.75
  EXPECT_EQ(b[14] | (b[15] << 8), 0x2C00);  // width 0.0625
  EXPECT_EQ(b[39], 0xC0);                // -2.0f = 0xC0000000
}

}  // namespace
}  // namespace grazeling_render
