/*
 * Checks a main window frame in two ways: the plain helpers for rectangles, bar texts and ring
 * coordinates are compared with worked numbers, and whole frames are drawn on the GPU into a
 * texture, which is read back where the pixels matter. The GPU tests share a fixture holding a
 * scene, a view and one sheep, with no window surface. make() has to come before press_sheep() and
 * frame(), since both work on the meadow or view it installs. Time is the fixture's own number,
 * moved on by frame(), so animations and the fade do not depend on how fast the test runs.
 */
#include "app/win/ui/main_window_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "app/testing/fake_text_drawing.h"
#include "app/testing/picture_dump.h"
#include "app/win/host/testing/counting_poster.h"
#include "core/simulation/pointer.h"
#include "core/simulation/step.h"
#include "core/simulation/testing/small_meadow.h"
#include "render/compositor/test_frames.h"
#include "render/test_context.h"

namespace grazeling::win::ui {
namespace {

namespace sim = grazeling_core::simulation;

std::string text_of(const glass::Region& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

TEST(MainWindowCapture, RegionIsFlooredAndGrownByTwo) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The corner is floored, so -3.2 becomes -4 rather than -3. The sides are rounded up before two
  // are added: 20.1 gives 21 + 2 = 23, and 5.0 gives 5 + 2 = 7.
  EXPECT_EQ(text_of(capture_region(10.7, -3.2, 20.1, 5.0)), "10,-4 23x7");
  EXPECT_EQ(text_of(capture_region(nan, nan, nan, nan)), "0,0 2x2");
  // A corner beyond 32 bits stops at the limit of its sign, and a negative side counts as 0 before
  // the two are added.
  EXPECT_EQ(text_of(capture_region(1e12, -1e12, 0.0, -5.0)), "2147483647,-2147483648 2x2");
}

TEST(MainWindowCapture, DropsBackdropCoversDiscsAndLabels) {
  RingGlass glass;
  EXPECT_FALSE(drops_backdrop_rect(glass));
  glass.drops.push_back({100, 200, 20});
  glass.labels.push_back({0, {150, 180, 60, 25}, 1.0f});
  // The disc grows by 20 + 12 to x 68..132, y 168..232, and the label by 10 to x 140..220, y
  // 170..215. Their union takes its left, top and bottom from the disc and its right side from the
  // label.
  const auto r = drops_backdrop_rect(glass);
  ASSERT_TRUE(r);
  EXPECT_FLOAT_EQ(r->x, 100 - 32);
  EXPECT_FLOAT_EQ(r->y, 200 - 32);
  EXPECT_FLOAT_EQ(r->x + r->width, 150 + 60 + 10);
  EXPECT_FLOAT_EQ(r->y + r->height, 200 + 32);
}

TEST(MainWindowBar, TextItemsAndTheirRoom) {
  MainWindowSnapshot snapshot;
  snapshot.kinfold_label = "Invite or join →";
  const BarTexts texts = bar_texts(snapshot, grazeling_core::scene::scene_preset("golden"));
  EXPECT_EQ(texts.title, "Meadow · Day");
  EXPECT_EQ(texts.button, "Back to Desktop");
  // The label's measured 105 plus 32 of padding makes the button 137 wide, and 15 of inset in the
  // 600 wide bar puts its left edge at 448.
  const auto items = bar_text_items(texts, 600 - 15 - 137, 137, 105);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_FLOAT_EQ(items[0].max_width, 448 - 150 - 21);
  EXPECT_TRUE(items[0].trim);
  EXPECT_EQ(items[0].size, 17.0f);
  EXPECT_EQ(items[0].weight, 600u);
  EXPECT_FLOAT_EQ(items[1].max_width, items[0].max_width);
  EXPECT_FLOAT_EQ(items[1].colour[3], 0.84f);
  EXPECT_FLOAT_EQ(items[2].x, 448 - 136);
  EXPECT_TRUE(items[2].centred);
  EXPECT_FLOAT_EQ(items[2].max_width, 128);
  // The label is centred by hand from its measured width: (137 - 105) / 2 = 16 on either side, so
  // it starts at 464.
  EXPECT_FLOAT_EQ(items[3].x, 448 + (137 - 105) * 0.5f);
  EXPECT_FLOAT_EQ(items[3].y, 27);
  EXPECT_FALSE(items[3].trim);

  // A narrow window leaves the title and hint no room, never less than none.
  const auto narrow = bar_text_items(texts, 100, 142, 105);
  // Here the sum is 100 - 150 - 21 = -71, which has to be clamped to 0.
  EXPECT_EQ(narrow[0].max_width, 0.0f);
  EXPECT_EQ(narrow[1].max_width, 0.0f);

  EXPECT_EQ(bar_text_key(texts, 1.25, true), "Meadow · Day|Back to Desktop|1.25|true|Invite or join →");
}

TEST(MainWindowRingSpace, PointsOfTheMeadowInDipsWithYUp) {
  // With two viewport units per DIP, x is 300 / 2 = 150, and y is turned over from the client's
  // height: 540 - 100 / 2 = 490.
  const auto p = ring_point_to_view(2.0, 540.0, 300.0f, 100.0f);
  EXPECT_DOUBLE_EQ(p.x, 150.0);
  EXPECT_DOUBLE_EQ(p.y, 490.0);
}

// Reads a bgra8unorm-srgb texture back as bytes.
std::vector<std::uint8_t> read_bgra(grazeling_render::GpuContext& gpu, const gpu::Texture& texture) {
  auto read = gpu::read_texture(gpu.device(), texture);
  // ASSERT_TRUE cannot be used in a function that returns a value, so a failed read is recorded
  // here and the caller gets an empty vector.
  EXPECT_TRUE(read.has_value()) << read.error().message();
  std::vector<std::uint8_t> out(read ? read->size() : 0);
  if (read) std::memcpy(out.data(), read->data(), out.size());
  return out;
}

// A main window frame drawn headless over a small plate: a meadow at 1920 x 1080 shown at
// 720 x 405 DIPs, with its own sheep held so that its ring is open.
class MainWindowFrameGpu : public ::testing::Test {
 protected:
  void SetUp() override {
    gpu_ = grazeling_render::test_support::shared_test_context();
    ASSERT_NE(gpu_, nullptr);
    // The poster and the window cell are set through free functions and would outlast this
    // fixture, so TearDown clears both.
    set_ui_poster(poster_);
    set_app_window_cell(reinterpret_cast<host::WindowHandle>(0x51));
    grazeling_render::test_support::PlateSpec plate_spec;
    plate_spec.width = 96;
    plate_spec.height = 54;
    plate_spec.pixel = [](std::uint32_t, std::uint32_t) {
      return std::array<std::uint8_t, 4>{90, 150, 60, 255};
    };
    auto plate = grazeling_render::test_support::make_test_plate(*gpu_, plate_spec);
    ASSERT_TRUE(plate) << plate.error();
    scene_.scene = grazeling_core::scene::scene_preset("golden");
    scene_.gpu = gpu_;
    scene_.plate = std::make_shared<grazeling_render::BakedPlate>(std::move(*plate));
    scene_.width = 1920.0f;
    scene_.height = 1080.0f;
    state_.snapshot.desktop_scene = scene_;
    state_.snapshot.kinfold_label = "Kinfold →";
    state_.text = text_;

    // CopySrc is what lets read_bgra copy the finished frame out again.
    auto target = gpu_->device().create_texture(
        "main window test target",
        gpu::TextureDesc{{kWidth, kHeight, 1}, gpu::TextureFormat::Bgra8UnormSrgb,
                         gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc |
                             gpu::TextureUsage::TextureBinding});
    ASSERT_TRUE(target) << target.error().message();
    target_ = std::move(*target);
  }
  void TearDown() override {
    set_ui_poster(nullptr);
    set_app_window_cell(std::nullopt);
  }

  // `usage` describes the configured surface, not target_, which SetUp has already made. A test
  // that wants a render-only target must replace target_ as well. Changes to state_.text also
  // belong before the first frame.
  void make(gpu::TextureUsage usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc) {
    gpu::SurfaceConfiguration config;
    config.usage = usage;
    config.format = gpu::TextureFormat::Bgra8UnormSrgb;
    config.width = kWidth;
    config.height = kHeight;
    auto view = make_view(scene_, std::nullopt, config);
    ASSERT_TRUE(view) << view.error();
    install_view(state_, std::move(*view), now_, 7);
    ASSERT_TRUE(state_.simulation);
    // The meadow's own sheep and clouds are removed and its clock is fixed, so that the sheep
    // added below is the one there is to press and the light does not follow the real time of day.
    state_.simulation->sheep.clear();
    state_.simulation->clouds.clear();
    state_.simulation->clock = std::make_shared<sim::FixedClock>(1.0e9);
    sim::Simulation& m = *state_.simulation;
    sheep_ = sim::testing::add_sheep(m, sim::testing::ground_at(m, 0.5f, 0.55f));
  }

  // The button goes down on the sheep.
  void press_sheep() {
  sim::Simulation& m = *state_.simulation;
  const auto on = sim::testing::on_screen(m, m.sheep[sheep_].pos);
  const float k = 1920.0f / kWidth;
  // Viewport units become client DIPs through k = 1920 / 720, about 2.67. y grows downwards, so
  // taking 0.45 * on.k off the ground point aims above the sheep's feet, at its body.
  const double x = on.point.x / k, y = (on.point.y - 0.45f * on.k) / k;
  // The pointer is moved there first and then pressed. No release follows, so the sheep stays held
  // through the frames after it.
  pointer_move(state_, client_, x, y, false, now_);
  pointer_press(state_, client_, x, y, now_);
  }

  bool frame() {
    // Same order as a real frame: the step is taken, the view advanced, then the result drawn.
    // now_ moves last, so the first frame is drawn at the very time install_view was given, when
    // the fade has just begun.
    const double dt = take_frame_step(state_, now_);
    advance_view(state_, client_, dt);
    const bool drawn = encode_view_frame(state_, client_, target_, now_);
    now_ += 1.0 / 60.0;
    return drawn;
  }

  static constexpr std::uint32_t kWidth = 720, kHeight = 405;
  std::shared_ptr<grazeling_render::GpuContext> gpu_;
  std::shared_ptr<host::CountingPoster> poster_ = std::make_shared<host::CountingPoster>();
  std::shared_ptr<testing_support::FakeTextDrawing> text_ =
      std::make_shared<testing_support::FakeTextDrawing>();
  host::DesktopScene scene_;
  MainWindowState state_;
  // At scale 1.0 a DIP is a pixel, so ring and bar positions can be used directly to look up
  // pixels of the target.
  ClientArea client_{{static_cast<std::int32_t>(kWidth), static_cast<std::int32_t>(kHeight)}, 1.0};
  gpu::Texture target_;
  std::size_t sheep_ = 0;
  double now_ = 20.0;
};

TEST_F(MainWindowFrameGpu, DropsWhereGatheredAndTheDarkBar) {
  make();
  // Hold the sheep until it is picked; the ring opens around it and settles.
  press_sheep();
  ASSERT_TRUE(state_.meadow_pressed);
  // 90 frames at 1/60 s are 1.5 s, enough for the sheep to be picked, the ring to open and the
  // fade to end.
  for (int f = 0; f < 90; ++f) ASSERT_TRUE(frame());
  ASSERT_TRUE(state_.rings.current);
  EXPECT_FALSE(state_.fade_active) << "the fade ran out";
  EXPECT_EQ(state_.frames_drawn, 90u);
  ASSERT_TRUE(state_.bar_text);
  EXPECT_EQ(text_->rasterised, 1 + static_cast<int>(state_.label_layers.size()))
      << "the bar's texts are drawn once; one layer per slot name";

  const RingGlass glass = gather_ring_glass(state_.rings, {1.0, client_.dips().height, 0.0, 0.0});
  ASSERT_FALSE(glass.drops.empty());
  const auto pixels = read_bgra(*gpu_, target_);
  grazeling::testing_support::dump_bgra_over_grey("main_window_frame", pixels, kWidth, kHeight);
  const auto at = [&](double x, double y) {
    // Clamping keeps a sample beside a drop near the edge inside the picture. The bytes are stored
    // blue first, so they are swapped to red, green, blue below.
    const auto ix = static_cast<std::size_t>(std::clamp(x, 0.0, kWidth - 1.0));
    const auto iy = static_cast<std::size_t>(std::clamp(y, 0.0, kHeight - 1.0));
    const std::uint8_t* p = &pixels[(iy * kWidth + ix) * 4];
    return std::array<int, 3>{p[2], p[1], p[0]};
  };
  const auto differs = [](std::array<int, 3> a, std::array<int, 3> b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 12;
  };
  // Each drop's rim differs from the meadow just outside it.
  int changed = 0;
  for (const auto& d : glass.drops) {
    // One sample lies inside the disc at 85 % of its radius, the other 8 pixels beyond its edge on
    // the same row.
    const auto rim = at(d.x + 0.85 * d.radius, d.y);
    const auto outside = at(d.x + d.radius + 8, d.y);
    if (differs(rim, outside)) ++changed;
  }
  // One drop may fail to stand out from the meadow.
  EXPECT_GE(changed, static_cast<int>(glass.drops.size()) - 1)
      << "drops showed at " << changed << " of " << glass.drops.size() << " places";

  // The bar darkens the meadow: between its texts (x 300 of 600, below the hint) it is darker
  // than the meadow just above it.
  const DipRect bar = bar_rect(client_.dips());
  // For a 720 x 405 client the bar starts at (60, 315), so the samples are (360, 381), 5 pixels
  // above the bar's lower edge, and (360, 309), 6 above its top.
  const auto in_bar = at(bar.x + 300, bar.y + 66);
  const auto above = at(bar.x + 300, bar.y - 6);
  EXPECT_LT(in_bar[0] + in_bar[1] + in_bar[2], above[0] + above[1] + above[2]);
}

TEST_F(MainWindowFrameGpu, WithoutATextSystemNoBarIsDrawnButTheFrameIsPresented) {
  // The text system is taken away before the first frame, so no bar layer can be left from an
  // earlier one.
  state_.text = nullptr;
  make();
  ASSERT_TRUE(frame());
  EXPECT_FALSE(state_.bar_text);
  EXPECT_TRUE(state_.fade_active);
  EXPECT_EQ(state_.frames_drawn, 1u);
  // The first frame is all fade: black.
  const auto pixels = read_bgra(*gpu_, target_);
  const std::size_t centre = (std::size_t{kHeight / 2} * kWidth + kWidth / 2) * 4;
  // The three channels are summed, and a little is allowed for rounding.
  EXPECT_LT(pixels[centre] + pixels[centre + 1] + pixels[centre + 2], 6);
}

TEST_F(MainWindowFrameGpu, ARasterisingFailureKeepsTheOlderBarLayer) {
  make();
  ASSERT_TRUE(frame());
  ASSERT_TRUE(state_.bar_text);
  const std::string key = state_.bar_text->key;
  text_->fail = true;
  // The Kinfold label is part of the cache key, so changing it makes the cached layer stale and
  // forces a new drawing, which then fails.
  state_.snapshot.kinfold_label = "Reconnect";
  ASSERT_TRUE(frame());
  ASSERT_TRUE(state_.bar_text);
  EXPECT_EQ(state_.bar_text->key, key);
  text_->fail = false;
  // Nothing but the text system has changed, so this shows that the very next frame tries again.
  ASSERT_TRUE(frame());
  EXPECT_NE(state_.bar_text->key, key);
}

TEST_F(MainWindowFrameGpu, ASurfaceThatCannotBeCopiedFromGetsPlainGlass) {
  // Without CopySrc in the configuration no backdrop can be copied, so both backdrop textures must
  // stay unmade even with a ring open. The target gets the same usage, and therefore its pixels
  // are not read back here.
  make(gpu::TextureUsage::RenderAttachment);
  auto target = gpu_->device().create_texture(
      "main window test target, render only",
      gpu::TextureDesc{{kWidth, kHeight, 1}, gpu::TextureFormat::Bgra8UnormSrgb, gpu::TextureUsage::RenderAttachment});
  ASSERT_TRUE(target) << target.error().message();
  target_ = std::move(*target);
  press_sheep();
  for (int f = 0; f < 60; ++f) ASSERT_TRUE(frame()) << "frame " << f;
  EXPECT_TRUE(state_.rings.current) << "the ring opened";
  EXPECT_FALSE(state_.view->backdrops[0].valid());
  EXPECT_FALSE(state_.view->backdrops[1].valid());
}

}  // namespace
}  // namespace grazeling::win::ui
