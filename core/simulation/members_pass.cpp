#include "core/simulation/members_pass.h"

namespace grazeling_core::simulation {

void members_pass(Simulation&, float) {}

void meeting_animation(Simulation&, float) {}

}  // namespace grazeling_core::simulation
