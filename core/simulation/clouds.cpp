/*
 * Builds clouds from the meadow's random state and advances them step by step. Puff positions and
 * radii are in cloud units while cloud.x and cloud.y are pixels, with scene_scale converting
 * between them. pluck_puff only lowers a puff's goal radius and kicks the puffs' speeds;
 * step_clouds then moves the radii and slowly raises the goal again. Without a flock, step_clouds
 * also refills clouds that have left, through make_cloud.
 */
#include "core/simulation/clouds.h"

#include <algorithm>
#include <cmath>

#include "core/stable_math.h"

namespace grazeling_core::simulation {
namespace {

constexpr double kLoopUnits = 520.0;
constexpr double kLoopSpeed = 0.29;  // cloud units per second of shared time

Puff puff_at(float x, float y, float radius, float wobble) {
  return {.x = x, .y = y, .radius = radius, .rest_radius = radius, .goal_radius = radius,
          .radius_speed = 0.0f, .wobble = wobble};
}

bool has_tuft_of(const Simulation& meadow, std::uint64_t cloud_id) {
  return std::any_of(meadow.tufts.begin(), meadow.tufts.end(),
                     [&](const Tuft& t) { return t.cloud == cloud_id; });
}

}  // namespace

float right_extent(const Cloud& cloud) {
  float right = 0.0f;
  for (const Puff& p : cloud.puffs) right = std::max(right, p.x + p.radius);
  return right;
}

float left_extent(const Cloud& cloud) {
  float left = 0.0f;
  // A puff at x = -6 with radius 4 reaches 10 to the left. Starting from 0 means an empty cloud
  // gives 0.
  for (const Puff& p : cloud.puffs) left = std::max(left, p.radius - p.x);
  return left;
}

std::size_t cloud_index(const Simulation& meadow, std::uint64_t id) {
  std::size_t i = 0;
  while (i < meadow.clouds.size() && meadow.clouds[i].id != id) ++i;
  return i;
}

Cloud make_cloud(Simulation& meadow, float x, float scale) {
  const std::uint64_t entry = meadow.rng;
  // D(k) reads draw k counted from the entry state and changes nothing, so the number k matters
  // and the order of calls does not, not even among the arguments of puff_at.
  const auto D = [entry](std::uint64_t k) { return draw(entry + k * kGamma); };
  const bool off_pasture = meadow.preset.non_pasture != 0;

  Cloud cloud;
  const float r0 = (5.4f + 2.0f * D(1)) * scale * meadow.frame_tuning.t0;
  cloud.puffs.push_back(puff_at(0.0f, -0.62f * r0, r0, 2.0f * D(2) - 1.0f));

  const std::uint64_t n_left = D(3) < 0.55f ? 2 : 3;
  {
    float r = r0;
    float px = 0.0f;
    for (std::uint64_t k = 1; k <= n_left; ++k) {
      const float f = 0.62f + 0.2f * D(4 * k);
      const float g = 0.7f + 0.22f * D(4 * k + 1);
      const float v = 0.52f + 0.2f * D(4 * k + 2);
      const float next_r = r * f;
      const float q = r * g;
      // Neighbours overlap: with r = 10, f = 0.7 and g = 0.8 the next radius is 7 and the centre
      // moves 8 + 1.05 = 9.05, well short of the radii's sum of 17.
      px = px - (q + 0.15f * next_r);
      cloud.puffs.push_back(puff_at(px, -v * next_r, next_r, 2.0f * D(4 * k + 3) - 1.0f));
      r = next_r;
    }
  }

  const std::uint64_t n_right = D(4 * n_left + 4) < 0.55f ? 2 : 3;
  {
    float r = r0;
    float px = 0.0f;
    for (std::uint64_t j = 1; j <= n_right; ++j) {
      const std::uint64_t b = 4 * n_left + 4 * (j - 1);
      const float f = 0.62f + 0.2f * D(b + 5);
      const float g = 0.7f + 0.22f * D(b + 6);
      const float v = 0.52f + 0.2f * D(b + 7);
      const float next_r = r * f;
      const float q = r * g;
      px = px + (q + 0.15f * next_r);
      cloud.puffs.push_back(puff_at(px, -v * next_r, next_r, 2.0f * D(b + 8) - 1.0f));
      r = next_r;
    }
  }

  // Draw numbers follow on from the side puffs. With two on each side F is 16: draw 21 decides on
  // a second top puff, 22 to 25 shape the first and 26 to 29 the second if there is one.
  const std::uint64_t F = 4 * (n_left + n_right);
  const auto top_puff = [&](std::uint64_t first) {
    cloud.puffs.push_back(puff_at(r0 * (1.5f * D(first) - 0.75f),
                                  -r0 * (1.02f + 0.26f * D(first + 1)),
                                  r0 * (0.5f + 0.16f * D(first + 2)),
                                  2.0f * D(first + 3) - 1.0f));
  };
  const bool second_top = D(F + 5) >= 0.5f;
  top_puff(F + 6);
  if (second_top) top_puff(F + 10);
  const std::uint64_t G = second_top ? F + 13 : F + 9;

  cloud.size = 15.0f + 37.0f * D(G + 1);
  const float y_units = off_pasture ? 13.5f + 7.0f * D(G + 2) : 15.0f + 9.0f * D(G + 2);
  cloud.y = y_units * scene_scale(meadow);
  // Negative means leftward. Bigger clouds are slower: the last factor falls from 1.125 at size 15
  // to about 0.82 at size 52.
  cloud.speed = -(0.22f + 0.18f * D(G + 3)) * (1.25f - cloud.size / 120.0f);
  cloud.phase = D(G + 4);
  cloud.x = x;
  cloud.id = ++meadow.next_id;
  cloud.glow = 0.0f;
  cloud.ripeness = 1.0f;
  cloud.push = 0.0f;
  // Moves the generator past the last draw used, G + 4, so the next caller does not reuse one. The
  // total varies with the puff count.
  meadow.rng = entry + (G + 4) * kGamma;
  return cloud;
}

void pluck_puff(Cloud& cloud, std::size_t index) {
  if (index >= cloud.puffs.size()) return;
  Puff& puff = cloud.puffs[index];
  const float r = puff.radius;
  const float c = std::clamp(0.6f * r, 2.7f, 4.0f);
  // Takes a bite off the area. A radius of 5 gives c = 3 and a goal of sqrt(25 - 7.2), about 4.22;
  // for a radius of 2 the difference is negative, so it is held at 0 and the goal becomes 1.6.
  puff.goal_radius = std::max(std::sqrt(std::max(r * r - 0.8f * c * c, 0.0f)), 1.6f);
  for (std::size_t n = 0; n < cloud.puffs.size(); ++n) {
    cloud.puffs[n].radius_speed += 3.0f * stable_math::sin(static_cast<float>(n) + cloud.phase);
  }
}

void step_clouds(Simulation& meadow, float dt) {
  const float s = scene_scale(meadow);
  const float width = meadow.viewport.x;
  const bool linked = meadow.flock != nullptr;
  const float push_decay = stable_math::exp(-1.3f * dt);
  // Capped at 1 so that a long step lands on the target glow instead of overshooting it.
  const float glow_rate = std::min(8.0f * dt, 1.0f);
  // Where the shared loop stands this step, in cloud units.
  const double loop = std::fmod(meadow.shared_time * kLoopSpeed, kLoopUnits);

  for (std::size_t i = 0; i < meadow.clouds.size(); ++i) {
    Cloud& cloud = meadow.clouds[i];
    const bool hovered = meadow.hover.kind == HoverKind::Cloud && meadow.hover.id == cloud.id &&
                         !meadow.pull.has_value();
    const float h = hovered ? 1.0f : 0.0f;

    if (i < meadow.cloud_lanes.size()) {
      // Position comes from the shared time, not from the last x, so speed and push have no effect
      // on these clouds. Adding the loop length keeps the remainder positive: lane 100 at loop 150
      // gives 470, which is 210 units right of the centre.
      const float p = std::fmod(meadow.cloud_lanes[i] + static_cast<float>(kLoopUnits) -
                                    static_cast<float>(loop),
                                static_cast<float>(kLoopUnits));
      cloud.x = (p - 260.0f) * s + width / 2.0f;
    } else {
      cloud.x += (cloud.speed + cloud.push) * s * dt;
    }
    cloud.push *= push_decay;
    cloud.glow += (h - cloud.glow) * glow_rate;
    cloud.ripeness = std::min(cloud.ripeness + 0.6f * dt, 1.0f);

    for (Puff& puff : cloud.puffs) {
      if (puff.rest_radius > puff.goal_radius) {
        // Regrowth is slow: a goal of 4.22 needs about 17 seconds to return to a rest radius of 5.
        puff.goal_radius = std::min(puff.goal_radius + 0.045f * dt, puff.rest_radius);
      }
      // A damped spring; the speed is updated first and the new speed moves the radius, which is
      // kept at 0.3 or more.
      puff.radius_speed += (-9.0f * puff.radius_speed + 70.0f * (puff.goal_radius - puff.radius)) * dt;
      puff.radius = std::max(puff.radius + puff.radius_speed * dt, 0.3f);
    }

    // A rebuild would draw from the meadow's generator and replace the puffs, so linked meadows
    // stop here.
    if (linked) continue;
    const float right = right_extent(cloud);
    // The right edge must be more than 4 units past the left border, and a cloud that a tuft still
    // names by id is left alone.
    if (!(right * s + cloud.x < -4.0f * s) || has_tuft_of(meadow, cloud.id)) continue;
    // The order is fixed: u1, the new cloud, then u2 each advance the same generator. make_cloud
    // also uses up an id, though the fresh one is dropped.
    const float u1 = next_random(meadow);
    Cloud fresh = make_cloud(meadow, 0.0f, 0.78f + 0.34f * u1);
    const float left = left_extent(fresh);
    const float u2 = next_random(meadow);
    // The cloud keeps its id, glow, ripeness and push.
    cloud.puffs = std::move(fresh.puffs);
    cloud.y = fresh.y;
    cloud.speed = fresh.speed;
    cloud.phase = fresh.phase;
    cloud.size = fresh.size;
    // Puts the new left edge 2 to 14 units beyond the right border, so the cloud drifts in from
    // out of view.
    cloud.x = (left + 2.0f + 12.0f * u2) * s + width;
  }
}

}  // namespace grazeling_core::simulation
