/*
 * Provides the one random source shared by the process, filling spans through getrandom.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/random_bytes.h"

namespace grazeling_core {
namespace {

class SystemRandomBytes final : public RandomBytes {
 public:
  void fill(std::span<std::uint8_t> out) override {
    std::size_t done = 0;
    while (done < out.size()) {
      // May deliver fewer bytes than asked, so the loop goes on from done. A signal can interrupt
      // it before any arrive, and that is simply tried again.
      const ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
      if (got < 0) {
        if (errno == EINTR) continue;
        std::fprintf(stderr, "getrandom failed: %s\n", std::strerror(errno));
        std::abort();
      }
      done += static_cast<std::size_t>(got);
    }
  }
};

}  // namespace

std::shared_ptr<RandomBytes> system_random_bytes() {
  static const auto source = std::make_shared<SystemRandomBytes>();
  return source;
}

}  // namespace grazeling_core
