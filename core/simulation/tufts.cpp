#include "core/simulation/tufts.h"

namespace grazeling_core::simulation {

void step_tufts(Simulation&, float) {}

}  // namespace grazeling_core::simulation
