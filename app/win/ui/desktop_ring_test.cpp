/*
 * Checks the desktop ring's arithmetic on plain values first, then draws real frames on the test
 * GPU and reads their pixels back. The arithmetic tests cover the window's bounds, the backdrop
 * rectangle, the label scale tolerance, the present path and the bitmap conversion. The GPU tests
 * share a fixture that builds one layout, derives the bounds from it and uses those bounds both to
 * size the target and to find texels in the result. Bounds must therefore be computed after the
 * layout and configuration are set, and a new layout needs new bounds.
 */
#include "app/win/ui/desktop_ring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "app/testing/fake_text_drawing.h"
#include "app/testing/picture_dump.h"
#include "render/gpu/gpu_test_device.h"

namespace grazeling::win::ui {
namespace {

using ring_layout::DropRing;

// A ring of radius 60 around (cx, cy) with its natural centre there too, natural radius 50.
DropRing ring_at(double cx, double cy) {
  DropRing ring;
  ring.centre_x = ring.natural_x = cx;
  ring.centre_y = ring.natural_y = cy;
  ring.radius = 60.0;
  ring.natural_radius = 50.0;
  return ring;
}

// The window stays 1920 x 1080 pixels while the view is in unscaled units, so the caller has to
// pass the height that matches the scale: 1080 at 1.0, 720 at 1.5, 540 at 2.0.
RingWindowConfig config(float scale, double view_height) {
  RingWindowConfig c;
  c.rect = {0, 0, 1920, 1080};
  c.view_width = 1920.0 / scale;
  c.view_height = view_height;
  c.scale = scale;
  return c;
}

TEST(RingBounds, CoverTheRingInStepsOf32) {
  ring_layout::RingLayout layout;
  EXPECT_FALSE(ring_bounds(layout, config(1.0f, 1080.0))) << "no ring";
  layout.current = ring_at(500.0, 400.0);
  const auto b = ring_bounds(layout, config(1.0f, 1080.0));
  ASSERT_TRUE(b);
  // e = 1.05 · 60 + 28.8 + 0.38 · 50 = 110.8; x 389.2..610.8, y 255.2..544.8, 12 more around.
  EXPECT_EQ(b->left, 377);
  // Ring coordinates grow upwards and window pixels downwards, so the ring's highest edge gives
  // the top: 1080 - (544.8 + 12) = 523.2, floored to 523.
  EXPECT_EQ(b->top, static_cast<int>(std::floor(1080.0 - 556.8)));
  EXPECT_EQ((b->right - b->left) % 32, 0);
  EXPECT_EQ((b->bottom - b->top) % 32, 0);
  // Left and top are exact, while right and bottom are only lower limits, because rounding up to
  // steps of 32 grows the rectangle on those sides. Here 377 to 623 needs 246 pixels and gets 256.
  EXPECT_GE(b->right, static_cast<int>(std::ceil(622.8)));
  EXPECT_GE(b->bottom, static_cast<int>(std::ceil(1080.0 - 243.2)));
}

TEST(RingBounds, ScaleLabelsLeavingRingsAndTheTopLeftCorner) {
  ring_layout::RingLayout layout;
  DropRing ring = ring_at(500.0, 400.0);
  // A label centre is an offset from the ring's centre, so the right edge must reach 500 + 300 +
  // 30 + 12 = 842, well past the 622.8 the ring alone needs.
  ring.label_centres = {{0, 300.0, 0.0}};  // far right of the ring, no box: 30 × 12.5 halves
  layout.current = ring;
  const auto wide = ring_bounds(layout, config(1.0f, 1080.0));
  ASSERT_TRUE(wide);
  EXPECT_GE(wide->right, 500 + 300 + 30 + 12);

  layout.current = ring_at(500.0, 400.0);
  // A ring that is still leaving counts as much as the current one: the left edge comes from the
  // ring at 500 (2 x 377.2 = 754.4, floored to 754) and the right from the one at 900 (2 x 1022.8
  // = 2045.6, so at least 2046).
  layout.leaving.push_back(ring_at(900.0, 400.0));
  const auto both = ring_bounds(layout, config(2.0f, 540.0));
  ASSERT_TRUE(both);
  EXPECT_EQ(both->left, static_cast<int>(std::floor(2.0 * (500.0 - 110.8 - 12.0))));
  EXPECT_GE(both->right, static_cast<int>(std::ceil(2.0 * (900.0 + 110.8 + 12.0))));

  // A ring at the top-left corner of the screen reaches past it: a negative origin, and the
  // size still in steps of 32.
  layout = {};
  layout.current = ring_at(20.0, 1070.0);
  const auto corner = ring_bounds(layout, config(1.0f, 1080.0));
  ASSERT_TRUE(corner);
  EXPECT_LT(corner->left, 0);
  EXPECT_LT(corner->top, 0);
  EXPECT_EQ((corner->right - corner->left) % 32, 0);
  EXPECT_EQ((corner->bottom - corner->top) % 32, 0);

  // A degenerate ring still gets a 32 × 32 surface.
  DropRing tiny;
  layout.current = tiny;
  // Without a configuration there is no scale or view height to use, yet the bounds must still
  // come back with a usable size.
  const auto small = ring_bounds(layout, std::nullopt);
  ASSERT_TRUE(small);
  EXPECT_GE(small->right - small->left, 32);
  EXPECT_EQ((small->right - small->left) % 32, 0);
}

// One string lets a single EXPECT_EQ compare all four fields and print them together when they
// differ.
std::string text_of(const glass::Region& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

// The corner is rounded down and the size rounded up with one texel added, so 64 x 32 becomes 65 x
// 33. At scale 0 the floor of 0.01 applies: the corner (1, 0.5) becomes (1, 0) and the size 0.64 x
// 0.32 becomes 2 x 2.
TEST(RingBackdrop, SourceRectangleInFrameTexels) {
  const PixelRect b{100, 50, 164, 82};
  EXPECT_EQ(text_of(backdrop_source(b, 1.0f)), text_of(glass::Region{100, 50, 65, 33}));
  EXPECT_EQ(text_of(backdrop_source(b, 0.5f)), text_of(glass::Region{50, 25, 33, 17}));
  EXPECT_EQ(text_of(backdrop_source(b, 0.0f)), text_of(glass::Region{1, 0, 2, 2})) << "at least 0.01";
  EXPECT_EQ(text_of(backdrop_source(b, std::numeric_limits<float>::quiet_NaN())), text_of(glass::Region{0, 0, 1, 1}))
      << "NaN: 0 for the corner, 1 for the size";
}

TEST(RingLabels, ScaleToleranceOfTheCache) {
  EXPECT_FALSE(labels_stale(1.5f, 1.5005f)) << "0.0005 keeps the labels";
  EXPECT_TRUE(labels_stale(1.5f, 1.502f)) << "0.002 drops them";
  EXPECT_TRUE(labels_stale(0.0f, 1.0f)) << "the first scale";
}

// Composition needs both conditions at once, so the table walks all four combinations of the two
// backends and the flag.
TEST(RingPresentPath, ComposedOnlyOnDirect3D12WithVisualSurfaces) {
  struct Case {
    gpu::Backend backend;
    bool visual_surfaces;
    RingPresentPath path;
  } cases[] = {{gpu::Backend::Dx12, true, RingPresentPath::Composition},
               {gpu::Backend::Dx12, false, RingPresentPath::Layered},
               {gpu::Backend::Vulkan, true, RingPresentPath::Layered},
               {gpu::Backend::Vulkan, false, RingPresentPath::Layered}};
  for (const Case& c : cases) {
    EXPECT_EQ(choose_ring_present_path(c.backend, c.visual_surfaces), c.path)
        << gpu::backend_name(c.backend) << " " << c.visual_surfaces;
  }
  EXPECT_EQ(choose_ring_present_path(gpu::Backend::Dx12, kGpuLayerHasVisualSurfaces), RingPresentPath::Layered)
      << "this GPU layer makes no surface for a visual";
  EXPECT_EQ(ring_present_path_name(RingPresentPath::Layered), "a layered bitmap");
}

// Colours are cut down to their alpha, not multiplied by it: 10, 20, 30 under alpha 40 stay as
// they are, while 90, 80, 70 under alpha 60 all become 60. The last four bytes of each input row
// are padding and must not reach the output, which is why the 9s are absent from it.
TEST(LayeredBitmap, RowsArePackedTopDownAndNoColourExceedsItsAlpha) {
  // Two rows of two texels, padded to 12 bytes a row.
  const std::uint8_t in[] = {10, 20, 30, 40, 90, 80, 70, 60, 0, 0, 0, 0,
                             255, 0, 0, 128, 0, 0, 0, 0, 9, 9, 9, 9};
  std::vector<std::byte> frame(sizeof in);
  std::memcpy(frame.data(), in, sizeof in);
  std::vector<std::uint8_t> out(16, 0xEE);
  layered_bitmap_rows(frame, 12, 2, 2, out);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{10, 20, 30, 40, 60, 60, 60, 60, 128, 0, 0, 128, 0, 0, 0, 0}));
  // The frame needs 2 x 2 x 4 = 16 bytes, so 15 is the largest size that must be refused.
  std::vector<std::uint8_t> small(15, 0xEE);
  layered_bitmap_rows(frame, 12, 2, 2, small);
  EXPECT_EQ(small[0], 0xEE) << "a bitmap too small for the frame is left alone";
}

// The ring frame drawn headless: two drops and a label of a ring near the top-left of a
// 1.5-scale screen, into the ring's bgra8unorm surface format (the shader encodes sRGB) and,
// for comparison, into bgra8unorm-srgb.
class RingFrameGpu : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests may use the GPU pointer
  // without checking it again.
  void SetUp() override {
    gpu_ = gpu::test_support::test_gpu();
    ASSERT_NE(gpu_, nullptr) << gpu::test_support::test_gpu_error();
    DropRing ring = ring_at(200.0, 600.0);
    for (const RingSlot slot : {RingSlot{1}, RingSlot{5}}) {
      ring_layout::RingDrop d;
      d.slot = slot;
      d.x.position = slot == 1 ? -50.0 : 50.0;
      d.y.position = 0.0;
      d.scale.position = 1.0;
      d.opacity.position = 1.0;
      // Only slot 1 gets a visible label and a label centre, so the gathered glass holds two drops
      // but one label.
      d.label.position = slot == 1 ? 0.9 : 0.0;
      ring.group.drops.push_back(d);
    }
    ring.label_centres = {{1, -50.0, 40.0}};
    layout_.current = ring;
    config_ = config(1.5f, 720.0);
    // The layout always has a current ring at this point, so the optional holds a value. The left
    // edge is (200 - 122.8) x 1.5 = 115.8, floored to 115, which puts the drop centres at x 110
    // and 260 on the surface.
    bounds_ = *ring_bounds(layout_, config_);
  }

  // Returns the target's pixels as rows of width x 4 bytes with no padding, the form that at()
  // indexes. The checks are EXPECT because gtest's ASSERT macros can't be used in a function that
  // returns a value.
  std::vector<std::uint8_t> draw(gpu::TextureFormat format, const LabelCache& labels) {
    gpu::Device& device = gpu_->device;
    const auto width = static_cast<std::uint32_t>(bounds_.right - bounds_.left);
    const auto height = static_cast<std::uint32_t>(bounds_.bottom - bounds_.top);
    auto overlay = glass::GlassOverlay::create(device, format);
    EXPECT_TRUE(overlay) << overlay.error().message();
    auto texture = device.create_texture(
        "ring test target", gpu::TextureDesc{{width, height, 1}, format,
                                             gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc});
    EXPECT_TRUE(texture) << texture.error().message();
    auto view = texture->create_view("ring test target");
    gpu::CommandEncoder encoder = device.create_command_encoder("desktop ring");
    encode_ring_glass(device, device.queue(), encoder, *overlay, *view, width, height,
                      ring_scale(config_), ring_window_glass(layout_, config_, bounds_), labels, nullptr);
    auto commands = encoder.finish("desktop ring");
    EXPECT_TRUE(commands);
    EXPECT_TRUE(device.queue().submit(std::move(*commands)));
    auto read = gpu::read_texture(device, *texture);
    EXPECT_TRUE(read) << read.error().message();
    std::vector<std::uint8_t> out(read->size());
    std::memcpy(out.data(), read->data(), out.size());
    grazeling::testing_support::dump_bgra_over_grey(
        format == gpu::TextureFormat::Bgra8Unorm ? "ring_frame" : "ring_frame_srgb", out, width, height);
    return out;
  }

  std::uint32_t width() const { return static_cast<std::uint32_t>(bounds_.right - bounds_.left); }
  // Truncates the coordinates to a texel and does no range check, so the point must lie on the
  // surface. The pointer reads as blue, green, red, alpha and lives only as long as the pixel
  // vector.
  const std::uint8_t* at(const std::vector<std::uint8_t>& px, double x, double y) const {
    return &px[(static_cast<std::size_t>(y) * width() + static_cast<std::size_t>(x)) * 4];
  }

  // Borrowed from the test support code; the fixture never deletes it.
  gpu::test_support::TestGpu* gpu_ = nullptr;
  ring_layout::RingLayout layout_;
  std::optional<RingWindowConfig> config_;
  PixelRect bounds_;
};

TEST_F(RingFrameGpu, DropsAndLabelsLandWhereGatheredAndTheRestStaysClear) {
  testing_support::FakeTextDrawing text;
  LabelCache labels;
  const RingGlass glass = ring_window_glass(layout_, config_, bounds_);
  ASSERT_EQ(glass.drops.size(), 2u);
  ASSERT_EQ(glass.labels.size(), 1u);
  fill_label_cache(labels, glass, text, ring_scale(config_), gpu_->device, gpu_->device.queue());
  ASSERT_TRUE(labels.contains(1));
  // The name is rasterised at the screen's scale: 39 x 1.5 = 58.5, rounded up to 59 texels.
  EXPECT_EQ(labels.at(1).width, static_cast<std::uint32_t>(std::ceil((7 * 5 + 4) * 1.5)));
  // The same names at the same scale again: the count of drawn names has to stay at 1.
  fill_label_cache(labels, glass, text, ring_scale(config_), gpu_->device, gpu_->device.queue());
  EXPECT_EQ(text.rasterised, 1) << "a cached name is not drawn again";

  const auto plain = draw(gpu::TextureFormat::Bgra8Unorm, labels);
  const auto srgb = draw(gpu::TextureFormat::Bgra8UnormSrgb, labels);
  ASSERT_EQ(plain.size(), srgb.size());
  // Drop centres, (cx ± 50) · 1.5 - left and (720 - 600) · 1.5 - top, are covered.
  for (const auto& d : glass.drops) {
    EXPECT_FLOAT_EQ(d.y, static_cast<float>(120 * 1.5 - bounds_.top));
    EXPECT_GT(at(plain, d.x, d.y)[3], 20) << "drop at " << d.x;
    // The shader's own sRGB encoding matches the hardware's away from overlaps.
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(at(plain, d.x, d.y)[c], at(srgb, d.x, d.y)[c], 2) << "channel " << c;
    }
  }
  // The label's centre shows its white name layer.
  const RingLabel& label = glass.labels[0];
  const auto* name = at(plain, label.rect.x + label.rect.width / 2, label.rect.y + label.rect.height / 2);
  EXPECT_GT(name[3], 100);
  EXPECT_GT(name[0], 100);
  // A corner of the surface stays transparent.
  EXPECT_EQ(at(plain, 1, 1)[3], 0);
  EXPECT_EQ(at(plain, width() - 2, 1)[3], 0);
}

TEST_F(RingFrameGpu, LayeredFramesShowTheNewestFinishedFrameAndSkipAFailedOne) {
  gpu::Device& device = gpu_->device;
  // The callback marks frame 1's read-back as failed. Frames are numbered from 1.
  LayeredFrames frames([](std::uint64_t frame) { return frame == 1; });
  ASSERT_TRUE(frames.fit(device, width(), static_cast<std::uint32_t>(bounds_.bottom - bounds_.top)));
  auto overlay = glass::GlassOverlay::create(device, kLayeredFrameFormat);
  ASSERT_TRUE(overlay) << overlay.error().message();
  // Follows the order one frame needs: claim a buffer, draw the glass, encode the copy after it,
  // submit, then report whether the submit worked. Returns nothing when no buffer could be
  // claimed.
  const auto submit_frame = [&]() -> std::optional<std::uint64_t> {
    const auto frame = frames.begin_frame();
    if (!frame) return std::nullopt;
    gpu::CommandEncoder encoder = device.create_command_encoder("desktop ring");
    encode_ring_glass(device, device.queue(), encoder, *overlay, frames.view(), frames.width(), frames.height(),
                      ring_scale(config_), ring_window_glass(layout_, config_, bounds_), {}, nullptr);
    frames.encode_copy(encoder);
    auto commands = encoder.finish("desktop ring");
    frames.submitted(commands && device.queue().submit(std::move(*commands)));
    return frame;
  };
  std::vector<std::uint8_t> shown;
  const auto take = [&](std::span<const std::byte> rows, std::uint32_t row_bytes) {
    // The vector must have its full size before the conversion, which leaves a bitmap that is too
    // small untouched.
    shown.assign(std::size_t{frames.width()} * frames.height() * 4, 0);
    layered_bitmap_rows(rows, row_bytes, frames.width(), frames.height(), shown);
  };
  constexpr double kLongWaitS = 10.0;  // returns as soon as the frame's read-back ended

  EXPECT_EQ(submit_frame(), 1u);
  EXPECT_FALSE(frames.take_newest(device, kLongWaitS, take)) << "the failed read-back is skipped";
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(submit_frame(), 2u);
  ASSERT_TRUE(frames.take_newest(device, kLongWaitS, take));
  EXPECT_EQ(frames.shown_frame(), 2u);
  // Drawn with an empty label cache, as the layered frames are, and passed through the same
  // conversion below, so the two bitmaps can be compared byte for byte.
  const auto plain = draw(kLayeredFrameFormat, {});
  std::vector<std::byte> drawn(plain.size());
  std::memcpy(drawn.data(), plain.data(), plain.size());
  std::vector<std::uint8_t> want(plain.size());
  layered_bitmap_rows(drawn, frames.width() * 4, frames.width(), frames.height(), want);
  EXPECT_TRUE(shown == want) << "the bitmap is the frame as drawn";
  const RingGlass glass = ring_window_glass(layout_, config_, bounds_);
  for (const auto& d : glass.drops) EXPECT_GT(shown[(static_cast<std::size_t>(d.y) * width() + static_cast<std::size_t>(d.x)) * 4 + 3], 20);

  // Both buffers in flight: no third frame is drawn; the newest finished one is shown.
  EXPECT_EQ(submit_frame(), 3u);
  // Two frames can be in flight here only because the failed frame 1 gave its buffer back.
  EXPECT_EQ(submit_frame(), 4u);
  EXPECT_FALSE(submit_frame()) << "every buffer waits on the GPU";
  ASSERT_TRUE(frames.take_newest(device, kLongWaitS, take));
  EXPECT_EQ(frames.shown_frame(), 4u);
  EXPECT_FALSE(frames.take_newest(device, kLongWaitS, take)) << "frame 3 is older than the one shown";
  // The refused attempt used up no number, so the next frame is 5 and not 6.
  EXPECT_EQ(submit_frame(), 5u) << "both buffers are free again";
}

TEST_F(RingFrameGpu, LabelsWithoutANameTextureAreNotDrawn) {
  const auto without = draw(gpu::TextureFormat::Bgra8Unorm, {});
  // The label is still gathered, and at(0) would throw if it were not, so the clear texel comes
  // from the drawing step leaving it out.
  const RingLabel label = ring_window_glass(layout_, config_, bounds_).labels.at(0);
  EXPECT_EQ(at(without, label.rect.x + label.rect.width / 2, label.rect.y + label.rect.height / 2)[3], 0);
}

}  // namespace
}  // namespace grazeling::win::ui
