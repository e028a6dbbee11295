#pragma once
// The six colours of members' sheep (linear rgb), by palette index. A member's sheep takes
// its colour from here, and an outfit's flower colour index names the same six.
#include <array>

#include "core/vec.h"

namespace grazeling_core::simulation {

inline constexpr std::array<Vec3, 6> kMemberPalette = {{
    {0.95f, 0.34f, 0.30f},  // orange
    {0.30f, 0.56f, 0.96f},  // blue
    {0.98f, 0.74f, 0.16f},  // yellow
    {0.66f, 0.44f, 0.93f},  // purple
    {0.30f, 0.80f, 0.58f},  // green
    {0.96f, 0.46f, 0.72f},  // pink
}};

}  // namespace grazeling_core::simulation
