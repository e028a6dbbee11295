/*
 * Measures the glass work of one main-window frame, from recording to the end of the GPU's work.
 * The scene, text layers and elements are built once, and each round then captures and softens two
 * backdrops, draws all elements in one pass, submits and waits. Elements name their backdrop by
 * index into the sets, and the text layers they point to must outlive the loop.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "app/glass/glass_overlay.h"
#include "render/gpu/gpu_test_device.h"

namespace grazeling::glass {
namespace {

// One glass pass of a full main-window frame at 1120 x 630: the ring's two drop groups and
// six name labels over backdrop 0, the bar over backdrop 1, and the fade; both backdrops are
// captured and softened first, as every frame does.
void BM_GlassMainWindowFrame(benchmark::State& state) {
  auto* gpu = gpu::test_support::test_gpu();
  if (gpu == nullptr) {
    state.SkipWithError(gpu::test_support::test_gpu_error().c_str());
    return;
  }
  gpu::Device& device = gpu->device;
  constexpr std::uint32_t kW = 1120, kH = 630;
  const gpu::TextureFormat format = gpu::TextureFormat::Bgra8UnormSrgb;
  auto overlay = GlassOverlay::create(device, format);
  auto frame = device.create_texture(
      "main window", gpu::TextureDesc{{kW, kH, 1}, format,
                                      gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc |
                                          gpu::TextureUsage::CopyDst});
  if (!overlay || !frame) {
    state.SkipWithError("no overlay or frame");
    return;
  }
  auto view = frame->create_view("main window");

  // Text layers of the bar's and a label's size, half covered.
  const auto layer_of = [&](std::uint32_t w, std::uint32_t h) {
    // Stepping by 8 bytes sets every second pixel to opaque white and leaves the others
    // transparent.
    std::vector<std::uint8_t> pixels(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 8) pixels[i] = pixels[i + 1] = pixels[i + 2] = pixels[i + 3] = 255;
    return std::move(*make_text_layer(device, device.queue(), w, h, pixels));
  };
  const TextLayer bar_text = layer_of(600, 71);
  const TextLayer name = layer_of(70, 19);

  std::vector<DropRecord> drops;
  // Twelve steps of 0.5236 radians, 30 degrees each, close the circle around (560, 280).
  for (int i = 0; i < 12; ++i) {
    DropRecord d;
    d.x = 560 + 150 * std::cos(i * 0.5236f);
    d.y = 280 + 150 * std::sin(i * 0.5236f);
    d.radius = 26;
    d.icon = static_cast<std::uint32_t>(i % 6);
    d.tint = {0.8f, 0.6f, 0.4f};
    d.tint_amount = 0.2f;
    drops.push_back(d);
  }
  std::vector<GlassElement> elements;
  for (auto& group : chunk_drops(drops)) elements.push_back({0, 1.0f, GlassDrops{group, 10}});
  // The labels stand side by side from x = 380 to 740, inside the region captured for backdrop 0.
  for (int i = 0; i < 6; ++i) {
    const float x = 380.0f + 60 * i, y = 470;
    elements.push_back({0, 1.0f, GlassLabel{{x, y, 60, 25}, {&name, x - 5, y + 3}}});
  }
  GlassBar bar;
  bar.rect = {260, 540, 600, 71};
  bar.corner_radius = 21, bar.border_width = 0.7f;
  // The button is centred in the bar's height: (71 - 28) / 2 = 21.5 below 540.
  bar.button = {700, 561.5f, 142, 28};
  bar.button_radius = 7;
  bar.text = {&bar_text, 260, 540};
  elements.push_back({1, 1.0f, bar});
  elements.push_back({std::nullopt, 0.4f, GlassFade{}});

  // The sets live outside the loop, so textures are made in the first round and reused afterwards,
  // as in a running program.
  std::vector<BackdropSet> sets(2);
  for (auto _ : state) {
    gpu::CommandEncoder encoder = device.create_command_encoder("main window");
    // The ring reaches 150 + 26 = 176 pixels from its centre, so it spans x 384 to 736 and y 104
    // to 456, and the region leaves 24 pixels around it.
    sets[0].capture_copy(device, encoder, *frame, {360, 80, 400, 440}, 360, 80, 1);
    sets[0].soften(device, device.queue(), encoder, *overlay);
    sets[1].capture_copy(device, encoder, *frame, {260, 540, 600, 71}, 260, 540, 1);
    sets[1].soften(device, device.queue(), encoder, *overlay);
    overlay->draw(device, device.queue(), encoder, *view, kW, kH, 1.0f, sets, elements, false);
    auto commands = encoder.finish("main window");
    // Waiting for the queue brings the GPU's work into the measured time and keeps rounds from
    // piling up.
    if (!commands || !device.queue().submit(std::move(*commands)) || !device.queue().wait_idle()) {
      state.SkipWithError("the frame failed");
      return;
    }
  }
}
BENCHMARK(BM_GlassMainWindowFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace grazeling::glass
