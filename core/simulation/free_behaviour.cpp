/*
 * Moves one sheep on by one time step. Pointer and cursor reactions run first and may change its
 * state, then the handler for the resulting state runs, then the walk and graze weights ease
 * towards that state, and last the sheep is pushed clear of its neighbours and of guests. The
 * handlers work together through the sheep's state, timer and target: one sets them and a later
 * step reads them. Random numbers come from the meadow's own generator, so adding, dropping or
 * reordering a draw changes everything that follows for the same seed.
 */
#include "core/simulation/free_behaviour.h"

#include <algorithm>
#include <cmath>

#include "core/guests.h"
#include "core/simulation/mood_look.h"
#include "core/simulation/sheep_phase.h"
#include "core/simulation/view_queries.h"
#include "core/stable_math.h"

namespace grazeling_core::simulation {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;

constexpr float kScareDistance = 3.2f;
constexpr float kScareGroundSpeed = 9.0f;  // ground units per second
constexpr float kCursorStepAside = 1.15f;  // footprint value below which a sheep moves away
constexpr float kCursorLookFar = 3.4f;
constexpr double kCursorLookEveryS = 4.0;
// Ground distance to the target at which a moving sheep counts as having arrived.
constexpr float kArrival = 0.12f;
// Wider than kSeparation, so a walk does not aim for a spot from which keep_apart would push the
// sheep away again.
constexpr float kWalkGoalSpacing = 1.5f;
constexpr float kSeparation = 1.05f;

// Share of a gap to close in this step. The cap at 1 keeps a long step from overshooting: k = 6
// closes 0.3 of the gap at dt = 0.05 and all of it at dt = 0.5.
float r(float k, float dt) { return std::min(k * dt, 1.0f); }

float clamp1(float v) { return std::clamp(v, -1.0f, 1.0f); }

bool is_hovered(const Simulation& meadow, const Sheep& s) {
  return meadow.hover.kind == HoverKind::Sheep && meadow.hover.id == s.id;
}

// A sheep whose owner is listed in member_names is exempt; one with no owner, or with an unlisted
// owner, can be scared.
bool may_be_scared(const Simulation& meadow, const Sheep& s) {
  return !s.owner || !meadow.member_names.contains(*s.owner);
}

void scare(Simulation& meadow, Sheep& s) {
  const GroundPoint pg = meadow.pointer_ground;
  const float d = distance(s.pos, pg);
  // The negated comparisons also turn back a NaN distance or speed. All these checks come before
  // the random draw, so a sheep that is not scared uses no random number.
  if (!(d < kScareDistance) || !(meadow.pointer_speed_raw > kScareGroundSpeed)) return;
  if (s.state == SheepState::Fleeing || !(s.born >= 1.0f) || !(sleepiness(s) < 0.5f)) return;
  // With the pointer almost on the sheep there is no usable direction and the division could blow
  // up, so it flees along +x.
  const GroundPoint away = d > 0.05f ? GroundPoint{(s.pos.x - pg.x) / d, (s.pos.z - pg.z) / d}
                                     : GroundPoint{1.0f, 0.0f};
  const float reach = 2.5f + 2.0f * next_random(meadow);
  const GroundPoint goal{s.pos.x + reach * away.x, s.pos.z + reach * away.z};
  if (!is_spot_visible(meadow, goal.x, goal.z, s.pos)) return;
  s.target = goal;
  s.state = SheepState::Fleeing;
  // A hop of exactly 0 is what move() takes as the moment to start another, so a tiny value marks
  // this one as under way.
  s.hop = 0.001f;
  s.hop_speed = 1.3f;
}

void mind_cursor(Simulation& meadow, Sheep& s) {
  const std::optional<guests::CursorTrack>& cursor = meadow.guests.cursor;
  if (!cursor || !cursor->grounded) return;
  const std::optional<guests::Cover> c =
      guests::cover_below(meadow.guests, s.pos.x, s.pos.z, cursor->point);
  if (!c) return;
  const double now = meadow.scene_time;
  // A sheep already stepping aside keeps its goal; otherwise a new one would be drawn on every
  // step.
  if (c->value < kCursorStepAside && s.state != SheepState::SteppingAside) {
    const float u1 = next_random(meadow);
    const float u2 = next_random(meadow);
    const GroundPoint goal{s.pos.x + (0.7f + 0.4f * u1) * c->side, s.pos.z + (-0.25f + 0.35f * u2)};
    if (is_spot_visible(meadow, goal.x, goal.z, s.pos)) {
      s.target = goal;
      s.state = SheepState::SteppingAside;
      s.follows_guest.reset();
      s.look_dir = -c->side;
    }
  } else if (c->value >= kCursorStepAside && s.state == SheepState::Idle && c->value < kCursorLookFar &&
             now - s.look_since > kCursorLookEveryS) {
    s.state = SheepState::Looking;
    s.timer = 1.2f + next_random(meadow);
    // The closer the cursor, the stronger the look: with side 1, a value of 3.0 gives -0.7, while
    // 1.2 gives -1.6, clamped to -1.
    s.look_dir = clamp1(-0.5f * c->side * (4.4f - c->value));
    s.look_since = now;
  }
}

bool walk_goal_free(const Simulation& meadow, const Sheep& s, GroundPoint goal) {
  if (!is_spot_visible(meadow, goal.x, goal.z, s.pos)) return false;
  if (guests::is_ground_covered(meadow.guests, goal.x, goal.z)) return false;
  // Sheep that are leaving still block a goal here, although keep_apart ignores them.
  return std::none_of(meadow.sheep.begin(), meadow.sheep.end(), [&](const Sheep& other) {
    return other.id != s.id && distance(other.pos, goal) < kWalkGoalSpacing;
  });
}

void idle(Simulation& meadow, Sheep& s) {
  const float sleep = sleepiness(s);
  if (is_hovered(meadow, s) && sleep < 0.5f) {
    s.state = SheepState::Looking;
    s.timer = 1.2f;
    return;
  }
  if (s.timer > 0.0f) return;
  // Drawn before the branches because it serves as the waiting time in some of them and as the
  // choice between looking and walking in another.
  const float u1 = next_random(meadow);
  // An owned sheep does not start a walk here: it waits 4 to 9 seconds, or if awake sometimes
  // looks around.
  if (s.owner) {
    s.timer = 4.0f + 5.0f * u1;
    if (sleep < 0.5f && next_random(meadow) < 0.35f) {
      s.state = SheepState::Looking;
      s.timer = 1.4f + 1.6f * next_random(meadow);
      s.look_dir = 2.0f * next_random(meadow) - 1.0f;
    }
    return;
  }
  if (sleep > 0.5f) {
    s.timer = 4.0f + 5.0f * u1;
  } else if (u1 < 0.28f) {
    s.state = SheepState::Looking;
    s.timer = 1.4f + 1.8f * next_random(meadow);
    s.look_dir = 2.0f * next_random(meadow) - 1.0f;
  } else {
    const float theta = 6.283185f * next_random(meadow);
    const float reach = 1.5f + 5.0f * next_random(meadow);
    // The reach is shortened to 0.7 in z, so goals fall on an ellipse: a reach of 4 straight along
    // z becomes 2.8.
    const GroundPoint goal{s.pos.x + reach * stable_math::cos(theta),
                           s.pos.z + reach * 0.7f * stable_math::sin(theta)};
    if (walk_goal_free(meadow, s, goal)) {
      s.target = goal;
      s.state = SheepState::Walking;
    } else {
      s.timer = 1.0f + 2.0f * next_random(meadow);
    }
  }
}

// Gives null both for an unknown id and for a guest that is no longer active. The pointer refers
// into the guest list, so do not keep it across a change to that list.
const guests::Guest* active_guest(const Simulation& meadow, std::uint64_t id) {
  for (const guests::Guest& g : meadow.guests.list) {
    if (g.id == id) return guests::is_active(g) ? &g : nullptr;
  }
  return nullptr;
}

// Ends any kind of movement. A walker whose guest is still active turns to face it, other walkers
// go idle, and a sheep that fled or stepped aside looks around. The single draw is made before the
// cases, so each of them uses the same amount of randomness.
void arrive(Simulation& meadow, Sheep& s) {
  s.target.reset();
  const float u = next_random(meadow);
  if (s.state == SheepState::Walking && s.follows_guest) {
    if (const guests::Guest* g = active_guest(meadow, *s.follows_guest)) {
      s.state = SheepState::FacingGuest;
      s.timer = 2.6f + 1.2f * u;
      s.face_guest = g->ground;
      s.follows_guest.reset();
      return;
    }
  }
  if (s.state == SheepState::Walking) {
    s.state = SheepState::Idle;
    s.timer = s.state_code == kBusyCode ? 1.5f + 2.5f * u : 5.0f + 13.0f * u;
  } else {
    s.state = SheepState::Looking;
    s.timer = 1.5f + 1.5f * u;
  }
  s.follows_guest.reset();
}

void move(Simulation& meadow, Sheep& s, float dt) {
  // A recently changed pointer stops an unowned walker under it; after 2 seconds without a change
  // the sheep may walk on.
  if (s.state == SheepState::Walking && !s.owner && is_hovered(meadow, s) && sleepiness(s) < 0.5f &&
      meadow.scene_time - meadow.pointer_changed_at < 2.0) {
    s.target.reset();
    s.follows_guest.reset();
    s.state = SheepState::Looking;
    s.timer = 1.2f;
    return;
  }
  if (!s.target) {
    s.state = SheepState::Idle;
    s.timer = 4.0f + 10.0f * next_random(meadow);
    s.follows_guest.reset();
    return;
  }
  float speed = 0.0f;
  float turn = 0.0f;
  switch (s.state) {
    case SheepState::Fleeing:
      speed = 2.1f;
      turn = 9.0f;
      break;
    case SheepState::SteppingAside:
      speed = 1.0f;
      turn = 6.0f;
      break;
    default:
      // Visiting a guest takes precedence over the busy pace.
      speed = s.follows_guest ? 0.55f : (s.state_code == kBusyCode ? 0.8f : 0.42f);
      turn = 3.2f;
      break;
  }
  const float dx = s.target->x - s.pos.x;
  const float dz = s.target->z - s.pos.z;
  const float left = std::sqrt(dx * dx + dz * dz);
  if (left < kArrival) {
    arrive(meadow, s);
    return;
  }
  const float delta = wrap_turn(stable_math::atan2(dz, dx) - s.heading);
  // The angle is clamped to one radian, so large turns run at a steady rate and small ones ease
  // out. With turn 3.2 and dt 0.05, a delta of 2 turns the sheep by 0.16 and a delta of 0.5 by
  // 0.08.
  s.heading += clamp1(delta) * r(turn, dt);
  // A sheep facing away from its target still moves at a quarter of its speed along its heading,
  // so it walks a curve instead of turning on the spot. Capping by the distance left prevents a
  // step longer than the way to go.
  const float step = std::max(stable_math::cos(delta), 0.25f) * std::min(speed * dt, left);
  s.pos.x += step * stable_math::cos(s.heading);
  s.pos.z += step * stable_math::sin(s.heading);
  // The phase follows distance covered rather than time, which keeps the legs in step with the
  // ground at any speed.
  s.walk_phase += 9.5f * step;
  if (s.state == SheepState::Fleeing && s.hop == 0.0f) {
    s.hop = 0.001f;
    s.hop_speed = 1.1f;
  }
}

void look(Simulation& meadow, Sheep& s) {
  if (is_hovered(meadow, s)) {
    // Keeps the timer above zero while hovered, so the look lasts until at least 0.6 seconds after
    // the pointer leaves.
    s.timer = std::max(s.timer, 0.6f);
    s.look_dir = clamp1((meadow.pointer_ground.x - s.pos.x) / 1.5f);
  }
  if (s.timer <= 0.0f) {
    s.state = SheepState::Idle;
    s.timer = 5.0f + 13.0f * next_random(meadow);
  }
}

void face_guest(Simulation& meadow, Sheep& s, float dt) {
  if (s.face_guest) {
    const GroundPoint q = *s.face_guest;
    const float delta = wrap_turn(stable_math::atan2(q.z - s.pos.z, q.x - s.pos.x) - s.heading);
    s.heading += clamp1(delta) * r(2.5f, dt);
    s.look_dir = clamp1((q.x - s.pos.x) / 1.5f);
  }
  if (s.timer <= 0.0f) {
    s.state = SheepState::Idle;
    s.timer = 8.0f + 12.0f * next_random(meadow);
    s.face_guest.reset();
  }
}

void blend(Sheep& s, float dt) {
  const auto towards = [](float& v, float goal, float k) { v += (goal - v) * k; };
  const float walk_rate = r(6.0f, dt);
  const float graze_rate = r(3.5f, dt);
  switch (s.state) {
    case SheepState::Walking:
      towards(s.walk, 1.0f, walk_rate);
      towards(s.graze, 0.35f, graze_rate);
      break;
    case SheepState::Fleeing:
    case SheepState::SteppingAside:
      towards(s.walk, 1.0f, walk_rate);
      towards(s.graze, 0.0f, graze_rate);
      break;
    case SheepState::Idle:
      s.walk -= s.walk * walk_rate;
      towards(s.graze, s.born < 1.0f ? 0.0f : 1.0f, graze_rate);
      // Only idling brings the look direction back to the middle; the other states leave it as it
      // was set.
      s.look_dir -= s.look_dir * r(2.0f, dt);
      break;
    case SheepState::Looking:
      s.walk -= s.walk * walk_rate;
      towards(s.graze, 0.0f, graze_rate);
      break;
    case SheepState::FacingGuest:
      s.walk -= s.walk * walk_rate;
      // The running timer serves as the clock for a nod: the goal swings between 0.44 and 0.76
      // about once a second.
      towards(s.graze, 0.6f + 0.16f * stable_math::sin(6.5f * s.timer), graze_rate);
      break;
  }
}

// Moves only the sheep at `index`; a neighbour gives way in its own call.
void keep_apart(Simulation& meadow, std::size_t index, float dt) {
  Sheep& s = meadow.sheep[index];
  const float k = r(2.5f, dt);
  for (std::size_t j = 0; j < meadow.sheep.size(); ++j) {
    const Sheep& other = meadow.sheep[j];
    if (j == index || other.leaving) continue;
    // A member's sheep is not pushed by the meadow's own sheep.
    if (s.owner && !other.owner) continue;
    const float dx = s.pos.x - other.pos.x;
    const float dz = s.pos.z - other.pos.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    // The lower bound avoids dividing by zero, so two sheep on the same point do not push each
    // other.
    if (!(d > 0.001f && d < kSeparation)) continue;
    s.pos.x += (kSeparation - d) * (dx / d) * k;
    s.pos.z += (kSeparation - d) * (dz / d) * k;
  }

  const float total = guests::footprint_push(meadow.guests, s.pos.x, s.pos.z).value_or(0.0f);
  if (total != 0.0f) {
    const float shift = total * r(2.0f, dt);
    s.pos.x += shift;
    s.walk_phase += 9.5f * std::fabs(shift);
  }
}

}  // namespace

float wrap_turn(float delta) {
  // Taking a turn off infinity leaves infinity, so the loops below would never end.
  if (!std::isfinite(delta)) return delta;
  while (delta > kPi) delta -= kTwoPi;
  while (delta <= -kPi) delta += kTwoPi;
  return delta;
}

void free_behaviour(Simulation& meadow, std::size_t index, float dt) {
  Sheep& s = meadow.sheep[index];
  const double now = meadow.scene_time;
  // Runs before the cursor check so that a sheep scared in this step keeps its flight goal.
  if (may_be_scared(meadow, s) && now >= s.attention_until) scare(meadow, s);
  if (now >= s.attention_until && s.born >= 1.0f && s.state != SheepState::Fleeing) mind_cursor(meadow, s);

  s.timer -= dt;
  switch (s.state) {
    case SheepState::Idle:
      idle(meadow, s);
      break;
    case SheepState::Walking:
    case SheepState::Fleeing:
    case SheepState::SteppingAside:
      move(meadow, s, dt);
      break;
    case SheepState::Looking:
      look(meadow, s);
      break;
    case SheepState::FacingGuest:
      face_guest(meadow, s, dt);
      break;
  }
  blend(s, dt);
  if (!meadow.flock) keep_apart(meadow, index, dt);
}

}  // namespace grazeling_core::simulation
