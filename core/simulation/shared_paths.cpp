/*
 * Places one linked sheep per call at the point the shared time gives it. A slot sheep takes its
 * sample from the flock's path, a member's sheep from two home spots, and follow turns that sample
 * into position, heading, walk and graze. While turn_pending is set, the sheep turns and closes
 * the gap at limited speed instead of jumping. A set entrance adds the falling hop last, timed by
 * scene time rather than shared time.
 */
#include "core/simulation/shared_paths.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/simulation/angle.h"
#include "core/simulation/free_behaviour.h"
#include "core/simulation/members.h"
#include "core/simulation/projection.h"
#include "core/simulation/shared.h"
#include "core/stable_math.h"
#include "core/terrain.h"

namespace grazeling_core::simulation {
namespace {

constexpr float kMemberWalkSpeed = 0.45f;  // units per second
constexpr double kActivePeriodS = 34.0;
constexpr double kAwayPeriodS = 55.0;
constexpr float kCatchUpMax = 1.8f;  // units per second
constexpr float kTurnPendingRate = 4.0f;

float resting_heading(const std::string& owner) {
  if (owner == "iris") return 2.5615926f;
  if (owner == "daisy") return 0.58f;
  return 1.4f;
}

// The member's walk in the current period: from the previous home spot to the current one.
shared::PathSample member_sample(Simulation& meadow, const std::string& owner, const CircleMember& row) {
  const double t = meadow.shared_time;
  const double q = static_cast<double>(draw(name_hash(owner) + kGamma));
  const Presence presence = members::effective_presence(row, t);
  GroundPoint spot;
  GroundPoint prev;
  double leg = kActivePeriodS;
  if (presence == Presence::Asleep) {
    // Equal spots give a leg of zero length, so a sleeper stays put.
    spot = shared::cached_home_spot(meadow, owner, static_cast<std::uint8_t>(Presence::Asleep), -1);
    prev = spot;
  } else {
    const bool away = presence == Presence::Away;
    leg = away ? kAwayPeriodS : kActivePeriodS;
    // Period and elapsed time both come from t + q * leg, so they roll over together. With q 0.5,
    // leg 34 and t 61 the sum is 78: n is 2, since is 10 and 4.5 units are walked.
    const std::int64_t n = floor_to_i64((q * leg + t) / leg);
    const auto code = static_cast<std::uint8_t>(presence);
    spot = shared::cached_home_spot(meadow, owner, code, n);
    // The stored spot counts only for the same presence and the period just before; otherwise the
    // leg would start from the wrong place.
    const auto it = meadow.previous_spots.find(owner);
    if (it != meadow.previous_spots.end() && it->second.presence == code && it->second.period == n - 1) {
      prev = it->second.spot;
    } else {
      prev = members::home_spot(owner, away, n - 1, true);
      meadow.previous_spots[owner] = PreviousSpot{code, n - 1, prev};
    }
  }
  const auto since = static_cast<float>(std::fmod(t + q * leg, leg));
  const Vec2 d{spot.x - prev.x, spot.z - prev.z};
  const float len = std::sqrt(d.x * d.x + d.y * d.y);
  // The 0.001 floor avoids a division by zero for equal spots, and the cap of 1 holds the sheep at
  // the spot after it arrives.
  const float g = std::min(kMemberWalkSpeed * since / std::max(len, 0.001f), 1.0f);
  shared::PathSample out;
  out.pos = {prev.x + g * d.x, prev.z + g * d.y};
  out.moving = g < 1.0f;
  const float a = resting_heading(owner);
  out.dir = out.moving ? d : Vec2{stable_math::cos(a), stable_math::sin(a)};
  return out;
}

void follow(Sheep& s, const shared::PathSample& sample, float dt) {
  const Vec2 d{sample.pos.x - s.pos.x, sample.pos.z - s.pos.z};
  const float e = std::sqrt(d.x * d.x + d.y * d.y);
  // Catching requires a gap longer than the frame's largest step, so the step below cannot
  // overshoot and its division by e is never by zero.
  const bool catching = s.turn_pending && e > kCatchUpMax * dt;
  const Vec2 v = catching ? d : sample.dir;
  float f = 1.0f;
  if (v.x * v.x + v.y * v.y > 0.000001f) {
    const float toward = stable_math::atan2(v.y, v.x);
    if (s.turn_pending) {
      const float delta = wrap_angle(toward - s.heading);
      s.heading += std::clamp(delta, -kTurnPendingRate * dt, kTurnPendingRate * dt);
      // No step is made until cos(delta) passes 0.4, about 66 degrees off; full speed comes from
      // 0.98, about 11 degrees.
      f = smoothstep(std::clamp((stable_math::cos(delta) - 0.4f) / 0.58f, 0.0f, 1.0f));
      if (std::fabs(delta) < 0.1f && !catching) s.turn_pending = false;
    } else {
      s.heading = toward;
    }
  }
  bool moving = sample.moving;
  float moved = e;
  if (catching) {
    // Speed eases from 1.8 at a gap of 0.5 to 0.45 at 0.125 and below.
    const float step = std::min(std::max(3.6f * e, 0.45f), kCatchUpMax) * dt * f;
    s.pos.x += d.x * step / e;
    s.pos.z += d.y * step / e;
    moving = step > 0.001f;
    moved = step;
  } else {
    s.pos = sample.pos;
  }
  s.target.reset();
  s.state = moving ? SheepState::Walking : SheepState::Idle;
  s.walk_phase += 9.5f * std::min(moved, 2.0f * dt);
  s.walk += ((moving ? 1.0f : 0.0f) - s.walk) * std::min(8.0f * dt, 1.0f);
  const float graze_goal = moving || s.mood_look.sleepiness > 0.5f ? 0.0f : 0.85f;
  s.graze += (graze_goal - s.graze) * std::min(3.5f * dt, 1.0f);
}

void drop_in(const Simulation& meadow, Sheep& s, GroundPoint at) {
  const double p = (meadow.scene_time - *s.entrance) / shared::drop_in_duration(s.quirk);
  if (p < 0.0) return;
  if (p < 1.0) {
    const std::optional<Projection> q =
        project(meadow.look, meadow.viewport.x, terrain::point_on_terrain(at.x, at.z));
    if (!q) return;
    const float h = meadow.viewport.y;
    const auto pf = static_cast<float>(p);
    // The fall accelerates: at half the time, three quarters of the height is left.
    s.hop = (0.12f * h + q->v * h) / std::max(q->unit_pixels, 1.0f) * (1.0f - pf * pf);
    return;
  }
  s.entrance.reset();
  s.hop = 0.001f;
  s.hop_speed = 1.05f;
  s.squash = 0.73f;
  s.squash_speed = 1.35f;
}

}  // namespace

void follow_shared_path(Simulation& meadow, std::size_t index, float dt) {
  Sheep& s = meadow.sheep[index];
  shared::PathSample sample;
  if (s.slot) {
    sample = shared::flock_path_at(*s.slot, meadow.shared_time, s.state_code);
  } else {
    // A sheep without a slot must have an owner, which is dereferenced below.
    if (s.attention_until > meadow.scene_time) return;
    const CircleMember* row = members::find_member(meadow.roster, *s.owner);
    if (row == nullptr) {
      free_behaviour(meadow, index, dt);
      return;
    }
    const std::string owner = *s.owner;
    sample = member_sample(meadow, owner, *row);
  }
  Sheep& sheep = meadow.sheep[index];
  follow(sheep, sample, dt);
  if (sheep.entrance) drop_in(meadow, sheep, sample.pos);
}

}  // namespace grazeling_core::simulation
