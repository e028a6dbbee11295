#pragma once
// The shared flock of a pasture or pair: the state every meadow of one room holds in common
// with the peers. Replication is state-based: every fact carries a 64-bit stamp (a counter
// in the high 32 bits, the writer's instance id in the low 32), and copies are reconciled
// fact by fact by the higher stamp. The Flock never touches the network itself: it fills
// queues and flags that its owner drains, and calls the owner back after every change.
//
// One mutex guards everything; every function here except new_flock expects the caller to
// hold it, and the change callback runs under it (so it must not take the lock again).
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/os_random.h"
#include "core/simulation/pulse.h"
#include "core/uuid.h"

namespace grazeling_core::simulation {

// Ids 0..55 are the slot sheep every meadow derives from the room's seed; ids from 2^32 up
// are placed sheep, whose id is the stamp at which they were placed.
inline constexpr std::uint64_t kFlockSlotCount = 56;
inline constexpr std::uint64_t kMaxSlotId = kFlockSlotCount - 1;
inline constexpr std::uint64_t kFirstPlacedId = std::uint64_t{1} << 32;
inline constexpr std::size_t kMaxPlacedSheep = 18;
inline constexpr std::uint8_t kFlockModeCount = 4;  // golden, first-snow, meadow-dusk, snow-dusk
inline constexpr std::uint8_t kNoSheepState = 5;    // set_entry's "no state"

// Where sheep may be placed, in world units.
inline constexpr float kPlaceMaxAbsX = 160.0f;
inline constexpr float kPlaceMinZ = -70.0f;
inline constexpr float kPlaceMaxZ = -6.0f;

inline constexpr std::size_t kMaxIncomingPulses = 32;
inline constexpr std::size_t kMaxRecentNonces = 64;
inline constexpr std::size_t kMaxOutgoingFrames = 32;

// Ground position in hundredths of world units.
struct FlockPosition {
  std::int16_t x = 0;
  std::int16_t z = 0;
  friend bool operator==(const FlockPosition&, const FlockPosition&) = default;
};

struct FlockEntry {
  std::uint64_t stamp = 0;
  std::optional<FlockPosition> position;  // exactly for placed sheep
  bool gone = false;                      // sent back to the clouds; final
  std::optional<std::uint8_t> state;      // shared mood code 0..4
  friend bool operator==(const FlockEntry&, const FlockEntry&) = default;
};

// The replicated part: exactly what an "FL" record carries.
struct FlockRecord {
  std::uint64_t clear_stamp = 0;  // 0 when never cleared
  std::uint64_t mode_stamp = 0;   // 0 when no scene was chosen
  std::uint8_t mode = 0;          // 0..3, applied only while mode_stamp is not 0
  std::map<std::uint64_t, FlockEntry> entries;
  friend bool operator==(const FlockRecord&, const FlockRecord&) = default;
};

struct Flock {
  std::mutex mutex;

  // Absent: nothing to send; 0: send the full record at the next pump; a time: send it
  // once the wall clock reaches that time.
  std::optional<double> pending_send;
  std::deque<PulseEvent> incoming;
  std::deque<Uuid> recent_nonces;
  std::deque<std::vector<std::uint8_t>> outgoing;
  std::function<void()> on_change;

  std::uint64_t seed = 0;
  FlockRecord record;
  std::uint64_t revision = 0;
  std::uint64_t live_count = 0;
  std::uint64_t pause_count = 0;
  double clock_offset = 0.0;  // shared clock minus local clock, seconds
  bool clock_offset_valid = false;
  std::uint64_t pulse_seq = 0;
  double last_check_sent = 0.0;
  double last_pulse_sent = 0.0;
  double last_record_sent = 0.0;
  std::uint32_t instance_id = 1;  // never 0
  bool live = false;

  // Nonces of outgoing pulses come from here; it outlives the flock.
  RandomSource* random = nullptr;
};

// The room's seed: FNV-1a 64 of the name (a basis of the program's own), the splitmix64
// increment, then its finaliser.
std::uint64_t flock_seed(std::string_view room_name);

// A new flock for the room, holding `saved` (a decoded ".flock" file) when given.
std::shared_ptr<Flock> new_flock(std::string_view room_name, std::optional<FlockRecord> saved);
// The same with the random source injected (tests).
std::shared_ptr<Flock> new_flock(std::string_view room_name, std::optional<FlockRecord> saved,
                                 RandomSource& random);

void set_change_callback(Flock& flock, std::function<void()> callback);

// The stamp for the next local change: one counter above the highest stamp held.
std::uint64_t next_stamp(const Flock& flock);

// A sheep cast down from a cloud lands at (x, z); none when the point lies outside the
// placing area or is not finite. The id is the stamp of the placement.
std::optional<std::uint64_t> place_sheep(Flock& flock, float x, float z);

// Records a shared sheep's state (0..4, or kNoSheepState) and whether it is gone.
void set_entry(Flock& flock, std::uint64_t id, std::uint8_t state, bool gone);

// Starts a new flock; the shared scene stays.
void clear_flock(Flock& flock);

// Chooses the shared scene (0..3).
void set_flock_mode(Flock& flock, std::uint8_t mode);

// The owner's link is connected: pulses flow, and the full record goes out at the next pump.
void go_live(Flock& flock, std::uint8_t preferred_mode);

// The owner's link stopped (paused: because the user paused sharing) or was lost.
void flush_pulses(Flock& flock, bool paused);

// Keeps the 18 placed sheep with the largest ids; slot entries are never removed.
void prune_placed(FlockRecord& record);

}  // namespace grazeling_core::simulation
