// The flock's record and frame paths at their largest: 56 slot and 18 placed entries.
#include <benchmark/benchmark.h>

#include "core/simulation/flock.h"
#include "core/simulation/flock_record.h"
#include "core/simulation/pulse.h"

namespace grazeling_core::simulation {
namespace {

// Stamp counters rise from the mode stamp (1) through the slot entries (2 to 57) to the placed
// sheep (100 to 117), all under instance id 7, so no two facts share a stamp. The placed sheep sit
// exactly at the cap, so pruning would remove none of them.
FlockRecord full_record() {
  FlockRecord r;
  r.mode_stamp = (std::uint64_t{1} << 32) | 7;
  for (std::uint64_t id = 0; id < kFlockSlotCount; ++id) {
    r.entries[id] = FlockEntry{.stamp = ((id + 2) << 32) | 7, .state = std::uint8_t(id % 5)};
  }
  for (std::uint64_t i = 0; i < kMaxPlacedSheep; ++i) {
    const std::uint64_t id = ((i + 100) << 32) | 7;
    r.entries[id] = FlockEntry{.stamp = id, .position = FlockPosition{std::int16_t(i * 10), -700}};
  }
  return r;
}

void BM_WriteFlockRecord(benchmark::State& state) {
  const FlockRecord r = full_record();
  for (auto _ : state) benchmark::DoNotOptimize(write_flock_record(r));
}
BENCHMARK(BM_WriteFlockRecord);

void BM_ReadFlockRecord(benchmark::State& state) {
  // Encoded once outside the loop, so that only the reading is timed.
  const auto bytes = write_flock_record(full_record());
  for (auto _ : state) benchmark::DoNotOptimize(read_flock_record(bytes));
}
BENCHMARK(BM_ReadFlockRecord);

void BM_MergeFlock(benchmark::State& state) {
  const FlockRecord received = full_record();
  for (auto _ : state) {
    // A new empty record each round keeps the merge's work the same; one kept from the round
    // before would already hold the received entries.
    FlockRecord local;
    merge_flock(local, received);
    benchmark::DoNotOptimize(local);
  }
}
BENCHMARK(BM_MergeFlock);

void BM_FlockDigest(benchmark::State& state) {
  const FlockRecord r = full_record();
  for (auto _ : state) benchmark::DoNotOptimize(flock_digest(r, 42));
}
BENCHMARK(BM_FlockDigest);

void BM_ReadPulseFrame(benchmark::State& state) {
  auto flock = new_flock("bench", full_record());
  // The record already has a mode stamp, so the preferred mode is ignored and the call serves to
  // make the flock live.
  go_live(*flock, 0);
  write_pulse_frame(*flock, PulseKind::Cast, 1, 0,
                    Cast{.point = {1.0f, -10.0f}, .origin = {0.1f, 0.2f}, .radius = 2.0f,
                         .scale = 1.0f},
                    1.0);
  const std::vector<std::uint8_t> frame = flock->outgoing.front();
  for (auto _ : state) {
    // The same frame is read every round, so the nonce history is emptied to give each read the
    // same starting point.
    flock->recent_nonces.clear();
    benchmark::DoNotOptimize(read_frame(*flock, frame, 1.0, 1.0));
  }
}
BENCHMARK(BM_ReadPulseFrame);

}  // namespace
}  // namespace grazeling_core::simulation
