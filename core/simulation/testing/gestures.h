#pragma once
// Pointer scripts for gesture tests: a table of pointer events at scene times, played
// into a meadow that steps at 60 frames per second in between.
#include <cstddef>
#include <span>

#include "core/simulation/hold.h"
#include "core/simulation/pointer.h"
#include "core/simulation/step.h"

namespace grazeling_core::simulation::testing {

enum class Act { Move, Down, Drag, Up, Cancel, Leave };

struct Gesture {
  double at = 0.0;  // scene time
  Act act = Act::Move;
  Vec2 p;
};

inline void apply_gesture(Simulation& m, const Gesture& g) {
  switch (g.act) {
    case Act::Move:
      set_pointer(m, g.p);
      break;
    case Act::Down:
      pointer_down(m, g.p.x, g.p.y);
      break;
    case Act::Drag:
      pointer_drag(m, g.p.x, g.p.y);
      break;
    case Act::Up:
      pointer_up(m, g.p.x, g.p.y);
      break;
    case Act::Cancel:
      pointer_cancel(m);
      break;
    case Act::Leave:
      set_pointer(m, std::nullopt);
      break;
  }
}

// Steps until scene time `until`, each event applied before the first step that starts
// at or after its time.
inline void play(Simulation& m, std::span<const Gesture> script, double until, float dt = 1.0f / 60.0f) {
  std::size_t next = 0;
  while (m.scene_time < until) {
    while (next < script.size() && script[next].at <= m.scene_time) apply_gesture(m, script[next++]);
    step(m, dt);
  }
  while (next < script.size() && script[next].at <= m.scene_time) apply_gesture(m, script[next++]);
}

}  // namespace grazeling_core::simulation::testing
