/*
 * Checks the texture format tables twice over: against the names and capabilities written out
 * here, and against a running Dawn. One table drives the name checks and the round trip through
 * Dawn, and a first test ties it to kAllTextureFormats, so a format added to the program but not
 * to the table fails. The Dawn tests read the numbering back both from a created texture and from
 * the wording of a deliberate refusal.
 */
#include <gtest/gtest.h>

#include "render/gpu/gpu_test_device.h"

namespace grazeling_render::gpu {
namespace {

// How Dawn spells each format in its messages.
struct FormatCase {
  // One format with its two spellings: webgpu is the name the layer's own functions use, dawn the
  // one matched in error messages.
  TextureFormat format;
  const char* webgpu;
  const char* dawn;
};

// Must keep the order of kAllTextureFormats, because the first test compares the two index by
// index.
const FormatCase kFormats[] = {
    {TextureFormat::Bgra8Unorm, "bgra8unorm", "TextureFormat::BGRA8Unorm"},
    {TextureFormat::Bgra8UnormSrgb, "bgra8unorm-srgb", "TextureFormat::BGRA8UnormSrgb"},
    {TextureFormat::Rgba8Unorm, "rgba8unorm", "TextureFormat::RGBA8Unorm"},
    {TextureFormat::Rgba8UnormSrgb, "rgba8unorm-srgb", "TextureFormat::RGBA8UnormSrgb"},
    {TextureFormat::Rgba16Float, "rgba16float", "TextureFormat::RGBA16Float"},
    {TextureFormat::Rg16Float, "rg16float", "TextureFormat::RG16Float"},
    {TextureFormat::Depth16Unorm, "depth16unorm", "TextureFormat::Depth16Unorm"},
    {TextureFormat::Depth32Float, "depth32float", "TextureFormat::Depth32Float"},
};

TEST(TextureFormats, EveryFormatOfTheProgramIsCovered) {
  // ASSERT, not EXPECT, because the loop indexes both arrays with one counter and needs equal
  // lengths.
  ASSERT_EQ(std::size(kFormats), std::size(kAllTextureFormats));
  for (std::size_t i = 0; i < std::size(kFormats); ++i) {
    EXPECT_EQ(kFormats[i].format, kAllTextureFormats[i]);
    EXPECT_EQ(webgpu_name(kFormats[i].format), kFormats[i].webgpu);
    // Checks the reverse lookup as well, so each name has to lead back to the format it came from.
    EXPECT_EQ(texture_format_from_webgpu_name(kFormats[i].webgpu), kFormats[i].format);
  }
}

TEST(TextureFormats, SrgbTwinsPairTheEightBitColourFormats) {
  struct Case {
    TextureFormat format;
    bool srgb;
    // What srgb_form must return: the sRGB partner, or the format itself when it is already sRGB
    // or has no partner.
    TextureFormat twin;
  };
  const Case cases[] = {
      {TextureFormat::Bgra8Unorm, false, TextureFormat::Bgra8UnormSrgb},
      {TextureFormat::Bgra8UnormSrgb, true, TextureFormat::Bgra8UnormSrgb},
      {TextureFormat::Rgba8Unorm, false, TextureFormat::Rgba8UnormSrgb},
      {TextureFormat::Rgba8UnormSrgb, true, TextureFormat::Rgba8UnormSrgb},
      {TextureFormat::Rgba16Float, false, TextureFormat::Rgba16Float},
      {TextureFormat::Rg16Float, false, TextureFormat::Rg16Float},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(webgpu_name(c.format));
    EXPECT_EQ(is_srgb(c.format), c.srgb);
    EXPECT_EQ(srgb_form(c.format), c.twin);
  }
}

// A future Dawn with other numbering fails here: the texture must come back with the format
// it was made with, and Dawn's own message must name the same format.
TEST(TextureFormats, EachFormatRoundTripsThroughDawnAndIsNamedByIt) {
  test_support::TestGpu* gpu = test_support::test_gpu();
  ASSERT_NE(gpu, nullptr) << test_support::test_gpu_error();
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.webgpu);
    auto texture = gpu->device.create_texture(
        "format probe", TextureDesc{{4, 4, 1}, c.format, TextureUsage::TextureBinding});
    ASSERT_TRUE(texture.has_value()) << texture.error().message();
    // Catches a wrong number that Dawn still accepts as some other format, as long as it maps back
    // to something different.
    EXPECT_EQ(texture->reported_format(), c.format);

    // A view in a format of another family is refused, and the refusal names both formats.
    TextureFormat other = c.format == TextureFormat::Rg16Float ? TextureFormat::Rgba8Unorm
                                                               : TextureFormat::Rg16Float;
    // Has to follow the choice of other above: for Rg16Float the view uses Rgba8Unorm, for the
    // rest Rg16Float, so the view's format always differs from the texture's.
    const char* other_dawn =
        c.format == TextureFormat::Rg16Float ? "TextureFormat::RGBA8Unorm" : "TextureFormat::RG16Float";
    auto view = texture->create_view("format probe view", TextureViewDesc{.format = other});
    ASSERT_FALSE(view.has_value());
    // Refers into view, which lives until the end of this pass of the loop.
    const std::string& message = view.error().detail;
    // The bracketed form pins the whole name: a search for "BGRA8Unorm" alone would also match
    // "BGRA8UnormSrgb".
    EXPECT_NE(message.find(std::string("texture format (") + c.dawn + ")"), std::string::npos)
        << message;
    EXPECT_NE(message.find(std::string("view format (") + other_dawn + ")"), std::string::npos)
        << message;
  }
}

TEST(TextureFormats, CapabilityTableFollowsTheStandard) {
  const FormatCapabilities colour{true, true, true};
  // Differs from the colour set in the last flag only.
  const FormatCapabilities depth{true, true, false};
  for (TextureFormat f : kAllTextureFormats) {
    bool is_depth = f == TextureFormat::Depth16Unorm || f == TextureFormat::Depth32Float;
    EXPECT_EQ(format_capabilities(f), is_depth ? depth : colour) << webgpu_name(f);
  }
}

// What the table promises, the device does: four-sample attachments of every format it calls
// multisampled.
TEST(TextureFormats, FormatsTheTableCallsMultisampledMakeFourSampleAttachments) {
  test_support::TestGpu* gpu = test_support::test_gpu();
  ASSERT_NE(gpu, nullptr) << test_support::test_gpu_error();
  for (TextureFormat f : kAllTextureFormats) {
    if (!format_capabilities(f).multisample) continue;
    SCOPED_TRACE(webgpu_name(f));
    // WebGPU allows more than one sample only on textures with the RenderAttachment usage, so the
    // probe asks for that one.
    TextureDesc desc{{4, 4, 1}, f, TextureUsage::RenderAttachment};
    desc.sample_count = 4;
    auto texture = gpu->device.create_texture("multisample probe", desc);
    EXPECT_TRUE(texture.has_value()) << texture.error().message();
  }
}

}  // namespace
}  // namespace grazeling_render::gpu
