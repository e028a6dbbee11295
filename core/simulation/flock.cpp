#include "core/simulation/flock.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/simulation/flock_record.h"
#include "core/simulation/random.h"

namespace grazeling_core::simulation {
namespace {

constexpr std::uint64_t kSeedBasis = 0xbf93ece441e3b275ull;

// Revision, a pending send, and the owner's waker: what every local change ends with.
void local_change(Flock& flock) {
  flock.revision += 1;
  flock.pending_send = 0.0;
  if (flock.on_change) flock.on_change();
}

std::int16_t to_centis(float v) {
  // The product is formed in single precision so that every peer stores the same value.
  const float scaled = std::round(v * 100.0f);  // halves away from zero
  return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

}  // namespace

std::uint64_t flock_seed(std::string_view room_name) {
  return mix(fnv1a64(room_name, kSeedBasis) + kGamma);
}

std::shared_ptr<Flock> new_flock(std::string_view room_name, std::optional<FlockRecord> saved,
                                 RandomSource& random) {
  auto flock = std::make_shared<Flock>();
  std::array<std::uint8_t, 16> bytes{};
  fill_random_or_die(random, bytes, "could not retrieve random bytes for uuid");
  const std::uint32_t id = std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
                           (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
  flock->instance_id = id == 0 ? 1 : id;
  flock->seed = flock_seed(room_name);
  if (saved) flock->record = std::move(*saved);
  flock->random = &random;
  return flock;
}

std::shared_ptr<Flock> new_flock(std::string_view room_name, std::optional<FlockRecord> saved) {
  return new_flock(room_name, std::move(saved), os_random_source());
}

void set_change_callback(Flock& flock, std::function<void()> callback) {
  flock.on_change = std::move(callback);
}

std::uint64_t next_stamp(const Flock& flock) {
  std::uint64_t m = std::max(flock.record.clear_stamp, flock.record.mode_stamp);
  for (const auto& [id, entry] : flock.record.entries) m = std::max(m, entry.stamp);
  // A stamp past what the record reader accepts would make this copy's own file and records
  // unreadable, here and at every peer: at the top the counter stays where it is, and the
  // newest stamp is the largest one the reader takes.
  const std::uint64_t counter = std::min((m >> 32) + 1, kMaxFlockStamp >> 32);
  return std::min((counter << 32) | flock.instance_id, kMaxFlockStamp);
}

std::optional<std::uint64_t> place_sheep(Flock& flock, float x, float z) {
  if (!std::isfinite(x) || !std::isfinite(z)) return std::nullopt;
  if (std::fabs(x) > kPlaceMaxAbsX || z < kPlaceMinZ || z > kPlaceMaxZ) return std::nullopt;
  const std::uint64_t id = next_stamp(flock);
  FlockEntry entry;
  entry.stamp = id;
  entry.position = FlockPosition{to_centis(x), to_centis(z)};
  flock.record.entries[id] = entry;
  prune_placed(flock.record);
  local_change(flock);
  return id;
}

void set_entry(Flock& flock, std::uint64_t id, std::uint8_t state, bool gone) {
  // A state byte above "none" would not fit the record's state code.
  if (state > kNoSheepState) return;
  auto it = flock.record.entries.find(id);
  if (it != flock.record.entries.end() && it->second.gone) return;
  if (it == flock.record.entries.end() && id > kMaxSlotId) return;
  FlockEntry entry;
  entry.stamp = next_stamp(flock);
  if (it != flock.record.entries.end()) entry.position = it->second.position;
  entry.gone = gone;
  // A gone entry's state is never stored in the record, so it is not kept here either:
  // otherwise this copy would differ from its own record read back.
  if (!gone && state < kNoSheepState) entry.state = state;
  flock.record.entries[id] = entry;
  local_change(flock);
}

void clear_flock(Flock& flock) {
  flock.record.clear_stamp = next_stamp(flock);
  flock.record.entries.clear();
  local_change(flock);
}

void set_flock_mode(Flock& flock, std::uint8_t mode) {
  if (mode >= kFlockModeCount) return;
  if (flock.record.mode_stamp != 0 && mode == flock.record.mode) return;
  flock.record.mode_stamp = next_stamp(flock);
  flock.record.mode = mode;
  local_change(flock);
}

void go_live(Flock& flock, std::uint8_t preferred_mode) {
  if (flock.live) return;
  flock.live = true;
  flock.live_count += 1;
  if (flock.record.mode_stamp == 0 && preferred_mode < kFlockModeCount) {
    flock.record.mode_stamp = next_stamp(flock);
    flock.record.mode = preferred_mode;
    flock.revision += 1;
    if (flock.on_change) flock.on_change();
  }
  flock.pending_send = 0.0;
}

void flush_pulses(Flock& flock, bool paused) {
  if (paused) flock.pause_count += 1;
  flock.live = false;
  flock.clock_offset_valid = false;
  flock.incoming.clear();
  flock.outgoing.clear();
}

void prune_placed(FlockRecord& record) {
  auto first_placed = record.entries.lower_bound(kFirstPlacedId);
  std::size_t placed =
      static_cast<std::size_t>(std::distance(first_placed, record.entries.end()));
  while (placed > kMaxPlacedSheep) {
    first_placed = record.entries.erase(first_placed);
    --placed;
  }
}

}  // namespace grazeling_core::simulation
