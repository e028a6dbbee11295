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
  EXPECT_EQ(b->top, static_cast<int>(std::floor(1080.0 - 556.8)));
  EXPECT_EQ((b->right - b->left) % 32, 0);
  EXPECT_EQ((b->bottom - b->top) % 32, 0);
  EXPECT_GE(b->right, static_cast<int>(std::ceil(622.8)));
  EXPECT_GE(b->bottom, static_cast<int>(std::ceil(1080.0 - 243.2)));
}

TEST(RingBounds, ScaleLabelsLeavingRingsAndTheTopLeftCorner) {
  ring_layout::RingLayout layout;
  DropRing ring = ring_at(500.0, 400.0);
  ring.label_centres = {{0, 300.0, 0.0}};  // far right of the ring, no box: 30 × 12.5 halves
  layout.current = ring;
  const auto wide = ring_bounds(layout, config(1.0f, 1080.0));
  ASSERT_TRUE(wide);
  EXPECT_GE(wide->right, 500 + 300 + 30 + 12);

  layout.current = ring_at(500.0, 400.0);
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
  const auto small = ring_bounds(layout, std::nullopt);
  ASSERT_TRUE(small);
  EXPECT_GE(small->right - small->left, 32);
  EXPECT_EQ((small->right - small->left) % 32, 0);
}

std::string text_of(const glass::Region& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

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

// The ring frame drawn headless: two drops and a label of a ring near the top-left of a
// 1.5-scale screen, into the ring's bgra8unorm surface format (the shader encodes sRGB) and,
// for comparison, into bgra8unorm-srgb.
class RingFrameGpu : public ::testing::Test {
 protected:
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
      d.label.position = slot == 1 ? 0.9 : 0.0;
      ring.group.drops.push_back(d);
    }
    ring.label_centres = {{1, -50.0, 40.0}};
    layout_.current = ring;
    config_ = config(1.5f, 720.0);
    bounds_ = *ring_bounds(layout_, config_);
  }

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
  const std::uint8_t* at(const std::vector<std::uint8_t>& px, double x, double y) const {
    return &px[(static_cast<std::size_t>(y) * width() + static_cast<std::size_t>(x)) * 4];
  }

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
  EXPECT_EQ(labels.at(1).width, static_cast<std::uint32_t>(std::ceil((7 * 5 + 4) * 1.5)));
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

TEST_F(RingFrameGpu, LabelsWithoutANameTextureAreNotDrawn) {
  const auto without = draw(gpu::TextureFormat::Bgra8Unorm, {});
  const RingLabel label = ring_window_glass(layout_, config_, bounds_).labels.at(0);
  EXPECT_EQ(at(without, label.rect.x + label.rect.width / 2, label.rect.y + label.rect.height / 2)[3], 0);
}

}  // namespace
}  // namespace grazeling::win::ui
