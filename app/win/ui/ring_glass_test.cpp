/*
 * Checks gather_ring_glass and the slot name helpers on hand-built rings. The builders write
 * spring positions directly, so nothing is animated and each expected pixel follows from the ring
 * centre, the drop's offset, the scale and the view height. Text comes from FakeTextDrawing, which
 * gives "Calm" a size of 28 by 16 and rasterises nothing once its fail flag is set. The expected
 * names are the English ones, so these cases need English as the UI language.
 */
#include "app/win/ui/ring_glass.h"

#include <gtest/gtest.h>

#include "app/testing/fake_text_drawing.h"

namespace grazeling::win::ui {
namespace {

using ring_layout::DropRing;
using ring_layout::RingDrop;

// The label spring rests at 0 by default, so drops built without that argument ask for no label.
// The half highlight makes each tint amount half of the slot's lit value.
RingDrop drop(RingSlot slot, double x, double y, double scale = 1.0, double label = 0.0) {
  RingDrop d;
  d.slot = slot;
  d.x.position = x;
  d.y.position = y;
  d.scale.position = scale;
  d.opacity.position = 1.4;   // clamped to 1
  d.highlight.position = 0.5;
  d.label.position = label;
  return d;
}

// Label centres and boxes stay empty here; a test that wants labels must add the centres itself.
DropRing ring_at(double cx, double cy, std::vector<RingDrop> drops) {
  DropRing ring;
  ring.centre_x = cx;
  ring.centre_y = cy;
  ring.group.drops = std::move(drops);
  return ring;
}

TEST(RingGlass, DropsAreTakenFromTheLeavingRingsFirstAndAtMostTwelve) {
  ring_layout::RingLayout layout;
  std::vector<RingDrop> six, seven;
  for (RingSlot s = 0; s < 6; ++s) six.push_back(drop(s, 10.0 * s, 0.0));
  // The modulo gives the seventh drop slot 0 again. Slot 6 would end the ring by itself, and the
  // cap of twelve would not be what cuts it.
  for (int i = 0; i < 7; ++i) seven.push_back(drop(static_cast<RingSlot>(i % 6), 0.0, 5.0));
  layout.leaving.push_back(ring_at(100, 200, six));
  layout.current = ring_at(300, 100, seven);
  // Scale 2, view height 400, no offsets.
  const RingGlass glass = gather_ring_glass(layout, {2.0, 400.0, 0.0, 0.0});
  ASSERT_EQ(glass.drops.size(), 12u);
  // The leaving ring's first drop: ((100 + 0) 2, (400 - (200 - 0)) 2).
  EXPECT_FLOAT_EQ(glass.drops[0].x, 200.0f);
  EXPECT_FLOAT_EQ(glass.drops[0].y, 400.0f);
  EXPECT_FLOAT_EQ(glass.drops[0].radius, 42.0f) << "21 at scale 1, times 2";
  EXPECT_FLOAT_EQ(glass.drops[5].radius, 48.0f) << "the clouds drop is 24";
  // Icon numbers are DropIcon values, not slot numbers: the clouds drop sits in slot 5 but has
  // icon 0.
  EXPECT_EQ(glass.drops[5].icon, 0u);
  EXPECT_FLOAT_EQ(glass.drops[5].tint_amount, 0.5f * 0.22f);
  EXPECT_FLOAT_EQ(glass.drops[1].tint_amount, 0.5f * 0.34f);
  EXPECT_EQ(glass.drops[1].tint, (std::array<float, 3>{1.0f, 0.80f, 0.36f})) << "Happy, sRGB";
  EXPECT_FLOAT_EQ(glass.drops[0].opacity, 1.0f);
  // The current ring's drops come next; y offsets point down.
  EXPECT_FLOAT_EQ(glass.drops[6].x, 600.0f);
  // (400 - 95) × 2 = 610, lower on the target than the 600 of the ring's own centre.
  EXPECT_FLOAT_EQ(glass.drops[6].y, (400.0f - (100.0f - 5.0f)) * 2.0f);
}

TEST(RingGlass, TinyDropsAreSkippedAndSlotSixEndsARing) {
  ring_layout::RingLayout layout;
  // Slot 2 comes after slot 6 and must not appear, yet the current ring is still gathered: the end
  // marker stops one ring, not the whole walk.
  layout.leaving.push_back(ring_at(0, 0, {drop(0, 0, 0, 0.02), drop(1, 0, 0), drop(6, 0, 0), drop(2, 0, 0)}));
  layout.current = ring_at(0, 0, {drop(3, 0, 0, 0.024), drop(4, 0, 0, 0.023)});
  const RingGlass glass = gather_ring_glass(layout, {1.0, 0.0, 0.0, 0.0});
  // 0.02 × 21 = 0.42 px is under half a pixel; 0.024 × 21 = 0.504 is not.
  ASSERT_EQ(glass.drops.size(), 2u);
  EXPECT_EQ(glass.drops[0].icon, 2u) << "Happy";
  EXPECT_EQ(glass.drops[1].icon, 4u) << "Tired; Busy at 0.483 px is left out";
}

TEST(RingGlass, LabelsAboveOneHundredthWithTheirRingsBoxes) {
  DropRing ring = ring_at(100, 100, {drop(0, 0, 0, 1.0, 0.5), drop(1, 0, 0, 1.0, 0.01),
                                     drop(2, 0, 0, 1.0, 0.9), drop(3, 0, 0, 0.0, 1.0)});
  // Centre offsets point down as drop offsets do, so -10 lies above the ring's centre, at 110 in
  // ring space.
  ring.label_centres = {{0, 40.0, -10.0}, {1, 0.0, 0.0}, {3, 0.0, 0.0}};
  ring.label_boxes = {{0, 80.0, 20.0}};
  ring_layout::RingLayout layout;
  layout.current = ring;
  const RingGlass glass = gather_ring_glass(layout, {1.5, 300.0, 10.0, 20.0});
  // Slot 1's label is at 0.01 (not above), slot 2 has no label centre, slot 3's drop is not drawn.
  ASSERT_EQ(glass.labels.size(), 1u);
  const RingLabel& label = glass.labels[0];
  EXPECT_EQ(label.slot, 0);
  EXPECT_FLOAT_EQ(label.alpha, 0.5f);
  // Centre ((100 + 40) 1.5 - 10, (300 - (100 + 10)) 1.5 - 20), box 80 × 20 times 1.5.
  EXPECT_FLOAT_EQ(label.rect.width, 120.0f);
  EXPECT_FLOAT_EQ(label.rect.height, 30.0f);
  // The centre falls at (200, 265); half of the 120 by 30 box is taken off to reach the corner.
  EXPECT_FLOAT_EQ(label.rect.x, 200.0f - 60.0f);
  EXPECT_FLOAT_EQ(label.rect.y, 265.0f - 15.0f);

  // Only the boxes go. The centres stay, so slot 0 keeps its label and just takes the default
  // size.
  ring.label_boxes.clear();
  layout.current = ring;
  const RingGlass unboxed = gather_ring_glass(layout, {1.0, 300.0, 0.0, 0.0});
  ASSERT_EQ(unboxed.labels.size(), 1u);
  EXPECT_FLOAT_EQ(unboxed.labels[0].rect.width, 60.0f) << "60 × 25 when the ring lists no box";
  EXPECT_FLOAT_EQ(unboxed.labels[0].rect.height, 25.0f);
}

TEST(RingGlass, SlotNamesAndTheirSizes) {
  EXPECT_EQ(slot_name(5), "Back to the Clouds");
  EXPECT_EQ(slot_name(2), "Missing You");
  const auto fallback = ring_label_size(nullptr, 5);
  EXPECT_DOUBLE_EQ(fallback.width, 135.0) << "18 characters × 7.5";
  EXPECT_DOUBLE_EQ(fallback.height, 15.0);
  testing_support::FakeTextDrawing text;
  // With a text system the measured size is used as it is, and the 7.5 estimate plays no part.
  const auto measured = ring_label_size(&text, 0);
  EXPECT_DOUBLE_EQ(measured.width, 7.0 * 4) << "\"Calm\"";
  EXPECT_DOUBLE_EQ(measured.height, 16.0);
}

TEST(RingGlass, NamePixelsAreFourDipsLargerThanTheName) {
  testing_support::FakeTextDrawing text;
  const auto pixels = slot_name_pixels(text, 0, 1.5);
  ASSERT_TRUE(pixels);
  EXPECT_EQ(pixels->width, 48u) << "ceil((28 + 4) 1.5)";
  EXPECT_EQ(pixels->height, 30u) << "ceil((16 + 4) 1.5)";
  // A failed rasterisation reaches the caller as an empty optional.
  text.fail = true;
  EXPECT_FALSE(slot_name_pixels(text, 0, 1.5));
}

}  // namespace
}  // namespace grazeling::win::ui
