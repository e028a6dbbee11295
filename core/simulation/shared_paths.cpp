#include "core/simulation/shared_paths.h"

namespace grazeling_core::simulation {

void follow_shared_path(Simulation&, std::size_t, float) {}

}  // namespace grazeling_core::simulation
