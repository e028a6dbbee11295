#include "render/mip_chain.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/half.h"
#include "render/plate_textures.h"
#include "render/test_context.h"

namespace grazeling_render {
namespace {

struct Texel {
  float r, g, b, a;
};

using Image = std::vector<Texel>;

gpu::Texture make_texture(GpuContext& context, std::uint32_t w, std::uint32_t h,
                          std::uint32_t levels, const Image& level0) {
  gpu::TextureDesc desc{{w, h, 1}, gpu::TextureFormat::Rgba16Float,
                        gpu::TextureUsage::TextureBinding | gpu::TextureUsage::RenderAttachment |
                            gpu::TextureUsage::CopySrc | gpu::TextureUsage::CopyDst};
  desc.mip_level_count = levels;
  auto texture = context.device().create_texture("mip test", desc);
  EXPECT_TRUE(texture.has_value()) << texture.error().message();
  std::vector<std::uint16_t> halves;
  for (const Texel& t : level0) {
    for (float v : {t.r, t.g, t.b, t.a}) halves.push_back(float_to_half(v));
  }
  context.queue().write_texture(gpu::TextureWrite{&*texture, 0, {}, w * 8, h},
                                std::as_bytes(std::span(halves)), gpu::Extent3D{w, h, 1});
  return std::move(*texture);
}

Image read_level(GpuContext& context, const gpu::Texture& texture, std::uint32_t level) {
  auto bytes = gpu::read_texture(context.device(), texture, level);
  EXPECT_TRUE(bytes.has_value()) << bytes.error().message();
  Image image;
  if (!bytes) return image;
  for (std::size_t i = 0; i + 8 <= bytes->size(); i += 8) {
    std::uint16_t h[4];
    std::memcpy(h, bytes->data() + i, 8);
    image.push_back({half_to_float(h[0]), half_to_float(h[1]), half_to_float(h[2]),
                     half_to_float(h[3])});
  }
  return image;
}

void run(GpuContext& context, const MipChain& chain, const gpu::Texture& texture,
         std::uint32_t from, std::uint32_t count) {
  gpu::CommandEncoder encoder = context.device().create_command_encoder("mip test");
  auto generated = chain.generate(context.device(), encoder, texture, from, count);
  ASSERT_TRUE(generated.has_value()) << generated.error().message();
  auto commands = encoder.finish("mip test");
  ASSERT_TRUE(commands.has_value()) << commands.error().message();
  auto submitted = context.queue().submit(std::move(*commands));
  ASSERT_TRUE(submitted.has_value()) << submitted.error().message();
}

Image ramp(std::uint32_t w, std::uint32_t h) {
  Image image;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      image.push_back({float(x), float(y), float((x * 3 + y * 5) % 7), 1.0f});
    }
  }
  return image;
}

// The 2 × 2 averages of an even-sized level.
Image halve(const Image& above, std::uint32_t w, std::uint32_t h) {
  Image out;
  for (std::uint32_t y = 0; y < h / 2; ++y) {
    for (std::uint32_t x = 0; x < w / 2; ++x) {
      Texel s{0, 0, 0, 0};
      for (std::uint32_t dy = 0; dy < 2; ++dy) {
        for (std::uint32_t dx = 0; dx < 2; ++dx) {
          const Texel& t = above[(2 * y + dy) * w + 2 * x + dx];
          s = {s.r + t.r / 4, s.g + t.g / 4, s.b + t.b / 4, s.a + t.a / 4};
        }
      }
      out.push_back(s);
    }
  }
  return out;
}

void expect_near(const Image& got, const Image& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].r, want[i].r, 1e-3) << "texel " << i;
    EXPECT_NEAR(got[i].g, want[i].g, 1e-3) << "texel " << i;
    EXPECT_NEAR(got[i].b, want[i].b, 1e-3) << "texel " << i;
    EXPECT_NEAR(got[i].a, want[i].a, 1e-3) << "texel " << i;
  }
}

TEST(MipChain, EachLevelIsTheTwoByTwoAverageOfTheOneAbove) {
  GpuContext* context = test_support::test_context();
  ASSERT_NE(context, nullptr);
  auto chain = MipChain::create(*context);
  ASSERT_TRUE(chain.has_value()) << chain.error().message();
  Image level0 = ramp(8, 4);
  gpu::Texture texture = make_texture(*context, 8, 4, 3, level0);
  run(*context, *chain, texture, 0, 3);
  Image level1 = halve(level0, 8, 4);
  expect_near(read_level(*context, texture, 1), level1);
  expect_near(read_level(*context, texture, 2), halve(level1, 4, 2));
}

TEST(MipChain, AnOddLevelIsSampledBetweenTexels) {
  GpuContext* context = test_support::test_context();
  ASSERT_NE(context, nullptr);
  auto chain = MipChain::create(*context);
  ASSERT_TRUE(chain.has_value()) << chain.error().message();
  // 3 × 3 down to 1 × 1: the one sample falls on the centre texel exactly.
  Image level0 = ramp(3, 3);
  gpu::Texture texture = make_texture(*context, 3, 3, 2, level0);
  run(*context, *chain, texture, 0, 2);
  expect_near(read_level(*context, texture, 1), Image{level0[4]});
}

TEST(MipChain, NothingIsDrawnWhenNoLevelFollows) {
  GpuContext* context = test_support::test_context();
  ASSERT_NE(context, nullptr);
  auto chain = MipChain::create(*context);
  ASSERT_TRUE(chain.has_value()) << chain.error().message();
  Image level0 = ramp(4, 4);
  gpu::Texture single = make_texture(*context, 4, 4, 1, level0);
  run(*context, *chain, single, 0, 1);
  expect_near(read_level(*context, single, 0), level0);

  gpu::Texture three = make_texture(*context, 4, 4, 3, level0);
  run(*context, *chain, three, 0, 3);
  Image level2 = read_level(*context, three, 2);
  run(*context, *chain, three, 2, 3);  // from + 1 == count
  expect_near(read_level(*context, three, 2), level2);
}

TEST(MipChain, FieldMipsCoverEveryLevelOfTheField) {
  GpuContext* context = test_support::test_context();
  ASSERT_NE(context, nullptr);
  auto chain = MipChain::create(*context);
  ASSERT_TRUE(chain.has_value()) << chain.error().message();
  auto field = create_field_texture(*context, 63, 31);  // an 8 x 4 field with 3 levels
  ASSERT_TRUE(field.has_value()) << field.error().message();
  ASSERT_EQ(field->mip_level_count(), 3u);
  Image level0 = ramp(8, 4);
  std::vector<std::uint16_t> halves;
  for (const Texel& t : level0) {
    for (float v : {t.r, t.g, t.b, t.a}) halves.push_back(float_to_half(v));
  }
  context->queue().write_texture(gpu::TextureWrite{&*field, 0, {}, 8 * 8, 4},
                                 std::as_bytes(std::span(halves)), gpu::Extent3D{8, 4, 1});
  gpu::CommandEncoder encoder = context->device().create_command_encoder("field mips");
  auto generated = generate_field_mips(*chain, context->device(), encoder, *field);
  ASSERT_TRUE(generated.has_value()) << generated.error().message();
  auto commands = encoder.finish("field mips");
  ASSERT_TRUE(commands.has_value()) << commands.error().message();
  ASSERT_TRUE(context->queue().submit(std::move(*commands)).has_value());
  expect_near(read_level(*context, *field, 2), halve(halve(level0, 8, 4), 4, 2));
}

}  // namespace
}  // namespace grazeling_render
