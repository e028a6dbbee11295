/*
 * Checks the surface rules on hand-written capabilities, with no GPU device involved. A table
 * covers format, size and error order, and separate tests cover the alpha mode, the copy usage,
 * the decision to keep a surface and the description text. The helper that builds capabilities
 * defaults to a surface that meets the rules for wallpaper and preview, so a row spells out only
 * what it changes.
 */
#include "app/presentation/presentation.h"

#include <gtest/gtest.h>

#include <optional>

namespace grazeling::presentation {
namespace {

using gpu::CompositeAlphaMode;
using gpu::PresentMode;
using gpu::SurfaceCapabilities;
using gpu::TextureFormat;
using gpu::TextureUsage;

// The largest side allowed in these tests; the table tries it exactly and one above.
constexpr std::uint32_t kLimit = 8192;

// The defaults offer Fifo, Opaque and both usages. A ring always needs its own alpha list, since
// Opaque alone is refused for it.
SurfaceCapabilities caps(std::vector<TextureFormat> formats,
                         std::vector<PresentMode> present = {PresentMode::Fifo},
                         std::vector<CompositeAlphaMode> alpha = {CompositeAlphaMode::Opaque},
                         TextureUsage usages = TextureUsage::RenderAttachment |
                                               TextureUsage::CopySrc) {
  return {std::move(formats), std::move(present), std::move(alpha), usages};
}

// Offers the plain and the sRGB variant together, so the result shows which one a role prefers.
const SurfaceCapabilities kBgra = caps({TextureFormat::Bgra8Unorm, TextureFormat::Bgra8UnormSrgb});

// One row of the table. A format means the choice must succeed and views is compared; no format
// means it must fail and error is compared instead.
struct Case {
  const char* name;
  SurfaceCapabilities caps;
  bool view_formats;
  SurfaceRole role;
  std::uint32_t width, height;
  // The chosen format and view formats, or the start of the error.
  std::optional<TextureFormat> format;
  std::vector<TextureFormat> views;
  // Compared in full, and left empty in rows that expect a configuration.
  std::string error;
};

// Several rows would break more than one rule, and the expected message shows which is checked
// first. The row with size 0 by 0 also has no formats and no present modes, yet must report the
// size.
TEST(SurfaceChoice, FollowsTheRulesInOrder) {
  // Lists Opaque first, so the ring row passes only if PreMultiplied is looked up in the whole
  // list and not just at the front.
  const auto premultiplied = caps({TextureFormat::Rgba8Unorm}, {PresentMode::Fifo},
                                  {CompositeAlphaMode::Opaque, CompositeAlphaMode::PreMultiplied});
  const Case cases[] = {
      {"wallpaper without view formats takes the sRGB format", kBgra, false,
       SurfaceRole::Wallpaper, 800, 600, TextureFormat::Bgra8UnormSrgb, {}, ""},
      {"wallpaper with view formats takes the plain format viewed as sRGB", kBgra, true,
       SurfaceRole::Wallpaper, 800, 600, TextureFormat::Bgra8Unorm,
       {TextureFormat::Bgra8UnormSrgb}, ""},
      {"preview takes the sRGB format without view formats", kBgra, false, SurfaceRole::Preview,
       800, 600, TextureFormat::Bgra8UnormSrgb, {}, ""},
      {"preview takes the sRGB format with view formats too", kBgra, true, SurfaceRole::Preview,
       800, 600, TextureFormat::Bgra8UnormSrgb, {}, ""},
      {"ring prefers bgra8unorm, without a view",
       caps({TextureFormat::Rgba8Unorm, TextureFormat::Bgra8Unorm}, {PresentMode::Fifo},
            {CompositeAlphaMode::PreMultiplied}),
       true, SurfaceRole::Ring, 100, 100, TextureFormat::Bgra8Unorm, {}, ""},
      {"ring falls back to rgba8unorm", premultiplied, false, SurfaceRole::Ring, 100, 100,
       TextureFormat::Rgba8Unorm, {}, ""},
      {"ring without a plain 8-bit format",
       caps({TextureFormat::Bgra8UnormSrgb}, {PresentMode::Fifo},
            {CompositeAlphaMode::PreMultiplied}),
       false, SurfaceRole::Ring, 100, 100, std::nullopt, {}, "no 8-bit ring format"},
      {"mailbox only", caps({TextureFormat::Bgra8UnormSrgb}, {PresentMode::Mailbox}), false,
       SurfaceRole::Wallpaper, 800, 600, std::nullopt, {}, "no renderable FIFO surface"},
      {"no render attachment",
       caps({TextureFormat::Bgra8UnormSrgb}, {PresentMode::Fifo}, {CompositeAlphaMode::Opaque},
            TextureUsage::CopySrc),
       false, SurfaceRole::Wallpaper, 800, 600, std::nullopt, {}, "no renderable FIFO surface"},
      {"zero width", kBgra, false, SurfaceRole::Wallpaper, 0, 600, std::nullopt, {},
       "invalid surface size"},
      {"a side above the limit", kBgra, false, SurfaceRole::Preview, kLimit + 1, 600,
       std::nullopt, {}, "invalid surface size"},
      {"a side at the limit", kBgra, false, SurfaceRole::Preview, kLimit, 600,
       TextureFormat::Bgra8UnormSrgb, {}, ""},
      {"size is checked before the present mode", caps({}, {}), false, SurfaceRole::Wallpaper,
       0, 0, std::nullopt, {}, "invalid surface size"},
      {"ring without pre-multiplied alpha", caps({TextureFormat::Bgra8Unorm}), false,
       SurfaceRole::Ring, 100, 100, std::nullopt, {}, "unsupported alpha mode"},
      {"no alpha mode at all", caps({TextureFormat::Bgra8UnormSrgb}, {PresentMode::Fifo}, {}),
       false, SurfaceRole::Wallpaper, 800, 600, std::nullopt, {}, "no alpha mode"},
      {"only plain formats and no view formats", caps({TextureFormat::Bgra8Unorm}), false,
       SurfaceRole::Wallpaper, 800, 600, std::nullopt, {}, "no 8-bit sRGB surface or view"},
      {"only plain formats and no view formats, preview", caps({TextureFormat::Rgba8Unorm}),
       false, SurfaceRole::Preview, 800, 600, std::nullopt, {}, "no 8-bit sRGB surface or view"},
      {"preview takes a plain format viewed as sRGB when nothing else is offered",
       caps({TextureFormat::Rgba8Unorm}), true, SurfaceRole::Preview, 800, 600,
       TextureFormat::Rgba8Unorm, {TextureFormat::Rgba8UnormSrgb}, ""},
  };
  for (const Case& c : cases) {
    auto got = choose_surface_configuration(c.caps, c.view_formats, c.role, c.width, c.height,
                                            kLimit);
    if (c.format) {
      // Stops the test here on failure, because the checks below read the value, which an error
      // result does not have.
      ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error();
      EXPECT_EQ(got->format, *c.format) << c.name;
      EXPECT_EQ(got->view_formats, c.views) << c.name;
      EXPECT_EQ(got->width, c.width) << c.name;
      EXPECT_EQ(got->present_mode, PresentMode::Fifo) << c.name;
      EXPECT_EQ(got->desired_maximum_frame_latency, 1u) << c.name;
    } else {
      // error() may only be read when there is no value, so this has to stop the test as well.
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error(), c.error) << c.name;
    }
  }
}

TEST(SurfaceChoice, AlphaModeByRole) {
  // PreMultiplied comes first here, so the wallpaper's Opaque must come from the preference and
  // not from the first entry. Both formats are present because, without view formats, the
  // wallpaper needs the sRGB one and the ring the plain one.
  const auto offered = caps({TextureFormat::Bgra8Unorm, TextureFormat::Bgra8UnormSrgb},
                            {PresentMode::Fifo},
                            {CompositeAlphaMode::PreMultiplied, CompositeAlphaMode::Opaque});
  EXPECT_EQ(choose_surface_configuration(offered, false, SurfaceRole::Wallpaper, 8, 8, kLimit)
                ->alpha_mode,
            CompositeAlphaMode::Opaque);
  EXPECT_EQ(choose_surface_configuration(offered, false, SurfaceRole::Ring, 8, 8, kLimit)
                ->alpha_mode,
            CompositeAlphaMode::PreMultiplied);
  // Without Opaque the first entry wins: Inherit is taken although PreMultiplied is offered too.
  const auto no_opaque = caps({TextureFormat::Bgra8UnormSrgb}, {PresentMode::Fifo},
                              {CompositeAlphaMode::Inherit, CompositeAlphaMode::PreMultiplied});
  EXPECT_EQ(choose_surface_configuration(no_opaque, false, SurfaceRole::Preview, 8, 8, kLimit)
                ->alpha_mode,
            CompositeAlphaMode::Inherit);
}

TEST(SurfaceChoice, CopySourceOnlyWhenOfferedAndNotForTheRing) {
  // Used for all three roles despite its name: both formats and both alpha modes are offered, so
  // each role gets a configuration and only the usages vary.
  const auto ring_caps = [](TextureUsage usages) {
    return caps({TextureFormat::Bgra8Unorm, TextureFormat::Bgra8UnormSrgb}, {PresentMode::Fifo},
                {CompositeAlphaMode::Opaque, CompositeAlphaMode::PreMultiplied}, usages);
  };
  const auto with_copy = ring_caps(TextureUsage::RenderAttachment | TextureUsage::CopySrc);
  const auto without_copy = ring_caps(TextureUsage::RenderAttachment);
  EXPECT_EQ(choose_surface_configuration(with_copy, false, SurfaceRole::Wallpaper, 8, 8, kLimit)
                ->usage,
            TextureUsage::RenderAttachment | TextureUsage::CopySrc);
  // The surface offers CopySrc, so its absence here comes from the role alone.
  EXPECT_EQ(choose_surface_configuration(with_copy, false, SurfaceRole::Ring, 8, 8, kLimit)
                ->usage,
            TextureUsage::RenderAttachment);
  // A missing CopySrc is not an error; the preview is configured for rendering only.
  EXPECT_EQ(choose_surface_configuration(without_copy, false, SurfaceRole::Preview, 8, 8, kLimit)
                ->usage,
            TextureUsage::RenderAttachment);
}

// The choices are dereferenced unchecked, which relies on each set of capabilities being valid for
// the wallpaper role.
TEST(SurfaceChoice, ASurfaceIsKeptForANewSizeButNotForANewFormat) {
  // Bgra8Unorm with a Bgra8UnormSrgb view, the baseline for the three comparisons.
  auto stored = *choose_surface_configuration(kBgra, true, SurfaceRole::Wallpaper, 800, 600, kLimit);
  auto resized = *choose_surface_configuration(kBgra, true, SurfaceRole::Wallpaper, 1024, 768, kLimit);
  // Only Rgba8UnormSrgb is offered, so both the format and the now empty view list differ from the
  // baseline.
  auto reformatted = *choose_surface_configuration(caps({TextureFormat::Rgba8UnormSrgb}), true,
                                                   SurfaceRole::Wallpaper, 800, 600, kLimit);
  // Same capabilities, but without view formats the choice moves to Bgra8UnormSrgb with no view,
  // so the surface cannot be kept even though the size is equal.
  auto no_view = *choose_surface_configuration(kBgra, false, SurfaceRole::Wallpaper, 800, 600, kLimit);
  EXPECT_TRUE(keeps_surface(stored, resized));
  EXPECT_FALSE(keeps_surface(stored, reformatted));
  EXPECT_FALSE(keeps_surface(stored, no_view));
}

// Opaque alone would be refused for a ring, but the description prints what it is given and
// applies no rules.
TEST(SurfaceChoice, DescriptionNamesRoleSizeAdapterAndCapabilities) {
  gpu::AdapterInfo adapter;
  adapter.name = "llvmpipe";
  // The expected text shows where these fields end up: vendor is printed as the driver and
  // description as the driver details.
  adapter.vendor = "mesa";
  adapter.description = "Mesa 25";
  adapter.backend = gpu::Backend::Vulkan;
  EXPECT_EQ(surface_description(SurfaceRole::Ring, 16, 9, adapter,
                                caps({TextureFormat::Bgra8Unorm}, {PresentMode::Fifo},
                                     {CompositeAlphaMode::Opaque}, TextureUsage::RenderAttachment)),
            "Ring (16, 9), llvmpipe Vulkan mesa Mesa 25: SurfaceCapabilities { formats: "
            "[bgra8unorm], present_modes: [Fifo], alpha_modes: [Opaque], usages: "
            "RENDER_ATTACHMENT }");
}

}  // namespace
}  // namespace grazeling::presentation
