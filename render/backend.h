#pragma once
// Which GPU back ends the program may use, from GRAZELING_BACKEND.
#include <optional>
#include <string_view>

#include "core/lang/environment.h"
#include "render/gpu/types.h"

namespace grazeling_render {

// `value` is the variable's text, nothing when it is unset or not valid Unicode.
// Nothing: Vulkan and Direct3D 12. Otherwise, after lowering ASCII letters only (no trimming):
// "vulkan", "dx12" or "metal" select that back end alone; anything else, the empty text
// included, all primary back ends.
gpu::BackendSet backend_set_from_value(std::optional<std::string_view> value);

gpu::BackendSet backend_from_env(
    const grazeling_core::lang::EnvironmentReader& read = grazeling_core::lang::read_process_environment);

}  // namespace grazeling_render
