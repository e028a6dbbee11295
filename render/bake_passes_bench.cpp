// The bake's slices at 1920 × 1080 on the machine's adapter: one light-map band, one whole
// shadow cascade and one whole lens pass (sky, ground, every blade, the flowers, accumulate).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "render/bake_passes.h"
#include "render/bake_uniforms.h"
#include "render/shader_modules.h"
#include "render/test_context.h"

namespace grazeling_render {
namespace {

namespace scene = grazeling_core::scene;

// Unwraps a result or ends the program with its message, since after a failed setup step or
// submission there is nothing left to time.
template <class T>
T must(std::expected<T, gpu::GpuError> made) {
  if (!made) {
    std::fprintf(stderr, "bake bench: %s\n", made.error().message().c_str());
    std::abort();
  }
  return std::move(*made);
}

// A result without a value has nothing to move out, so it gets its own overload; being no
// template, it is preferred over the one above.
void must(std::expected<void, gpu::GpuError> done) {
  if (!done) {
    std::fprintf(stderr, "bake bench: %s\n", done.error().message().c_str());
    std::abort();
  }
}

// Members are initialised in the order they are declared, so the context has to stand before the
// module and the module before the passes that are made on it.
struct FullSizeBake {
  static constexpr PlateSpec kSpec{1920, 1080, 64, 7};
  GpuContext& context;
  gpu::ShaderModule module;
  BakePasses passes;
  BakeGrid grid = bake_grid(kSpec);
  gpu::Buffer uniforms, cascade;
  gpu::Texture light, color, aux, depth, accum;
  std::array<gpu::Texture, 3> shadow;
  gpu::TextureView light_view, color_view, aux_view, depth_view, accum_view;
  std::array<gpu::TextureView, 3> shadow_views;
  gpu::BindGroup u_group, scene_group, cascade_group, accum_group;

  // Both usages are asked for because a target drawn in one pass is sampled in a later one: the
  // shadow and light maps by the scene, the colour by the accumulation.
  gpu::Texture texture(gpu::TextureFormat format, std::uint32_t w, std::uint32_t h) {
    return must(context.device().create_texture(
        "bake bench", gpu::TextureDesc{{w, h, 1}, format,
                                       gpu::TextureUsage::TextureBinding | gpu::TextureUsage::RenderAttachment}));
  }

  explicit FullSizeBake(GpuContext& c)
      : context(c),
        module(must(make_shader_module(c, "bake", kBakeModules))),
        passes(must(BakePasses::create(c.device(), module))) {
    const scene::ScenePreset preset = scene::scene_preset("golden");
    const scene::SceneLook look = scene::scene_look(plate_aspect(kSpec), preset);
    const BakeUniforms u = bake_uniforms(kSpec, preset, look, true, 0);
    gpu::Device& device = c.device();
    uniforms = must(device.create_buffer_with_data(
        "bake bench", gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst,
        std::as_bytes(std::span(&u, 1))));
    // The shadow benchmark draws cascade 0 alone, so one ShadowPass buffer is enough.
    const ShadowPass first = shadow_pass(0);
    cascade = must(device.create_buffer_with_data("bake bench", gpu::BufferUsage::Uniform,
                                                  std::as_bytes(std::span(&first, 1))));
    light = texture(gpu::TextureFormat::Rg16Float, kLightMapWidth, kLightMapHeight);
    color = texture(gpu::TextureFormat::Rgba16Float, kSpec.width, kSpec.height);
    aux = texture(gpu::TextureFormat::Rgba16Float, kSpec.width, kSpec.height);
    accum = texture(gpu::TextureFormat::Rgba16Float, kSpec.width, kSpec.height);
    depth = texture(gpu::TextureFormat::Depth32Float, kSpec.width, kSpec.height);
    for (int i = 0; i < 3; ++i) {
      shadow[i] = texture(gpu::TextureFormat::Depth16Unorm, kShadowMapSize, kShadowMapSize);
      shadow_views[i] = must(shadow[i].create_view("bake bench"));
    }
    light_view = must(light.create_view("bake bench"));
    color_view = must(color.create_view("bake bench"));
    aux_view = must(aux.create_view("bake bench"));
    depth_view = must(depth.create_view("bake bench"));
    accum_view = must(accum.create_view("bake bench"));
    // The groups are built once, after the buffers and views they refer to, which keeps their cost
    // out of the timed loops.
    u_group = must(passes.u_group(device, uniforms));
    scene_group = must(passes.scene_group(device, uniforms,
                                          {&shadow_views[0], &shadow_views[1], &shadow_views[2]},
                                          light_view));
    cascade_group = must(passes.shadow_pass_group(device, cascade));
    accum_group = must(passes.accum_group(device, "bake.accumColor", color_view));
  }

  // Records, submits and then blocks until the queue is idle. Without the wait an iteration would
  // measure recording and submission but not the drawing. The benchmarks ask for real time for the
  // same reason: the thread's processor time need not include the time it spends waiting.
  template <class Record>
  void run(Record&& record) {
    gpu::CommandEncoder encoder = context.device().create_command_encoder("bake bench");
    record(encoder);
    must(context.queue().submit(must(encoder.finish("bake bench"))));
    must(context.queue().wait_idle());
  }
};

// The first benchmark to run builds the fixture, before its timed loop starts, and the others
// reuse it. It is never deleted, so no static destructor releases GPU objects while the program
// exits.
FullSizeBake& bake() {
  static FullSizeBake* made = new FullSizeBake(*test_support::test_context());
  return *made;
}

void BM_LightMapBand(benchmark::State& state) {
  FullSizeBake& b = bake();
  std::uint32_t band = 0;
  for (auto _ : state) {
    b.run([&](gpu::CommandEncoder& e) {
      b.passes.encode_light_map_band(e, b.light_view, kLightMapWidth, kLightMapHeight, b.u_group, band);
    });
    // Moves on through the 1024 / 64 = 16 bands and wraps from 15 to 0, so that the average covers
    // different parts of the map.
    band = (band + 1) % kLightMapBands;
  }
}
BENCHMARK(BM_LightMapBand)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WholeShadowCascade(benchmark::State& state) {
  FullSizeBake& b = bake();
  const auto total = static_cast<std::uint32_t>(b.grid.total_blades());
  for (auto _ : state) {
    b.run([&](gpu::CommandEncoder& e) {
      // Starting at blade 0 clears the map, so every iteration does the same work on an empty
      // cascade.
      b.passes.encode_shadow_slice(e, b.shadow_views[0], b.u_group, b.cascade_group, 0, total);
    });
  }
  state.counters["blades"] = total;
}
// A fixed count replaces the library's own search for one, which bounds the run time of such a
// heavy draw.
BENCHMARK(BM_WholeShadowCascade)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_WholeLensPass(benchmark::State& state) {
  FullSizeBake& b = bake();
  const auto total = static_cast<std::uint32_t>(b.grid.total_blades());
  const auto flowers = static_cast<std::uint32_t>(b.grid.flowers());
  for (auto _ : state) {
    b.run([&](gpu::CommandEncoder& e) {
      // One slice is both first and last: it starts at 0, so it clears and draws sky and ground,
      // and its end equals the total, so it adds the flowers.
      b.passes.encode_scene_slice(e, SceneTargets{&b.color_view, &b.aux_view, &b.depth_view},
                                  b.scene_group, SceneSlice{0, total, total, flowers});
      // Pass 0 has weight 1 / (0 + 1) = 1 and clears the target, so no iteration depends on the
      // one before.
      b.passes.accumulate(e, 0, b.accum_view, b.accum_group);
    });
  }
  state.counters["blades"] = total;
}
BENCHMARK(BM_WholeLensPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace grazeling_render
