/*
 * Pins the main window's layout arithmetic to fixed numbers without opening a window. The tests
 * follow the order of use: creation size and origin, the limits while a border is dragged, the
 * client size in DIPs, then the bar, its buttons and the hit test. Inputs are plain rectangles,
 * DPIs and scales, so the tests share no state and may run in any order.
 */
#include "app/win/ui/main_window_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace grazeling::win::ui {
namespace {

TEST(MainWindowGeometry, CreationSizeFollowsTheWorkAreaTheDpiAndTheScene) {
  struct Case {
    const char* name;
    PixelRect work;
    std::uint32_t dpi;
    double aspect;
    DipSize dips;
    PixelSize pixels;
  };
  const double wide = view_aspect(std::nullopt);
  // In the short work area the height decides: 80 % of 600 is 480, and 480 × 16/9 = 853.3 is kept
  // as 853, below the cap.
  const Case cases[] = {
      {"1920x1080 at 96 DPI without a scene: capped at 1120, 1120 / (16/9) high", {0, 0, 1920, 1080}, 96,
       wide, {1120, 630}, {1120, 630}},
      {"144 DPI: 80 % of the work area in DIPs, pixels times 1.5", {0, 0, 1920, 1080}, 144, wide,
       {1024, 576}, {1536, 864}},
      {"a 4:3 scene keeps the cap and is taller", {0, 0, 1920, 1080}, 96,
       view_aspect(SceneSize{1600.0f, 1200.0f}), {1120, 840}, {1120, 840}},
      {"a short work area limits by its height", {0, 0, 1920, 600}, 96, wide, {853, 480}, {853, 480}},
      {"a DPI below 96 counts as 96", {0, 0, 1920, 1080}, 72, wide, {1120, 630}, {1120, 630}},
  };
  for (const auto& c : cases) {
    const CreationSize size = creation_client_size(c.work, c.dpi, c.aspect);
    EXPECT_EQ(size.client_dips, c.dips) << c.name;
    EXPECT_EQ(size.client_pixels, c.pixels) << c.name;
  }
}

TEST(MainWindowGeometry, AspectOfTheSceneAndCentring) {
  // The quotient is taken in float and then widened; 16.0 / 9.0 in double differs from it by more
  // than EXPECT_DOUBLE_EQ lets pass.
  EXPECT_DOUBLE_EQ(view_aspect(std::nullopt), static_cast<double>(16.0f / 9.0f));
  EXPECT_DOUBLE_EQ(view_aspect(SceneSize{800.0f, 0.5f}), 800.0) << "the height is at least 1";
  // (1280 - 1135) / 2 = 72.5 and (720 - 669) / 2 = 25.5 both lose their half.
  EXPECT_EQ(centred_origin({0, 0, 1280, 720}, {1135, 669}), (PixelPoint{72, 25}));
  EXPECT_EQ(centred_origin({100, 50, 1380, 770}, {1281, 721}), (PixelPoint{100, 50}))
      << "a window larger than the work area by one pixel halves toward zero";
}

TEST(MainWindowGeometry, MinimumTrackSizeIs660By371AndAQuarter) {
  EXPECT_EQ(min_track_size(1.0), (PixelSize{660, 371}));
  // 371.25 × 1.5 = 556.875 gives 556: the fraction is cut, not rounded.
  EXPECT_EQ(min_track_size(1.5), (PixelSize{990, 556}));
  EXPECT_EQ(min_track_size(2.0), (PixelSize{1320, 742}));
}

TEST(MainWindowGeometry, SizingKeepsTheAspectForEveryEdge) {
  // A 16:9 client; the frame adds 16 × 39 pixels.
  const PixelSize frame{16, 39};
  const double a = 16.0 / 9.0;
  const PixelRect proposed{100, 100, 100 + 16 + 800, 100 + 39 + 300};
  struct Case {
    const char* name;
    std::uint32_t edge;
    PixelRect want;
  };
  // The edge codes are the WMSZ_ values that WM_SIZING delivers. The proposed client is 800 × 300.
  // Width leads at the sides and corners, 800 / (16/9) = 450; height leads at top and bottom, 300
  // × 16/9 = 533. At the top corners the bottom stays at 439, so the top becomes 439 - 39 - 450 =
  // -50.
  const Case cases[] = {
      {"left edge: the bottom follows the width", 1, {100, 100, 916, 100 + 39 + 450}},
      {"right edge: likewise", 2, {100, 100, 916, 589}},
      {"top edge: the right follows the height", 3, {100, 100, 100 + 16 + 533, 439}},
      {"top-left corner: the top moves", 4, {100, 439 - 489, 916, 439}},
      {"top-right corner: the top moves", 5, {100, -50, 916, 439}},
      {"bottom edge: the right follows the height", 6, {100, 100, 649, 439}},
      {"bottom-left corner: the bottom moves", 7, {100, 100, 916, 589}},
      {"bottom-right corner: the bottom moves", 8, {100, 100, 916, 589}},
  };
  for (const auto& c : cases) EXPECT_EQ(keep_aspect(proposed, c.edge, frame, a), c.want) << c.name;

  // A frame dragged smaller than its insets keeps a client of one pixel.
  EXPECT_EQ(keep_aspect({0, 0, 5, 5}, 6, frame, a), (PixelRect{0, 0, 18, 5}));
  // 5 - 16 is negative, so the width counts as 1; 1 / (16/9) = 0.56 rounds to 1, and the bottom is
  // 39 + 1 = 40.
  EXPECT_EQ(keep_aspect({0, 0, 5, 5}, 2, frame, a), (PixelRect{0, 0, 5, 40}));
}

TEST(MainWindowGeometry, ClientSizeInDipsIsAtLeastOnePixel) {
  EXPECT_EQ(client_size_dip({1500, 900}, 1.5), (DipSize{1000, 600}));
  EXPECT_EQ(client_size_dip({0, -3}, 2.0), (DipSize{0.5, 0.5}));
  EXPECT_DOUBLE_EQ(dip_scale(0), 1.0);
  EXPECT_DOUBLE_EQ(dip_scale(120), static_cast<double>(1.25f));
}

TEST(MainWindowGeometry, BarAndButtons) {
  const DipSize client{1120, 630};
  EXPECT_EQ(bar_rect(client), (DipRect{260, 540, 600, 71}));
  const DipRect button = button_rect(client, 101.3);
  EXPECT_EQ(button, (DipRect{260 + 600 - 15 - 134, 561.5, 134, 28})) << "ceil(label + 32)";
  EXPECT_EQ(button_rect(client, std::nullopt).width, 142.0) << "no text system";
  // 136 is the button's own width of 128 and a gap of 8.
  EXPECT_EQ(kinfold_rect(button), (DipRect{button.x - 136, 561.5, 128, 28}));

  // Narrower than the bar: it stays centred and its left edge goes negative.
  EXPECT_EQ(bar_rect({400, 300}).x, -100.0);
  EXPECT_EQ(bar_rect({401, 300}).x, -100.0) << "halves round away from zero";
}

TEST(MainWindowGeometry, ContainsIsHalfOpenAndNeedsARealRectangle) {
  const DipRect r{10, 20, 30, 40};
  struct Case {
    const char* name;
    DipRect rect;
    double x, y;
    bool inside;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The rectangle r spans 10 to 40 by 20 to 60. With the negative height, y = 19 lies between 16
  // and 20, so a test that swapped the edges would accept it.
  const Case cases[] = {
      {"top-left corner is inside", r, 10, 20, true},
      {"right edge is outside", r, 40, 30, false},
      {"bottom edge is outside", r, 20, 60, false},
      {"just inside the bottom-right", r, 39.999, 59.999, true},
      {"zero width holds nothing", {10, 20, 0, 40}, 10, 20, false},
      {"negative height holds nothing", {10, 20, 30, -4}, 10, 19, false},
      {"a NaN corner holds nothing", {nan, 20, 30, 40}, 10, 20, false},
      {"an infinite corner holds nothing", {-inf, 20, 30, 40}, 10, 20, false},
      {"a NaN point is outside", r, nan, 30, false},
  };
  for (const auto& c : cases) EXPECT_EQ(contains(c.rect, c.x, c.y), c.inside) << c.name;
}

}  // namespace
}  // namespace grazeling::win::ui
