// One frame of a full desktop meadow: 1920 x 1080, 36 sheep, 16 icons and a cursor moving
// over the desktop, the pointer moving over the meadow.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/guests.h"
#include "core/simulation/new_simulation.h"
#include "core/simulation/step.h"

namespace grazeling_core::simulation {
namespace {

constexpr float kWidth = 1920.0f;
constexpr float kHeight = 1080.0f;

Simulation full_meadow() {
  Simulation m = new_simulation(kWidth, kHeight, scene::scene_preset("golden"), 11);
  // The initial population of 24, filled up to the 36 the meadow keeps.
  for (int i = 0; m.sheep.size() < 36; ++i) {
    const float u = 0.08f + 0.84f * static_cast<float>((i * 37) % 100) / 100.0f;
    const float v = 0.58f + 0.3f * static_cast<float>((i * 53) % 100) / 100.0f;
    const std::optional<Vec3> p = scene::screen_to_ground(m.look, u, v);
    if (!p) continue;
    Sheep s = m.sheep[static_cast<std::size_t>(i) % m.sheep.size()];
    s.id = ++m.next_id;
    s.pos = {p->x, p->z};
    s.timer = 1.0f + static_cast<float>(i % 7);
    m.sheep.push_back(s);
  }
  std::vector<Vec2> icons;
  for (int i = 0; i < 16; ++i) {
    icons.push_back({80.0f + 110.0f * static_cast<float>(i), i % 2 ? 760.0f : 900.0f});
  }
  guests::add_guests(m.guests, icons);
  m.pointer_present = true;
  return m;
}

void BM_StepFullMeadow(benchmark::State& state) {
  Simulation m = full_meadow();
  const Simulation start = m;
  int frame = 0;
  for (auto _ : state) {
    // Ten simulated minutes, then the same meadow again, so the measured work stays alike.
    if (++frame == 36000) {
      state.PauseTiming();
      m = start;
      frame = 0;
      state.ResumeTiming();
    }
    const float t = static_cast<float>(frame) / 60.0f;
    const float x = kWidth * (0.5f + 0.45f * std::sin(0.7f * t));
    const float y = kHeight * (0.75f + 0.18f * std::sin(1.3f * t));
    guests::track_cursor(m.guests, x, y);
    m.pointer = {kWidth - x, y};
    step(m, 1.0f / 60.0f);
    benchmark::DoNotOptimize(m.sheep.data());
  }
  state.counters["sheep"] = static_cast<double>(m.sheep.size());
}
BENCHMARK(BM_StepFullMeadow)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace grazeling_core::simulation
