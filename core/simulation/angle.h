#pragma once
// The angle wrap that meetings and shared paths use on every peer.
#include "core/stable_math.h"

namespace grazeling_core::simulation {

// `a` brought into (-pi, pi] as atan2(sin a, cos a).
inline float wrap_angle(float a) { return stable_math::atan2(stable_math::sin(a), stable_math::cos(a)); }

}  // namespace grazeling_core::simulation
