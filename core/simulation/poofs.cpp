/*
 * Turns a sheep's place on the ground into a poof in screen pixels, then moves and ages the poofs
 * until they expire. The camera is consulted only when a poof is made; later steps work on the
 * stored pixel position.
 */
#include "core/simulation/poofs.h"

#include <algorithm>
#include <cmath>

#include "core/simulation/projection.h"
#include "core/terrain.h"

namespace grazeling_core::simulation {
namespace {

constexpr float kPoofLifeS = 2.35f;

}  // namespace

void make_poof(Simulation& meadow, const Sheep& sheep) {
  const float width = meadow.viewport.x;
  const float height = meadow.viewport.y;
  const std::optional<Projection> p =
      project(meadow.look, width, terrain::point_on_terrain(sheep.pos.x, sheep.pos.z));
  // Leaves before the random draw, so a sheep out of view does not advance the random sequence.
  if (!p) return;
  const float k = p->unit_pixels;
  const float gx = p->u * width;
  const float gy = p->v * height;
  const float s = height / 100.0f;
  const float focus = meadow.look.focus_distance;
  const float aperture = meadow.look.aperture;
  // Behind the focus the blur is scaled down, but never up.
  const float far_scale = 0.017f / aperture;
  // An aperture of 0.034 halves the blur behind the focus.
  const float m = (p->depth > focus && far_scale < 1.0f) ? far_scale : 1.0f;

  Poof poof;
  const float u = next_random(meadow);
  poof.pos = {gx, gy - 0.65f * k};
  poof.start = {gx, gy};
  poof.ground = sheep.pos;
  // Stored in hundredths of the view height: k = 100 in a view 1000 pixels high gives 5.9.
  poof.size = 0.59f * k / s;
  poof.age = 0.0f;
  poof.random = u;
  poof.quirk = sheep.quirk;
  poof.blur = std::fabs(1.0f / focus - 1.0f / std::max(p->depth, 0.05f)) *
              (aperture / meadow.look.tan_half_fov_x) * 0.5f * m * width;
  meadow.poofs.push_back(poof);
}

void step_poofs(Simulation& meadow, float dt) {
  const float s = scene_scale(meadow);
  for (Poof& poof : meadow.poofs) {
    poof.age += dt;
    // The rise speeds up from 3 to 9 units a second over the first 0.9 s.
    const float f = smoothstep(std::clamp(poof.age / 0.9f, 0.0f, 1.0f));
    poof.pos.x -= (2.0f * poof.random + 2.0f) * s * dt;
    poof.pos.y -= (6.0f * f + 3.0f) * s * dt;
  }
  std::erase_if(meadow.poofs, [](const Poof& p) { return p.age >= kPoofLifeS; });
}

}  // namespace grazeling_core::simulation
