// The compositor's frame on lavapipe: the processor's time to encode one 1920 x 1080 frame
// with live blades, and the whole frame from encoding to the finished work on the GPU.
#include <benchmark/benchmark.h>

#include <chrono>

#include "render/compositor/test_frames.h"
#include "render/test_context.h"

namespace grazeling_render {
namespace {

namespace st = grazeling_core::shader_types;
constexpr std::uint32_t kW = 1920, kH = 1080;

struct Scene {
  std::shared_ptr<GpuContext> context;
  std::unique_ptr<Compositor> compositor;
  BakedPlate plate;
  st::FrameData frame;
  gpu::Texture target;
  gpu::TextureView view;
};

Scene* scene() {
  static Scene* s = [] {
    auto* out = new Scene;
    GpuContext* context = test_support::test_context();
    if (context == nullptr) return out;
    out->context = std::shared_ptr<GpuContext>(context, [](GpuContext*) {});
    auto c = Compositor::create(out->context, gpu::TextureFormat::Bgra8UnormSrgb);
    if (!c) return out;
    out->compositor = std::move(*c);
    test_support::PlateSpec spec;
    spec.width = kW;
    spec.height = kH;
    spec.sway = 0.006f;
    // 24000 blades over the lower third of a flat view, in three runs like a real plate's.
    grazeling_core::Mat4& m = spec.view_proj;
    m.cols[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    m.cols[1] = {0.0f, 2.0f, 0.0f, 0.0f};
    m.cols[3] = {0.0f, -1.0f, 0.5f, 1.0f};
    for (int i = 0; i < 24000; ++i) {
      float x = -1.0f + 2.0f * static_cast<float>(i % 400) / 400.0f;
      float y = 0.3f * static_cast<float>(i / 400) / 60.0f;
      spec.blades.push_back(test_support::test_blade(x, y, 0.0f, 0.04f, 0.004f));
    }
    spec.runs = {{0, 8000, 5, 1.0f}, {8000, 8000, 4, 1.2f}, {16000, 8000, 3, 1.5f}};
    auto plate = test_support::make_test_plate(*context, spec);
    if (!plate) return out;
    out->plate = std::move(*plate);
    out->frame = test_support::empty_frame(kW, kH);
    out->frame.uniforms.counts.y = 0.3f;
    out->frame.uniforms.wind = {0.9f, 0.3f, 1.2f, 2.4f};
    out->frame.uniforms.cursor = {0.2f, -10.0f, 1.15f, 1.0f};
    out->frame.uniforms.pressCount.x = 2;
    out->frame.uniforms.press[0] = {0.0f, -5.0f, 1.0f, 1.0f};
    out->frame.uniforms.press[1] = {3.0f, -8.0f, 1.0f, 1.0f};
    auto target = context->device().create_texture(
        "bench target", gpu::TextureDesc{{kW, kH, 1}, gpu::TextureFormat::Bgra8UnormSrgb,
                                         gpu::TextureUsage::RenderAttachment});
    if (!target) return out;
    out->target = std::move(*target);
    auto view = out->target.create_view("bench target");
    if (view) out->view = std::move(*view);
    return out;
  }();
  return s;
}

void BM_RenderFrameEncode1080pLive(benchmark::State& state) {
  Scene* s = scene();
  if (!s->view) {
    state.SkipWithError("no GPU");
    return;
  }
  gpu::Device& device = s->context->device();
  float t = 10.0f;
  for (auto _ : state) {
    s->frame.uniforms.time.x = t += 0.016f;
    s->frame.uniforms.press[0].x = t;  // new presses: the press map is drawn every frame
    gpu::CommandEncoder encoder = device.create_command_encoder("bench frame");
    auto start = std::chrono::steady_clock::now();
    s->compositor->render_frame(s->frame, s->plate, s->view, kW, kH, encoder, s->context->queue());
    auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    auto commands = encoder.finish("bench frame");
    if (commands) (void)s->context->queue().submit(std::move(*commands));
    s->compositor->recycle_staging();
    (void)s->context->queue().wait_idle();
  }
}
// Each iteration also waits for the GPU, so a fixed count keeps the run short.
BENCHMARK(BM_RenderFrameEncode1080pLive)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

void BM_WholeFrame1080pLiveOnLavapipe(benchmark::State& state) {
  Scene* s = scene();
  if (!s->view) {
    state.SkipWithError("no GPU");
    return;
  }
  gpu::Device& device = s->context->device();
  float t = 10.0f;
  for (auto _ : state) {
    s->frame.uniforms.time.x = t += 0.016f;
    gpu::CommandEncoder encoder = device.create_command_encoder("bench frame");
    s->compositor->render_frame(s->frame, s->plate, s->view, kW, kH, encoder, s->context->queue());
    auto commands = encoder.finish("bench frame");
    if (commands) (void)s->context->queue().submit(std::move(*commands));
    s->compositor->recycle_staging();
    (void)s->context->queue().wait_idle();
  }
}
BENCHMARK(BM_WholeFrame1080pLiveOnLavapipe)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace grazeling_render
