#pragma once
// The host's clock: every deadline, frame time and timing record of the host uses it.
#include <cstdint>
#include <memory>

namespace grazeling::win::host {

class HostClock {
 public:
  virtual ~HostClock() = default;
  // Seconds of the performance counter.
  virtual double now() const = 0;
};

// The performance counter divided by its frequency; the frequency is read once and taken as
// at least 1.
std::shared_ptr<const HostClock> host_clock();

// Seconds for a counter value at a frequency (at least 1 is used).
double counter_seconds(std::int64_t count, std::int64_t frequency);

}  // namespace grazeling::win::host
