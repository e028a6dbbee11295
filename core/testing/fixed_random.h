#pragma once
// Random sources for tests: given bytes, a byte counter, a reproducible stream, or failure.
#include <cstdint>
#include <string>
#include <vector>

#include "core/os_random.h"
#include "core/simulation/random.h"

namespace grazeling_core::testing {

class FixedRandom final : public RandomSource {
 public:
  // Hands out `bytes` in order, then repeats them.
  explicit FixedRandom(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  // Bytes counting up from `first` (wrapping after 255).
  static FixedRandom counting(std::uint8_t first = 0) {
    FixedRandom r({});
    r.mode_ = Mode::Counting;
    r.counter_ = first;
    return r;
  }
  // `prefix` first, then a splitmix64 stream that does not repeat within any test.
  static FixedRandom then_stream(std::vector<std::uint8_t> prefix, std::uint64_t seed = 1) {
    FixedRandom r(std::move(prefix));
    r.mode_ = Mode::Stream;
    r.state_ = seed;
    return r;
  }
  static FixedRandom failing(std::string why) {
    FixedRandom r({});
    r.failure_ = std::move(why);
    return r;
  }

  std::expected<void, RandomError> fill(std::span<std::uint8_t> out) override {
    if (!failure_.empty()) return std::unexpected(RandomError{failure_});
    for (std::uint8_t& b : out) b = next_byte();
    draws_ += 1;
    return {};
  }
  int draws() const { return draws_; }

 private:
  enum class Mode { Repeat, Counting, Stream };

  std::uint8_t next_byte() {
    switch (mode_) {
      case Mode::Counting:
        return counter_++;
      case Mode::Stream:
        if (next_ < bytes_.size()) return bytes_[next_++];
        if (left_ == 0) {
          state_ += simulation::kGamma;
          word_ = simulation::mix(state_);
          left_ = 8;
        }
        --left_;
        return static_cast<std::uint8_t>(word_ >> (8 * left_));
      case Mode::Repeat:
      default:
        return bytes_.empty() ? 0 : bytes_[next_++ % bytes_.size()];
    }
  }

  std::vector<std::uint8_t> bytes_;
  std::size_t next_ = 0;
  Mode mode_ = Mode::Repeat;
  std::uint8_t counter_ = 0;
  std::uint64_t state_ = 0;
  std::uint64_t word_ = 0;
  int left_ = 0;
  std::string failure_;
  int draws_ = 0;
};

}  // namespace grazeling_core::testing
