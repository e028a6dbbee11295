// The compositor's frame on lavapipe: the processor's time to encode one 1920 x 1080 frame
// with live blades, and whole frames from encoding to the finished work on the GPU: with live
// blades, with 12 clouds shaded live or drawn from their pictures, and with 36 sheep.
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
    out->context = test_support::shared_test_context();
    if (!out->context) return out;
    GpuContext* context = out->context.get();
    auto c = Compositor::create(out->context, gpu::TextureFormat::Bgra8UnormSrgb);
    if (!c) return out;
    out->compositor = std::move(*c);
    test_support::PlateSpec plate_spec;
    plate_spec.width = kW;
    plate_spec.height = kH;
    plate_spec.sway = 0.006f;
    // 24000 blades over the lower third of a flat view, in three runs like a real plate's.
    grazeling_core::Mat4& m = plate_spec.view_proj;
    m.cols[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    m.cols[1] = {0.0f, 2.0f, 0.0f, 0.0f};
    m.cols[3] = {0.0f, -1.0f, 0.5f, 1.0f};
    for (int i = 0; i < 24000; ++i) {
      float x = -1.0f + 2.0f * static_cast<float>(i % 400) / 400.0f;
      float y = 0.3f * static_cast<float>(i / 400) / 60.0f;
      plate_spec.blades.push_back(test_support::test_blade(x, y, 0.0f, 0.04f, 0.004f));
    }
    plate_spec.runs = {{0, 8000, 5, 1.0f}, {8000, 8000, 4, 1.2f}, {16000, 8000, 3, 1.5f}};
    auto plate = test_support::make_test_plate(*context, plate_spec);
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

// Renders `frame` once per iteration, advancing its clock, and waits for the GPU. With
// `encode_only` the iteration's time is the processor's time inside render_frame.
void run_frames(benchmark::State& state, Compositor* compositor, const BakedPlate& plate,
                st::FrameData frame, bool encode_only = false, bool new_presses = false) {
  Scene* s = scene();
  if (!s->view || compositor == nullptr) {
    state.SkipWithError("no GPU");
    return;
  }
  gpu::Device& device = s->context->device();
  float t = 10.0f;
  for (auto _ : state) {
    frame.uniforms.time.x = t += 0.016f;
    frame.uniforms.time.y = 1.0f + (t - 10.0f) * 0.012f;
    if (new_presses) frame.uniforms.press[0].x = t;  // the press map is drawn every frame
    gpu::CommandEncoder encoder = device.create_command_encoder("bench frame");
    auto start = std::chrono::steady_clock::now();
    compositor->render_frame(frame, plate, s->view, kW, kH, encoder, s->context->queue());
    auto end = std::chrono::steady_clock::now();
    if (encode_only) state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    auto commands = encoder.finish("bench frame");
    if (commands) (void)s->context->queue().submit(std::move(*commands));
    compositor->recycle_staging();
    (void)s->context->queue().wait_idle();
  }
}

void BM_RenderFrameEncode1080pLive(benchmark::State& state) {
  Scene* s = scene();
  run_frames(state, s->compositor.get(), s->plate, s->frame, /*encode_only=*/true,
             /*new_presses=*/true);
}
// Each iteration also waits for the GPU, so a fixed count keeps the run short.
BENCHMARK(BM_RenderFrameEncode1080pLive)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

void BM_WholeFrame1080pLiveOnLavapipe(benchmark::State& state) {
  Scene* s = scene();
  run_frames(state, s->compositor.get(), s->plate, s->frame);
}
BENCHMARK(BM_WholeFrame1080pLiveOnLavapipe)->Unit(benchmark::kMillisecond)->UseRealTime();

// A plain plate (no live blades) for the cloud and sheep frames.
struct PlainScene {
  std::unique_ptr<Compositor> compositor;
  BakedPlate plate;
};

PlainScene* plain_scene() {
  static PlainScene* s = [] {
    auto* out = new PlainScene;
    Scene* base = scene();
    if (!base->view) return out;
    auto c = Compositor::create(base->context, gpu::TextureFormat::Bgra8UnormSrgb);
    if (!c) return out;
    out->compositor = std::move(*c);
    test_support::PlateSpec plate_spec;
    plate_spec.width = kW;
    plate_spec.height = kH;
    plate_spec.sway = 0.006f;
    auto plate = test_support::make_test_plate(*base->context, plate_spec);
    if (plate) out->plate = std::move(*plate);
    return out;
  }();
  return s;
}

// Twelve clouds of seven puffs across the sky, about 260 x 120 pixels each.
void add_clouds(st::FrameData& frame) {
  for (int i = 0; i < 12; ++i) {
    float cx = 110.0f + 150.0f * static_cast<float>(i);
    float cy = 90.0f + 55.0f * static_cast<float>(i % 3);
    float r = 34.0f;
    float first = static_cast<float>(frame.puffs.size());
    for (int k = 0; k < 7; ++k) {
      float a = static_cast<float>(k) * 0.9f;
      frame.puffs.push_back({{cx + 1.6f * r * std::cos(a) * (k % 2 ? 0.6f : 1.0f),
                              cy + 0.35f * r * std::sin(a), r * (0.7f + 0.05f * k), 0.3f}});
    }
    st::CloudInstance c{};
    c.rect = {cx - 3.8f * r, cy - 2.0f * r, cx + 3.8f * r, cy + 1.6f * r};
    c.shape = {first, 7.0f, 0.0f, cy + 0.6f * r};
    c.look = {3.0f, 0.95f, 0.1f * i, r};
    c.anim = {1.0f, 0.6f, 0.0f, 0.35f * r};
    c.origin = {cx, cy, 1.4f * r, 0.0f};
    frame.clouds.push_back(c);
    frame.cloud_keys.push_back({static_cast<std::uint64_t>(100 + i), 7});
  }
}

void run_plain_frames(benchmark::State& state, st::FrameData frame) {
  PlainScene* s = plain_scene();
  run_frames(state, s->compositor.get(), s->plate, std::move(frame));
}

st::FrameData plain_frame() {
  st::FrameData frame = test_support::empty_frame(kW, kH);
  frame.uniforms.counts.y = 0.3f;
  frame.uniforms.wind = {0.9f, 0.3f, 1.2f, 2.4f};
  frame.uniforms.sunScreen = {0.45f, 0.62f, 0.64f, 1.0f};
  return frame;
}

void BM_Frame1080pNothingButThePlate(benchmark::State& state) { run_plain_frames(state, plain_frame()); }
BENCHMARK(BM_Frame1080pNothingButThePlate)->Unit(benchmark::kMillisecond)->UseRealTime();

// Clouds in front of the sheep are always shaded live.
void BM_Frame1080p12CloudsShadedLive(benchmark::State& state) {
  st::FrameData frame = plain_frame();
  add_clouds(frame);
  frame.behind = 0;
  run_plain_frames(state, frame);
}
BENCHMARK(BM_Frame1080p12CloudsShadedLive)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same clouds behind the sheep and calm: blitted from the picture sheets, which are drawn
// again about every 0.25 s of frame time.
void BM_Frame1080p12CloudsFromPictures(benchmark::State& state) {
  st::FrameData frame = plain_frame();
  add_clouds(frame);
  frame.behind = frame.clouds.size();
  run_plain_frames(state, frame);
}
BENCHMARK(BM_Frame1080p12CloudsFromPictures)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Frame1080p36Sheep(benchmark::State& state) {
  st::FrameData frame = plain_frame();
  for (int i = 0; i < 36; ++i) {
    st::SheepInstance s{};
    float depth = static_cast<float>(i / 9);
    float ppm = 140.0f - 25.0f * depth;
    s.place = {120.0f + 200.0f * static_cast<float>(i % 9) + 40.0f * depth, 600.0f + 120.0f * depth,
               ppm, 0.0f};
    s.pose = {std::cos(0.7f * i), std::sin(0.7f * i), (i % 4 == 0) ? 1.0f : 0.0f, 0.3f * i};
    s.state = {0.0f, 1.0f, 1.0f, 0.13f * i};
    s.extra = {0.03f, 0.6f, 0.0f, 0.0f};
    s.tint = {1.0f, 1.0f, 1.0f, (i % 3 == 0) ? 1.0f : 0.0f};
    s.depth = {0.5f, 0.5f, 0.0f, 0.0f};
    s.snow.z = (i % 5 == 0) ? 1.0f : 0.0f;
    frame.sheep.push_back(s);
  }
  run_plain_frames(state, frame);
}
BENCHMARK(BM_Frame1080p36Sheep)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace grazeling_render
