// A ".flock" file or a peer's "FL" record: read, written back, merged into a flock and
// digested; whatever the reader accepts must write back to the same record.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/simulation/flock.h"
#include "core/simulation/flock_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace sim = grazeling_core::simulation;
  const auto record = sim::read_flock_record(std::span<const std::uint8_t>(data, size));
  if (!record) return 0;
  const auto back = sim::read_flock_record(sim::write_flock_record(*record));
  if (!back || *back != *record) __builtin_trap();
  sim::FlockRecord local;
  local.entries[1] = sim::FlockEntry{.stamp = (std::uint64_t{1} << 32) | 7};
  sim::merge_flock(local, *record);
  if (!sim::read_flock_record(sim::write_flock_record(local))) __builtin_trap();
  (void)sim::flock_digest(local, 0x224cd7a1c88fa30full);
  return 0;
}
