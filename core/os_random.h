#pragma once
// Random bytes from the operating system, behind an interface so that tests can supply
// their own bytes. Nothing here falls back to a weaker source.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace grazeling_core {

struct RandomError {
  std::string detail;  // what the system reported, e.g. "BCryptGenRandom failed: 0xc0000001"
  const std::string& message() const { return detail; }
};

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills all of `out` or fails; a failure leaves the contents of `out` unspecified.
  virtual std::expected<void, RandomError> fill(std::span<std::uint8_t> out) = 0;
};

// The process-wide source of the operating system: getrandom on Linux; on Windows
// ProcessPrng from bcryptprimitives.dll when it exists, else BCryptGenRandom. Thread-safe.
RandomSource& os_random_source();

// Which system call the source uses ("getrandom", "ProcessPrng", "BCryptGenRandom").
std::string_view os_random_provider();

// Fills `out` from `source`; when that fails, the program stops with `what`, ": " and the
// source's error on the standard error stream.
void fill_random_or_die(RandomSource& source, std::span<std::uint8_t> out, std::string_view what);

}  // namespace grazeling_core
