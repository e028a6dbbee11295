/*
 * Provides the one random source shared by the process, filling spans through BCryptGenRandom.
 */
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/random_bytes.h"

namespace grazeling_core {
namespace {

class SystemRandomBytes final : public RandomBytes {
 public:
  void fill(std::span<std::uint8_t> out) override {
    // BCryptGenRandom takes a ULONG count; hand it over in pieces.
    std::size_t done = 0;
    while (done < out.size()) {
      // A span of 2.5 MiB takes three calls. The explicit template argument also keeps the min
      // macro of windows.h from expanding here.
      const std::size_t chunk = std::min<std::size_t>(out.size() - done, 1u << 20);
      // The null algorithm handle is allowed only together with the system-preferred flag.
      const NTSTATUS status = BCryptGenRandom(nullptr, out.data() + done, static_cast<ULONG>(chunk),
                                              BCRYPT_USE_SYSTEM_PREFERRED_RNG);
      if (status < 0) {
        std::fprintf(stderr, "BCryptGenRandom failed: 0x%08lx\n", static_cast<unsigned long>(status));
        std::abort();
      }
      done += chunk;
    }
  }
};

}  // namespace

std::shared_ptr<RandomBytes> system_random_bytes() {
  static const auto source = std::make_shared<SystemRandomBytes>();
  return source;
}

}  // namespace grazeling_core
