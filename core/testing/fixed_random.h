#pragma once
// A random source for tests: hands out the given bytes in order, then repeats them; or fails.
#include <cstdint>
#include <string>
#include <vector>

#include "core/os_random.h"

namespace grazeling_core::testing {

class FixedRandom final : public RandomSource {
 public:
  explicit FixedRandom(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  // A source that counts up from `first`, so every draw differs.
  static FixedRandom counting(std::uint8_t first = 0) {
    FixedRandom r({});
    r.counter_ = first;
    r.counting_ = true;
    return r;
  }
  static FixedRandom failing(std::string why) {
    FixedRandom r({});
    r.failure_ = std::move(why);
    return r;
  }

  std::expected<void, RandomError> fill(std::span<std::uint8_t> out) override {
    if (!failure_.empty()) return std::unexpected(RandomError{failure_});
    for (std::uint8_t& b : out) {
      if (counting_) {
        b = counter_++;
      } else {
        b = bytes_.empty() ? 0 : bytes_[next_++ % bytes_.size()];
      }
    }
    draws_ += 1;
    return {};
  }
  int draws() const { return draws_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t next_ = 0;
  std::uint8_t counter_ = 0;
  bool counting_ = false;
  std::string failure_;
  int draws_ = 0;
};

}  // namespace grazeling_core::testing
