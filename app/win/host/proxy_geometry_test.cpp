/*
 * Checks the proxy rectangle, the saturating conversion and the pixels of the hand cursors,
 * without creating a window. The cursor tests read the generated image directly, as rows of 32-bit
 * pixels.
 */
#include "app/win/host/proxy_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/win/host/cursors.h"

namespace grazeling::win::host {
namespace {

TEST(ProxyGeometry, GrowsScalesRoundsOutwardsAndClampsToTheMonitor) {
  // The left edge is not 0, so a forgotten monitor offset would show in the results.
  const ScreenRect monitor{1920, 0, 3840, 1080};
  struct Case {
    const char* name;
    ViewBox box;
    float scale;
    std::optional<ScreenRect> expected;
  };
  // In the first case 100 - 4 + 1920 = 2016 and 120 + 4 + 1920 = 2044. In the last, the edges 3916
  // and 4024 both clamp to 3840, so nothing is left.
  const Case cases[] = {
      {"grown by 4 units at scale 1", {100, 100, 120, 130}, 1.0f,
       ScreenRect{2016, 96, 2044, 134}},
      {"grown by 4 units times the scale, rounded outwards", {10.2f, 10.2f, 20.1f, 20.1f}, 1.5f,
       ScreenRect{1920 + 9, 9, 1920 + 37, 37}},
      {"partly off the monitor is clamped", {-50, 1000, 10, 1200}, 1.0f,
       ScreenRect{1920, 996, 1934, 1080}},
      {"wholly off the monitor gives none", {2000, 10, 2100, 20}, 1.0f, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(proxy_rect(c.box, c.scale, monitor), c.expected) << c.name;
  }
}

TEST(ProxyGeometry, ConversionSaturates) {
  EXPECT_EQ(saturating_i32(std::nan("")), 0);
  // This value would fit in 32 bits, yet it already gives 2147483647.
  EXPECT_EQ(saturating_i32(2147483520.0), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(saturating_i32(-3.0), -3);
}

TEST(HandCursors, SizesAndHotSpots) {
  EXPECT_EQ(cursor_size(32), 32);
  // Sizes are held between 32 and 256.
  EXPECT_EQ(cursor_size(16), 32);
  EXPECT_EQ(cursor_size(64), 64);
  EXPECT_EQ(cursor_size(512), 256);
  EXPECT_EQ(hand_hot_spot(32), (HotSpot{15, 14}));
  EXPECT_EQ(hand_hot_spot(64), (HotSpot{31, 29}));
}

TEST(HandCursors, ALightHandInABlackOutlineOnTransparency) {
  for (const HandShape* shape : {&kHoverHand, &kGrabHand}) {
    auto pixels = hand_cursor_pixels(32, *shape);
    ASSERT_EQ(pixels.size(), 32u * 32u);
    EXPECT_EQ(pixels[0], 0u) << "a corner is fully transparent";
    // Row 20, column 16, in rows of 32 pixels.
    std::uint32_t palm = pixels[20 * 32 + 16];  // inside the palm capsule
    EXPECT_EQ(palm >> 24, 255u);
    EXPECT_EQ(palm & 0xff, 248u) << "light grey inside";
    int outline = 0;
    // Each comparison adds 0 or 1: a pixel counts when it is at least half opaque and its low
    // colour byte is dark.
    for (std::uint32_t p : pixels) outline += (p >> 24) >= 128 && (p & 0xff) < 64;
    EXPECT_GT(outline, 20) << "a black outline around it";
  }
  EXPECT_NE(hand_cursor_pixels(32, kHoverHand), hand_cursor_pixels(32, kGrabHand));
  EXPECT_EQ(hand_cursor_pixels(64, kGrabHand).size(), 64u * 64u);
}

}  // namespace
}  // namespace grazeling::win::host
