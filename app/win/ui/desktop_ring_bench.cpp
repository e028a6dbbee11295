#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "app/win/ui/desktop_ring.h"
#include "render/gpu/gpu_test_device.h"

namespace grazeling::win::ui {
namespace {

// The largest ring the placement makes: the widest natural radius (92), the drops pushed out
// to 1.8 times it, and the "Back to the Clouds" label (135 x 25) beside every drop, left and
// right of the ring.
ring_layout::RingLayout largest_ring() {
  ring_layout::DropRing ring;
  ring.centre_x = ring.natural_x = 700.0;
  ring.centre_y = ring.natural_y = 500.0;
  ring.natural_radius = 92.0;
  ring.radius = 1.8 * 92.0;
  for (ring_layout::RingSlot slot = 0; slot < 6; ++slot) {
    const double a = slot * 1.0472;
    ring_layout::RingDrop d;
    d.slot = slot;
    d.x.position = ring.radius * std::cos(a);
    d.y.position = -ring.radius * std::sin(a);
    d.scale.position = d.opacity.position = 1.0;
    d.label.position = 1.0;
    ring.group.drops.push_back(d);
    const double out = ring.radius + 28.8 + 24.08 + 67.5;
    ring.label_centres.push_back({slot, out * std::cos(a), -out * std::sin(a)});
    ring.label_boxes.push_back({slot, 135.0, 25.0});
  }
  ring_layout::RingLayout layout;
  layout.current = ring;
  return layout;
}

// One frame of the layered path at the largest bounds: the glass drawn into the off-screen
// frame, read back (waiting for it, as a frame that is not overlapped with the next would),
// and turned into the window's bitmap. The argument is the screen's scale in percent.
void BM_LayeredRingFrame(benchmark::State& state) {
  auto* gpu = gpu::test_support::test_gpu();
  if (gpu == nullptr) {
    state.SkipWithError(gpu::test_support::test_gpu_error().c_str());
    return;
  }
  gpu::Device& device = gpu->device;
  RingWindowConfig config;
  config.scale = static_cast<float>(state.range(0)) / 100.0f;
  config.rect = {0, 0, static_cast<std::int32_t>(1920 * config.scale), static_cast<std::int32_t>(1080 * config.scale)};
  config.view_width = 1920.0;
  config.view_height = 1080.0;
  const ring_layout::RingLayout layout = largest_ring();
  const PixelRect b = *ring_bounds(layout, config);
  const auto width = static_cast<std::uint32_t>(b.right - b.left);
  const auto height = static_cast<std::uint32_t>(b.bottom - b.top);
  auto overlay = glass::GlassOverlay::create(device, kLayeredFrameFormat);
  LayeredFrames frames;
  if (!overlay || !frames.fit(device, width, height)) {
    state.SkipWithError("no overlay or frames");
    return;
  }
  const RingGlass glass = ring_window_glass(layout, config, b);
  std::vector<std::uint8_t> bitmap(std::size_t{width} * height * 4);
  const auto take = [&](std::span<const std::byte> rows, std::uint32_t row_bytes) {
    layered_bitmap_rows(rows, row_bytes, width, height, bitmap);
  };
  for (auto _ : state) {
    if (!frames.begin_frame()) {
      state.SkipWithError("no free read-back buffer");
      return;
    }
    gpu::CommandEncoder encoder = device.create_command_encoder("desktop ring");
    encode_ring_glass(device, device.queue(), encoder, *overlay, frames.view(), width, height,
                      ring_scale(config), glass, {}, nullptr);
    frames.encode_copy(encoder);
    auto commands = encoder.finish("desktop ring");
    const bool submitted = commands && device.queue().submit(std::move(*commands));
    frames.submitted(submitted);
    if (!submitted || !frames.take_newest(device, 5.0, take)) {
      state.SkipWithError("the frame failed");
      return;
    }
  }
  state.counters["width"] = width;
  state.counters["height"] = height;
}
BENCHMARK(BM_LayeredRingFrame)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace grazeling::win::ui
