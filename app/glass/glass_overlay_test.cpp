/*
 * Renders small scenes on a real GPU device and checks the pixels read back from it. The fixture
 * makes overlays, targets and source pictures, and its helpers record, submit and read textures as
 * bytes or as linear colours. Each helper draw clears the target first, so one target can serve
 * several cases in a test. Some tests also dump their picture under a name for viewing. The later
 * tests cover backdrop sets, first their sizes and clipping, then the softened copy and its
 * bending through a drop.
 */
#include "app/glass/glass_overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/testing/picture_dump.h"
#include "render/gpu/gpu_test_device.h"
#include "render/half.h"

namespace grazeling::glass {
namespace {

using gpu::TextureFormat;

struct Pixel {
  float r = 0, g = 0, b = 0, a = 0;  // linear, premultiplied
};

// Undoes the sRGB transfer for one colour byte, with the curve's straight part near black: 128
// gives about 0.216. Alpha is not encoded and must not pass through here.
float decode(std::uint8_t byte) {
  const float c = byte / 255.0f;
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Keeps the size next to the texture because draw and at need it to address pixels.
struct Target {
  gpu::Texture texture;
  gpu::TextureView view;
  std::uint32_t width = 0, height = 0;
};

class GlassOverlayTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests may use gpu_ without
  // checking it. Without a device they fail rather than being skipped.
  void SetUp() override {
    gpu_ = gpu::test_support::test_gpu();
    ASSERT_NE(gpu_, nullptr) << gpu::test_support::test_gpu_error();
  }

  gpu::Device& device() { return gpu_->device; }

  GlassOverlay overlay(TextureFormat format) {
    auto made = GlassOverlay::create(device(), format);
    // The text after the check is evaluated only when it fails, so error() is not asked of a good
    // result.
    EXPECT_TRUE(made.has_value()) << made.error().message();
    return std::move(*made);
  }

  // The usages cover each role a target plays here: drawn to, written by picture, and copied from
  // when it is read back or captured.
  Target target(TextureFormat format, std::uint32_t width, std::uint32_t height) {
    auto texture = device().create_texture(
        "glass test target",
        gpu::TextureDesc{{width, height, 1}, format,
                         gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc |
                             gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding});
    EXPECT_TRUE(texture.has_value()) << texture.error().message();
    auto view = texture->create_view("glass test target");
    EXPECT_TRUE(view.has_value()) << view.error().message();
    return {std::move(*texture), std::move(*view), width, height};
  }

  // A BGRA 8-bit unorm picture whose texel (x, y) has the grey value shade(x, y).
  template <class Shade>
  gpu::Texture picture(std::uint32_t width, std::uint32_t height, Shade shade) {
    Target t = target(TextureFormat::Bgra8Unorm, width, height);
    std::vector<std::uint8_t> bytes(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        std::uint8_t* p = &bytes[(std::size_t{y} * width + x) * 4];
        p[0] = p[1] = p[2] = shade(x, y);
        p[3] = 255;
      }
    }
    // The rows are packed without padding, width * 4 bytes each.
    device().queue().write_texture(gpu::TextureWrite{&t.texture, 0, {}, width * 4, height},
                                   std::as_bytes(std::span(bytes)), {width, height, 1});
    // A member of a local object is not moved implicitly on return, so the move is spelled out;
    // the view is dropped with the rest of the target.
    return std::move(t.texture);
  }

  // Draws with a fresh encoder, submits and checks the encoder recorded no error.
  template <class Record>
  void run(Record record) {
    // The fatal checks below leave only this function, not the test that called it, so a test goes
    // on to its own checks after such a failure.
    gpu::CommandEncoder encoder = device().create_command_encoder("glass test");
    record(encoder);
    auto commands = encoder.finish("glass test");
    ASSERT_TRUE(commands.has_value()) << commands.error().message();
    auto submitted = device().queue().submit(std::move(*commands));
    ASSERT_TRUE(submitted.has_value()) << submitted.error().message();
  }

  void draw(GlassOverlay& o, Target& t, std::span<const GlassElement> elements,
            std::span<const BackdropSet> backdrops = {}, float px = 1.0f) {
    run([&](gpu::CommandEncoder& encoder) {
      o.draw(device(), device().queue(), encoder, t.view, t.width, t.height, px, backdrops,
             elements, true);
    });
  }

  // A failed read is reported and gives an empty vector, which the loops in pixels then pass over.
  std::vector<std::uint8_t> bytes(const gpu::Texture& texture) {
    auto read = gpu::read_texture(device(), texture);
    EXPECT_TRUE(read.has_value()) << read.error().message();
    std::vector<std::uint8_t> out(read ? read->size() : 0);
    if (read) std::memcpy(out.data(), read->data(), out.size());
    return out;
  }

  // Linear premultiplied pixels of a BGRA target, sRGB-decoded.
  std::vector<Pixel> pixels(const Target& t, const std::string& picture_name = "") {
    const std::vector<std::uint8_t> raw = bytes(t.texture);
    if (!picture_name.empty()) {
      testing_support::dump_bgra_over_grey(picture_name, raw, t.width, t.height);
    }
    std::vector<Pixel> out;
    for (std::size_t i = 0; i + 3 < raw.size(); i += 4) {
      // Bytes lie in the order blue, green, red, alpha, so red comes from the third. Alpha is only
      // scaled to 0 to 1.
      out.push_back({decode(raw[i + 2]), decode(raw[i + 1]), decode(raw[i]), raw[i + 3] / 255.0f});
    }
    return out;
  }

  gpu::test_support::TestGpu* gpu_ = nullptr;
};

// Pixels are stored row by row from the top; the position is not checked and must lie inside the
// target.
Pixel at(const std::vector<Pixel>& p, const Target& t, std::uint32_t x, std::uint32_t y) {
  return p[std::size_t{y} * t.width + x];
}

// The default icon 7 has no symbol, so tests of the glass itself are not disturbed by white marks.
DropRecord plain_drop(float x, float y, float radius, std::uint32_t icon = 7) {
  DropRecord d;
  d.x = x, d.y = y, d.radius = radius, d.opacity = 1, d.icon = icon;
  return d;
}

GlassElement drops_element(std::vector<DropRecord> drops, float merge,
                           std::optional<std::size_t> backdrop = std::nullopt) {
  return GlassElement{backdrop, 1.0f, GlassDrops{std::move(drops), merge}};
}

// A float target stores whatever the shader writes, so it needs the encoding by hand just like a
// plain 8-bit one.
TEST_F(GlassOverlayTest, EncodesByHandOnlyForTargetsWithoutTheSrgbTransfer) {
  EXPECT_TRUE(overlay(TextureFormat::Bgra8Unorm).encode_srgb());
  EXPECT_TRUE(overlay(TextureFormat::Rgba16Float).encode_srgb());
  EXPECT_FALSE(overlay(TextureFormat::Bgra8UnormSrgb).encode_srgb());
}

// With no backdrop the glass can only tint what lies behind it, so the checks look at its colour
// and alpha together. The label's centre is (110, 32).
TEST_F(GlassOverlayTest, WithoutBackdropDropsAreMilkyAndLabelsDarkGlass) {
  GlassOverlay o = overlay(TextureFormat::Bgra8UnormSrgb);
  Target t = target(TextureFormat::Bgra8UnormSrgb, 160, 64);
  const GlassElement elements[] = {
      drops_element({plain_drop(32, 32, 20)}, 0),
      GlassElement{std::nullopt, 1.0f, GlassLabel{{70, 17, 80, 30}, {}}},
  };
  draw(o, t, elements);
  const std::vector<Pixel> p = pixels(t, "glass-plain");
  for (std::uint32_t x : {24u, 32u, 42u}) {
    SCOPED_TRACE(x);
    // Between the centre and the rim: white glass, premultiplied by its body, over its own
    // shadow.
    const Pixel body = at(p, t, x, 32);
    EXPECT_GE(body.r, 0.13f - 0.01f);
    EXPECT_LE(body.r, 0.23f + 0.01f);
    EXPECT_NEAR(body.g, body.r, 0.01f);
    EXPECT_NEAR(body.b, body.r, 0.01f);
    EXPECT_GT(body.a, body.r) << "see-through";
  }
  const Pixel label = at(p, t, 110, 32);
  // Glass of alpha 0.58 over a shadow of 0.10 gives 0.58 + 0.10 * 0.42 = 0.622. The shadow is
  // black, so it adds to alpha but not to the colours checked next.
  EXPECT_NEAR(label.a, 0.58f + 0.10f * (1 - 0.58f), 0.01f) << "over its own shadow";
  EXPECT_NEAR(label.r, 0.24f * 0.58f, 0.01f);
  EXPECT_NEAR(label.g, 0.27f * 0.58f, 0.01f);
  EXPECT_NEAR(label.b, 0.24f * 0.58f, 0.01f);
  EXPECT_EQ(at(p, t, 2, 2).a, 0.0f) << "far from every element";
}

// Draws the same pair of drops with a merge distance above and one below their gap, and looks at
// the midpoint, which neither disc covers by itself.
TEST_F(GlassOverlayTest, DropsCloserThanTheMergeDistanceFlowTogether) {
  GlassOverlay o = overlay(TextureFormat::Bgra8UnormSrgb);
  Target t = target(TextureFormat::Bgra8UnormSrgb, 64, 64);
  // The discs end 4 px apart, around x = 32.
  for (const float merge : {12.0f, 0.001f}) {
    SCOPED_TRACE(merge);
    const GlassElement element = drops_element({plain_drop(18, 32, 12), plain_drop(46, 32, 12)}, merge);
    draw(o, t, {&element, 1});
    const Pixel between = at(pixels(t), t, 32, 32);
    if (merge > 1) {
      EXPECT_GT(between.r, 0.1f) << "glass between the drops";
    } else {
      EXPECT_LT(between.r, 0.005f) << "only the drops' shadow between them";
    }
  }
}

// A radius of 0.2 with a visible icon must leave neither glass, shadow nor symbol. The helper
// clears the target, so nothing drawn means that each byte is zero.
TEST_F(GlassOverlayTest, DropsBelowAQuarterPixelChangeNothing) {
  GlassOverlay o = overlay(TextureFormat::Bgra8UnormSrgb);
  Target t = target(TextureFormat::Bgra8UnormSrgb, 32, 32);
  const GlassElement element = drops_element({plain_drop(16, 16, 0.2f, 0)}, 0);
  draw(o, t, {&element, 1});
  for (std::uint8_t byte : bytes(t.texture)) ASSERT_EQ(byte, 0);
}

// Each point is drawn twice, once with the symbol and once with icon 7 as a control. The control
// shows that the white comes from the symbol and not from the glass at that spot.
TEST_F(GlassOverlayTest, EachIconShowsWhiteInsideItsSymbol) {
  GlassOverlay o = overlay(TextureFormat::Bgra8UnormSrgb);
  Target t = target(TextureFormat::Bgra8UnormSrgb, 64, 64);
  struct Case {
    const char* name;
    std::uint32_t icon, x, y;
  };
  // Radius 24 around (32, 32): each point lies well inside its symbol.
  const Case cases[] = {{"cloud", 0, 33, 30}, {"leaf", 1, 33, 33}, {"sun", 2, 32, 32},
                        {"heart", 3, 32, 32}, {"moon", 4, 26, 36}, {"bolt", 5, 33, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::uint32_t icon : {c.icon, 7u}) {
      const GlassElement element = drops_element({plain_drop(32, 32, 24, icon)}, 0);
      draw(o, t, {&element, 1});
      const Pixel p = at(pixels(t, icon == 7 ? "" : std::string("glass-icon-") + c.name), t, c.x, c.y);
      if (icon == c.icon) {
        EXPECT_GT(p.r, 0.95f);
        EXPECT_GT(p.a, 0.95f);
      } else {
        EXPECT_LT(p.a, 0.3f) << "id 7 has no symbol";
      }
    }
  }
}

// Reads the button's middle from a float target, which does not round to 8 bits, so small changes
// of brightness can be told apart.
TEST_F(GlassOverlayTest, TheBarsButtonIsGreenBrighterHoveredDarkerPressed) {
  GlassOverlay o = overlay(TextureFormat::Rgba16Float);
  auto texture = device().create_texture(
      "glass test target",
      gpu::TextureDesc{{128, 64, 1}, TextureFormat::Rgba16Float,
                       gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc});
  ASSERT_TRUE(texture.has_value());
  auto view = texture->create_view("glass test target");
  ASSERT_TRUE(view.has_value());
  Target t{std::move(*texture), std::move(*view), 128, 64};
  // The overlay encodes by hand for this target: decode what it stored.
  const float green[3] = {0.77f, 0.91f, 0.61f};
  struct Case {
    const char* name;
    bool hover, pressed;
    float factor;
  };
  // The factor applies to linear light. Red 0.77 is about 0.554 linear, so the pressed button
  // should give about 0.465.
  for (const Case& c : {Case{"plain", false, false, 1.0f}, Case{"hovered", true, false, 1.1f},
                        Case{"pressed", false, true, 0.84f}}) {
    SCOPED_TRACE(c.name);
    GlassBar bar;
    bar.rect = {0, 0, 128, 64};
    bar.corner_radius = 16, bar.border_width = 1;
    bar.button = {32, 16, 64, 32};
    bar.button_radius = 16, bar.hover = c.hover, bar.pressed = c.pressed;
    const GlassElement element{std::nullopt, 1.0f, bar};
    draw(o, t, {&element, 1});
    auto raw = gpu::read_texture(device(), t.texture);
    ASSERT_TRUE(raw.has_value());
    std::uint16_t half[4];
    // A texel holds four 16-bit floats, 8 bytes in all. Row 32, column 64 of the 128 wide target
    // is the centre of the button.
    std::memcpy(half, raw->data() + (32 * 128 + 64) * 8, 8);
    for (int ch = 0; ch < 3; ++ch) {
      const float stored = grazeling_render::half_to_float(half[ch]);
      // The power part of the sRGB curve is enough, because all expected values lie far above its
      // straight part near black.
      const float linear = std::pow((stored + 0.055f) / 1.055f, 2.4f);
      EXPECT_NEAR(linear, srgb_to_linear(green[ch]) * c.factor, 0.005f) << "channel " << ch;
    }
    EXPECT_NEAR(grazeling_render::half_to_float(half[3]), 1.0f, 0.001f);
  }
}

// Draws the same elements to a plain and to an sRGB target and compares them after undoing each
// one's encoding. This checks that the shader's own encoding agrees with the hardware's.
TEST_F(GlassOverlayTest, HandEncodingMatchesAnSrgbTargetAndKeepsTransparentPixels) {
  GlassOverlay by_hand = overlay(TextureFormat::Bgra8Unorm);
  GlassOverlay by_target = overlay(TextureFormat::Bgra8UnormSrgb);
  // Elements that do not overlap: where they would, blending differs between the two.
  Target plain = target(TextureFormat::Bgra8Unorm, 200, 100);
  Target srgb = target(TextureFormat::Bgra8UnormSrgb, 200, 100);
  GlassBar bar;
  bar.rect = {4, 60, 192, 36};
  bar.corner_radius = 18, bar.border_width = 1;
  bar.button = {120, 64, 70, 28};
  bar.button_radius = 14;
  const GlassElement elements[] = {
      drops_element({plain_drop(24, 24, 10, 3), plain_drop(52, 24, 8, 2)}, 8),
      GlassElement{std::nullopt, 0.9f, GlassLabel{{110, 8, 60, 24}, {}}},
      GlassElement{std::nullopt, 1.0f, bar},
  };
  draw(by_hand, plain, elements);
  draw(by_target, srgb, elements);
  const std::vector<std::uint8_t> a = bytes(plain.texture), b = bytes(srgb.texture);
  testing_support::dump_bgra_over_grey("glass-elements-by-hand", a, plain.width, plain.height);
  ASSERT_EQ(a.size(), b.size());
  // By hand the colour is encoded before it is premultiplied, by the target after: compare
  // the straight linear colours wherever there is enough alpha to read them. The rims' light
  // is added beyond the alpha; the target clips such colours, so they are left out.
  int compared = 0;
  float worst = 0;
  for (std::size_t i = 0; i + 3 < a.size(); i += 4) {
    // Low alpha is left out because dividing by it magnifies the rounding of 8-bit values.
    if (a[i + 3] < 64 || std::max({a[i], a[i + 1], a[i + 2]}) > a[i + 3]) continue;
    ++compared;
    EXPECT_NEAR(a[i + 3], b[i + 3], 1);
    const float alpha_a = a[i + 3] / 255.0f, alpha_b = b[i + 3] / 255.0f;
    for (int ch = 0; ch < 3; ++ch) {
      // Divides by alpha first and decodes after, the reverse of the next line. An encoded grey of
      // 0.5 at alpha 0.5 is stored as about 64 by hand and 92 by the target, and both lines bring
      // it back to about 0.214.
      const float by_hand = srgb_to_linear(std::min(a[i + ch] / 255.0f / alpha_a, 1.0f));
      const float by_target = decode(b[i + ch]) / alpha_b;
      worst = std::max(worst, std::abs(by_hand - by_target));
    }
  }
  // Without this a run in which no pixel qualified would pass, since worst would still be 0.
  EXPECT_GT(compared, 1000);
  EXPECT_LT(worst, 0.03f);
  // The bar's rounded corner lies inside its quad but outside its shape.
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(a[(60 * 200 + 4) * 4 + ch], 0) << "channel " << ch;
}

// One element lies beyond the right edge and one beyond the top-left corner, so both directions
// are covered. The pass still runs for the clear and must end without an error.
TEST_F(GlassOverlayTest, AQuadOffTheTargetIsSkipped) {
  GlassOverlay o = overlay(TextureFormat::Bgra8UnormSrgb);
  Target t = target(TextureFormat::Bgra8UnormSrgb, 32, 32);
  const GlassElement elements[] = {
      GlassElement{std::nullopt, 1.0f, GlassLabel{{300, 10, 40, 20}, {}}},
      drops_element({plain_drop(-100, -100, 10, 0)}, 0),
  };
  draw(o, t, elements);  // a scissor outside the target would fail the pass
  for (std::uint8_t byte : bytes(t.texture)) ASSERT_EQ(byte, 0);
}

// The fade is black, so premultiplied colour stays 0 and only alpha shows it. Checking the first
// and last pixel, in opposite corners, shows that it reaches across the target.
TEST_F(GlassOverlayTest, AFadeDarkensEverythingByItsAlpha) {
  GlassOverlay o = overlay(TextureFormat::Bgra8UnormSrgb);
  Target t = target(TextureFormat::Bgra8UnormSrgb, 16, 16);
  const GlassElement fade{std::nullopt, 0.5f, GlassFade{}};
  draw(o, t, {&fade, 1});
  const std::vector<Pixel> p = pixels(t);
  for (const Pixel& px : {p.front(), p.back()}) {
    EXPECT_EQ(px.r, 0.0f);
    EXPECT_NEAR(px.a, 0.5f, 0.01f);
  }
}

// Sizes round up separately: 130 by 50 becomes 256 by 128, with a small copy of 33 by 17. The last
// request shows that a change of format replaces even copies that are large enough, and may make
// them smaller.
TEST_F(GlassOverlayTest, EnsureGrowsInStepsOf128AndKeepsLargeEnoughCopies) {
  BackdropSet set;
  ASSERT_TRUE(set.ensure(device(), TextureFormat::Bgra8UnormSrgb, 130, 50).has_value());
  EXPECT_EQ(set.full().width(), 256u);
  EXPECT_EQ(set.full().height(), 128u);
  EXPECT_EQ(set.small().width(), 33u);
  EXPECT_EQ(set.small().height(), 17u);
  // An unchanged raw handle is the sign that ensure kept the texture instead of making one of
  // equal size.
  const auto* first = set.full().raw();
  ASSERT_TRUE(set.ensure(device(), TextureFormat::Bgra8UnormSrgb, 200, 128).has_value());
  EXPECT_EQ(set.full().raw(), first) << "large enough already";
  ASSERT_TRUE(set.ensure(device(), TextureFormat::Rgba8UnormSrgb, 10, 10).has_value());
  EXPECT_EQ(set.full().width(), 128u) << "another format makes new copies";
  EXPECT_EQ(set.format(), TextureFormat::Rgba8UnormSrgb);
}

// The region covers x from -16 to 16 and y from -8 to 24, so 16 by 24 texels remain. At two texels
// per pixel the cuts of 16 and 8 move the origin by 8 and 4 pixels.
TEST_F(GlassOverlayTest, CaptureClipsToTheSourceAndMovesTheOrigin) {
  const gpu::Texture source = picture(64, 64, [](std::uint32_t, std::uint32_t) { return 128; });
  BackdropSet set;
  bool captured = false;
  run([&](gpu::CommandEncoder& encoder) {
    captured = set.capture_copy(device(), encoder, source, {-16, -8, 32, 32}, 100, 200, 2);
  });
  ASSERT_TRUE(captured);
  BackdropView v = set.view();
  EXPECT_TRUE(v.valid);
  EXPECT_EQ(set.format(), TextureFormat::Bgra8UnormSrgb) << "the sRGB twin of the source";
  EXPECT_FLOAT_EQ(v.origin_x, 108);
  EXPECT_FLOAT_EQ(v.origin_y, 204);
  EXPECT_FLOAT_EQ(v.texels_per_pixel, 2);
  EXPECT_EQ(v.full_width, 16u);
  EXPECT_EQ(v.full_height, 24u);

  run([&](gpu::CommandEncoder& encoder) {
    // Starting at x = 70, this region lies wholly to the right of the 64 texel source. The set was
    // valid before, so this also checks that a failed capture withdraws the old picture.
    captured = set.capture_copy(device(), encoder, source, {70, 0, 10, 10}, 0, 0, 1);
  });
  EXPECT_FALSE(captured);
  EXPECT_FALSE(set.valid());
}

// Half the texels are white, so the mean is 0.5 in linear light, a byte of about 188. Averaging
// the encoded bytes would give about 128, which decodes to 0.216 and fails, so the test also
// guards the use of the sRGB form.
TEST_F(GlassOverlayTest, SoftenGivesTheMeanOfACheckerboard) {
  GlassOverlay o = overlay(TextureFormat::Bgra8UnormSrgb);
  const gpu::Texture board =
      picture(64, 40, [](std::uint32_t x, std::uint32_t y) { return (x + y) % 2 ? 255 : 0; });
  BackdropSet set;
  run([&](gpu::CommandEncoder& encoder) {
    ASSERT_TRUE(set.capture_copy(device(), encoder, board, {0, 0, 64, 40}, 0, 0, 1));
    set.soften(device(), device().queue(), encoder, o);
  });
  EXPECT_EQ(set.view().small_width, 8u);
  EXPECT_EQ(set.view().small_height, 5u);
  const std::vector<std::uint8_t> small = bytes(set.small());
  for (std::uint32_t y = 0; y < 5; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) {
      SCOPED_TRACE(::testing::Message() << "small texel " << x << "," << y);
      // Rows are as wide as the texture, 17 texels, though only 8 of them are filled; stepping by
      // 8 would read the wrong texels.
      const std::uint8_t* p = &small[(std::size_t{y} * set.small().width() + x) * 4];
      EXPECT_NEAR(decode(p[0]), 0.5f, 0.02f);
      EXPECT_NEAR(decode(p[1]), 0.5f, 0.02f);
      EXPECT_EQ(p[3], 255);
    }
  }
}

// Looks at a drop over fine stripes and over flat grey. The flat scene is the control: bending
// cannot change an even picture, so a difference between red and blue there would come from the
// glass itself.
TEST_F(GlassOverlayTest, ABackdropIsBentAtTheDropsRim) {
  GlassOverlay o = overlay(TextureFormat::Bgra8UnormSrgb);
  Target t = target(TextureFormat::Bgra8UnormSrgb, 64, 64);
  struct Case {
    const char* name;
    bool striped;
  };
  for (const Case& c : {Case{"striped", true}, Case{"flat", false}}) {
    SCOPED_TRACE(c.name);
    const gpu::Texture scene = picture(64, 64, [&](std::uint32_t x, std::uint32_t) {
      // Stripes are two texels wide: columns 0 and 1 are black, 2 and 3 white, and so on. Such
      // narrow stripes make even a small shift between the colours visible.
      return c.striped ? ((x / 2) % 2 ? 255 : 0) : 128;
    });
    std::vector<BackdropSet> sets(1);
    run([&](gpu::CommandEncoder& encoder) {
      ASSERT_TRUE(sets[0].capture_copy(device(), encoder, scene, {0, 0, 64, 64}, 0, 0, 1));
      sets[0].soften(device(), device().queue(), encoder, o);
    });
    // The last argument picks backdrop 0, the only set, and the one before it is the merge
    // distance.
    const GlassElement element = drops_element({plain_drop(32, 32, 22)}, 0, 0);
    draw(o, t, {&element, 1}, sets);
    const std::vector<Pixel> p = pixels(t, std::string("glass-backdrop-") + c.name);
    EXPECT_NEAR(at(p, t, 32, 32).a, 1.0f, 0.01f) << "the glass is opaque over a backdrop";
    // The rim pulls red a little further out than blue: colour fringes over the stripes.
    float fringe = 0;
    // The drop's edge lies at 32 + 22 = 54, so this scans the eight pixels just inside it and
    // keeps the largest difference, as a single pixel could fall where both colours agree.
    for (std::uint32_t x = 46; x < 54; ++x) {
      const Pixel px = at(p, t, x, 32);
      fringe = std::max(fringe, std::abs(px.r - px.b));
    }
    if (c.striped) {
      EXPECT_GT(fringe, 0.02f);
    } else {
      EXPECT_LT(fringe, 0.005f);
    }
  }
}

}  // namespace
}  // namespace grazeling::glass
