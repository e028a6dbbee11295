#pragma once
// The ring's slow-motion factor, for watching its animation closely.
#include <string_view>

#include "app/env.h"

namespace grazeling::ring_layout {

inline constexpr std::string_view kRingSlowVariable = "GRAZELING_RING_SLOW";

// GRAZELING_RING_SLOW as a decimal number of at least 1; 1 when it is unset, not a
// number, or not finite (an infinite factor would freeze the springs and keep every
// leaving ring forever).
double ring_slow_factor(const env::Environment& environment);

}  // namespace grazeling::ring_layout
