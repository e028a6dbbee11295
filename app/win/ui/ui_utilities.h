#pragma once
// Small operations the interface shares. The Windows calls are in ui_utilities_win.h.
#include <cstdint>

namespace grazeling::win::ui {

// Seconds since the user's last input from two tick counts in milliseconds; the unsigned
// difference stays right across the tick counter's wrap.
constexpr std::uint32_t idle_seconds_between(std::uint32_t now_tick, std::uint32_t input_tick) {
  return static_cast<std::uint32_t>(now_tick - input_tick) / 1000;
}

}  // namespace grazeling::win::ui
