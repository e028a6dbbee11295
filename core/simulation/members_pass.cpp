/*
 * Carries members' sheep through a frame in two passes over the same list. The first, on shared
 * time, eases mood and sleep towards the roster row and steers the sheep home or puts it there;
 * the second, on scene time, turns presses and meetings into position, heading and pose. A sheep
 * in play belongs to the second pass: the first leaves its position alone unless a long gap ends
 * the play. A finished meeting sets attention_until, which keeps an awake sheep from being steered
 * home for a while.
 */
#include "core/simulation/members_pass.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/simulation/angle.h"
#include "core/simulation/members.h"
#include "core/simulation/mood_look.h"
#include "core/simulation/play_scene.h"
#include "core/simulation/shared.h"
#include "core/simulation/shared_now.h"
#include "core/simulation/view_queries.h"
#include "core/stable_math.h"

namespace grazeling_core::simulation {
namespace {

constexpr double kJumpGapS = 3.0;
constexpr double kStalePressS = 1.6;
constexpr double kAttentionAfterS = 1.6;
constexpr float kTurnRate = 5.6f;  // radians per second at most

// Sheep i must have an owner, and row must be that owner's. The mood colour is eased before the
// early returns, so it goes on changing in play and in sleep.
void move_home(Simulation& meadow, std::size_t i, const CircleMember& row, double t, float dt, bool jump) {
  const std::string owner = *meadow.sheep[i].owner;
  const Presence presence = members::effective_presence(row, t);
  const bool asleep = presence == Presence::Asleep;
  const std::int64_t period = members::member_period(owner, presence, t);
  const GroundPoint spot = shared::cached_home_spot(meadow, owner, static_cast<std::uint8_t>(presence), period);
  Sheep& sheep = meadow.sheep[i];
  const bool held = meadow.held_sheep == sheep.id;
  // Capped at 1 so that a long frame lands on the goal: with dt 2 s, an uncapped 1.5 * 2 = 3 would
  // shoot past it.
  const float m = std::min(1.5f * dt, 1.0f);
  const float z = std::min(3.0f * dt, 1.0f);
  const float y = std::min(0.9f * dt, 1.0f);

  const Vec3 f = state_code_factors(static_cast<std::uint8_t>(row.mood));
  sheep.mood_look.red += (f.x - sheep.mood_look.red) * m;
  sheep.mood_look.green += (f.y - sheep.mood_look.green) * m;
  sheep.mood_look.blue += (f.z - sheep.mood_look.blue) * m;

  // This has to come before the is_in_play test below, or a sheep in a meeting would miss the
  // jump.
  if (jump) {
    end_play(sheep);
    sheep.attention_until = 0.0;
  }
  float& sleepiness = sheep.mood_look.sleepiness;
  // A sleeping partner's sheep dozes off where it stands: the return comes before the jump and the
  // walk, so it is not moved home.
  if (asleep && members::is_partner_id(owner)) {
    sleepiness += (1.0f - sleepiness) * z;
    sheep.state = SheepState::Idle;
    sheep.target.reset();
    return;
  }
  if (is_in_play(sheep)) return;
  if (jump && sheep.born >= 1.0f && !held) {
    sheep.pos = spot;
    sheep.period = period;
    sheep.target.reset();
    sheep.follows_guest.reset();
    sheep.state = SheepState::Idle;
    sleepiness = asleep ? 1.0f : 0.0f;
    return;
  }
  // Returning before sheep.period is updated leaves a period that turned meanwhile pending, so the
  // walk starts once the attention runs out.
  if (!jump && !asleep && sheep.attention_until > meadow.scene_time) return;
  // A sheep already more than half asleep stays so however far its spot is; a more wakeful one
  // starts to doze only within 0.6 of it.
  const float goal = asleep && (sleepiness > 0.5f || distance(sheep.pos, spot) < 0.6f) ? 1.0f : 0.0f;
  sleepiness += (goal - sleepiness) * y;
  if (sheep.born < 1.0f || meadow.flock) return;
  if (sleepiness > 0.5f) {
    sheep.target.reset();
    if (sheep.state != SheepState::Idle) {
      sheep.state = SheepState::Idle;
      sheep.timer = 5.0f;
    }
    return;
  }
  const float d = distance(sheep.pos, spot);
  bool steer = false;
  if (sheep.period != period) {
    sheep.period = period;
    if (d > 0.3f) {
      sheep.state = SheepState::Walking;
      sheep.follows_guest.reset();
      steer = true;
    } else {
      steer = sheep.state == SheepState::Walking;
    }
  } else if (sheep.state == SheepState::Idle && d > (asleep ? 0.5f : 1.0f)) {
    sheep.state = SheepState::Walking;
    sheep.follows_guest.reset();
    steer = true;
  } else {
    steer = sheep.state == SheepState::Walking;
  }
  if (steer) sheep.target = members::detour_target(meadow.sheep, i, spot);
}

// The first sheep not leaving whose owner is `owner`; kNoSheep for none.
std::size_t sheep_of(const Simulation& meadow, const std::optional<std::string>& owner) {
  return owner ? sheep_of_member(meadow, *owner) : kNoSheep;
}

// Only an infinite end is replaced, so a second call changes nothing. With arrive 21.0 and now
// 21.7 the end becomes max(21.45, 21.78) = 21.78.
void end_open_meeting(Sheep& s, double now) {
  if (s.meeting && std::isinf(s.meeting->until)) s.meeting->until = std::max(s.meeting->arrive + 0.45, now + 0.08);
}

struct Targets {
  Vec4 pose;
  Vec2 sway;
  float blend = 0.0f;
  float graze = 0.0f;
  float walk = 0.0f;
};

void animate_meeting(Simulation& meadow, Sheep& s, Targets& out, int taps, float dt) {
  const double now = meadow.scene_time;
  Meeting& m = *s.meeting;
  const float p = static_cast<float>(std::clamp((now - m.start) / (m.arrive - m.start), 0.0, 1.0));
  // Eased progress: the speed rises smoothly over the first 0.22 of p and falls likewise over the
  // last. p = 0.11 gives j = 0.5, qe = 0.0206 and e = 0.026; at p = 0.5 the halves meet at e =
  // 0.5.
  const float q = std::min(p, 1.0f - p);
  float qe = q - 0.11f;
  if (q < 0.22f) {
    const float j = q / 0.22f;
    qe = q * j * j * (1.0f - 0.5f * j);
  }
  const float e = p <= 0.5f ? qe / 0.78f : 1.0f - qe / 0.78f;

  const Vec2 d{m.to.x - m.from.x, m.to.z - m.from.z};
  const float len = std::sqrt(d.x * d.x + d.y * d.y);
  float goal = m.face;
  // On a longer way the sheep faces along its curved path, whose direction is d plus (4 - 8e)
  // times the bend, the derivative of bow below. It turns to m.face as the distance left shrinks
  // from 0.8 to 0.04.
  if (len > 0.45f) {
    const float g = 4.0f - 8.0f * e;
    const float theta = stable_math::atan2(d.y + g * m.sway, d.x + g * m.arc);
    const float w = smoothstep(std::clamp((len * (1.0f - e) - 0.04f) / 0.76f, 0.0f, 1.0f));
    goal = m.face + wrap_angle(theta - m.face) * w;
  }
  const float k = 1.0f - stable_math::exp(-13.0f * dt);
  if (now > m.start - (m.role < 0.0f ? 0.53 : 0.64)) {
    s.heading += std::clamp(wrap_angle(goal - s.heading) * k, -kTurnRate * dt, kTurnRate * dt);
  }
  const float side = std::signbit(stable_math::cos(m.face)) ? -1.0f : 1.0f;
  const float back = m.role < 0.0f ? 0.0f : (m.role == 1.0f ? 0.26f : 0.12f);
  // An infinite until makes this minus infinity, clamped to 0, so an open meeting neither steps
  // back nor fades nor ends.
  const float r = smoothstep(std::clamp(static_cast<float>((now - m.until - 0.3) / 0.65), 0.0f, 1.0f));
  const float bow = 4.0f * e * (1.0f - e);
  const GroundPoint next{m.from.x + e * d.x + bow * m.arc - back * side * r, m.from.z + e * d.y + bow * m.sway};
  const float moved = distance(next, s.pos);
  s.pos = next;
  s.walk_phase += 9.5f * moved;

  const float fade_out = 1.0f - smoothstep(std::clamp(static_cast<float>((now - m.until) / 0.48), 0.0f, 1.0f));
  const float fade_in = smoothstep(std::clamp(static_cast<float>((now - m.arrive + 0.1) / 0.41), 0.0f, 1.0f));
  const float env = fade_out * fade_in;
  const float v = meeting_wave(m, taps, now);
  out.pose = {side, (0.92f + 0.08f * v) * env, 1.0f - r, m.role};
  out.sway = {0.0f, side * (m.role < 0.0f ? -0.014f : 0.032f) * env};
  out.blend = env * (m.role < 0.0f ? 0.76f : 0.97f);
  out.graze = m.role < 0.0f ? 0.04f : 0.1f + 0.065f * env * v;
  out.walk = std::min(moved / (0.85f * std::max(dt, 0.001f)), 1.0f);

  if (m.greeter && now - m.arrive >= 0.24) {
    meadow.greeting_flash = GreetingFlash{{m.to.x + 0.608f * side, m.to.z}, meadow.scene_time};
    m.greeter = false;
  }
  // The step back is complete at 0.95 s, just before this. The reset comes last because m refers
  // into s.meeting.
  if (now - m.until > 0.96) {
    s.meeting.reset();
    s.attention_until = now + kAttentionAfterS;
  }
}

void animate(Simulation& meadow, std::size_t i, float dt) {
  const double now = meadow.scene_time;
  Sheep& s = meadow.sheep[i];
  if (s.leaving) return;
  if (!s.play && !is_in_play(s)) return;
  if (s.play && now - s.play_moved_at > kStalePressS) {
    // No update for too long: the press ends as if released.
    const std::size_t presser_index = sheep_of_member(meadow, s.play->from);
    // The presser is looked up before this call because the lookup reads s.play. Both sheep hold a
    // meeting of their own, so both are ended.
    clear_play(s);
    if (presser_index != kNoSheep) end_open_meeting(meadow.sheep[presser_index], now);
    end_open_meeting(s, now);
  }
  const std::size_t ps = sheep_of(meadow, s.partner);
  int taps = s.tap_count;
  if (s.meeting && s.meeting->role > 0.0f) taps = ps != kNoSheep ? meadow.sheep[ps].tap_count : 1;
  if (s.meeting && ps == kNoSheep) end_play(s);

  Targets t;
  if (s.meeting) animate_meeting(meadow, s, t, taps, dt);
  if (now >= s.content_until) s.content_until = 0.0;
  if (s.play && s.play->stroking) {
    t.sway = {0.045f + std::min(0.008f * s.stroke_len, 0.044f), 0.112f * s.play->x};
    t.graze = 0.34f;
    t.blend = 1.0f;
  } else if (s.play) {
    t.sway.x = s.meeting ? 0.0f : 0.024f;
  } else if (s.content_until > now) {
    t.sway.x = 0.0f;
    t.graze = 0.36f;
    t.blend = 0.93f;
  } else {
    t.sway.x = 0.0f;
  }

  const float k = 1.0f - stable_math::exp(-13.0f * dt);
  const float k7 = 1.0f - stable_math::exp(-7.0f * dt);
  const float role = s.greet_pose.w;
  s.greet_pose.x += (t.pose.x - s.greet_pose.x) * k;
  s.greet_pose.y += (t.pose.y - s.greet_pose.y) * k;
  s.greet_pose.z += (t.pose.z - s.greet_pose.z) * k;
  // The role is switched and not blended, since halfway between 1 and 0 lies 0.5, a role of its
  // own. While the pose fades out, the old role stays.
  s.greet_pose.w = s.greet_pose.y < 0.016f || t.pose.y > 0.0f ? t.pose.w : role;
  s.greet_sway.x += (t.sway.x - s.greet_sway.x) * k;
  s.greet_sway.y += (t.sway.y - s.greet_sway.y) * k;
  s.greet_blend += (t.blend - s.greet_blend) * k;
  s.graze += (t.graze - s.graze) * k7;
  s.walk += (t.walk - s.walk) * k;
  s.look_dir += (0.2f * t.pose.x - s.look_dir) * k;

  // Easing only approaches zero, hence the snap. The negated comparison is also true for NaN, so
  // such a pose is cleared as well.
  if (!s.play && !s.meeting && s.content_until == 0.0 && !(pose_sum(s) > 0.005f)) {
    s.greet_pose = {};
    s.greet_sway = {};
    s.greet_blend = 0.0f;
    s.partner.reset();
  }
}

}  // namespace

float meeting_wave(const Meeting& m, int taps, double now) {
  const auto a = static_cast<float>(std::max(now - m.arrive, 0.0));
  if (m.held || m.role == 0.5f) return 0.42f * stable_math::sin(2.7f * a);
  return stable_math::sin(a * (2.5f * static_cast<float>(std::min(taps, 3)) + 5.4f));
}

void members_pass(Simulation& meadow, float dt) {
  const double t = shared_now(meadow);
  // The first pass has nothing to compare with and does not jump; storing t right after makes one
  // gap cause one jump.
  const bool jump = meadow.last_member_pass && t - *meadow.last_member_pass > kJumpGapS;
  meadow.last_member_pass = t;
  for (std::size_t i = 0; i < meadow.sheep.size(); ++i) {
    const Sheep& s = meadow.sheep[i];
    if (!s.owner || s.leaving) continue;
    const CircleMember* row = members::find_member(meadow.roster, *s.owner);
    if (row == nullptr) continue;
    move_home(meadow, i, *row, t, dt, jump);
  }
}

void meeting_animation(Simulation& meadow, float dt) {
  for (std::size_t i = 0; i < meadow.sheep.size(); ++i) animate(meadow, i, dt);
}

}  // namespace grazeling_core::simulation
