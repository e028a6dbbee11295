// Clouds, released fleeces and sheep, each drawn through the compositor's own pipelines over a
// plate of one colour and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "render/compositor/compositor.h"
#include "render/compositor/test_frames.h"
#include "render/test_context.h"

#ifndef GRAZELING_RENDER_TESTDATA
#error "the render tests need GRAZELING_RENDER_TESTDATA"
#endif

namespace grazeling_render {
namespace {

namespace st = grazeling_core::shader_types;
using test_support::Rendered;

constexpr std::array<std::uint8_t, 4> kGround{70, 120, 50, 255};

class CloudSheepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = test_support::shared_test_context();
    ASSERT_NE(context_, nullptr);
    auto c = Compositor::create(context_, gpu::TextureFormat::Bgra8UnormSrgb);
    ASSERT_TRUE(c.has_value()) << c.error().message();
    compositor_ = std::move(*c);
  }
  BakedPlate plate(std::uint32_t w, std::uint32_t h, bool live = false) {
    test_support::PlateSpec plate_spec;
    plate_spec.width = w;
    plate_spec.height = h;
    plate_spec.pixel = [](std::uint32_t, std::uint32_t) { return kGround; };
    if (live) {
      // One wide blade standing in the middle of a flat view, at depth 0.5.
      grazeling_core::Mat4& m = plate_spec.view_proj;
      m.cols[0] = {1.0f, 0.0f, 0.0f, 0.0f};
      m.cols[1] = {0.0f, 2.0f, 0.0f, 0.0f};
      m.cols[3] = {0.0f, -1.0f, 0.5f, 1.0f};
      plate_spec.blades = {test_support::test_blade(0.0f, 0.0f, 0.0f, 0.9f, 0.4f)};
      plate_spec.runs = {{0, 1, 2, 1.0f}};
      plate_spec.pixel = [](std::uint32_t, std::uint32_t) { return std::array<std::uint8_t, 4>{70, 120, 50, 0}; };
    }
    auto p = test_support::make_test_plate(*context_, plate_spec);
    EXPECT_TRUE(p.has_value()) << p.error();
    return p ? std::move(*p) : BakedPlate{};
  }
  st::FrameData frame(std::uint32_t w, std::uint32_t h) {
    st::FrameData f = test_support::empty_frame(w, h);
    f.uniforms.sunScreen = {0.45f, 0.62f, 0.64f, 1.0f};
    f.uniforms.bounce = {0.30f, 0.36f, 0.24f, 1.0f};
    return f;
  }
  Rendered render(const st::FrameData& f, const BakedPlate& p, std::uint32_t w, std::uint32_t h) {
    auto r = test_support::render_and_read(*context_, *compositor_, f, p, w, h);
    EXPECT_TRUE(r.has_value()) << r.error();
    return r ? std::move(*r) : Rendered{};
  }

  std::shared_ptr<GpuContext> context_;
  std::unique_ptr<Compositor> compositor_;
};

bool same(std::array<std::uint8_t, 4> a, std::array<std::uint8_t, 4> b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}
int bright(std::array<std::uint8_t, 4> c) { return c[0] + c[1] + c[2]; }
std::array<std::uint8_t, 4> ground_bgra() { return {kGround[2], kGround[1], kGround[0], 255}; }

// A cloud of three puffs around (cx, cy), radius about r pixels, as the frame builder lays them.
void add_cloud(st::FrameData& f, float cx, float cy, float r, std::uint64_t id, std::uint64_t key) {
  const float first = static_cast<float>(f.puffs.size());
  f.puffs.push_back({{cx - 0.6f * r, cy + 0.1f * r, 0.7f * r, 0.2f}});
  f.puffs.push_back({{cx, cy - 0.2f * r, 0.9f * r, 0.5f}});
  f.puffs.push_back({{cx + 0.7f * r, cy + 0.15f * r, 0.6f * r, 0.1f}});
  st::CloudInstance c{};
  c.rect = {cx - 2.0f * r, cy - 1.6f * r, cx + 2.0f * r, cy + 1.2f * r};
  c.shape = {first, 3.0f, 0.0f, cy + 0.55f * r};
  c.look = {2.5f, 0.95f, 0.37f, 0.73f * r};
  c.anim = {1.0f, 0.6f, 0.0f, 0.35f * r};
  c.origin = {cx, cy, 1.2f * r, 0.0f};
  f.clouds.push_back(c);
  f.cloud_keys.push_back({id, key});
}

TEST_F(CloudSheepTest, APixelWithLittleCoverageIsDiscarded) {
  BakedPlate p = plate(96, 64);
  st::FrameData f = frame(96, 64);
  add_cloud(f, 48.0f, 32.0f, 12.0f, 1, 1);
  f.behind = 0;  // shaded live
  Rendered r = render(f, p, 96, 64);
  EXPECT_TRUE(same(r.at(1, 1), ground_bgra())) << "a corner of the quad, far from every puff";
  EXPECT_TRUE(same(r.at(94, 62), ground_bgra()));
  EXPECT_FALSE(same(r.at(48, 30), ground_bgra())) << "the cloud's middle";
}

// Largest and mean channel difference of two frames.
std::pair<int, double> difference(const Rendered& a, const Rendered& b) {
  int worst = 0;
  double total = 0;
  for (std::size_t i = 0; i < a.bgra.size(); ++i) {
    if (i % 4 == 3) continue;
    int d = std::abs(a.bgra[i] - b.bgra[i]);
    worst = std::max(worst, d);
    total += d;
  }
  return {worst, total / (a.bgra.size() * 3 / 4)};
}

TEST_F(CloudSheepTest, ACalmCloudBlittedFromItsPicturesMatchesItShadedLive) {
  BakedPlate p = plate(128, 80);
  auto frames = [&](float t, float drift, std::size_t behind) {
    st::FrameData f = frame(128, 80);
    f.uniforms.time = {t, 1.0f + (t - 10.0f) * 0.012f, 0.0f, 0.0f};
    add_cloud(f, 60.0f + drift, 40.0f, 14.0f, 7, 99);
    f.behind = behind;
    return f;
  };
  // The first frame pictures the new cloud for t and t + 0.25.
  render(frames(10.0f, 0.0f, 1), p, 128, 80);
  ASSERT_EQ(compositor_->last_frame().picture_draws, 2u);

  // The same moment, the cloud drifted 4 pixels: blitted from the first sheet alone, it is the
  // cloud shaded live (clouds in front of the sheep always are).
  Rendered blitted = render(frames(10.0f, 4.0f, 1), p, 128, 80);
  ASSERT_EQ(compositor_->last_frame().picture_draws, 0u) << "the quick path";
  Rendered live = render(frames(10.0f, 4.0f, 0), p, 128, 80);
  auto [worst, mean] = difference(blitted, live);
  EXPECT_LE(worst, 3);
  EXPECT_LE(mean, 0.05);
  EXPECT_FALSE(same(live.at(64, 38), ground_bgra()));

  // Between the sheets, drifted by half a pixel, the blend of the two stays close to the live
  // churn.
  Rendered between = render(frames(10.1f, 4.5f, 1), p, 128, 80);
  Rendered live_between = render(frames(10.1f, 4.5f, 0), p, 128, 80);
  auto [worst_between, mean_between] = difference(between, live_between);
  EXPECT_LE(worst_between, 64);
  EXPECT_LE(mean_between, 0.6);
}

TEST_F(CloudSheepTest, ABlitOfTwoIdenticalSheetsEqualsTheSheet) {
  BakedPlate p = plate(96, 64);
  auto frames = [&](float t) {
    st::FrameData f = frame(96, 64);
    f.uniforms.time = {t, 1.0f + (t - 10.0f) * 0.012f, 0.0f, 0.0f};
    add_cloud(f, 48.0f, 32.0f, 12.0f, 3, 5);
    // No ragged edge, and noise so coarse that the churn of a quarter second changes nothing:
    // both sheets hold the same picture.
    f.clouds[0].anim.x = 1e-6f;
    f.clouds[0].look.w = 0.5f;
    f.behind = 1;
    return f;
  };
  render(frames(10.0f), p, 96, 64);
  Rendered first = render(frames(10.0f), p, 96, 64);   // all of sheet 0
  Rendered mixed = render(frames(10.1f), p, 96, 64);   // 0.6 of sheet 0, 0.4 of sheet 1
  ASSERT_EQ(compositor_->last_frame().picture_draws, 0u);
  EXPECT_FALSE(same(first.at(48, 30), ground_bgra()));
  auto [worst, mean] = difference(first, mixed);
  EXPECT_LE(worst, 1);
  EXPECT_LE(mean, 0.01);
}

st::CloudInstance fleece(st::FrameData& f, float cx, float cy, float r, float contact) {
  const float first = static_cast<float>(f.puffs.size());
  f.puffs.push_back({{cx, cy, r, contact}});
  st::CloudInstance c{};
  c.rect = {cx - 2.0f * r, cy - 2.0f * r, cx + 2.0f * r, cy + 2.0f * r};
  c.shape = {first, 1.0f, cx, cy + r};  // the contact point: under the fleece
  c.look = {1.5f, 1.0f, 0.21f, r};
  c.anim = {0.0f, 0.0f, 0.0f, 0.25f * r};
  c.origin = {cx, cy, 0.5f, 1.0f};
  return c;
}

TEST_F(CloudSheepTest, AReleasedFleeceEndsAtItsEdgeUnlessItStandsInTheGrass) {
  BakedPlate p = plate(96, 96);
  const float r = 20.0f;
  st::FrameData free_frame = frame(96, 96);
  free_frame.clouds = {fleece(free_frame, 48.0f, 44.0f, r, 0.0f)};
  Rendered free = render(free_frame, p, 96, 96);
  for (std::uint32_t y = 0; y < 96; ++y) {
    for (std::uint32_t x = 0; x < 96; ++x) {
      float d = std::hypot(x + 0.5f - 48.0f, y + 0.5f - 44.0f);
      // Beyond softness + 0.1 R (plus the fibres at the edge) nothing is drawn.
      if (d > r + 1.5f + 0.1f * r + 2.0f) {
        ASSERT_TRUE(same(free.at(x, y), ground_bgra())) << x << "," << y;
      }
    }
  }
  EXPECT_FALSE(same(free.at(48, 40), ground_bgra()));

  st::FrameData grass_frame = frame(96, 96);
  grass_frame.clouds = {fleece(grass_frame, 48.0f, 44.0f, r, 1.0f)};
  Rendered grass = render(grass_frame, p, 96, 96);
  // The contact shadow darkens the turf beside the foot of the fleece, outside its body.
  EXPECT_LT(bright(grass.at(34, 65)), bright(free.at(34, 65)));
  // Its lower edge follows the grass line: the bottom of the disc is cut away.
  EXPECT_FALSE(same(free.at(48, 62), ground_bgra()));
  EXPECT_GT(bright(grass.at(48, 62)), 0);
  EXPECT_NE(grass.at(48, 62), free.at(48, 62));
}

st::SheepInstance a_sheep(float x, float y, float ppm) {
  st::SheepInstance s{};
  s.place = {x, y, ppm, 0.0f};
  s.pose = {0.9f, 0.3f, 0.0f, 0.0f};
  s.state = {0.0f, 1.0f, 1.0f, 0.37f};
  s.extra = {0.02f, 0.6f, 0.0f, 0.0f};
  s.tint = {1.0f, 1.0f, 1.0f, 0.0f};
  s.depth = {0.5f, 0.5f, 0.0f, 0.0f};
  return s;
}

TEST_F(CloudSheepTest, AFullyInflatedSheepIsARoundFleeceWithNoHeadOrLegs) {
  BakedPlate p = plate(200, 200);
  st::FrameData f = frame(200, 200);
  st::SheepInstance s = a_sheep(100.0f, 170.0f, 100.0f);
  s.state.x = 1.0f;
  s.snow.z = 1.0f;  // a scarf, which an inflated sheep does not show
  s.extra = {0.0f, 0.0f, 0.0f, 0.0f};
  f.sheep = {s};
  Rendered r = render(f, p, 200, 200);
  // Covered extent along the row and the column through the body centre (0, 0.65 m).
  const std::uint32_t cy = 170 - 65;
  std::uint32_t left = 200, right = 0, top = 200, bottom = 0;
  for (std::uint32_t x = 0; x < 200; ++x) {
    if (!same(r.at(x, cy), ground_bgra())) left = std::min(left, x), right = std::max(right, x);
  }
  for (std::uint32_t y = 0; y < 200; ++y) {
    if (!same(r.at(100, y), ground_bgra())) top = std::min(top, y), bottom = std::max(bottom, y);
  }
  EXPECT_NEAR(static_cast<float>(right - left + 1), 118.0f, 8.0f);
  EXPECT_NEAR(static_cast<float>(bottom - top + 1), 118.0f, 8.0f);
  // Nothing dark (head, legs, eyes) and nothing orange (scarf).
  for (std::uint32_t y = 0; y < 200; ++y) {
    for (std::uint32_t x = 0; x < 200; ++x) {
      auto c = r.at(x, y);
      if (same(c, ground_bgra())) continue;
      ASSERT_GT(c[0] + c[1] + c[2], 200) << x << "," << y;
      ASSERT_LT(std::abs(c[2] - c[0]), 60) << x << "," << y;
    }
  }
}

TEST_F(CloudSheepTest, ASheepFacingAwayDrawsItsHeadBehindItsBody) {
  BakedPlate p = plate(200, 160);
  // The face for cy 0.5, no grazing: the head centre, neck (0.200, 0.636) + 0.115 (0.439, -0.479),
  // moved 0.04 towards the muzzle (0.675, -0.737).
  const float hx = 0.200f + 0.115f * 0.439f + 0.04f * 0.675f;
  const float hy = 0.636f - 0.115f * 0.479f - 0.04f * 0.737f;
  const std::uint32_t px = static_cast<std::uint32_t>(100.0f + hx * 100.0f);
  const std::uint32_t py = static_cast<std::uint32_t>(140.0f - hy * 100.0f);
  auto draw = [&](float sy) {
    st::FrameData f = frame(200, 160);
    st::SheepInstance s = a_sheep(100.0f, 140.0f, 100.0f);
    s.pose = {0.5f, sy, 0.0f, 0.0f};
    f.sheep = {s};
    return render(f, p, 200, 160);
  };
  Rendered towards = draw(1.0f);
  Rendered away = draw(-1.0f);
  EXPECT_LT(bright(towards.at(px, py)), 250) << "the dark face in front of the wool";
  EXPECT_GT(bright(away.at(px, py)), 450) << "wool over the hidden head";
}

TEST_F(CloudSheepTest, WithoutShadowStrengthAndBodyTheQuadDrawsNothing) {
  BakedPlate p = plate(200, 160);
  auto draw = [&](float shadow) {
    st::FrameData f = frame(200, 160);
    st::SheepInstance s = a_sheep(100.0f, 130.0f, 100.0f);
    s.extra = {0.0f, shadow, 0.0f, 0.0f};
    f.sheep = {s};
    return render(f, p, 200, 160);
  };
  Rendered none = draw(0.0f);
  Rendered shaded = draw(1.0f);
  // Beside the feet, on the turf: only the shadow could be there.
  for (std::uint32_t x : {40u, 48u, 150u}) {
    EXPECT_TRUE(same(none.at(x, 128), ground_bgra())) << x;
  }
  EXPECT_FALSE(same(shaded.at(48, 128), ground_bgra()));
}

TEST_F(CloudSheepTest, InTheBandBladesNearerThanTheSheepHideItAndItsShadowFallsOnThem) {
  constexpr std::uint32_t kW = 128, kH = 128;
  BakedPlate p = plate(kW, kH, /*live=*/true);
  // The blade covers the middle column from the bottom to 90 % up.
  auto draw = [&](float body_depth, float shadow_depth) {
    st::FrameData f = frame(kW, kH);
    st::SheepInstance s = a_sheep(64.0f, 126.0f, 90.0f);
    s.pose = {1.0f, 0.0f, 0.0f, 0.0f};
    s.extra = {0.0f, 1.0f, 0.0f, 0.0f};
    s.depth = {body_depth, shadow_depth, 0.0f, 0.0f};
    f.sheep = {s};
    return render(f, p, kW, kH);
  };
  Rendered behind = draw(0.6f, 0.6f);
  Rendered in_front = draw(0.4f, 0.4f);
  ASSERT_TRUE(compositor_->last_frame().band.has_value());
  // Body at x 64, 0.45 m up: the white blade shows in front of a sheep behind it.
  const std::uint32_t body_y = 126 - 40;
  EXPECT_GT(bright(behind.at(64, body_y)), 700);
  EXPECT_NE(behind.at(64, body_y), in_front.at(64, body_y));
  // The shadow lies on the ground at the feet: with its depth before the blade it darkens it.
  EXPECT_LT(bright(in_front.at(64, 124)), bright(behind.at(64, 124)));
}

// Fixed poses against stored reference images.
struct Pose {
  const char* name;
  st::SheepInstance sheep;
};

std::vector<Pose> poses() {
  auto base = [] { return a_sheep(80.0f, 118.0f, 90.0f); };
  std::vector<Pose> out;
  out.push_back({"standing", base()});
  {
    auto s = base();
    s.pose = {0.95f, 0.2f, 0.0f, 1.1f};
    s.tint.w = 1.0f;
    out.push_back({"walking", s});
  }
  {
    auto s = base();
    s.snow.y = 1.0f;
    s.ground.z = 1.0f;
    s.pose = {0.6f, 0.7f, 0.0f, 0.0f};
    out.push_back({"dozing", s});
  }
  {
    auto s = base();
    s.pose = {0.9f, 0.3f, 1.0f, 0.0f};
    out.push_back({"grazing", s});
  }
  {
    auto s = base();
    s.pose = {0.35f, 0.9f, 0.0f, 0.0f};
    s.snow.z = 1.0f;
    s.tint = {1.0f, 0.86f, 0.9f, 0.0f};
    out.push_back({"scarf", s});
  }
  {
    auto s = base();
    s.pose = {-0.9f, 0.3f, 0.0f, 0.0f};
    out.push_back({"facing_left", s});
  }
  {
    auto s = base();
    s.pose = {0.9f, -0.3f, 0.0f, 0.0f};
    out.push_back({"facing_right_away", s});
  }
  {
    auto s = base();
    s.state.x = 0.5f;
    out.push_back({"half_inflated", s});
  }
  return out;
}

TEST_F(CloudSheepTest, FixedPosesMatchTheirReferenceImages) {
  constexpr std::uint32_t kW = 160, kH = 128;
  BakedPlate p = plate(kW, kH);
  const std::filesystem::path refs = GRAZELING_RENDER_TESTDATA;
  for (const Pose& pose : poses()) {
    SCOPED_TRACE(pose.name);
    st::FrameData f = frame(kW, kH);
    f.sheep = {pose.sheep};
    if (std::string_view(pose.name) == "scarf") {
      // With a flower: a petal sprite stacked on the sheep.
      st::SpriteInstance petal{};
      petal.pos = {100.0f, 57.0f, 6.0f, 4.0f};
      petal.color = {0.95f, 0.45f, 0.6f, 1.0f};
      petal.shape = {5.0f, 0.0f, 0.6f, 1.0f};
      petal.extra = {0.5f, 1.0f, 0.0f, 0.0f};
      f.sprites = {petal};
      f.order = {{st::kDrawRunSheep, 0, 1}, {st::kDrawRunSprites, 0, 1}};
    }
    Rendered r = render(f, p, kW, kH);
    std::vector<std::uint8_t> rgb(std::size_t{kW} * kH * 3);
    for (std::size_t i = 0; i < std::size_t{kW} * kH; ++i) {
      rgb[i * 3] = r.bgra[i * 4 + 2];
      rgb[i * 3 + 1] = r.bgra[i * 4 + 1];
      rgb[i * 3 + 2] = r.bgra[i * 4];
    }
    const std::string file = std::string("sheep_") + pose.name + ".png";
    int w = 0, h = 0, n = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> ref(
        stbi_load((refs / file).string().c_str(), &w, &h, &n, 3), stbi_image_free);
    int worst = 0;
    double total = 0;
    bool matches = ref && w == static_cast<int>(kW) && h == static_cast<int>(kH);
    if (matches) {
      for (std::size_t i = 0; i < rgb.size(); ++i) {
        int d = std::abs(static_cast<int>(rgb[i]) - static_cast<int>(ref.get()[i]));
        worst = std::max(worst, d);
        total += d;
      }
      matches = worst <= 24 && total / rgb.size() <= 0.5;
    }
    if (!matches) {
      const std::string got = (std::filesystem::current_path() / file).string();
      stbi_write_png(got.c_str(), kW, kH, 3, rgb.data(), kW * 3);
      ADD_FAILURE() << (ref ? "differs from " : "no reference ") << (refs / file).string()
                    << " (worst " << worst << ", mean " << total / rgb.size()
                    << "); the image drawn is " << got;
    }
  }
}

}  // namespace
}  // namespace grazeling_render
