/*
 * Reads the Windows performance counter and leaves the division to counter_seconds; callers of
 * host_clock share one instance.
 */
#include <windows.h>

#include "app/win/host/util.h"

namespace grazeling::win::host {
namespace {

class PerformanceCounter final : public HostClock {
 public:
  double now() const override {
    // Initialised on the first call only, also when threads race; a failed query yields 1.
    static const std::int64_t frequency = [] {
      LARGE_INTEGER f{};
      return ::QueryPerformanceFrequency(&f) ? f.QuadPart : 1;
    }();
    LARGE_INTEGER count{};
    ::QueryPerformanceCounter(&count);
    return counter_seconds(count.QuadPart, frequency);
  }
};

}  // namespace

std::shared_ptr<const HostClock> host_clock() {
  static const auto clock = std::make_shared<PerformanceCounter>();
  return clock;
}

}  // namespace grazeling::win::host
