/*
 * An override returns before the clock or the flock's lock is touched; otherwise the lock is held
 * just for the offset read.
 */
#include "core/simulation/shared_now.h"

#include <mutex>

#include "core/simulation/flock.h"

namespace grazeling_core::simulation {

double shared_now(const Simulation& meadow) {
  if (meadow.clock_override) return *meadow.clock_override + meadow.scene_time;
  double now = meadow.clock->now();
  if (meadow.flock) {
    const std::lock_guard lock(meadow.flock->mutex);
    now += meadow.flock->clock_offset;
  }
  return now;
}

}  // namespace grazeling_core::simulation
