#pragma once
// FNV-1a 64 over the bytes of the values a test feeds it, for replay and cross-build
// checks: equal meadows give equal digests, and a recorded digest pins the exact bits.
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/simulation/random.h"

namespace grazeling_core::simulation::testing {

class Digest {
 public:
  template <typename T>
  void add(const T& v) {
    unsigned char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    for (const unsigned char b : bytes) h_ = (h_ ^ b) * kFnvPrime;
  }
  // Presence first, so an empty value and a value of zero bytes differ.
  template <typename T>
  void add(const std::optional<T>& v) {
    add(v.has_value());
    if (v) add(*v);
  }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = kFnvOffsetBasis;
};

}  // namespace grazeling_core::simulation::testing
