/*
 * Fills a buffer or ends the process: a failure is printed to standard error and aborts, so
 * callers never continue with unspecified bytes.
 */
#include "core/os_random.h"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

namespace grazeling_core {

void fill_random_or_die(RandomSource& source, std::span<std::uint8_t> out, std::string_view what) {
  auto filled = source.fill(out);
  if (filled) return;
  const std::string line = fmt::format("{}: {}\n", what, filled.error().message());
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace grazeling_core
