/*
 * Renders small frames over made-up plates and compares the pixels read back, or the compositor's
 * own report of the frame, with values worked out on the CPU. The fixture supplies the shared GPU
 * context and helpers that make compositors and plates, draw a frame and read textures; only the
 * layout test runs without them. The report describes the last frame alone, so tests read it right
 * after each render. Staging slots, the press map's key and the logging of undrawn frames carry
 * over from one frame to the next, so the order of renders inside those tests is part of what they
 * check.
 */
#include "render/compositor/compositor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "core/log_capture.h"
#include "render/compositor/collie_sheet.h"
#include "render/compositor/test_frames.h"
#include "render/test_context.h"

namespace grazeling_render {
namespace {

namespace st = grazeling_core::shader_types;
using grazeling_core::Vec4;
using test_support::Rendered;

// A view-projection that maps world x -1...1 and y 0...1 over the whole frame (y up), depth 0.5.
grazeling_core::Mat4 flat_view() {
  grazeling_core::Mat4 m;
  m.cols[0] = {1.0f, 0.0f, 0.0f, 0.0f};
  // Clip y is 2y - 1, so a point at world height y lands on row (1 - y) * frame height: y 0.25 in
  // a 64-row frame is row 48. The tests below work out their expected rows this way.
  m.cols[1] = {0.0f, 2.0f, 0.0f, 0.0f};
  // A zero column drops world z, so moving a blade in depth does not move it on screen.
  m.cols[2] = {0.0f, 0.0f, 0.0f, 0.0f};
  m.cols[3] = {0.0f, -1.0f, 0.5f, 1.0f};
  return m;
}

class CompositorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = test_support::shared_test_context();
    // A fatal failure here makes gtest skip the test body, so tests can use context_ without
    // checking it.
    ASSERT_NE(context_, nullptr);
  }
  // Fatal assertions cannot be used in a function that returns a value, so a failure is recorded
  // with EXPECT and null is returned. Callers must assert on the pointer before they use it.
  std::unique_ptr<Compositor> make(const CompositorOptions& options = {}) {
    auto c = Compositor::create(context_, gpu::TextureFormat::Bgra8UnormSrgb, options);
    // gtest evaluates the streamed message only when the expectation fails, so error() is not
    // called on an expected that holds a value.
    EXPECT_TRUE(c.has_value()) << c.error().message();
    return c ? std::move(*c) : nullptr;
  }
  BakedPlate plate(const test_support::PlateSpec& plate_spec) {
    auto p = test_support::make_test_plate(*context_, plate_spec);
    EXPECT_TRUE(p.has_value()) << p.error();
    // After a failure the caller gets an empty plate and the test goes on, already marked as
    // failed.
    return p ? std::move(*p) : BakedPlate{};
  }
  // With `recycle` false the staging slots stay in flight after the frame, which is how the ring
  // test uses them up.
  Rendered render(Compositor& c, const st::FrameData& frame, const BakedPlate& p,
                  std::uint32_t w, std::uint32_t h, bool recycle = true) {
    auto r = test_support::render_and_read(*context_, c, frame, p, w, h, recycle);
    EXPECT_TRUE(r.has_value()) << r.error();
    return r ? std::move(*r) : Rendered{};
  }
  // Returns the raw 16-bit halves, four per texel for the maps read here. A failed read gives an
  // empty vector, which the callers' size or count checks then report.
  std::vector<std::uint16_t> read_halves(const gpu::Texture& texture) {
    auto bytes = gpu::read_texture(context_->device(), texture);
    EXPECT_TRUE(bytes.has_value()) << bytes.error().message();
    std::vector<std::uint16_t> out(bytes ? bytes->size() / 2 : 0);
    if (!out.empty()) std::memcpy(out.data(), bytes->data(), out.size() * 2);
    return out;
  }
  // A plate with a live part: one blade in the middle of a flat view.
  test_support::PlateSpec live_spec(std::uint32_t w, std::uint32_t h) {
    test_support::PlateSpec plate_spec;
    plate_spec.width = w;
    plate_spec.height = h;
    plate_spec.blades = {test_support::test_blade(0.0f, 0.1f, 0.0f, 0.5f, 0.2f)};
    plate_spec.view_proj = flat_view();
    // A black plate lets tests find the blade by its bright green channel alone.
    plate_spec.pixel = [](std::uint32_t, std::uint32_t) { return std::array<std::uint8_t, 4>{0, 0, 0, 0}; };
    return plate_spec;
  }

  std::shared_ptr<GpuContext> context_;
};

TEST(FrameDataLayout, FollowsTheDeviceAlignments) {
  struct Case {
    std::uint32_t u, s;
    FrameDataLayout expected;
  };
  // The inputs are the uniform and the storage offset alignment, in that order. Of the expected
  // numbers, the first is where the slots start and the second is the step between them; the later
  // offsets are multiples of the storage alignment, such as 28672 = 112 * 256 and 15168 = 948 *
  // 16.
  const Case cases[] = {
      {256, 256, {1792, 256, 28672, 36864, 40704, 54528, 103680, 105984}},
      {64, 16, {1728, 128, 15168, 23360, 27200, 41024, 90176, 92672}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frame_data_layout(c.u, c.s), c.expected) << c.u << "/" << c.s;
  }
  // 1792 + 3 * 256 = 2560, so slots count from zero and are spaced by the aligned step.
  EXPECT_EQ(frame_data_layout(256, 256).slot(3), 1792u + 3 * 256);
}

TEST_F(CompositorTest, ConstructsOnTheSurfaceFormatWithItsBandSet) {
  auto c = make();
  ASSERT_NE(c, nullptr);
  gpu::DeviceLimits limits = context_->device().limits();
  EXPECT_EQ(c->layout(), frame_data_layout(limits.min_uniform_buffer_offset_alignment,
                                           limits.min_storage_buffer_offset_alignment));
  EXPECT_TRUE(c->has_band_set());
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(c->staging_state(i), StagingState::Ready);
}

TEST_F(CompositorTest, TwoCompositorsShareOneCollieSheetInflatedOnce) {
  auto a = make();
  auto b = make();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The counter takes no compositor, so it also covers those that earlier tests made on the shared
  // context; it must still be 1.
  EXPECT_EQ(collie_inflations(), 1u);
  // Equal raw handles show that both use the very same view, not two copies with equal contents.
  EXPECT_EQ(a->collie_view().raw(), b->collie_view().raw());
}

TEST_F(CompositorTest, WithoutFourTimesMultisamplingWarnsOnceAndDrawsNoLiveBlades) {
  // Capturing has to begin before make(), because the warning is logged while the compositor is
  // created.
  grazeling_core::log::ScopedLogCapture capture;
  std::vector<gpu::TextureFormat> asked;
  auto c = make(CompositorOptions{[&](gpu::TextureFormat f) {
    asked.push_back(f);
    return false;
  }});
  ASSERT_NE(c, nullptr);
  // One entry means the callback was asked exactly once, and about the surface format.
  EXPECT_EQ(asked, std::vector{gpu::TextureFormat::Bgra8UnormSrgb});
  EXPECT_FALSE(c->has_band_set());
  std::vector<std::string> warnings;
  for (const std::string& line : capture.lines()) {
    if (line.find("WARN") != std::string::npos) warnings.push_back(line);
  }
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("grazeling_render::compositor: compositor: no 4x multisampling for "
                             "bgra8unorm-srgb"),
            std::string::npos)
      << warnings[0];

  // This plate does have a blade, so the missing live passes can only come from the missing band
  // set. Two frames show that it stays so after the first.
  BakedPlate p = plate(live_spec(32, 32));
  for (int frame = 0; frame < 2; ++frame) {
    render(*c, test_support::empty_frame(32, 32), p, 32, 32);
    const FrameReport& r = c->last_frame();
    EXPECT_FALSE(r.live || r.breeze || r.press || r.band) << "frame " << frame;
    // Without a band nothing splits the frame, so one draw_scene call covers all its rows.
    EXPECT_EQ(r.scenes, 1u);
  }
}

TEST_F(CompositorTest, PlatesWithoutLiveBladesOrSparedOnesDrawNoLivePasses) {
  auto c = make();
  ASSERT_NE(c, nullptr);
  test_support::PlateSpec plain;
  BakedPlate without = plate(plain);
  BakedPlate with = plate(live_spec(64, 48));
  struct Case {
    const char* name;
    const BakedPlate* plate;
    bool spare;
    std::uint64_t blades_bytes;
  };
  // Something is bound as the live blades in both cases: a 40-byte buffer when the plate has none,
  // and the plate's own single blade when they are spared. Sparing skips the passes but does not
  // change the binding.
  const Case cases[] = {{"plate without live blades", &without, false, 40},
                        {"live blades spared", &with, true, kLiveBladeBytes}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    st::FrameData frame = test_support::empty_frame(64, 48);
    // A press in use would call for the press map if blades were live, so its absence below is
    // down to the plate or the flag.
    frame.uniforms.pressCount.x = 1;
    frame.uniforms.press[0] = {0, 0, 1, 1};
    c->spare_live_blades = k.spare;
    render(*c, frame, *k.plate, 64, 48);
    const FrameReport& r = c->last_frame();
    EXPECT_FALSE(r.live || r.breeze || r.press || r.band);
    EXPECT_EQ(r.scenes, 1u);
    EXPECT_EQ(r.blades_bytes, k.blades_bytes);
  }
  // The flag keeps its value between frames, so it must be cleared by hand. The same compositor
  // then draws live blades again, which shows that sparing them leaves nothing switched off.
  c->spare_live_blades = false;
  render(*c, test_support::empty_frame(64, 48), with, 64, 48);
  EXPECT_TRUE(c->last_frame().live && c->last_frame().breeze && c->last_frame().band);
}

TEST_F(CompositorTest, AFrameWhoseBindGroupCannotBeMadeDrawsNothingAndLogsOnce) {
  auto c = make();
  ASSERT_NE(c, nullptr);
  const BakedPlate good = plate({});
  // A plate texture the frame cannot sample: its bind group fails validation.
  BakedPlate bad = plate({});
  // The texture has the good plate's size and format but only CopySrc usage. Without the texture
  // binding usage it cannot go into a bind group, and that is the one thing wrong with this plate.
  auto unsampled = context_->device().create_texture(
      "unsampled plate", gpu::TextureDesc{{good.plate.width(), good.plate.height(), 1},
                                          gpu::TextureFormat::Bgra8UnormSrgb, gpu::TextureUsage::CopySrc});
  ASSERT_TRUE(unsampled.has_value());
  auto unsampled_view = unsampled->create_view("unsampled plate");
  ASSERT_TRUE(unsampled_view.has_value());
  bad.plate = std::move(*unsampled);
  bad.plate_view = std::move(*unsampled_view);

  gpu::Device& device = context_->device();
  // CopyDst lets the test fill the target beforehand and CopySrc lets it read the target back; the
  // frame itself needs only RenderAttachment.
  auto target = device.create_texture(
      "target", gpu::TextureDesc{{64, 48, 1}, gpu::TextureFormat::Bgra8UnormSrgb,
                                 gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc |
                                     gpu::TextureUsage::CopyDst});
  ASSERT_TRUE(target.has_value());
  auto view = target->create_view("target");
  ASSERT_TRUE(view.has_value());
  // A uniform pattern in every byte, so that even a clear of the target would show up.
  const std::vector<std::byte> marked(64 * 48 * 4, std::byte{0x5a});
  context_->queue().write_texture(gpu::TextureWrite{&*target, 0, {}, 64 * 4, 48}, marked, {64, 48, 1});
  // Draws one frame and tells whether it was drawn. After an error the encoder is dropped without
  // being submitted, and there is nothing to recycle.
  auto frame_over = [&](const BakedPlate& p) {
    gpu::CommandEncoder encoder = device.create_command_encoder("frame");
    auto drawn = c->render_frame(test_support::empty_frame(64, 48), p, *view, 64, 48, encoder,
                                 context_->queue());
    if (drawn) {
      auto commands = encoder.finish("frame");
      EXPECT_TRUE(commands && context_->queue().submit(std::move(*commands)));
      c->recycle_staging();
    }
    return drawn.has_value();
  };

  // Opened only after the setup, so that the counts below hold nothing but lines logged by frames.
  grazeling_core::log::ScopedLogCapture capture;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(frame_over(bad)) << i;
  EXPECT_EQ(capture.lines().size(), 1u) << "one line for a run of undrawn frames";
  auto bytes = gpu::read_texture(device, *target);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_TRUE(std::equal(bytes->begin(), bytes->end(), marked.begin())) << "the target is left as it was";

  // A drawn frame ends the run of failures and logs nothing itself, so the next failure brings the
  // total from one line to two.
  EXPECT_TRUE(frame_over(good));
  EXPECT_FALSE(frame_over(bad));
  EXPECT_EQ(capture.lines().size(), 2u) << "a new run after a drawn frame logs again";
}

// A slot goes from Ready to InFlight when a frame writes through it, to Mapping in
// recycle_staging, and back to Ready once its mapping callback has run. With all three slots in
// flight, the fourth frame falls back to the queue instead of waiting.
TEST_F(CompositorTest, TheFourthFrameWithoutRecyclingWritesThroughTheQueue) {
  auto c = make();
  ASSERT_NE(c, nullptr);
  BakedPlate p = plate({});
  st::FrameData frame = test_support::empty_frame(64, 48);
  std::vector<bool> staged;
  for (int i = 0; i < 4; ++i) {
    render(*c, frame, p, 64, 48, /*recycle=*/false);
    staged.push_back(c->last_frame().staged);
  }
  EXPECT_EQ(staged, (std::vector<bool>{true, true, true, false}));
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(c->staging_state(i), StagingState::InFlight);
  c->recycle_staging();
  // Nothing polls the device between the recycle call and this check, so the callbacks have not
  // run yet and no slot can be Ready.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(c->staging_state(i), StagingState::Mapping);
  ASSERT_TRUE(context_->queue().wait_idle().has_value());
  // The frame's own poll lets the mappings finish.
  render(*c, frame, p, 64, 48);
  EXPECT_TRUE(c->last_frame().staged);
}

// Six frames: the first draws the map, two repeats reuse it, a moved press and then a moved
// rectangle each draw it once more, and a last repeat reuses it again.
TEST_F(CompositorTest, ThePressMapIsRedrawnOnlyWhenThePressesOrTheBreezeRectangleChange) {
  auto c = make();
  ASSERT_NE(c, nullptr);
  BakedPlate p = plate(live_spec(32, 32));
  st::FrameData frame = test_support::empty_frame(32, 32);
  frame.uniforms.pressCount.x = 1;
  frame.uniforms.press[0] = {0.0f, 0.0f, 1.0f, 1.0f};
  frame.uniforms.pressLook[0] = {1.0f, 0.0f, 0.0f, 0.3f};
  std::vector<bool> pressed;
  for (int i = 0; i < 3; ++i) {
    render(*c, frame, p, 32, 32);
    pressed.push_back(c->last_frame().press);
  }
  frame.uniforms.press[0].x = 0.5f;
  render(*c, frame, p, 32, 32);
  pressed.push_back(c->last_frame().press);
  // The same presses over a new breeze rectangle.
  p.live->breeze_rect = {-9.0f, -8.0f, 16.0f, 16.0f};
  render(*c, frame, p, 32, 32);
  pressed.push_back(c->last_frame().press);
  render(*c, frame, p, 32, 32);
  pressed.push_back(c->last_frame().press);
  EXPECT_EQ(pressed, (std::vector<bool>{true, false, false, true, true, false}));
}

TEST_F(CompositorTest, TheBreezeMapIsAllZeroWithoutWindCursorAndClouds) {
  auto c = make();
  ASSERT_NE(c, nullptr);
  BakedPlate p = plate(live_spec(32, 32));
  st::FrameData frame = test_support::empty_frame(32, 32);
  // wind.z is the strength. At zero, the direction and the gust values set here must add nothing
  // to the map.
  frame.uniforms.wind = {0.8f, 0.6f, 0.0f, 2.4f};
  frame.uniforms.gust = {0.3f, 0.1f, 0.7f, 0.2f};
  render(*c, frame, p, 32, 32);
  std::vector<std::uint16_t> texels = read_halves(c->breeze_map());
  ASSERT_EQ(texels.size(), 256u * 256 * 4);
  std::size_t nonzero = 0;
  // Converting to float first makes a negative zero count as zero, which comparing the raw bits
  // would not.
  for (std::uint16_t h : texels) nonzero += half_to_float(h) != 0.0f;
  EXPECT_EQ(nonzero, 0u);

  // With wind it is not.
  frame.uniforms.wind.z = 1.0f;
  render(*c, frame, p, 32, 32);
  texels = read_halves(c->breeze_map());
  nonzero = 0;
  for (std::uint16_t h : texels) nonzero += half_to_float(h) != 0.0f;
  // Two of the four channels hold exactly half of the 262144 values, so passing needs values other
  // than zero in at least three channels.
  EXPECT_GT(nonzero, texels.size() / 2);
}

TEST_F(CompositorTest, APressReachesToESquared6AndWithARippleTo49) {
  auto c = make();
  ASSERT_NE(c, nullptr);
  BakedPlate p = plate(live_spec(32, 32));
  struct Case {
    const char* name;
    grazeling_core::Vec4 look;
    float reach;  // e² beyond which nothing is pushed
  };
  // The press has a radius of 0.9, so e² is the squared distance over 0.81. The push ends at 0.9 *
  // sqrt(6), about 2.2 world units, without a ripple, and at 0.9 * 7 = 6.3 with one.
  const Case cases[] = {{"no ripple", {1.0f, 0.0f, 0.0f, 0.4f}, 6.0f},
                        {"ripple", {1.0f, 5.0f, 1.0f, 0.4f}, 49.0f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    st::FrameData frame = test_support::empty_frame(32, 32);
    frame.uniforms.pressCount.x = 1;
    frame.uniforms.press[0] = {0.0f, 0.0f, 1.0f / 0.9f, 1.0f / 0.9f};
    frame.uniforms.pressLook[0] = k.look;
    frame.uniforms.pressLean[0] = {0.6f, 0.2f, 0.0f, 0.0f};
    render(*c, frame, p, 32, 32);
    ASSERT_TRUE(c->last_frame().press);
    std::vector<std::uint16_t> texels = read_halves(c->press_map());
    ASSERT_EQ(texels.size(), 512u * 512 * 4);
    const Vec4 rect = p.live->breeze_rect;
    float max_inside_edge = 0.0f, max_beyond = 0.0f;
    for (std::uint32_t y = 0; y < 512; ++y) {
      for (std::uint32_t x = 0; x < 512; ++x) {
        // World position of the texel's centre, hence the added half.
        float wx = rect.x + (x + 0.5f) / 512.0f * rect.z;
        float wz = rect.y + (y + 0.5f) / 512.0f * rect.w;
        float e2 = (wx * wx + wz * wz) / (0.9f * 0.9f);
        const std::uint16_t* t = &texels[(std::size_t{y} * 512 + x) * 4];
        float push = std::hypot(half_to_float(t[0]), half_to_float(t[1]));
        // Texels within 2 % of the edge are left out, so rounding there cannot fail the test.
        // Beyond that the push must be exactly zero, not just small.
        if (e2 > k.reach * 1.02f) max_beyond = std::max(max_beyond, push);
        // This thin ring just inside the edge must hold some push; otherwise a reach that is too
        // short would pass as well.
        if (e2 > k.reach * 0.9f && e2 < k.reach * 0.98f) {
          max_inside_edge = std::max(max_inside_edge, push);
        }
      }
    }
    EXPECT_EQ(max_beyond, 0.0f);
    EXPECT_GT(max_inside_edge, 0.0f);
  }
}

TEST_F(CompositorTest, StillGrassShowsThePlateUnchangedAndTheSkyMeetsTheFirstStrip) {
  auto c = make();
  ASSERT_NE(c, nullptr);
  struct Case {
    const char* name;
    float sway;
    bool wind_and_cursor;
  };
  // Sway below 0.00004 copies the plate whatever moves; with sway, nothing moving leaves it too.
  const Case cases[] = {{"below the sway threshold", 0.00003f, true},
                        {"no wind, cursor or presses", 0.004f, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    test_support::PlateSpec plate_spec;
    plate_spec.sway = k.sway;
    BakedPlate p = plate(plate_spec);
    st::FrameData frame = test_support::empty_frame(64, 48);
    // 0.3 * 48 = 14.4, so the boundary falls inside a pixel row, where a gap between the sky and
    // the first strip would show the clear colour.
    frame.uniforms.counts.y = 0.3f;  // the top 30 % is sky and far hills
    if (k.wind_and_cursor) {
      frame.uniforms.wind = {1.0f, 0.0f, 2.0f, 2.4f};
      frame.uniforms.cursor = {0.0f, -15.0f, 5.0f, 1.0f};
    } else {
      frame.uniforms.wind = {1.0f, 0.0f, 0.0f, 2.4f};
    }
    Rendered r = render(*c, frame, p, 64, 48);
    ASSERT_EQ(r.bgra.size(), 64u * 48 * 4);
    int worst = 0;
    for (std::uint32_t y = 0; y < 48; ++y) {
      for (std::uint32_t x = 0; x < 64; ++x) {
        auto want = plate_spec.pixel(x, y);
        // The frame is read back as BGRA while the plate function gives RGBA, so red and blue are
        // swapped in the comparison.
        auto got = r.at(x, y);
        // Any pixel that neither the sky nor a strip covered keeps the clear colour.
        const int diffs[] = {got[2] - want[0], got[1] - want[1], got[0] - want[2], got[3] - want[3]};
        for (int d : diffs) worst = std::max(worst, std::abs(d));
      }
    }
    EXPECT_LE(worst, 1);
  }
}

TEST_F(CompositorTest, WindMovesGrassThatSways) {
  auto c = make();
  ASSERT_NE(c, nullptr);
  test_support::PlateSpec plate_spec;
  plate_spec.sway = 0.008f;
  BakedPlate p = plate(plate_spec);
  st::FrameData frame = test_support::empty_frame(64, 48);
  frame.uniforms.wind = {1.0f, 0.0f, 3.0f, 2.4f};
  Rendered r = render(*c, frame, p, 64, 48);
  std::size_t changed = 0;
  for (std::uint32_t y = 0; y < 48; ++y) {
    for (std::uint32_t x = 0; x < 64; ++x) {
      auto want = plate_spec.pixel(x, y);
      // More than 2 steps of green, above the single step of rounding that the still-grass test
      // allows.
      changed += std::abs(r.at(x, y)[1] - want[1]) > 2;
    }
  }
  // At least 769 of the 3072 pixels must have changed.
  EXPECT_GT(changed, 64u * 48 / 4);
}

TEST_F(CompositorTest, TheBandCopyPutsBandRowRAtFrameRowTopPlusR) {
  auto c = make();
  ASSERT_NE(c, nullptr);
  test_support::PlateSpec plate_spec = live_spec(64, 64);
  // Colours that step by 3 per row and column make a copy shifted by even one row differ. Green
  // stays at or below 3 * 63 = 189, so a value above 200 can only be the blade.
  plate_spec.pixel = [](std::uint32_t x, std::uint32_t y) {
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(3 * x), static_cast<std::uint8_t>(3 * y),
                                       60, 0};
  };
  BakedPlate p = plate(plate_spec);
  Rendered r = render(*c, test_support::empty_frame(64, 64), p, 64, 64);
  const FrameReport& report = c->last_frame();
  ASSERT_TRUE(report.band.has_value());
  const BandRows rows = *report.band;
  // The blade's box runs from 0.08 to 0.61 up the flat view: rows 24.96 to 58.88, three rows
  // to spare on each side.
  EXPECT_EQ(rows, (BandRows{21, 62}));
  // Those are rows 0 to 20 and rows 62 and 63.
  EXPECT_EQ(report.scenes, 2u);  // the rows above and below the band
  ASSERT_NE(c->band_texture(), nullptr);
  auto band = gpu::read_texture(context_->device(), *c->band_texture());
  ASSERT_TRUE(band.has_value()) << band.error().message();
  ASSERT_EQ(band->size(), std::size_t{64} * (rows.bottom - rows.top) * 4);
  bool blade_seen = false;
  for (std::uint32_t row = 0; row < rows.bottom - rows.top; ++row) {
    for (std::uint32_t x = 0; x < 64; ++x) {
      auto frame_px = r.at(x, rows.top + row);
      for (int ch = 0; ch < 4; ++ch) {
        // A fatal check stops at the first wrong channel instead of reporting thousands of them.
        ASSERT_EQ(frame_px[ch], static_cast<std::uint8_t>((*band)[(std::size_t{row} * 64 + x) * 4 + ch]))
            << "band row " << row << " x " << x;
      }
      blade_seen = blade_seen || frame_px[1] > 200;
    }
  }
  EXPECT_TRUE(blade_seen);
}

TEST_F(CompositorTest, ABandOverEveryRowLeavesNoScissoredDraw) {
  auto c = make();
  ASSERT_NE(c, nullptr);
  test_support::PlateSpec plate_spec = live_spec(32, 32);
  // A blade corner behind the camera plane makes the whole frame the band.
  plate_spec.view_proj.cols[3].w = 0.0f;
  BakedPlate p = plate(plate_spec);
  render(*c, test_support::empty_frame(32, 32), p, 32, 32);
  ASSERT_TRUE(c->last_frame().band.has_value());
  EXPECT_EQ(*c->last_frame().band, (BandRows{0, 32}));
  // No rows are left above or below the band, so draw_scene is not called in the frame pass at
  // all.
  EXPECT_EQ(c->last_frame().scenes, 0u);
}

st::SpriteInstance collie_sprite(float mirror) {
  st::SpriteInstance s{};
  // Centred in a 64 x 48 frame, so that mirroring the sprite maps column x to column 63 - x.
  s.pos = {32.0f, 24.0f, 24.0f, 16.0f};
  s.color = {1.0f, 1.0f, 1.0f, 1.0f};
  s.shape = {8.0f, 2.0f, 5.0f, 1.0f};  // standing, frame 2
  // The sign of the second value chooses the side the collie faces.
  s.extra = {0.5f, mirror, 0.0f, 0.0f};
  return s;
}

TEST_F(CompositorTest, SpritesOfKindThreeDrawNothingAndAMirroredCollieIsMirrored) {
  auto c = make();
  ASSERT_NE(c, nullptr);
  test_support::PlateSpec plate_spec;
  plate_spec.pixel = [](std::uint32_t, std::uint32_t) { return std::array<std::uint8_t, 4>{60, 120, 40, 90}; };
  BakedPlate p = plate(plate_spec);
  // Reference frame without sprites, for both the kind-three check and the count of pixels the
  // collie covers.
  Rendered plain = render(*c, test_support::empty_frame(64, 48), p, 64, 48);

  st::FrameData frame = test_support::empty_frame(64, 48);
  st::SpriteInstance snow{};
  snow.pos = {32.0f, 24.0f, 10.0f, 10.0f};
  snow.color = {1.0f, 1.0f, 1.0f, 1.0f};
  snow.shape = {3.0f, 0.0f, 0.0f, 1.0f};
  snow.extra = {0.5f, 1.0f, 0.0f, 0.0f};
  frame.sprites = {snow};
  frame.ground = 1;
  EXPECT_EQ(render(*c, frame, p, 64, 48).bgra, plain.bgra);

  frame.sprites = {collie_sprite(1.0f)};
  Rendered right = render(*c, frame, p, 64, 48);
  frame.sprites = {collie_sprite(-1.0f)};
  Rendered left = render(*c, frame, p, 64, 48);
  // Over a plate of one colour, so that the frames themselves are mirror images.
  std::size_t differs_from_plate = 0;
  for (std::uint32_t y = 0; y < 48; ++y) {
    for (std::uint32_t x = 0; x < 64; ++x) {
      auto a = right.at(x, y);
      auto b = left.at(63 - x, y);
      for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(a[ch], b[ch], 1) << x << "," << y;
      differs_from_plate += a != plain.at(x, y);
    }
  }
  // Two empty frames would also be mirror images, so the collie must really have covered some
  // pixels.
  EXPECT_GT(differs_from_plate, 100u);
}

TEST_F(CompositorTest, ALiveBladePushedOverLaysItsTipLower) {
  auto c = make();
  ASSERT_NE(c, nullptr);
  constexpr std::uint32_t kSize = 256;
  constexpr float kHeight = 0.8f;
  test_support::PlateSpec plate_spec = live_spec(kSize, kSize);
  plate_spec.blades = {test_support::test_blade(0.0f, 0.0f, 0.0f, kHeight, 0.3f)};
  plate_spec.runs = {{0, 1, 1, 1.0f}};
  // The rectangle has to contain the blade's root at the origin, because the push is read from the
  // breeze map there.
  plate_spec.breeze_rect = {-2.0f, -2.0f, 4.0f, 4.0f};
  BakedPlate p = plate(plate_spec);

  for (float strength : {0.0f, 1.0f, 2.5f}) {
    SCOPED_TRACE(strength);
    // No wind; a cursor far to the left with a huge radius pushes every blade the same way.
    st::FrameData frame = test_support::empty_frame(kSize, kSize);
    frame.uniforms.wind = {1.0f, 0.0f, 0.0f, 2.4f};
    frame.uniforms.cursor = {-1000.0f, 0.0f, 10000.0f, strength};
    Rendered r = render(*c, frame, p, kSize, kSize);

    // The CPU twin: the breeze map's push at the root (stored as half floats), times the
    // stiffness of a stiffness-0 blade.
    float push = 0.0f;
    if (strength > 0.0001f) {
      // Distance from the cursor to the root. Against a radius of 10000 the falloff is only
      // exp(-0.01), about 0.99.
      float dc = 1000.0f;
      float k = std::exp(-dc * dc / (10000.0f * 10000.0f)) * strength;
      push = half_to_float(float_to_half(dc / (dc + 0.05f) * k * 0.85f)) * 0.65f;
    }
    // Leaning lowers the tip and shortens the blade. Strength 1 gives a push near 0.547 and a tip
    // at about 0.609, row 100; strength 0 leaves the tip at 0.8, row 51; strength 2.5 brings it
    // down to about row 176.
    const float tip = kHeight * (1.0f - 0.28f * push) / std::sqrt(1.0f + 0.8f * push * push);
    const float expected_row = (1.0f - tip) * kSize;

    // If no blade is found this stays at 256, which the upper bound below rejects.
    std::uint32_t top = kSize;
    for (std::uint32_t y = 0; y < kSize && top == kSize; ++y) {
      for (std::uint32_t x = 0; x < kSize; ++x) {
        if (r.at(x, y)[1] > 128) {
          top = y;
          break;
        }
      }
    }
    // The tip is a point: the first covered pixel centre lies a little below it.
    EXPECT_GE(static_cast<float>(top) + 1.0f, expected_row);
    // For strength 1 the two bounds accept rows 100 to 106.
    EXPECT_LE(static_cast<float>(top), expected_row + 6.0f);
  }
}

TEST_F(CompositorTest, AFrameWithEverythingIsWrittenAsAPicture) {
  auto c = make();
  ASSERT_NE(c, nullptr);
  constexpr std::uint32_t kW = 320, kH = 200;
  test_support::PlateSpec plate_spec = live_spec(kW, kH);
  plate_spec.sway = 0.006f;
  plate_spec.pixel = [](std::uint32_t x, std::uint32_t y) {
    bool sky = y < 70;
    return sky ? std::array<std::uint8_t, 4>{120, 170, 230, 255}
               : std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(50 + x / 8),
                                             static_cast<std::uint8_t>(110 + y / 4), 40, 160};
  };
  // Replaces the single wide blade of live_spec with a row of 60 narrow ones, from x -0.9 to 0.87.
  plate_spec.blades.clear();
  for (int i = 0; i < 60; ++i) {
    plate_spec.blades.push_back(test_support::test_blade(-0.9f + 0.03f * i, 0.05f, 0.0f, 0.15f + 0.002f * (i % 7), 0.02f));
  }
  BakedPlate p = plate(plate_spec);
  st::FrameData frame = test_support::empty_frame(kW, kH);
  frame.uniforms.counts.y = 0.3f;
  frame.uniforms.wind = {0.9f, 0.3f, 1.2f, 2.4f};
  frame.sprites = {collie_sprite(1.0f)};
  frame.sprites[0].pos = {200.0f, 150.0f, 48.0f, 32.0f};
  frame.ground = 1;
  Rendered r = render(*c, frame, p, kW, kH);
  ASSERT_EQ(r.bgra.size(), std::size_t{kW} * kH * 4);
  std::vector<std::uint8_t> rgba(r.bgra.size());
  for (std::size_t i = 0; i < r.bgra.size(); i += 4) {
    rgba[i] = r.bgra[i + 2];
    rgba[i + 1] = r.bgra[i + 1];
    rgba[i + 2] = r.bgra[i];
    // The frame carries the plate's alpha, 160 over the grass, which would make the picture
    // see-through; full alpha avoids that.
    rgba[i + 3] = 255;
  }
  // Under the build folder, wherever the test program was started from.
  const std::filesystem::path folder = GRAZELING_TEST_OUTPUT;
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "compositor_frame.png").string();
  // stb returns 0 when it cannot write the file. Apart from the frame's size this is the only
  // check here; the picture is meant to be looked at.
  EXPECT_NE(stbi_write_png(path.c_str(), kW, kH, 4, rgba.data(), kW * 4), 0) << path;
}

}  // namespace
}  // namespace grazeling_render
