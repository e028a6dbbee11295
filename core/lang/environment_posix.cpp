/*
 * Looks up environment variables with getenv; text must be valid UTF-8, while paths keep whatever
 * bytes they hold.
 */
#include <cstdlib>
#include <string>

#include "core/lang/environment.h"

namespace grazeling_core::lang {

std::optional<std::string> read_process_environment(std::string_view name) {
  // The name is copied because getenv needs a terminating null, which a string_view does not
  // promise.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> read_process_environment_path(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace grazeling_core::lang
