/*
 * Checks the arithmetic behind the wake timer with times passed in as plain seconds: whether to
 * arm, cancel or leave a timer, which of several optional deadlines comes first, and how a
 * deadline becomes a count of 100 ns units. Only the last test reads the host clock itself, and it
 * checks no more than the order of two readings.
 */
#include "app/win/host/wake_timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/win/host/util.h"

namespace grazeling::win::host {
namespace {

using Kind = WakeDecision::Kind;

TEST(WakeTimer, ArmsAtTheEarliestDeadlineButNeverSoonerThanOneMillisecond) {
  const double now = 50.0;
  struct Case {
    const char* name;
    std::optional<double> armed, earliest;
    WakeDecision expected;
  };
  // In the first row the deadline 49.9997 has passed, so the wake is raised to 50.001. The third
  // row differs from the armed time by 0.1 ms and is left, the fourth by 1 ms and is moved.
  const Case cases[] = {
      {"a deadline 0.3 ms past arms 1 ms ahead", std::nullopt, now - 0.0003,
       {Kind::Arm, now + 0.001}},
      {"a later deadline arms at it", std::nullopt, now + 0.5, {Kind::Arm, now + 0.5}},
      {"armed within 0.2 ms is left alone", now + 0.5001, now + 0.5002, {}},
      {"armed further away is moved", now + 0.5, now + 0.501, {Kind::Arm, now + 0.501}},
      {"nothing due cancels an armed timer", now + 0.5, std::nullopt, {Kind::Cancel}},
      {"nothing due leaves an unarmed timer unarmed", std::nullopt, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    WakeDecision got = decide_wake(c.armed, c.earliest, now);
    EXPECT_EQ(got.kind, c.expected.kind) << c.name;
    // Compared for Leave and Cancel too, so those decisions must carry the default wake.
    EXPECT_NEAR(got.wake, c.expected.wake, 1e-9) << c.name;
  }
  // Armed for 12.0001 s, a wake of 12.0002 s.
  EXPECT_EQ(decide_wake(12.0001, 12.0002, 11.0).kind, Kind::Leave);
}

TEST(WakeTimer, EarliestOfTheDeadlinesThatAreSet) {
  const std::optional<double> none[] = {std::nullopt, std::nullopt};
  EXPECT_FALSE(earliest(none).has_value());
  const std::optional<double> some[] = {std::nullopt, 3.0, 2.5, std::nullopt, 4.0};
  EXPECT_EQ(earliest(some), 2.5);
}

TEST(WakeTimer, DueTimeIsPositiveAndSaturates) {
  // 1 ms is 10,000 units of 100 ns. A past or NaN deadline gives 1, never zero or a negative
  // count.
  EXPECT_EQ(due_time_100ns(10.001, 10.0), 10'000);
  EXPECT_EQ(due_time_100ns(9.0, 10.0), 1);
  EXPECT_EQ(due_time_100ns(std::nan(""), 10.0), 1);
  EXPECT_EQ(due_time_100ns(1e300, 0.0), std::numeric_limits<std::int64_t>::max());
}

TEST(HostClockTest, CounterSecondsUseAFrequencyOfAtLeastOne) {
  EXPECT_DOUBLE_EQ(counter_seconds(30, 10), 3.0);
  // A frequency of 0 is raised to 1, so 30 / 1 gives 30 instead of a division by zero.
  EXPECT_DOUBLE_EQ(counter_seconds(30, 0), 30.0);
  double first = host_clock()->now();
  double second = host_clock()->now();
  EXPECT_LE(first, second);
}

}  // namespace
}  // namespace grazeling::win::host
