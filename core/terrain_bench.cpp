/*
 * Times terrain lookups, screen-to-ground picking and the creation of a simulation, varying the
 * input on each pass and handing results to DoNotOptimize so the work is not discarded.
 */
#include <benchmark/benchmark.h>

#include "core/scene.h"
#include "core/simulation/new_simulation.h"
#include "core/terrain.h"

namespace grazeling_core {
namespace {

// Stays within about 51 of the origin, where far_height returns early.
void BM_TerrainHeightMeadow(benchmark::State& state) {
  float x = -40.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(terrain::terrain_height(x, -30.0f));
    x = x > 40.0f ? -40.0f : x + 0.37f;
  }
}
BENCHMARK(BM_TerrainHeightMeadow);

// The radius stays between 900 and 1000, so the hills and all noise layers are evaluated.
void BM_TerrainHeightFarHills(benchmark::State& state) {
  float x = -400.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(terrain::terrain_height(x, -900.0f));
    x = x > 400.0f ? -400.0f : x + 3.7f;
  }
}
BENCHMARK(BM_TerrainHeightFarHills);

void BM_ScreenToGround(benchmark::State& state) {
  // Built outside the loop, so only the picking is timed.
  const scene::SceneLook look = scene::scene_look(16.0f / 9.0f, scene::scene_preset("golden"));
  float v = 0.4f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene::screen_to_ground(look, 0.5f, v));
    v = v > 0.95f ? 0.4f : v + 0.013f;
  }
}
BENCHMARK(BM_ScreenToGround);

void BM_NewSimulation1080p(benchmark::State& state) {
  const scene::ScenePreset golden = scene::scene_preset("golden");
  std::uint64_t seed = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(simulation::new_simulation(1920.0f, 1080.0f, golden, seed++));
  }
}
BENCHMARK(BM_NewSimulation1080p)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace grazeling_core
