/*
 * Supplies the operating system source on Linux through getrandom, looping until the whole buffer
 * is filled; one static instance without fields serves all callers. An empty buffer succeeds
 * without a system call.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "core/os_random.h"

namespace grazeling_core {
namespace {

class GetrandomSource final : public RandomSource {
 public:
  std::expected<void, RandomError> fill(std::span<std::uint8_t> out) override {
    std::size_t done = 0;
    while (done < out.size()) {
      // getrandom returns at most 32 MiB per call and may be interrupted by a signal.
      const ssize_t got = ::getrandom(out.data() + done, out.size() - done, 0);
      if (got < 0) {
        // An interrupted call wrote nothing, so done stays as it is and the same range is asked
        // for again.
        if (errno == EINTR) continue;
        return std::unexpected(
            RandomError{fmt::format("getrandom failed: {}", std::strerror(errno))});
      }
      done += static_cast<std::size_t>(got);
    }
    return {};
  }
};

}  // namespace

RandomSource& os_random_source() {
  static GetrandomSource source;
  return source;
}

std::string_view os_random_provider() { return "getrandom"; }

}  // namespace grazeling_core
