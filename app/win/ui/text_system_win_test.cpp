/*
 * Exercises the text system against the real Windows text stack. The fixture initialises COM
 * before asking for the thread's text system, and the tests then check its reuse, its families,
 * its measurements and the pixels it draws, including degenerate items and sizes. The drawing test
 * ties the two halves together by holding the drawn pixels against the measured box. A disabled
 * benchmark times a realistic set of items and dumps the picture.
 */
#include "app/win/ui/text_system.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "app/testing/picture_dump.h"

namespace grazeling::win::ui {
namespace {

class TextSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    com_ = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    text_ = new_text_system();
    ASSERT_NE(text_, nullptr) << "the text system could not be made";
  }
  void TearDown() override {
    // A successful CoInitializeEx, S_FALSE included, has to be balanced by one CoUninitialize; a
    // failed one must not be.
    if (SUCCEEDED(com_)) CoUninitialize();
  }

  TextItem item(std::string text, float x, float y) const {
    TextItem item;
    item.text = std::move(text);
    item.x = x;
    item.y = y;
    item.size = 13.0f;
    // The same weight as measure_text uses, so a measured width also holds for an item drawn from
    // here.
    item.weight = 600;
    return item;
  }

  HRESULT com_ = E_FAIL;
  std::shared_ptr<UiText> text_;
};

std::uint8_t alpha_at(const TextPixels& p, std::uint32_t x, std::uint32_t y) {
  // Alpha is the fourth byte of a pixel: in an image 100 wide, pixel (2, 1) has it at (100 + 2) ×
  // 4 + 3 = 411.
  return p.bytes[(std::size_t{y} * p.width + x) * 4 + 3];
}

TEST_F(TextSystemTest, IsMadeOncePerThread) {
  // Compares the pointers, so an equal but newly built system would fail.
  EXPECT_EQ(new_text_system(), text_);
}

TEST_F(TextSystemTest, WithoutTheVariableFamilyEveryTextUsesSegoeUi) {
  // The test machine's fonts have no "Segoe UI Variable Text".
  EXPECT_EQ(text_->families.text_family, L"Segoe UI");
  EXPECT_EQ(text_->families.display_family, L"Segoe UI");
  // Size 17 takes the display family and 12.5 the text family, so both choices are tried, with and
  // without trimming.
  EXPECT_NE(make_text_format(*text_, 17.0f, 600, true, true), nullptr);
  EXPECT_NE(make_text_format(*text_, 12.5f, 400, false, false), nullptr);
}

TEST_F(TextSystemTest, MeasuresLongerTextsWiderAndEmptyTextsAsOneLine) {
  const TextSize empty = measure_text(*text_, "", 13.0f);
  const TextSize short_text = measure_text(*text_, "Calm", 13.0f);
  const TextSize long_text = measure_text(*text_, "Calm and Happy", 13.0f);
  EXPECT_EQ(empty.width, 0.0f);
  EXPECT_GT(empty.height, 0.0f);
  EXPECT_GT(short_text.width, 0.0f);
  EXPECT_GT(long_text.width, short_text.width);
  EXPECT_GT(measure_text(*text_, "Calm", 26.0f).width, short_text.width) << "larger size";
}

TEST_F(TextSystemTest, DrawsPremultipliedCoverageOnlyInsideTheItemsBox) {
  constexpr float kScale = 1.5f;
  constexpr std::uint32_t kW = 240, kH = 60;
  TextItem calm = item("Calm meadow", 20.0f, 8.0f);
  calm.colour[0] = 0.9f, calm.colour[1] = 0.5f, calm.colour[2] = 0.2f, calm.colour[3] = 0.8f;
  const std::optional<TextPixels> pixels = rasterise(*text_, kW, kH, kScale, {&calm, 1});
  ASSERT_TRUE(pixels.has_value());
  ASSERT_EQ(pixels->width, kW);
  ASSERT_EQ(pixels->height, kH);
  ASSERT_EQ(pixels->bytes.size(), std::size_t{kW} * 4 * kH);
  testing_support::dump_bgra_over_grey("text-calm", pixels->bytes, kW, kH);

  const TextSize size = measure_text(*text_, calm.text, calm.size);
  // The box in pixels, with a pixel of slack for antialiasing on each side.
  const float left = calm.x * kScale - 1, top = calm.y * kScale - 1;
  // The item starts at pixel (30, 12), so the slack puts left at 29 and top at 11. The far edges
  // come from the measured size, scaled in the same way.
  const float right = (calm.x + size.width) * kScale + 1, bottom = (calm.y + size.height) * kScale + 1;
  int covered = 0, outside = 0, not_premultiplied = 0;
  for (std::uint32_t y = 0; y < kH; ++y) {
    for (std::uint32_t x = 0; x < kW; ++x) {
      const std::uint8_t* p = &pixels->bytes[(std::size_t{y} * kW + x) * 4];
      // A premultiplied channel cannot exceed its alpha. Under full coverage, red is about 0.9 ×
      // 0.8 × 255 = 184 against alpha 204; left straight it would be about 230 and be counted.
      if (p[0] > p[3] || p[1] > p[3] || p[2] > p[3]) ++not_premultiplied;
      if (p[3] == 0) continue;
      const bool inside = x >= left && x <= right && y >= top && y <= bottom;
      inside ? ++covered : ++outside;
    }
  }
  // Without a minimum, a blank image would pass the two checks below.
  EXPECT_GT(covered, 50);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(not_premultiplied, 0);
}

TEST_F(TextSystemTest, DegenerateItemsDrawNothingWithoutFailing) {
  TextItem trimmed = item("Trimmed away", 4.0f, 4.0f);
  trimmed.trim = true;
  trimmed.max_width = 0.0f;
  // Unlike the trimmed item, which is skipped before layout, this one is laid out at the minimum
  // width of 1 and drawn, but lies wholly right of the 100 pixel image.
  TextItem beyond = item("Beyond the edge", 500.0f, 4.0f);
  const TextItem items[] = {trimmed, beyond};
  const std::optional<TextPixels> pixels = rasterise(*text_, 100, 30, 1.0f, items);
  ASSERT_TRUE(pixels.has_value());
  int covered = 0;
  for (std::uint32_t y = 0; y < pixels->height; ++y) {
    for (std::uint32_t x = 0; x < pixels->width; ++x) covered += alpha_at(*pixels, x, y) != 0;
  }
  EXPECT_EQ(covered, 0);
}

TEST_F(TextSystemTest, ZeroSizesGiveOnePixel) {
  const TextItem one = item("x", 0.0f, 0.0f);
  // The width is raised to 1 while the height of 20 stays, so the sides are handled separately.
  const std::optional<TextPixels> thin = rasterise(*text_, 0, 20, 1.0f, {&one, 1});
  ASSERT_TRUE(thin.has_value());
  EXPECT_EQ(thin->width, 1u);
  EXPECT_EQ(thin->height, 20u);
  EXPECT_EQ(thin->bytes.size(), 20u * 4);
  // An empty list of items still gives an image: one transparent pixel of 4 bytes.
  const std::optional<TextPixels> dot = rasterise(*text_, 0, 0, 2.0f, {});
  ASSERT_TRUE(dot.has_value());
  EXPECT_EQ(dot->bytes.size(), 4u);
}

// Not run with the tests (Google Benchmark has no build for this target): the figure for
// rasterising the main window's bar, its four items at scale 1.
// Run with --gtest_also_run_disabled_tests --gtest_filter=*DISABLED_Benchmark*.
TEST_F(TextSystemTest, DISABLED_BenchmarkRasteriseTheBarsFourItems) {
  const float bx = 440.0f, bw = 142.0f;
  std::vector<TextItem> items(4);
  // The two escaped bytes are a middle dot in UTF-8. The space after them matters, because a hex
  // escape would swallow a following D.
  items[0] = item("Meadow \xC2\xB7 Day", 21.0f, 13.0f);
  items[0].size = 17.0f;
  items[0].trim = true;
  // 440 - 150 - 21 leaves 269 DIPs, so the text ends at x 290, before the centred item that starts
  // at 304.
  items[0].max_width = bx - 150 - 21;
  items[1] = item("Pull down a cloud to make a sheep. Hold a sheep to give it a mood, or send it back "
                  "to the clouds.", 21.0f, 38.0f);
  items[1].size = 12.5f, items[1].weight = 400, items[1].colour[3] = 0.84f;
  items[1].trim = true;
  items[1].max_width = bx - 150 - 21;
  items[2] = item("Kinfold", bx - 136, 27.0f);
  items[2].trim = true, items[2].max_width = 128, items[2].centred = true;
  const float label = measure_text(*text_, "Back to Desktop", 13.0f).width;
  // This item is not trimmed, so it is centred by hand from its measured width: a label 100 wide
  // would start at 440 + 21 = 461.
  items[3] = item("Back to Desktop", bx + (bw - label) * 0.5f, 27.0f);
  items[3].colour[0] = 0.08f, items[3].colour[1] = 0.14f, items[3].colour[2] = 0.05f;

  constexpr int kRounds = 200;
  LARGE_INTEGER frequency, start, end;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&start);
  // A failed round ends the test at once, so no figure is printed for incomplete work.
  for (int i = 0; i < kRounds; ++i) ASSERT_TRUE(rasterise(*text_, 600, 71, 1.0f, items).has_value());
  ::QueryPerformanceCounter(&end);
  // Ticks over frequency give seconds; the factor 1000 and the division by the rounds make that
  // milliseconds per image.
  const double ms = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                    static_cast<double>(frequency.QuadPart) / kRounds;
  std::printf("rasterise, the bar's four items at 600 x 71: %.3f ms\n", ms);
  // Drawn once more outside the timed stretch, to have a picture to dump.
  const std::optional<TextPixels> bar = rasterise(*text_, 600, 71, 1.0f, items);
  ASSERT_TRUE(bar.has_value());
  testing_support::dump_bgra_over_grey("text-bar", bar->bytes, bar->width, bar->height);
}

}  // namespace
}  // namespace grazeling::win::ui
