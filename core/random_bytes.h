#pragma once
// Random bytes for tokens and nonces, through an interface so that tests can replay a
// fixed sequence. The meadow's own draws (cloud shapes, sheep placement) never come from
// here: they come from its seeded generator.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace grazeling_core {

class RandomBytes {
 public:
  virtual ~RandomBytes() = default;
  virtual void fill(std::span<std::uint8_t> out) = 0;
};

// The operating system's random source (BCryptGenRandom on Windows, getrandom natively).
// Stops the program when the source fails: nothing sensible can run without it.
std::shared_ptr<RandomBytes> system_random_bytes();

// A reproducible stream: the splitmix64 sequence from `seed`, eight bytes a draw,
// little-endian.
class SeededRandomBytes final : public RandomBytes {
 public:
  explicit SeededRandomBytes(std::uint64_t seed) : state_(seed) {}
  void fill(std::span<std::uint8_t> out) override;

 private:
  std::uint64_t state_;
};

using Uuid = std::array<std::uint8_t, 16>;

// A version-4 UUID: 16 random bytes with the version and variant bits of RFC 4122.
Uuid new_uuid_v4(RandomBytes& source);

}  // namespace grazeling_core
