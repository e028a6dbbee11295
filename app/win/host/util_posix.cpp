#include <chrono>

#include "app/win/host/util.h"

namespace grazeling::win::host {
namespace {

// The steady clock in nanoseconds stands in for the performance counter.
class SteadyCounter final : public HostClock {
 public:
  double now() const override {
    auto ticks = std::chrono::steady_clock::now().time_since_epoch();
    return counter_seconds(std::chrono::duration_cast<std::chrono::nanoseconds>(ticks).count(),
                           1'000'000'000);
  }
};

}  // namespace

std::shared_ptr<const HostClock> host_clock() {
  static const auto clock = std::make_shared<SteadyCounter>();
  return clock;
}

}  // namespace grazeling::win::host
