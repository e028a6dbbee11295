// One frame of a full desktop meadow: 1920 x 1080, 36 sheep, 16 icons and a cursor moving
// over the desktop, the pointer moving over the meadow; then the same step followed by
// the frame builder, with 12 clouds, at 1920 x 1080 and at 3840 x 2160. One frame of a
// linked meadow of 1920 x 1080: 24 slot sheep, six members and pulses arriving; and one
// full flock layout.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/guests.h"
#include "core/simulation/clouds.h"
#include "core/simulation/draw.h"
#include "core/simulation/flock.h"
#include "core/simulation/flock_phase.h"
#include "core/simulation/members.h"
#include "core/simulation/new_simulation.h"
#include "core/simulation/step.h"

namespace grazeling_core::simulation {
namespace {

constexpr float kWidth = 1920.0f;
constexpr float kHeight = 1080.0f;

Simulation full_meadow(float width = kWidth, float height = kHeight) {
  Simulation m = new_simulation(width, height, scene::scene_preset("golden"), 11);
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
    const float x = 80.0f + 110.0f * static_cast<float>(i);
    icons.push_back({x * width / kWidth, (i % 2 ? 760.0f : 900.0f) * height / kHeight});
  }
  guests::add_guests(m.guests, icons);
  m.pointer_present = true;
  return m;
}

// Moves the desktop cursor and the meadow's pointer for frame `frame` at 60 fps, then steps.
void step_frame(Simulation& m, int frame) {
  const float width = m.viewport.x;
  const float height = m.viewport.y;
  const float t = static_cast<float>(frame) / 60.0f;
  const float x = width * (0.5f + 0.45f * std::sin(0.7f * t));
  const float y = height * (0.75f + 0.18f * std::sin(1.3f * t));
  guests::track_cursor(m.guests, x, y);
  m.pointer = {width - x, y};
  step(m, 1.0f / 60.0f);
}

// Ten simulated minutes, then the same meadow again, so the measured work stays alike.
template <typename Frame>
void run_frames(benchmark::State& state, Simulation m, Frame&& frame_work) {
  const Simulation start = m;
  int frame = 0;
  for (auto _ : state) {
    if (++frame == 36000) {
      state.PauseTiming();
      m = start;
      frame = 0;
      state.ResumeTiming();
    }
    frame_work(m, frame);
  }
  state.counters["sheep"] = static_cast<double>(m.sheep.size());
  state.counters["clouds"] = static_cast<double>(m.clouds.size());
}

void BM_StepFullMeadow(benchmark::State& state) {
  run_frames(state, full_meadow(), [](Simulation& m, int frame) {
    step_frame(m, frame);
    benchmark::DoNotOptimize(m.sheep.data());
  });
}
BENCHMARK(BM_StepFullMeadow)->Unit(benchmark::kMicrosecond);

// The model's whole share of a frame: the step, then the frame builder.
void BM_StepAndBuildFrame(benchmark::State& state) {
  const auto width = static_cast<float>(state.range(0));
  const auto height = static_cast<float>(state.range(1));
  Simulation m = full_meadow(width, height);
  while (m.clouds.size() < 12) {
    m.clouds.push_back(make_cloud(m, width * static_cast<float>(m.clouds.size()) / 12.0f, 1.0f));
  }
  run_frames(state, std::move(m), [](Simulation& meadow, int frame) {
    step_frame(meadow, frame);
    const shader_types::FrameData f = drawing::build_frame(meadow, 1.0f);
    benchmark::DoNotOptimize(f.sheep.data());
  });
}
BENCHMARK(BM_StepAndBuildFrame)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
struct LinkedMeadow {
  std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(1.8e9);
  std::shared_ptr<Flock> flock = new_flock("bench", std::nullopt);
  Simulation m = new_simulation(kWidth, kHeight, scene::scene_preset("golden"), 11);

  LinkedMeadow() {
    m.clock = clock;
    members::MemberTable table;
    table.flock = flock;
    table.my_id = "m0";
    for (int i = 0; i < 6; ++i) {
      CircleMember row;
      row.id = "m" + std::to_string(i);
      row.updated = 1.8e9 + 1.0e6;
      row.presence = i == 4 ? Presence::Away : Presence::Active;
      table.rows.push_back(row);
    }
    members::sync_members(m, table);
    {
      const std::lock_guard lock(flock->mutex);
      go_live(*flock, 0);
    }
    // Laid out, dropped in and settled.
    for (int i = 0; i < 300; ++i) frame(i);
  }

  void frame(int n) {
    clock->advance(1.0 / 60.0);
    if (n % 6 == 0) {
      // A peer's hop or pluck every tenth of a second.
      const std::lock_guard lock(flock->mutex);
      Pulse p;
      p.kind = n % 12 == 0 ? PulseKind::Hop : PulseKind::Pluck;
      p.key = static_cast<std::uint64_t>(n / 6) % 16;
      p.nonce = new_uuid_v4();
      accept_pulse(*flock, p, clock->now(), clock->now());
    }
    step(m, 1.0f / 60.0f);
  }
};

void BM_StepLinkedMeadow(benchmark::State& state) {
  LinkedMeadow linked;
  int frame = 0;
  for (auto _ : state) {
    linked.frame(frame++);
    benchmark::DoNotOptimize(linked.m.sheep.data());
  }
  state.counters["sheep"] = static_cast<double>(linked.m.sheep.size());
}
BENCHMARK(BM_StepLinkedMeadow)->Unit(benchmark::kMicrosecond);

void BM_FullFlockLayout(benchmark::State& state) {
  LinkedMeadow linked;
  std::uint64_t clear = 1;
  for (auto _ : state) {
    // A new clear stamp makes the next flock phase lay everything out again.
    {
      const std::lock_guard lock(linked.flock->mutex);
      linked.flock->record.clear_stamp = (++clear << 32) | 1;
    }
    linked.m.shared_time = linked.clock->now();
    const std::lock_guard lock(linked.flock->mutex);
    flock_phase(linked.m, *linked.flock);
    benchmark::DoNotOptimize(linked.m.slots.data());
  }
}
BENCHMARK(BM_FullFlockLayout)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace grazeling_core::simulation
