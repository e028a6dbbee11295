/*
 * Checks slot layout, picture scale, texture reuse and key matching by reading the sizes, draws
 * and placements that draw_sheet leaves behind; no pixels are rendered. Each drawing test builds a
 * frame with frame_with, sets the calm list by hand, since draw_sheet only reads it, and calls the
 * fixture's draw on a real device. The death tests stand outside the fixture because the index
 * checks stop the program before any device is needed.
 */
#include "render/cloud_pictures.h"

#include <gtest/gtest.h>

#include "render/test_context.h"

namespace grazeling_render {
namespace {

namespace st = grazeling_core::shader_types;

// A frame 720 pixels high at t = 10 s with churn clock 2, holding these cloud rectangles with
// ids 100, 101, ... and key values 1000, 1001, ...
st::FrameData frame_with(std::initializer_list<grazeling_core::Vec4> rects, float height = 720.0f,
                         bool pasture = false) {
  st::FrameData frame;
  frame.uniforms.viewport = {1280.0f, height, 1.0f / 1280.0f, 1.0f / height};
  // x is the frame time and y the churn clock, the two values from which draw_sheet derives a
  // sheet's own clock.
  frame.uniforms.time = {10.0f, 2.0f, 0.0f, 0.0f};
  frame.uniforms.sunScreen.w = pasture ? 1.0f : 0.0f;
  std::uint64_t n = 0;
  for (const grazeling_core::Vec4& r : rects) {
    st::CloudInstance cloud{};
    cloud.rect = r;
    // The origin is set off from the corner by (5, 7), so a placement that stored the corner or
    // the slot position in its place would be noticed.
    cloud.origin = {r.x + 5.0f, r.y + 7.0f, 20.0f, 0.0f};
    frame.clouds.push_back(cloud);
    frame.cloud_keys.push_back({100 + n, 1000 + n});
    ++n;
  }
  // Counts all clouds as behind; draw_sheet does not read this and goes by the calm list alone.
  frame.behind = n;
  return frame;
}

class CloudPicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = test_support::test_context();
    // A fatal failure here makes GoogleTest skip the test body, so draw can use the context
    // without another check.
    ASSERT_NE(context_, nullptr);
  }
  // The assertion ends only this helper: after a failed draw the calling test carries on, with the
  // failure recorded.
  void draw(CloudPictures& pictures, std::uint32_t sheet, float t, const st::FrameData& frame) {
    auto drawn = draw_sheet(pictures, context_->device(), sheet, t, frame);
    ASSERT_TRUE(drawn.has_value()) << drawn.error().message();
  }
  GpuContext* context_ = nullptr;
};

TEST_F(CloudPicturesTest, OneCloudGetsASlotWithMarginAndANewTexture) {
  CloudPictures pictures;
  st::FrameData frame = frame_with({{10.25f, 20.5f, 110.75f, 60.7f}});  // 100.5 x 40.2
  pictures.calm = {0};
  draw(pictures, 0, 10.1f, frame);
  const PictureSheet& sheet = pictures.sheets[0];
  // The slot is 101 + 3 = 104 texels wide, rounded up to the next multiple of 64.
  EXPECT_EQ(sheet.texture.width(), 128u);
  EXPECT_EQ(sheet.texture.height(), 256u);  // 44 + 255 with the low 7 bits cleared
  EXPECT_EQ(sheet.texture.format(), gpu::TextureFormat::Bgra8UnormSrgb);
  EXPECT_EQ(pictures.generation, 1u);
  EXPECT_EQ(sheet.time, 10.1f);
  EXPECT_EQ(sheet.texel_scale, 1.0f);
  ASSERT_EQ(pictures.draws.size(), 1u);
  const PictureDraw& d = pictures.draws[0];
  EXPECT_EQ(d.scissor, (ScissorRect{0, 0, 104, 44}));
  EXPECT_EQ(d.sheet, 0u);
  EXPECT_EQ(d.cloud, 0u);
  // Texel (0, 0) of the slot is one texel before the floor of the rectangle's corner.
  EXPECT_FLOAT_EQ(d.map.x, 9.0f);
  EXPECT_FLOAT_EQ(d.map.y, 19.0f);
  EXPECT_FLOAT_EQ(d.map.z, 2.0f / 128.0f);
  EXPECT_FLOAT_EQ(d.map.w, 2.0f / 256.0f);
  // The sheet is drawn for 0.1 s after the frame's time, so its clock runs ahead of the frame's by
  // 0.1 * 0.012.
  EXPECT_FLOAT_EQ(d.clock.x, 2.0f + 0.1f * 0.012f);
  const PicturePlacement& p = sheet.placements.at(100);
  EXPECT_EQ(p.key, 1000u);
  EXPECT_EQ(p.position, (grazeling_core::Vec2{9.0f, 19.0f}));
  EXPECT_EQ(p.origin, (grazeling_core::Vec2{15.25f, 27.5f}));
  EXPECT_EQ(p.offset, (grazeling_core::Vec2{0.0f, 0.0f}));
}

TEST_F(CloudPicturesTest, SlotsStackInOneColumnInCalmListOrder) {
  CloudPictures pictures;
  st::FrameData frame =
      frame_with({{0, 0, 50, 10}, {300, 40, 500, 100}, {700, 5, 710, 25}});
  // Out of order and without cloud 1, so that list position and cloud index differ. Cloud 2
  // measures 10 x 20 and takes 13 x 23 texels at the top; cloud 0 measures 50 x 10 and takes 53 x
  // 13 starting at row 23.
  pictures.calm = {2, 0};
  draw(pictures, 1, 10.0f, frame);
  ASSERT_EQ(pictures.draws.size(), 2u);
  EXPECT_EQ(pictures.draws[0].cloud, 2u);
  EXPECT_EQ(pictures.draws[0].scissor, (ScissorRect{0, 0, 13, 23}));
  EXPECT_EQ(pictures.draws[1].cloud, 0u);
  EXPECT_EQ(pictures.draws[1].scissor, (ScissorRect{0, 23, 53, 13}));
  // The corner at 0 gives position -1, and the 23 rows above the slot are taken off that.
  EXPECT_FLOAT_EQ(pictures.draws[1].map.y, -1.0f - 23.0f);
  EXPECT_EQ(pictures.sheets[1].placements.at(100).offset, (grazeling_core::Vec2{0.0f, 23.0f}));
  EXPECT_EQ(pictures.sheets[1].placements.size(), 2u);
  EXPECT_FALSE(pictures.sheets[1].placements.contains(101));
  EXPECT_EQ(pictures.sheets[1].texture.width(), 64u);
  EXPECT_EQ(pictures.sheets[1].texture.height(), 256u);  // 36 + 255 -> 256
}

TEST_F(CloudPicturesTest, TallPastureScreensArePicturedAtUpTo1024Texels) {
  st::FrameData frame = frame_with({{100, 200, 300, 260}}, 2048.0f, /*pasture=*/true);
  // 1024 / 2048 gives 0.5. The next two cases show that the cap needs the pasture flag and that a
  // low screen is never enlarged: 1024 / 720 is cut to 1.
  EXPECT_EQ(picture_texel_scale(frame.uniforms), 0.5f);
  EXPECT_EQ(picture_texel_scale(frame_with({}, 2048.0f, false).uniforms), 1.0f);
  EXPECT_EQ(picture_texel_scale(frame_with({}, 720.0f, true).uniforms), 1.0f);
  CloudPictures pictures;
  pictures.calm = {0};
  draw(pictures, 0, 10.0f, frame);
  ASSERT_EQ(pictures.draws.size(), 1u);
  // At half scale the 200 x 60 rectangle becomes 100 x 30 texels; the margin of 3 is added after
  // scaling and is not halved.
  EXPECT_EQ(pictures.draws[0].scissor, (ScissorRect{0, 0, 103, 33}));
  EXPECT_FLOAT_EQ(pictures.draws[0].map.x, (50.0f - 1.0f) / 0.5f);
  EXPECT_FLOAT_EQ(pictures.draws[0].map.z, 2.0f * 0.5f / 128.0f);
}

TEST_F(CloudPicturesTest, TheTextureIsKeptWhileTheCloudsFitAndRemadeWhenFarTooTall) {
  CloudPictures pictures;
  pictures.calm = {0, 1, 2};
  // Each cloud takes 100 + 3 rows, so the three need 309.
  draw(pictures, 0, 10.0f, frame_with({{0, 0, 90, 100}, {0, 0, 90, 100}, {0, 0, 90, 100}}));
  const gpu::Texture* first = &pictures.sheets[0].texture;
  EXPECT_EQ(pictures.sheets[0].texture.height(), 512u);  // 309 + 255 -> 512
  std::uint64_t generation = pictures.generation;

  pictures.calm = {0, 1};  // 206 rows: 512 <= 2 * 206 + 256, kept
  draw(pictures, 0, 10.0f, frame_with({{0, 0, 90, 100}, {0, 0, 90, 100}}));
  // The generation rises with every attempt to make a texture, so an unchanged value shows that
  // the old one was kept.
  EXPECT_EQ(pictures.generation, generation);
  EXPECT_EQ(&pictures.sheets[0].texture, first);
  EXPECT_EQ(pictures.sheets[0].texture.height(), 512u);

  pictures.calm = {0};  // 103 rows: 512 > 2 * 103 + 256, given up
  draw(pictures, 0, 10.0f, frame_with({{0, 0, 90, 100}}));
  EXPECT_EQ(pictures.generation, generation + 1);
  EXPECT_EQ(pictures.sheets[0].texture.height(), 256u);
}

TEST_F(CloudPicturesTest, NoCalmCloudStillMakesASmallSheet) {
  CloudPictures pictures;
  draw(pictures, 0, 10.0f, frame_with({{0, 0, 10, 10}}));
  EXPECT_TRUE(pictures.draws.empty());
  EXPECT_EQ(pictures.sheets[0].texture.width(), 64u);
  EXPECT_EQ(pictures.sheets[0].texture.height(), 128u);
  // With a texture present, no placements and no calm clouds, the counts agree at zero and there
  // is nothing left to compare.
  EXPECT_TRUE(sheet_matches(pictures, 0, {}));
}

TEST_F(CloudPicturesTest, SheetMatchesOnlyTheSameCalmCloudsWithTheSameKeys) {
  CloudPictures pictures;
  st::FrameData frame = frame_with({{0, 0, 50, 10}, {100, 0, 150, 10}});
  pictures.calm = {0, 1};
  EXPECT_FALSE(sheet_matches(pictures, 0, frame.cloud_keys)) << "never drawn";
  draw(pictures, 0, 10.0f, frame);
  EXPECT_TRUE(sheet_matches(pictures, 0, frame.cloud_keys));
  EXPECT_FALSE(sheet_matches(pictures, 1, frame.cloud_keys)) << "the other sheet";

  std::vector<st::CloudKey> changed = frame.cloud_keys;
  // Flipping the lowest bit is the smallest possible change of a key, and it must be enough to
  // reject the sheet.
  changed[1].key ^= 1;
  EXPECT_FALSE(sheet_matches(pictures, 0, changed)) << "one key changed";

  pictures.calm = {0};
  // Cloud 0 itself still matches; the count of two placements against one calm cloud decides.
  EXPECT_FALSE(sheet_matches(pictures, 0, frame.cloud_keys)) << "a cloud left the calm list";
  pictures.calm = {0, 1};
  std::vector<st::CloudKey> other = frame.cloud_keys;
  other[1].cloud = 999;
  // The key value is unchanged, but id 999 has no placement, so the lookup fails.
  EXPECT_FALSE(sheet_matches(pictures, 0, other)) << "another cloud in its place";
}

TEST(CloudPicturesDeathTest, ASheetOtherThanZeroOrOneStopsTheProgram) {
  CloudPictures pictures;
  // The sheet number is checked before the array of two sheets is indexed.
  EXPECT_DEATH(sheet_matches(pictures, 2, {}), "picture sheet 2 does not exist");
}

TEST(CloudPicturesDeathTest, ACalmIndexOutsideTheFrameStopsTheProgram) {
  CloudPictures pictures;
  pictures.calm = {3};
  st::FrameData frame = frame_with({{0, 0, 1, 1}});
  // The index check comes before the texture test, so even a sheet that was never drawn stops the
  // program instead of returning false.
  EXPECT_DEATH(sheet_matches(pictures, 0, frame.cloud_keys), "outside the frame");
}

}  // namespace
}  // namespace grazeling_render
