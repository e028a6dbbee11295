#include "core/simulation/hold.h"

namespace grazeling_core::simulation {

void end_hold(Simulation&, std::optional<Vec2>, bool) {}

}  // namespace grazeling_core::simulation
