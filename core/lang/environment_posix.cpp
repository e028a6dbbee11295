#include <cstdlib>
#include <string>

#include "core/lang/environment.h"

namespace grazeling_core::lang {

std::optional<std::string> read_process_environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace grazeling_core::lang
