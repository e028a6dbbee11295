// A payload from the room's link: a pulse frame "FP" or a record "FL" read into a live flock,
// whose own record must stay readable and whose next stamp stays within what readers take.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/simulation/flock.h"
#include "core/simulation/flock_record.h"
#include "core/simulation/pulse.h"
#include "core/testing/fixed_random.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace sim = grazeling_core::simulation;
  grazeling_core::testing::FixedRandom random = grazeling_core::testing::FixedRandom::counting(7);
  const auto flock = sim::new_flock("abc", std::nullopt, random);
  sim::go_live(*flock, 1);
  constexpr double kNow = 1.0e9;
  // Two frames from one input, so that the second meets the state the first left.
  const std::size_t half = size / 2;
  (void)sim::read_frame(*flock, std::span<const std::uint8_t>(data, half), kNow, kNow);
  (void)sim::read_frame(*flock, std::span<const std::uint8_t>(data + half, size - half), kNow + 1, kNow + 1);
  if (!sim::read_flock_record(sim::write_flock_record(*flock))) __builtin_trap();
  if (sim::next_stamp(*flock) > sim::kMaxFlockStamp) __builtin_trap();
  return 0;
}
