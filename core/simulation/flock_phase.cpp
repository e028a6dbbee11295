#include "core/simulation/flock_phase.h"

namespace grazeling_core::simulation {

void flock_phase(Simulation&, Flock&) {}

}  // namespace grazeling_core::simulation
