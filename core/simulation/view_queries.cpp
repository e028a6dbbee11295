/*
 * Answers questions about the current view by projecting sheep onto the screen and measuring
 * clouds in scaled puff units. Picking and the screen boxes share one projected form of a sheep,
 * so both follow its size, hop and greeting sway. The spot test projects a ground point and then
 * casts back from the screen to see whether other ground is in front of it. The busy test gathers
 * the signs of motion, and nothing here changes the meadow.
 */
#include "core/simulation/view_queries.h"

#include <algorithm>
#include <cmath>

#include "core/guests.h"
#include "core/simulation/clouds.h"
#include "core/simulation/projection.h"
#include "core/terrain.h"

namespace grazeling_core::simulation {
namespace {

constexpr float kPickMinRadiusPx = 9.0f;
constexpr float kBoxMinHalfPx = 10.0f;
constexpr float kBandNear = 11.0f;
constexpr float kBandFar = 64.0f;
constexpr float kNearestSpot = 6.0f;
constexpr float kFarthestSpot = 70.0f;
constexpr float kOutOfBandSlack = 0.3f;
constexpr float kPoseAtRest = 0.005f;

// max(v, lo), where a value that is not a number also gives lo.
float at_least(float v, float lo) { return v >= lo ? v : lo; }

// A sheep's feet in viewport pixels, with the measures that scale its ellipse and box.
struct SheepOnScreen {
  float sx = 0.0f;
  float sy = 0.0f;
  float depth = 0.0f;
  float k = 0.0f;     // pixels of one world unit
  float lift = 0.0f;  // a member's sheep shows its hop
  float greet = 0.0f;
};

std::optional<SheepOnScreen> on_screen(const Simulation& meadow, const Sheep& sheep) {
  const std::optional<Projection> p =
      project(meadow.look, meadow.viewport.x, terrain::point_on_terrain(sheep.pos.x, sheep.pos.z));
  if (!p) return std::nullopt;
  SheepOnScreen s;
  s.sx = p->u * meadow.viewport.x;
  s.sy = p->v * meadow.viewport.y;
  s.depth = p->depth;
  s.k = p->unit_pixels;
  // Hop 1 at k = 100 lifts a member's sheep by 50 pixels; an own sheep's hop is ignored.
  s.lift = sheep.owner ? sheep.hop * s.k * 0.5f : 0.0f;
  s.greet = sheep.greet_sway.x;
  return s;
}

float depth_of(const Simulation& meadow, float x, float z) {
  return dot(terrain::point_on_terrain(x, z) - meadow.look.eye, meadow.look.forward);
}

float top_extent(const Cloud& c) {
  float t = 0.0f;
  // A puff at y = -4 with radius 6 reaches 10 above the origin. Puffs that lie wholly below it
  // leave the result at 0.
  for (const Puff& p : c.puffs) t = std::max(t, p.radius - p.y);
  return t;
}

bool sheep_busy(const Sheep& s) {
  // Play signs count just for sheep with an owner, since is_in_play does not check that itself.
  if (s.owner && is_in_play(s)) return true;
  return !(s.born >= 1.0f) || s.lift > 0.0f || s.leaving || std::fabs(s.hop_speed) > 0.01f ||
         s.state == SheepState::Fleeing || s.state == SheepState::SteppingAside;
}

}  // namespace

float pose_sum(const Sheep& sheep) {
  // Only the second sway loses its sign; the other terms are added as they are.
  return std::fabs(sheep.greet_sway.y) + sheep.greet_sway.x + sheep.greet_blend + sheep.greet_pose.z;
}

bool is_in_play(const Sheep& sheep) {
  // content_until acts as a flag here: it is not compared with the scene time, so it counts until
  // it is set back to zero.
  return sheep.play || sheep.meeting || sheep.content_until > 0.0 || pose_sum(sheep) > kPoseAtRest;
}

Hover pick_at(const Simulation& meadow, float x, float y) {
  const Sheep* best = nullptr;
  float best_depth = 0.0f;
  for (const Sheep& sheep : meadow.sheep) {
    // Written as a negated >= so that a born value that is not a number is skipped too.
    if (sheep.entrance || !(sheep.born >= 1.0f) || sheep.leaving) continue;
    const std::optional<SheepOnScreen> s = on_screen(meadow, sheep);
    if (!s) continue;
    const float cx = s->sx;
    // The lift raises the centre and also stretches ry, so the ellipse grows upwards while its
    // lower edge stays at the feet.
    const float cy = s->sy - (0.45f * s->k + s->lift);
    const float rx = at_least((0.58f + 0.24f * s->greet) * s->k, kPickMinRadiusPx);
    const float ry = at_least(0.46f * s->k + s->lift, kPickMinRadiusPx);
    const float dx = (x - cx) / rx;
    const float dy = (y - cy) / ry;
    if (!(dx * dx + dy * dy < 1.0f)) continue;
    // At equal depth the sheep listed first stays.
    if (best == nullptr || s->depth < best_depth) {
      best = &sheep;
      best_depth = s->depth;
    }
  }
  if (best != nullptr) return {HoverKind::Sheep, best->id};

  const float s = scene_scale(meadow);
  for (const Cloud& cloud : meadow.clouds) {
    // Below the flat base a cloud cannot be picked, even where a puff hangs lower.
    if (!(cloud.ripeness > kPullableRipeness) || !(y <= cloud.y + 0.6f * s)) continue;
    for (const Puff& puff : cloud.puffs) {
      const float dx = x - (puff.x * s + cloud.x);
      const float dy = y - (puff.y * s + cloud.y);
      if (std::sqrt(dx * dx + dy * dy) < 0.96f * puff.radius * s) return {HoverKind::Cloud, cloud.id};
    }
  }
  return {HoverKind::Nothing, 0};
}

std::optional<Box> cloud_bounds(const Simulation& meadow, HoverKind kind, std::uint64_t id) {
  if (kind == HoverKind::Cloud) {
    const auto cloud = std::find_if(meadow.clouds.begin(), meadow.clouds.end(),
                                    [id](const Cloud& c) { return c.id == id; });
    if (cloud == meadow.clouds.end()) return std::nullopt;
    const float s = scene_scale(meadow);
    // The bottom is the cloud's flat base, whatever puffs hang below it.
    return Box{cloud->x - left_extent(*cloud) * s, cloud->y - top_extent(*cloud) * s,
               cloud->x + right_extent(*cloud) * s, cloud->y + 0.6f * s};
  }
  if (kind == HoverKind::Sheep) {
    const auto sheep = std::find_if(meadow.sheep.begin(), meadow.sheep.end(),
                                    [id](const Sheep& s) { return s.id == id; });
    if (sheep == meadow.sheep.end()) return std::nullopt;
    const std::optional<SheepOnScreen> s = on_screen(meadow, *sheep);
    if (!s) return std::nullopt;
    // The box is slightly wider than the pick ellipse, 0.62 against 0.58 units on each side.
    const float half_width = at_least((0.62f + 0.24f * s->greet) * s->k, kBoxMinHalfPx);
    const float half_height = at_least(0.5f * s->k + s->lift, kBoxMinHalfPx);
    const float cx = s->sx;
    // Centre and half height both hold the lift, so the bottom stays at the feet, unless the 10
    // pixel minimum applies.
    const float cy = s->sy - (0.5f * s->k + s->lift);
    return Box{cx - half_width, cy - half_height, cx + half_width, cy + half_height};
  }
  return std::nullopt;
}

bool is_spot_visible(const Simulation& meadow, float x, float z, std::optional<GroundPoint> from) {
  const Vec3 p = terrain::point_on_terrain(x, z);
  const std::optional<Projection> q = project(meadow.look, meadow.viewport.x, p);
  if (!q) return false;
  if (!(q->u > 0.03f && q->u < 0.97f && q->v < 0.93f)) return false;
  // The ray through the point's own screen position returns the first ground it meets; if that is
  // 1.5 units or more away, something else covers the point.
  const std::optional<Vec3> seen = scene::screen_to_ground(meadow.look, q->u, q->v);
  if (!seen || !(length(*seen - p) < 1.5f)) return false;  // hidden behind a hill
  const float depth = q->depth;
  if (depth > kBandNear && depth < kBandFar) return true;
  if (!from) return false;
  const float d0 = depth_of(meadow, from->x, from->z);
  // A sheep at depth 8.25 may go to 8, as the limit is 7.95; one at 8.35 may not, as the limit is
  // 8.05.
  if (depth < kBandNear) return depth >= std::max(d0 - kOutOfBandSlack, kNearestSpot);
  return depth <= std::min(d0 + kOutOfBandSlack, kFarthestSpot);
}

bool is_busy(const Simulation& meadow) {
  // These are optionals, so a pull with serial 0 counts as set.
  if (meadow.pull || meadow.held_sheep || meadow.carried || meadow.picked_sheep) return true;
  if (!meadow.tufts.empty() || !meadow.poofs.empty()) return true;
  if (meadow.pointer_speed > 0.03f) return true;
  // With a flock link the local guests are not asked.
  if (!meadow.flock && guests::guests_busy(meadow.guests)) return true;
  if (meadow.greeting_flash) return true;
  if (meadow.busy_until > meadow.scene_time) return true;
  // A new kind of motion needs a test in this function or in sheep_busy, or the frame rate drops
  // while it plays.
  return std::any_of(meadow.sheep.begin(), meadow.sheep.end(), sheep_busy);
}

}  // namespace grazeling_core::simulation
