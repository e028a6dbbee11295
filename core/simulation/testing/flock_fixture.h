/*
 * Gives each flock test a fresh flock built on a scripted random source, with wakes counting the
 * runs of its change callback. A test can take a FlockSnapshot before and after an input and
 * compare the two.
 */
#pragma once
// A flock of the room "abc" with instance id 7, reproducible nonces and a counting waker.
#include <gtest/gtest.h>

#include "core/simulation/flock.h"
#include "core/testing/fixed_random.h"

namespace grazeling_core::simulation::testing {

inline constexpr std::uint64_t kAbcSeed = 0x224cd7a1c88fa30full;

// The counter fills the high half, so stamps order by counter first and by instance on a tie:
// stamp(1) is 4294967303.
inline std::uint64_t stamp(std::uint64_t counter, std::uint32_t instance = 7) {
  return (counter << 32) | instance;
}

class FlockTest : public ::testing::Test {
 protected:
  FlockTest() { set_change_callback(*flock, [this] { ++wakes; }); }

  // Declared before flock, whose initialiser uses it; members are initialised in declaration
  // order.
  grazeling_core::testing::FixedRandom random =
      grazeling_core::testing::FixedRandom::then_stream({7, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                                                         10, 11, 12});
  std::shared_ptr<Flock> flock = new_flock("abc", std::nullopt, random);
  Flock& f = *flock;
  int wakes = 0;
};

// What a rejected input must leave untouched.
struct FlockSnapshot {
  FlockRecord record;
  std::uint64_t revision;
  std::optional<double> pending_send;
  std::deque<PulseEvent> incoming;
  std::deque<Uuid> recent_nonces;
  std::deque<std::vector<std::uint8_t>> outgoing;
  std::uint64_t pulse_seq;
  double clock_offset;
  bool clock_offset_valid;
  bool live;

  static FlockSnapshot of(const Flock& f) {
    // The values follow the order of the fields above, so a new field needs its place in both.
    return {f.record,        f.revision,  f.pending_send, f.incoming,           f.recent_nonces,
            f.outgoing,      f.pulse_seq, f.clock_offset, f.clock_offset_valid, f.live};
  }
  friend bool operator==(const FlockSnapshot&, const FlockSnapshot&) = default;
};

}  // namespace grazeling_core::simulation::testing
