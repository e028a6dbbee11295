#pragma once
// The "FL" record: the byte form of a FlockRecord, the whole content of a ".flock" file and
// of the relay's retained record. Little-endian throughout.
//
//   header  "FL" 0x01 | clear_stamp u64 | mode_stamp u64 | mode u8              (20 bytes)
//   slot    id u8 (0..55)                  | stamp u64 | state code u8         (10 bytes)
//   placed  0xFF | id u64 | x i16 | z i16  | stamp u64 | state code u8         (22 bytes)
//
// State code: 0 no state, 1..5 state 0..4, 255 gone.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/simulation/flock.h"

namespace grazeling_core::simulation {

inline constexpr std::size_t kFlockRecordHeaderBytes = 20;
inline constexpr std::size_t kMaxFlockRecordBytes = 1124;
inline constexpr std::uint64_t kMaxFlockStamp = 0x7FFFFFFFFFFFFFFEull;

// Entries in ascending id order. Cannot fail.
std::vector<std::uint8_t> write_flock_record(const FlockRecord& record);
std::vector<std::uint8_t> write_flock_record(const Flock& flock);  // the flock's record

// None when any rule of the format is broken; nothing of a rejected record is used.
std::optional<FlockRecord> read_flock_record(std::span<const std::uint8_t> bytes);
std::optional<FlockRecord> read_flock_record(std::string_view bytes);

// Merges `received` into `local`: the higher mode stamp takes the scene; an older clear
// stamp brings no entries, a newer one replaces them all; entry by entry the higher stamp
// wins, and a gone entry wins whatever the stamps.
void merge_flock(FlockRecord& local, const FlockRecord& received);

// The digest peers compare in check pulses: FNV-1a over the record's Base64 text, keyed by
// the room's seed, then the splitmix64 finaliser.
std::uint64_t flock_digest(const FlockRecord& record, std::uint64_t seed);
std::uint64_t flock_digest(const Flock& flock);

}  // namespace grazeling_core::simulation
