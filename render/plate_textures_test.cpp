/*
 * Checks the field's size arithmetic without a GPU, then creates both textures on the shared test
 * context and reads their properties back. The table pins chosen edge cases, and the loop compares
 * field_size with a second way of reaching the same width.
 */
#include "render/plate_textures.h"

#include <gtest/gtest.h>

#include "render/test_context.h"

namespace grazeling_render {
namespace {

struct FieldCase {
  const char* name;
  std::uint32_t width, height;
  FieldSize expected;
};

// Each expected value is width, height, levels. A height of 64 gives 65 >> 3 = 8, whose bit width
// 4 is cut to 3, so those rows differ in width alone.
const FieldCase kFieldCases[] = {
    {"7 wide gives 1", 7, 64, {1, 8, 3}},
    {"15 wide gives 2", 15, 64, {2, 8, 3}},
    {"16 wide gives 2", 16, 64, {2, 8, 3}},
    {"23 wide gives 3", 23, 64, {3, 8, 3}},
    {"1 x 1 gives one texel and one level", 1, 1, {1, 1, 1}},
    {"15 x 8 gives 2 x 1 with two levels", 15, 8, {2, 1, 2}},
    {"31 x 8 gives 4 x 1 with three levels", 31, 8, {4, 1, 3}},
    {"1920 x 1080 gives 240 x 135", 1920, 1080, {240, 135, 3}},
    {"1366 wide gives 170: the floor of (W + 1) / 8", 1366, 768, {170, 96, 3}},
    {"a zero size still gives one texel", 0, 0, {1, 1, 1}},
    {"the largest width wraps to 0 and gives one texel", 0xFFFFFFFFu, 8, {1, 1, 1}},
};

TEST(FieldTexture, SizesAndLevels) {
  for (const FieldCase& c : kFieldCases) {
    EXPECT_EQ(field_size(c.width, c.height), c.expected) << c.name;
  }
}

// The bake copies aux level 2 (aux being half the plate, rounded down after adding 1) into the
// field's level 0, so the two must always have the same size.
TEST(FieldTexture, AuxLevelTwoAlwaysMatchesTheField) {
  // Width stands for both sides, as field_size treats them alike. For 1366, aux0 is 683 and 683 >>
  // 2 is 170, the same as 1367 >> 3.
  for (std::uint32_t w = 1; w <= 5000; ++w) {
    std::uint32_t aux0 = (w + 1) / 2;
    std::uint32_t aux2 = std::max(aux0 >> 2, 1u);
    ASSERT_EQ(aux2, field_size(w, w).width) << w;
  }
}

TEST(PlateTextures, PlateAndFieldAreMadeWithTheirFormatsAndLevels) {
  GpuContext* context = test_support::test_context();
  ASSERT_NE(context, nullptr);
  // 1366 is not a multiple of 8, so a field rounded up would be 171 wide and fail below.
  auto plate = create_plate_texture(*context, 1366, 768);
  ASSERT_TRUE(plate.has_value()) << plate.error().message();
  EXPECT_EQ(plate->reported_format(), gpu::TextureFormat::Bgra8UnormSrgb);
  EXPECT_EQ(plate->width(), 1366u);
  EXPECT_EQ(plate->height(), 768u);
  EXPECT_EQ(plate->mip_level_count(), 1u);
  EXPECT_TRUE(has(plate->desc().usage, gpu::TextureUsage::RenderAttachment));

  auto field = create_field_texture(*context, 1366, 768);
  ASSERT_TRUE(field.has_value()) << field.error().message();
  EXPECT_EQ(field->reported_format(), gpu::TextureFormat::Rgba16Float);
  EXPECT_EQ(field->width(), 170u);
  EXPECT_EQ(field->height(), 96u);
  EXPECT_EQ(field->mip_level_count(), 3u);
}

}  // namespace
}  // namespace grazeling_render
