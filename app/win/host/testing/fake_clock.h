#pragma once
// A host clock that a test sets and advances.
#include "app/win/host/util.h"

namespace grazeling::win::host {

class FakeClock final : public HostClock {
 public:
  explicit FakeClock(double now = 100.0) : now_(now) {}
  double now() const override { return now_; }
  void set(double now) { now_ = now; }
  void advance(double seconds) { now_ += seconds; }

 private:
  double now_;
};

}  // namespace grazeling::win::host
