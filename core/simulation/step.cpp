/*
 * Advances a meadow by one frame: step caps the frame time, moves scene time on, smooths the
 * pointer's speed and then runs the phases in a fixed order. A linked meadow runs its flock phase
 * under the flock's lock; an unlinked one updates its guests and reacts to their events instead.
 * Sheep come last, so they act on what the earlier phases have already changed in this frame.
 */
#include "core/simulation/step.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "core/guests.h"
#include "core/simulation/clouds.h"
#include "core/simulation/flock.h"
#include "core/simulation/flock_phase.h"
#include "core/simulation/guest_reactions.h"
#include "core/simulation/hold.h"
#include "core/simulation/members_pass.h"
#include "core/simulation/poofs.h"
#include "core/simulation/shared_now.h"
#include "core/simulation/sheep_phase.h"
#include "core/simulation/tufts.h"

namespace grazeling_core::simulation {
namespace {

constexpr float kFullPointerSpeed = 9.0f;  // ground units per second
constexpr double kGreetingFlashS = 1.55;

void shared_flock_phase(Simulation& meadow) {
  // The meadow's link may be replaced while the phase runs; this reference keeps the
  // flock whose lock is held alive.
  const std::shared_ptr<Flock> flock = meadow.flock;
  meadow.shared_time = shared_now(meadow);
  const std::lock_guard lock(flock->mutex);
  flock_phase(meadow, *flock);
}

void guests_phase(Simulation& meadow, float dt) {
  // Without an outfit, shared_time keeps the value it had.
  if (meadow.my_outfit) meadow.shared_time = meadow.scene_time;
  guests::update_guests(meadow.guests, dt);
  for (const guests::GuestEvent& event : guests::take_events(meadow.guests)) {
    react_to_guest(meadow, event);
  }
}

}  // namespace

float step_time(float dt) {
  // std::clamp would hand a NaN back, since comparisons with it are false, and scene_time would
  // stay NaN from then on.
  if (std::isnan(dt)) return kMaxStepS;
  return std::clamp(dt, 0.0f, kMaxStepS);
}

void update_pointer_speed(Simulation& meadow, float dt) {
  float raw = 0.0f;
  if (meadow.pointer_present) {
    const std::optional<Vec3> g = scene::screen_to_ground(
        meadow.look, meadow.pointer.x / meadow.viewport.x, meadow.pointer.y / meadow.viewport.y);
    if (g) {
      const GroundPoint ground{g->x, g->z};
      if (meadow.pointer_prev_ground) {
        // The floor keeps a dt of 0 from dividing by zero, which for a pointer at rest would give
        // 0/0, a NaN.
        raw = distance(ground, *meadow.pointer_prev_ground) / std::max(dt, 0.0001f);
      }
      meadow.pointer_prev_ground = ground;
      meadow.pointer_ground = ground;
    } else {
      meadow.pointer_prev_ground.reset();
    }
  } else {
    meadow.pointer_prev_ground.reset();
  }
  meadow.pointer_speed_raw = raw;
  const float target = std::min(raw / kFullPointerSpeed, 1.0f);
  // Speed rises faster than it falls: at dt 0.05 it closes 0.7 of the gap upwards but 0.11
  // downwards. The cap of 1 stops a long dt from overshooting the target.
  const float rate = target > meadow.pointer_speed ? 14.0f : 2.2f;
  meadow.pointer_speed += std::min(rate * dt, 1.0f) * (target - meadow.pointer_speed);
}

void step(Simulation& meadow, float raw_dt) {
  const float dt = step_time(raw_dt);
  meadow.scene_time += static_cast<double>(dt);
  update_pointer_speed(meadow, dt);

  if (meadow.flock) {
    shared_flock_phase(meadow);
  } else {
    guests_phase(meadow, dt);
  }

  step_clouds(meadow, dt);

  step_tufts(meadow, dt);
  step_poofs(meadow, dt);

  if (!meadow.roster.empty()) {
    members_pass(meadow, dt);
    end_hold(meadow, std::nullopt, false);
    meeting_animation(meadow, dt);
  }

  if (meadow.greeting_flash && meadow.scene_time - meadow.greeting_flash->at > kGreetingFlashS) {
    meadow.greeting_flash.reset();
  }

  const std::vector<std::size_t> departed = step_sheep(meadow, dt);
  depart_sheep(meadow, departed);
}

}  // namespace grazeling_core::simulation
