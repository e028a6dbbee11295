#pragma once
// The frame builder: one meadow's state as the records the compositor draws. It reads the
// meadow and changes nothing, so two calls on an unchanged meadow give equal records.
#include <vector>

#include "core/shader_types.h"
#include "core/simulation/simulation.h"

// Not `draw`: that name is the generator's draw function in this namespace.
namespace grazeling_core::simulation::drawing {

// The frame of `meadow` drawn at `k` output pixels per viewport pixel. Nothing is cut to
// the compositor's capacities here; only the uniforms' own limits apply (8 cloud shadows,
// 24 presses).
shader_types::FrameData build_frame(const Simulation& meadow, float k);

// Appends the six sprites of the flower `sheep` wears (five petals, then the centre):
// `feet` is its feet point in output pixels, `ppm` the output pixels per metre at the
// sheep, `squash` and `blur` those of its instance, `colour` the flower's linear rgb.
void push_flower(std::vector<shader_types::SpriteInstance>& sprites, const Sheep& sheep, Vec2 feet,
                 float ppm, float squash, float blur, float k, Vec3 colour);

}  // namespace grazeling_core::simulation::drawing
