/*
 * Advances the sheep by one frame, then takes out those that have risen to full lift. step_sheep
 * moves the body first, then sends the sheep down one branch: play, ring pick, rising, or settling
 * followed by a shared path or free behaviour. The result holds indices into meadow.sheep, so
 * depart_sheep has to run before that list changes in another way. Held and picked marks live in
 * the Simulation and are cleared when their sheep reaches full lift.
 */
#include "core/simulation/sheep_phase.h"

#include <algorithm>
#include <cmath>

#include "core/simulation/free_behaviour.h"
#include "core/simulation/mood_look.h"
#include "core/simulation/poofs.h"
#include "core/simulation/shared.h"
#include "core/simulation/shared_paths.h"
#include "core/simulation/view_queries.h"
#include "core/stable_math.h"

namespace grazeling_core::simulation {
namespace {

constexpr float kBirthS = 0.55f;
constexpr float kPickAfterS = 0.42f;
constexpr float kPickedLift = 0.3f;
constexpr float kRiseHeldS = 1.65f;
constexpr float kRiseLeavingS = 0.45f;
constexpr float kSettleS = 0.32f;
constexpr float kDepartureLookDistance = 6.0f;

// r is the share of a gap to close this frame, capped at 1 so a long frame lands on the goal
// instead of passing it. e is the factor for a value that fades to zero. At 0.05 s, r(0.9) is
// 0.045 and e(10) about 0.61.
struct Rates {
  float dt;
  float r(float k) const { return std::min(k * dt, 1.0f); }
  float e(float k) const { return stable_math::exp(-k * dt); }
};

void animate_body(Sheep& s, const Rates& rate) {
  const float dt = rate.dt;
  if (s.born < 1.0f) s.born = std::min(s.born + dt / kBirthS, 1.0f);
  // A damped spring around 1. The speed is updated before the squash that uses it, which keeps the
  // spring steadier than the other order.
  s.squash_speed += ((1.0f - s.squash) * 150.0f - 11.0f * s.squash_speed) * dt;
  s.squash += s.squash_speed * dt;
  if (s.hop > 0.0f || s.hop_speed > 0.0f) {
    s.hop_speed -= 6.5f * dt;
    s.hop += s.hop_speed * dt;
    if (s.hop <= 0.0f) {
      s.hop = 0.0f;
      s.hop_speed = 0.0f;
      s.squash = 0.86f;
      s.squash_speed = 0.0f;
      if (s.extra_hops > 0) {
        s.extra_hops -= 1;
        // Just above the ground, so the next frame sees a sheep in flight and not another landing.
        s.hop = 0.001f;
        s.hop_speed = 1.15f;
      }
    }
  }
  if (!s.owner && s.state_code != kNoStateCode) {
    MoodLook& look = s.mood_look;
    const float sleep_goal = s.state_code == kTiredCode ? 1.0f : 0.0f;
    look.sleepiness += (sleep_goal - look.sleepiness) * rate.r(0.9f);
    const Vec3 f = state_code_factors(s.state_code);
    const float k = rate.r(1.5f);
    look.red += (f.x - look.red) * k;
    look.green += (f.y - look.green) * k;
    look.blue += (f.z - look.blue) * k;
  }
}

bool has_roster_row(const Simulation& meadow, const std::string& owner) {
  return std::any_of(meadow.roster.begin(), meadow.roster.end(),
                     [&](const CircleMember& row) { return row.id == owner; });
}

}  // namespace

std::vector<std::size_t> step_sheep(Simulation& meadow, float dt) {
  const Rates rate{dt};
  std::vector<std::size_t> departed;
  for (std::size_t i = 0; i < meadow.sheep.size(); ++i) {
    Sheep& s = meadow.sheep[i];
    const bool held = meadow.held_sheep == s.id;
    const bool picked = meadow.picked_sheep == s.id;

    animate_body(s, rate);

    // Part of a member's play: the meeting animation moves it.
    if (s.owner && is_in_play(s) && !held && !picked && !s.leaving) {
      s.lift *= rate.e(10.0f);
      continue;
    }

    // Picked up while the desktop ring can take it: it floats at a third of its rise.
    if (meadow.ring_attached && (held || picked) && !s.leaving) {
      if (held && !meadow.picked_sheep) {
        meadow.hold_time += dt;
        if (meadow.hold_time >= kPickAfterS) meadow.picked_sheep = s.id;
      }
      s.lift = std::min(s.lift + kPickedLift * dt / kPickAfterS, kPickedLift);
      s.graze *= rate.e(6.0f);
      s.walk *= rate.e(8.0f);
      s.look_dir -= s.look_dir * rate.r(4.0f);
      continue;
    }

    if (held || s.leaving) {
      // Lift grows linearly from wherever it stands: from 0, a held sheep needs 1.65 s and a
      // leaving one 0.45 s, even if it is also held.
      s.lift = std::min(s.lift + dt / (s.leaving ? kRiseLeavingS : kRiseHeldS), 1.0f);
      s.graze *= rate.e(6.0f);
      s.walk *= rate.e(8.0f);
      if (s.lift >= 1.0f) {
        if (held) {
          meadow.held_sheep.reset();
          meadow.hover = Hover{};
          // Index i still names this sheep, because the removal waits for depart_sheep.
          if (!s.leaving) shared::share_sheep_state(meadow, i, kNoStateCode, true);
        }
        // A pick that outlived its sheep would keep the meadow busy and refuse every later pick.
        if (picked) meadow.picked_sheep.reset();
        departed.push_back(i);
      }
      continue;
    }

    s.lift = std::max(s.lift - dt / kSettleS, 0.0f);

    if (meadow.flock && (s.slot || (s.owner && has_roster_row(meadow, *s.owner)))) {
      follow_shared_path(meadow, i, dt);
      continue;
    }
    free_behaviour(meadow, i, dt);
  }
  return departed;
}

void depart_sheep(Simulation& meadow, const std::vector<std::size_t>& departed) {
  if (departed.empty()) return;
  for (const std::size_t d : departed) {
    make_poof(meadow, meadow.sheep[d]);
    const GroundPoint at = meadow.sheep[d].pos;
    for (std::size_t j = 0; j < meadow.sheep.size(); ++j) {
      Sheep& other = meadow.sheep[j];
      if (j == d || other.state != SheepState::Idle) continue;
      // Written as a negated less-than so that a NaN distance is skipped too.
      if (!(distance(other.pos, at) < kDepartureLookDistance)) continue;
      other.state = SheepState::Looking;
      other.timer = 1.2f + 1.2f * next_random(meadow);
      other.look_dir = std::clamp((at.x - other.pos.x) / 3.0f, -1.0f, 1.0f);
    }
  }
  // Marking first keeps the indices valid for the whole poof loop above; the survivors then slide
  // down in order. With 0 and 4 of five gone, 1, 2 and 3 become 0, 1 and 2.
  std::vector<bool> gone(meadow.sheep.size(), false);
  for (const std::size_t d : departed) gone[d] = true;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < meadow.sheep.size(); ++i) {
    if (gone[i]) continue;
    if (kept != i) meadow.sheep[kept] = std::move(meadow.sheep[i]);
    ++kept;
  }
  meadow.sheep.resize(kept, Sheep{});
}

}  // namespace grazeling_core::simulation
