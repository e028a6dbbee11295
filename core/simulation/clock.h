#pragma once
// The meadow's wall clock: seconds since 1970-01-01 00:00 UTC as a 64-bit float.
// Shared by reference and stateless; tests hand the meadow a FixedClock instead.
#include <cstdint>
#include <memory>

namespace grazeling_core::simulation {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual double now() const = 0;
};

// The system's precise wall time; 0 for a time before 1970.
class SystemClock final : public Clock {
 public:
  double now() const override;
};

// A clock that says what the test tells it to.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(double seconds = 0.0) : seconds_(seconds) {}
  double now() const override { return seconds_; }
  void set(double seconds) { seconds_ = seconds; }
  void advance(double seconds) { seconds_ += seconds; }

 private:
  double seconds_;
};

// One shared system clock for every meadow of the process.
std::shared_ptr<const Clock> system_clock();

// 100-nanosecond ticks since 1601-01-01 UTC (a Windows FILETIME) as seconds since 1970.
double seconds_from_filetime_ticks(std::uint64_t ticks);

// A POSIX time (seconds and nanoseconds since 1970) as seconds, 0 before 1970.
double seconds_from_unix_time(std::int64_t seconds, std::int64_t nanoseconds);

}  // namespace grazeling_core::simulation
