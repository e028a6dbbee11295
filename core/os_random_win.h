#pragma once
// The Windows random source, exposed so that tests can check both of its paths.
#include <cstddef>
#include <cstdint>

#include "core/os_random.h"

namespace grazeling_core {

enum class WindowsRandomApi : std::uint8_t { ProcessPrng, BCryptGenRandom };

class WindowsRandomSource final : public RandomSource {
 public:
  // ProcessPrng is missing from older systems and from Wine, so it is looked up at run time;
  // with `allow_process_prng` false the source goes straight to BCryptGenRandom.
  explicit WindowsRandomSource(bool allow_process_prng);
  std::expected<void, RandomError> fill(std::span<std::uint8_t> out) override;
  WindowsRandomApi api() const;

 private:
  using ProcessPrngFn = int(__stdcall*)(unsigned char*, std::size_t);
  ProcessPrngFn process_prng_ = nullptr;
};

}  // namespace grazeling_core
