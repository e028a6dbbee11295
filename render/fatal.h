#pragma once
// Stopping the program on a fault of its own making (never of its input).
#include <string_view>

namespace grazeling_render {

// Logs `message` as an error under `target`, writes it to standard error and aborts.
[[noreturn]] void stop_program(std::string_view target, std::string_view message);

}  // namespace grazeling_render
