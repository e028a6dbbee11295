/*
 * Checks the record built for each kind of glass element, field by field, along with the sRGB
 * curve, drop grouping, scissors and the backdrop's region and size helpers. The cases use plain
 * numbers and need no GPU device. Most quads are built against the shared kTarget, whose 1.5
 * pixels per DIP makes a margin left unscaled show up in the expected rectangles.
 */
#include "app/glass/quad.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/glass/glass_overlay.h"

namespace grazeling::glass {
namespace {

void expect_vec(const Vec4& v, float x, float y, float z, float w) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
  EXPECT_FLOAT_EQ(v.w, w);
}

// The three tint channels sit on the curve's knee, in its middle and at its end, so one drop
// exercises both branches of srgb_to_linear. Opacity and tint amount differ, so swapping them
// would be noticed.
DropRecord drop(float x, float y, float radius, std::uint32_t icon = 0) {
  DropRecord d;
  d.x = x, d.y = y, d.radius = radius, d.opacity = 0.75f, d.icon = icon;
  d.tint = {0.04045f, 0.5f, 1.0f};
  d.tint_amount = 0.3f;
  return d;
}

constexpr QuadTarget kTarget{800, 600, 1.5f, false};

TEST(GlassQuad, DropsCopyTheFirstSixWithLinearTintsAndGrowTheirBox) {
  GlassDrops drops;
  // Centres run from x 100 in steps of 10 and the icon equals the index, so slot 5 must hold x 150
  // and icon 5.
  for (int i = 0; i < 7; ++i) drops.drops.push_back(drop(100.0f + 10 * i, 50, 8, i));
  drops.drops[6] = drop(700, 500, 30);  // the seventh would widen the box if it counted
  drops.merge = 20;
  const std::optional<Quad> q = build_quad(drops, 0.8f, nullptr, kTarget);
  ASSERT_TRUE(q.has_value());
  EXPECT_EQ(q->misc[0], 0u);
  EXPECT_EQ(q->misc[1], 6u) << "seven drops give six";
  EXPECT_EQ(q->misc[2], 0u);
  EXPECT_EQ(q->misc[3], 0u);
  expect_vec(q->viewport, 800, 600, 1.5f, 0.8f);
  expect_vec(q->drops[5], 150, 50, 8, 0.75f);
  expect_vec(q->drop_icon[5], 5, 0, 0, 0);
  // 0.04045 is the last value on the straight part of the curve.
  expect_vec(q->drop_tint[0], 0.04045f / 12.92f, 0.21404114f, 1.0f, 0.3f);
  EXPECT_FLOAT_EQ(q->style.z, 20);
  const float grow = 0.25f * 20 + 12 * 1.5f;
  // The six discs span x 92 to 158 and y 42 to 58, hence 66 by 16 before growing. With grow at 23
  // the rectangle is 69, 19, 112, 62.
  expect_vec(q->rect, 92 - grow, 42 - grow, 66 + 2 * grow, 16 + 2 * grow);
  expect_vec(q->valid, 0, 0, 0, 0);
}

// The two inputs on either side of 0.04045 take different branches, yet their results must lie
// close together, which shows that the line and the power curve meet.
TEST(GlassQuad, SrgbKneeAndMergeFloor) {
  EXPECT_FLOAT_EQ(srgb_to_linear(0.04045f), 0.0031308049f);
  EXPECT_NEAR(srgb_to_linear(0.04046f), 0.0031316f, 1e-6f) << "just above the knee";
  EXPECT_FLOAT_EQ(srgb_to_linear(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(srgb_to_linear(1.0f), 1.0f);

  GlassDrops drops{{drop(10, 10, 5)}, 0.0f};
  const std::optional<Quad> q = build_quad(drops, 1, nullptr, {100, 100, 1, true});
  ASSERT_TRUE(q.has_value());
  EXPECT_FLOAT_EQ(q->style.z, kMinMerge) << "merge 0 is raised to the floor";
  EXPECT_EQ(q->misc[2], 1u) << "encoding by hand";
  expect_vec(q->rect, 5 - 12, 5 - 12, 10 + 24, 10 + 24);  // merge 0 grows by 12 px only
}

TEST(GlassQuad, LabelBarAndTextPlaceTheirRectanglesAndLayers) {
  // The texture and view stay empty, because build_quad reads nothing but the layer's width and
  // height.
  const TextLayer layer{{}, {}, 40, 12};
  const BackdropView backdrop{3, 4, 2, 256, 128, 33, 17, true};

  const std::optional<Quad> label =
      build_quad(GlassLabel{{100, 200, 80, 24}, {&layer, 110, 206}}, 1, &backdrop, kTarget);
  ASSERT_TRUE(label.has_value());
  EXPECT_EQ(label->misc[0], 1u);
  expect_vec(label->shape, 100, 200, 80, 24);
  // 9 DIP at 1.5 pixels per DIP is 13.5 pixels a side, so each dimension grows by 27.
  expect_vec(label->rect, 100 - 13.5f, 200 - 13.5f, 80 + 27, 24 + 27);
  expect_vec(label->text, 110, 206, 40, 12);
  expect_vec(label->backdrop, 3, 4, 2, 0.125f);
  expect_vec(label->valid, 256, 128, 33, 17);

  GlassBar bar;
  bar.rect = {10, 500, 600, 60};
  bar.corner_radius = 18, bar.border_width = 1.5f;
  bar.button = {20, 510, 140, 40};
  // Only hover is set, so the expected 1, 0 in button_style tells the two flags apart.
  bar.button_radius = 20, bar.hover = true;
  bar.text = {&layer, 30, 520};
  const std::optional<Quad> b = build_quad(bar, 1, nullptr, kTarget);
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->misc[0], 2u);
  // Unlike a label, a bar gets no margin: rect and shape are the same.
  expect_vec(b->rect, 10, 500, 600, 60);
  expect_vec(b->shape, 10, 500, 600, 60);
  expect_vec(b->style, 18, 1.5f, 0, 0);
  expect_vec(b->button, 20, 510, 140, 40);
  expect_vec(b->button_style, 1, 0, 20, 0);
  expect_vec(b->text, 30, 520, 40, 12);

  const std::optional<Quad> text = build_quad(GlassText{{&layer, 7, 9}}, 0.5f, nullptr, kTarget);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->misc[0], 3u);
  expect_vec(text->rect, 7, 9, 40, 12);
  expect_vec(text->text, 7, 9, 40, 12);

  const std::optional<Quad> fade = build_quad(GlassFade{}, 0.25f, nullptr, kTarget);
  ASSERT_TRUE(fade.has_value());
  EXPECT_EQ(fade->misc[0], 4u);
  expect_vec(fade->rect, 0, 0, 800, 600);
}

TEST(GlassQuad, EmptyElementsAreSkipped) {
  // Every field is filled in and only the flag is false, so zeros in the record prove that the
  // flag decides and not the sizes.
  const BackdropView invalid{3, 4, 2, 256, 128, 33, 17, false};
  struct Case {
    const char* name;
    GlassShape shape;
    float alpha;
  };
  const Case cases[] = {
      {"drops without drops", GlassDrops{}, 1},
      {"a fade of alpha 0", GlassFade{}, 0},
      {"a text element without a layer", GlassText{}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(build_quad(c.shape, c.alpha, &invalid, kTarget).has_value()) << c.name;
  }
  // A missing layer skips a text element but not a label, which still has its own rectangle to
  // draw.
  const std::optional<Quad> label = build_quad(GlassLabel{{0, 0, 10, 10}, {}}, 1, &invalid, kTarget);
  ASSERT_TRUE(label.has_value());
  expect_vec(label->backdrop, 0, 0, 0, 0);  // an invalid set is no backdrop
  expect_vec(label->text, 0, 0, 0, 0);
}

TEST(GlassQuad, ChunkDropsInGroupsOfSix) {
  struct Case {
    std::size_t count;
    std::vector<std::size_t> sizes;
  };
  const Case cases[] = {{0, {}}, {6, {6}}, {7, {6, 1}}, {13, {6, 6, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<DropRecord> drops;
    for (std::size_t i = 0; i < c.count; ++i) drops.push_back(drop(static_cast<float>(i), 0, 1));
    const auto groups = chunk_drops(drops);
    ASSERT_EQ(groups.size(), c.sizes.size());
    // The counter runs on across groups, so a drop that is lost, repeated or moved at a group
    // boundary breaks the sequence.
    float next = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      EXPECT_EQ(groups[g].size(), c.sizes[g]);
      for (const DropRecord& d : groups[g]) EXPECT_EQ(d.x, next++) << "order kept";
    }
  }
}

TEST(GlassQuad, ScissorsKeepThePartOnTheTarget) {
  const std::optional<Scissor> inside = scissor_for({10.5f, 20.2f, 30, 40}, 100, 100);
  ASSERT_TRUE(inside.has_value());
  EXPECT_EQ(inside->x, 10u);
  EXPECT_EQ(inside->y, 20u);
  EXPECT_EQ(inside->width, 31u);   // to ceil(40.5)
  EXPECT_EQ(inside->height, 41u);  // to ceil(60.2)
  // Horizontally -20 to 30 keeps 0 to 30; vertically 90 to 140 is cut at 100, which leaves 10
  // rows.
  const std::optional<Scissor> edge = scissor_for({-20, 90, 50, 50}, 100, 100);
  ASSERT_TRUE(edge.has_value());
  EXPECT_EQ(edge->x, 0u);
  EXPECT_EQ(edge->width, 30u);
  EXPECT_EQ(edge->height, 10u);
  EXPECT_FALSE(scissor_for({120, 10, 30, 30}, 100, 100).has_value()) << "right of the target";
  // The rectangle ends at y -10, above the clamped start of 0.
  EXPECT_FALSE(scissor_for({10, -50, 30, 40}, 100, 100).has_value()) << "above the target";
}

TEST(GlassBackdrop, RegionsClipAndCopiesGrowInSteps) {
  // Cutting 10 columns off the left leaves 40 of 50, and rows 5 to 205 stop at 100, which leaves
  // 95.
  const std::optional<Region> clipped = clip_region({-10, 5, 50, 200}, 100, 100);
  ASSERT_TRUE(clipped.has_value());
  EXPECT_EQ(clipped->x, 0);
  EXPECT_EQ(clipped->y, 5);
  EXPECT_EQ(clipped->width, 40u);
  EXPECT_EQ(clipped->height, 95u);
  // Both empty cases only touch the target: one starts exactly at its right edge, the other ends
  // exactly at its top-left corner.
  EXPECT_FALSE(clip_region({100, 0, 10, 10}, 100, 100).has_value());
  EXPECT_FALSE(clip_region({-10, -10, 10, 10}, 100, 100).has_value());
  EXPECT_EQ(backdrop_full_size(1), 128u);
  EXPECT_EQ(backdrop_full_size(128), 128u);
  // One texel past 128 moves up a whole step of 128.
  EXPECT_EQ(backdrop_full_size(129), 256u);
  EXPECT_EQ(backdrop_small_size(256), 33u);
}

}  // namespace
}  // namespace grazeling::glass
