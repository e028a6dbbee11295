#pragma once
// How a sheep's wool is tinted by its shared state code (a mood, 0..4).
#include <array>
#include <cstdint>

#include "core/vec.h"

namespace grazeling_core::simulation {

inline constexpr std::array<Vec3, 5> kStateCodeFactors = {{
    {1.0f, 1.0f, 1.0f},     // calm
    {1.0f, 0.93f, 0.74f},   // happy
    {1.0f, 0.8f, 0.86f},    // missing
    {0.86f, 0.86f, 1.0f},   // tired
    {0.8f, 0.94f, 1.0f},    // busy
}};

inline constexpr std::uint8_t kTiredCode = 3;
inline constexpr std::uint8_t kBusyCode = 4;

// The red, green and blue factors of a state code; no code (5 or more) leaves the wool as it is.
constexpr Vec3 state_code_factors(std::uint8_t code) {
  return code < kStateCodeFactors.size() ? kStateCodeFactors[code] : Vec3{1.0f, 1.0f, 1.0f};
}

}  // namespace grazeling_core::simulation
