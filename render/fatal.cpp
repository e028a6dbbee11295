/*
 * Reports a fatal fault to the log and to standard error, then ends the process.
 */
#include "render/fatal.h"

#include <cstdio>
#include <cstdlib>

#include "core/log.h"

namespace grazeling_render {

void stop_program(std::string_view target, std::string_view message) {
  grazeling_core::log::error(target, "{}", message);
  // Both outputs are flushed before the abort, which runs no destructors or atexit handlers.
  grazeling_core::log::flush();
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace grazeling_render
