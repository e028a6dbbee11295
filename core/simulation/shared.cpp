#include "core/simulation/shared.h"

#include <mutex>
#include <utility>

#include "core/simulation/flock.h"

namespace grazeling_core::simulation::shared {

void share_sheep_state(Simulation& meadow, std::size_t index, std::uint8_t state, bool gone) {
  if (!meadow.flock) return;
  const std::optional<FlockSlot>& slot = meadow.sheep[index].slot;
  if (!slot) return;
  const std::lock_guard lock(meadow.flock->mutex);
  set_entry(*meadow.flock, slot->id, state, gone);
}

void send_pulse(Simulation& meadow, PulseKind kind, std::uint64_t key, std::int64_t detail,
                std::optional<Cast> cast) {
  if (!meadow.flock) return;
  const std::lock_guard lock(meadow.flock->mutex);
  write_pulse_frame(*meadow.flock, kind, key, detail, std::move(cast), meadow.clock->now());
}

}  // namespace grazeling_core::simulation::shared
