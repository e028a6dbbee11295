#pragma once
// The wall time a meadow shares with its peers.
#include "core/simulation/simulation.h"

namespace grazeling_core::simulation {

// The clock override plus the scene time when an override is set; otherwise the wall
// clock, plus the flock's clock offset (read under its lock) when linked.
double shared_now(const Simulation& meadow);

}  // namespace grazeling_core::simulation
