/*
 * Turns the text of GRAZELING_BACKEND into a set of GPU back ends: backend_from_env fetches it
 * through the given reader and leaves the choice to backend_set_from_value.
 */
#include "render/backend.h"

#include <string>

namespace grazeling_render {

gpu::BackendSet backend_set_from_value(std::optional<std::string_view> value) {
  using gpu::Backend;
  if (!value) return gpu::BackendSet{Backend::Vulkan, Backend::Dx12};
  std::string lowered(*value);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lowered == "vulkan") return gpu::BackendSet{Backend::Vulkan};
  if (lowered == "dx12") return gpu::BackendSet{Backend::Dx12};
  if (lowered == "metal") return gpu::BackendSet{Backend::Metal};
  return gpu::BackendSet::primary();
}

gpu::BackendSet backend_from_env(const grazeling_core::lang::EnvironmentReader& read) {
  std::optional<std::string> value = read("GRAZELING_BACKEND");
  // Unset is passed on as nothing, not as empty text, which would select primary() instead.
  if (!value) return backend_set_from_value(std::nullopt);
  return backend_set_from_value(std::string_view(*value));
}

}  // namespace grazeling_render
