#pragma once
// What names a plate, with the scene id: its size and the two bake parameters.
#include <cstdint>

namespace grazeling_render {

struct PlateSpec {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t passes = 0;  // lens passes of the bake
  std::uint32_t seed = 0;    // placement seed of the blades and flowers
  friend bool operator==(const PlateSpec&, const PlateSpec&) = default;
};

}  // namespace grazeling_render
