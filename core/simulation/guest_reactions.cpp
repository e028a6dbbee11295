/*
 * Turns each guest event into new states, targets and timers for sheep, and into pushes and puff
 * wobbles for clouds. One handler runs per event type, and it only sets things up: the walking,
 * looking and facing are then carried out step by step by free_behaviour. Handlers draw from the
 * meadow's generator, so the order of sheep, clouds and draws decides the outcome for a given
 * seed.
 */
#include "core/simulation/guest_reactions.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/simulation/projection.h"
#include "core/simulation/view_queries.h"
#include "core/terrain.h"

namespace grazeling_core::simulation {
namespace {

constexpr float kLandedLookDistance = 9.0f;
constexpr float kRestedReach = 18.0f;
constexpr float kPressedLookDistance = 6.0f;
constexpr float kBesideGapPx = 68.0f;
constexpr float kBelowPointPx = 30.0f;

bool eligible(const Sheep& s) { return !s.leaving && s.born >= 1.0f; }

// Look direction from -1 to 1, full at 3 ground units: a point 1.5 to the right gives 0.5.
float look_towards(float x, float from_x) { return std::clamp((x - from_x) / 3.0f, -1.0f, 1.0f); }

void on_landed(Simulation& meadow, const guests::Landed& e) {
  const GroundPoint p = e.guest.ground;
  for (Sheep& s : meadow.sheep) {
    if (!eligible(s)) continue;
    // A push means the sheep stands under the footprint, and this applies in whatever state it is.
    // If the spot aside is out of view it stays put, and the `continue` keeps it from looking as
    // well.
    if (const std::optional<float> push = guests::footprint_push(meadow.guests, s.pos.x, s.pos.z)) {
      const GroundPoint aside{s.pos.x + 1.2f * *push, s.pos.z};
      if (is_spot_visible(meadow, aside.x, aside.z, s.pos)) {
        s.target = aside;
        s.state = SheepState::SteppingAside;
        s.follows_guest.reset();
      }
      continue;
    }
    if (s.state == SheepState::Idle && distance(s.pos, p) < kLandedLookDistance) {
      s.state = SheepState::Looking;
      s.timer = 1.5f + 1.5f * next_random(meadow);
      s.look_dir = look_towards(p.x, s.pos.x);
      s.look_since = meadow.scene_time;
    }
  }
}

// The ground beside a resting guest on `side`, level with the ground just below it.
std::optional<GroundPoint> beside(const Simulation& meadow, const guests::Guest& g, float side) {
  const float w = meadow.viewport.x;
  const float h = meadow.viewport.y;
  const float y = g.point.y + kBelowPointPx;
  const std::optional<Vec3> g1 = scene::screen_to_ground(meadow.look, g.point.x / w, y / h);
  if (!g1) return std::nullopt;
  // Depth is measured along the view direction, not as the straight distance to the eye, because
  // that is what sets the scale on screen.
  const float depth = dot(*g1 - meadow.look.eye, meadow.look.forward);
  // Pixels per ground unit at that depth. A 1920 pixel wide view with depth 10 and a tangent of
  // 0.5 gives 192, so the spot lies 68 + 0.68 * 192, about 199 pixels, to the side.
  const float k = w / (2.0f * depth * meadow.look.tan_half_fov_x);
  const float x = g.point.x + side * (kBesideGapPx + 0.68f * k);
  const std::optional<Vec3> g2 = scene::screen_to_ground(meadow.look, x / w, y / h);
  if (!g2) return std::nullopt;
  return GroundPoint{g2->x, g2->z};
}

void on_rested(Simulation& meadow, const guests::Rested& e) {
  const guests::Guest& guest = e.guest;
  const auto& list = meadow.guests.list;
  // The event carries its own guest record, so the current list decides whether that guest is
  // still there. A stale event ends here, before any draw.
  const bool still_resting = std::any_of(list.begin(), list.end(), [&](const guests::Guest& g) {
    return g.id == guest.id && guests::is_active(g);
  });
  if (!still_resting) return;

  const GroundPoint g = guest.ground;
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < meadow.sheep.size(); ++i) {
    const Sheep& s = meadow.sheep[i];
    if (!eligible(s) || s.follows_guest) continue;
    if (s.state != SheepState::Idle && s.state != SheepState::Looking) continue;
    if (distance(s.pos, g) < kRestedReach) candidates.push_back(i);
  }
  // Stable, so sheep at equal distance keep their list order and a given seed picks the same ones.
  std::stable_sort(candidates.begin(), candidates.end(), [&](std::size_t a, std::size_t b) {
    return distance(meadow.sheep[a].pos, g) < distance(meadow.sheep[b].pos, g);
  });
  // The draw is made even with no candidates; capping by their number keeps the loop below in
  // range.
  const std::size_t served = std::min<std::size_t>(next_random(meadow) >= 0.45f ? 1 : 2, candidates.size());

  std::array<bool, 2> taken{};  // left, right
  for (std::size_t n = 0; n < served; ++n) {
    Sheep& s = meadow.sheep[candidates[n]];
    const float preferred = s.pos.x < g.x ? -1.0f : 1.0f;
    // Each sheep tries its own side first, then the other. One that finds neither free and visible
    // still uses up its turn; no later candidate replaces it.
    for (const float side : {preferred, -preferred}) {
      bool& side_taken = taken[side > 0.0f ? 1 : 0];
      if (side_taken) continue;
      const std::optional<GroundPoint> spot = beside(meadow, guest, side);
      if (!spot || !is_spot_visible(meadow, spot->x, spot->z, s.pos)) continue;
      side_taken = true;
      s.target = spot;
      s.state = SheepState::Walking;
      // With this set, move() uses the visiting pace and arrive() turns the sheep to face the
      // guest.
      s.follows_guest = guest.id;
      break;
    }
  }
}

void on_pressed(Simulation& meadow, const guests::Pressed& e) {
  for (Sheep& s : meadow.sheep) {
    if (s.state != SheepState::Idle || !(distance(s.pos, e.point) < kPressedLookDistance)) continue;
    s.state = SheepState::Looking;
    s.timer = 1.2f + 1.2f * next_random(meadow);
    s.look_dir = look_towards(e.point.x, s.pos.x);
    s.look_since = meadow.scene_time;
  }
}

void on_sweep(Simulation& meadow, const guests::Sweep& e) {
  const float s = scene_scale(meadow);
  const float reach = 34.0f * s;
  for (Cloud& cloud : meadow.clouds) {
    const float off = std::fabs(cloud.x - e.point.x);
    if (!(off < reach)) continue;
    // Falls off linearly with horizontal distance only: a cloud at half the reach gets 0.5, which
    // at strength 1 and a level sweep is a push of 4.5.
    const float f = (1.0f - off / reach) * e.strength;
    cloud.push += e.direction.x * f * 9.0f;
    for (Puff& puff : cloud.puffs) puff.radius_speed += (7.0f * next_random(meadow) - 3.5f) * f;
  }

  const float look = std::clamp(1.5f * e.direction.x, -1.0f, 1.0f);
  const float startle = 26.0f * s;
  for (Sheep& sheep : meadow.sheep) {
    if (!eligible(sheep)) continue;
    const std::optional<Projection> p = project(meadow.look, meadow.viewport.x,
                                                terrain::point_on_terrain(sheep.pos.x, sheep.pos.z));
    if (!p) continue;
    const float dx = p->u * meadow.viewport.x - e.point.x;
    const float dy = p->v * meadow.viewport.y - e.point.y;
    if (!(std::sqrt(dx * dx + dy * dy) < startle)) continue;
    // Separate statements fix which draw gives the sign and which the size of the kick.
    const float u1 = next_random(meadow);
    const float u2 = next_random(meadow);
    const float kick = (1.6f + 0.9999999f * u2) * e.strength;
    // Sheep in any state are jolted, but only idle ones turn to look, so walks and flights go on.
    sheep.squash_speed += u1 < 0.5f ? -kick : kick;
    if (sheep.state == SheepState::Idle) {
      sheep.state = SheepState::Looking;
      sheep.timer = 1.0f + next_random(meadow);
      sheep.look_dir = look;
    }
  }
}

void on_sky_drop(Simulation& meadow, const guests::SkyDrop& e) {
  // The pick returns whatever is hit at that point, so a sheep in front of a cloud takes the drop
  // and the cloud stays still.
  const Hover hit = pick_at(meadow, e.point.x, e.point.y);
  if (hit.kind != HoverKind::Cloud) return;
  for (Cloud& cloud : meadow.clouds) {
    if (cloud.id != hit.id) continue;
    for (Puff& puff : cloud.puffs) puff.radius_speed += 8.0f * next_random(meadow) - 4.0f;
    return;
  }
}

}  // namespace

void react_to_guest(Simulation& meadow, const guests::GuestEvent& event) {
  // An event type without a branch here still compiles and is silently ignored, so a new type
  // needs its own line.
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, guests::Landed>) on_landed(meadow, e);
        if constexpr (std::is_same_v<E, guests::Rested>) on_rested(meadow, e);
        if constexpr (std::is_same_v<E, guests::Pressed>) on_pressed(meadow, e);
        if constexpr (std::is_same_v<E, guests::Sweep>) on_sweep(meadow, e);
        if constexpr (std::is_same_v<E, guests::SkyDrop>) on_sky_drop(meadow, e);
      },
      event);
}

}  // namespace grazeling_core::simulation
