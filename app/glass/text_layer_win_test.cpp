/*
 * Draws rasterised text through the whole glass path on a real device and compares the result with
 * the raster it came from. The text becomes pixels, then a layer, then a single text element drawn
 * by the overlay into an off-screen target, which is read back. The comparison uses alpha alone:
 * strong text must show at its place, and nothing may appear where the raster is empty.
 */
#include <gtest/gtest.h>
#include <objbase.h>

#include <cstring>
#include <vector>

#include "app/glass/glass_overlay.h"
#include "app/testing/picture_dump.h"
#include "app/win/ui/text_system.h"
#include "render/gpu/gpu_test_device.h"

namespace grazeling::glass {
namespace {

TEST(TextIntoGlass, ATextElementCoversWhereTheTextIs) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  auto* gpu = gpu::test_support::test_gpu();
  ASSERT_NE(gpu, nullptr) << gpu::test_support::test_gpu_error();
  const std::shared_ptr<win::ui::UiText> text = win::ui::new_text_system();
  ASSERT_NE(text, nullptr);

  win::ui::TextItem item;
  item.text = "Grazeling";
  item.size = 18.0f;
  item.weight = 600;
  item.x = 4.0f;
  item.y = 2.0f;
  const std::optional<win::ui::TextPixels> pixels = win::ui::rasterise(*text, 120, 30, 1.0f, {&item, 1});
  ASSERT_TRUE(pixels.has_value());
  auto layer = make_text_layer(gpu->device, gpu->device.queue(), pixels->width, pixels->height,
                               pixels->bytes);
  ASSERT_TRUE(layer.has_value()) << layer.error().message();

  auto overlay = GlassOverlay::create(gpu->device, gpu::TextureFormat::Bgra8UnormSrgb);
  ASSERT_TRUE(overlay.has_value()) << overlay.error().message();
  // The offsets differ in x and y, so swapped axes would show. A 120 by 30 raster placed there
  // ends at 140, 47, which leaves a border on all sides for stray pixels to turn up in.
  constexpr std::uint32_t kW = 160, kH = 64, kX = 20, kY = 17;
  auto target = gpu->device.create_texture(
      "glass test target", gpu::TextureDesc{{kW, kH, 1}, gpu::TextureFormat::Bgra8UnormSrgb,
                                            gpu::TextureUsage::RenderAttachment |
                                                gpu::TextureUsage::CopySrc});
  ASSERT_TRUE(target.has_value());
  auto view = target->create_view("glass test target");
  ASSERT_TRUE(view.has_value());
  const GlassElement element{std::nullopt, 1.0f, GlassText{{&*layer, kX, kY}}};
  gpu::CommandEncoder encoder = gpu->device.create_command_encoder("glass test");
  overlay->draw(gpu->device, gpu->device.queue(), encoder, *view, kW, kH, 1.0f, {}, {&element, 1},
                true);
  auto commands = encoder.finish("glass test");
  ASSERT_TRUE(commands.has_value()) << commands.error().message();
  // The draw is only recorded until this submit, so it has to come before the target is read back.
  ASSERT_TRUE(gpu->device.queue().submit(std::move(*commands)).has_value());
  auto drawn = gpu::read_texture(gpu->device, *target);
  ASSERT_TRUE(drawn.has_value());
  std::vector<std::uint8_t> out(drawn->size());
  std::memcpy(out.data(), drawn->data(), out.size());
  testing_support::dump_bgra_over_grey("glass-text", out, kW, kH);

  int text_texels = 0, shown = 0, stray = 0;
  for (std::uint32_t y = 0; y < kH; ++y) {
    for (std::uint32_t x = 0; x < kW; ++x) {
      // Byte 3 of a BGRA texel is alpha, which an sRGB format leaves linear, so it can be compared
      // directly with the raster's alpha.
      const std::uint8_t a = out[(std::size_t{y} * kW + x) * 4 + 3];
      const bool in_layer = x >= kX && y >= kY && x < kX + layer->width && y < kY + layer->height;
      // Pixels outside the layer count as source 0, so anything drawn there is stray. The range
      // test also keeps the unsigned subtractions from wrapping.
      const std::uint8_t source =
          in_layer ? pixels->bytes[(std::size_t{y - kY} * pixels->width + (x - kX)) * 4 + 3] : 0;
      // Source alphas from 1 to 128, such as soft glyph edges, are not judged. Above that the
      // drawn alpha needs to pass only 100, which leaves room for small differences.
      if (source > 128) {
        ++text_texels;
        shown += a > 100;
      } else if (source == 0 && a != 0) {
        ++stray;
      }
    }
  }
  // Without this minimum a blank raster would pass, as 0 shown would equal 0 expected.
  EXPECT_GT(text_texels, 30);
  EXPECT_EQ(shown, text_texels);
  EXPECT_EQ(stray, 0);
  // A failed CoInitializeEx must not be paired with CoUninitialize, whereas S_FALSE, for a thread
  // already initialised, counts as success and needs it.
  if (SUCCEEDED(com)) CoUninitialize();
}

}  // namespace
}  // namespace grazeling::glass
