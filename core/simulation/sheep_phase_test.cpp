/*
 * Checks the sheep phase by building a small meadow, setting the fields a case depends on, running
 * frames of fixed length and comparing the sheep afterwards. Most frames go through sheep_frame,
 * so stepping and removal are tested together, while a few tests call step_sheep alone to look at
 * its result. Tables of named cases start from one shared setup and change a detail or two, which
 * puts rows on both sides of a limit. Where behaviour draws random numbers, the checks use ranges
 * or run over many seeds.
 */
#include "core/simulation/sheep_phase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/guests.h"
#include "core/simulation/flock.h"
#include "core/simulation/free_behaviour.h"
#include "core/simulation/testing/small_meadow.h"

namespace grazeling_core::simulation {
namespace {

using testing::add_sheep;
using testing::ground_at;
using testing::guest_point_covering;
using testing::small_meadow;

// The departed indices are used at once, while they still match the list. A reference to a sheep
// held across this call stays on that sheep as long as no sheep departs.
void sheep_frame(Simulation& m, float dt) { depart_sheep(m, step_sheep(m, dt)); }

// Headings are measured the same way: 0 points along +x, and the angle grows towards +z.
float angle_of(GroundPoint from, GroundPoint to) { return std::atan2(to.z - from.z, to.x - from.x); }

// Birth takes 0.55 s. After 50 frames of 0.01 s it stands at 0.5 / 0.55, about 0.909; six more
// make 0.56 s, so the cap leaves exactly 1.
TEST(SheepBody, AppearsInAboutHalfASecond) {
  Simulation m = small_meadow();
  const std::size_t i = add_sheep(m, ground_at(m, 0.5f, 0.7f));
  m.sheep[i].born = 0.0f;
  for (int n = 0; n < 50; ++n) sheep_frame(m, 0.01f);
  EXPECT_NEAR(m.sheep[i].born, 0.5f / 0.55f, 1e-4f);
  for (int n = 0; n < 6; ++n) sheep_frame(m, 0.01f);
  EXPECT_EQ(m.sheep[i].born, 1.0f);
}

// One launch plus two extra hops makes three landings, and the last one leaves the speed at 0. The
// flights last about 0.34, 0.35 and 0.35 s, so most of the 3 s remains for the squash to come to
// rest.
TEST(SheepBody, HopsLandWithASquashAndChain) {
  Simulation m = small_meadow();
  const std::size_t i = add_sheep(m, ground_at(m, 0.5f, 0.7f));
  Sheep& s = m.sheep[i];
  s.hop = 0.001f;
  s.hop_speed = 1.1f;
  s.extra_hops = 2;
  std::vector<float> relaunch;  // hop speed right after each landing
  for (int n = 0; n < 300; ++n) {
    const float before = s.hop;
    sheep_frame(m, 0.01f);
    // Exact comparisons work because a landing assigns these constants after the motion of that
    // frame has been added. Requiring height before the frame keeps a sheep at rest from being
    // counted again.
    if (before > 0.0f && (s.hop == 0.0f || s.hop == 0.001f) && s.squash == 0.86f) {
      relaunch.push_back(s.hop_speed);
    }
  }
  ASSERT_EQ(relaunch.size(), 3u);
  EXPECT_EQ(relaunch[0], 1.15f);
  EXPECT_EQ(relaunch[1], 1.15f);
  EXPECT_EQ(relaunch[2], 0.0f);
  EXPECT_EQ(s.extra_hops, 0);
  EXPECT_EQ(s.hop, 0.0f);
  // The squash springs back to rest.
  EXPECT_NEAR(s.squash, 1.0f, 1e-3f);
}

TEST(SheepBody, MoodLookOfOwnSheepFollowsItsCode) {
  struct Case {
    const char* name;
    std::optional<std::string> owner;
    std::uint8_t code;
    MoodLook after_one;   // after one step of 0.05 s
    MoodLook settled;
  };
  const float k = 0.075f;  // r(1.5) at 0.05 s
  const Case cases[] = {
      {"tired own sheep dozes off", std::nullopt, 3, {0.045f, 1.0f - 0.14f * k, 1.0f - 0.14f * k, 1.0f},
       {1.0f, 0.86f, 0.86f, 1.0f}},
      {"happy own sheep warms", std::nullopt, 1, {0.0f, 1.0f, 1.0f - 0.07f * k, 1.0f - 0.26f * k},
       {0.0f, 1.0f, 0.93f, 0.74f}},
      {"no code keeps its look", std::nullopt, kNoStateCode, {0.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 1.0f, 1.0f}},
      {"a member's sheep is left to the members' pass", "iris", 3, {0.0f, 1.0f, 1.0f, 1.0f},
       {0.0f, 1.0f, 1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    Simulation m = small_meadow();
    const std::size_t i = add_sheep(m, ground_at(m, 0.5f, 0.7f));
    m.sheep[i].owner = c.owner;
    m.sheep[i].state_code = c.code;
    sheep_frame(m, 0.05f);
    const MoodLook one = m.sheep[i].mood_look;
    EXPECT_NEAR(one.sleepiness, c.after_one.sleepiness, 1e-6f) << c.name;
    EXPECT_NEAR(one.red, c.after_one.red, 1e-6f) << c.name;
    EXPECT_NEAR(one.green, c.after_one.green, 1e-6f) << c.name;
    EXPECT_NEAR(one.blue, c.after_one.blue, 1e-6f) << c.name;
    // The 400 steps cover 20 s, and this timer far outlasts them, so the sheep does not run out of
    // idling on the way.
    m.sheep[i].timer = 1000.0f;
    for (int n = 0; n < 400; ++n) sheep_frame(m, 0.05f);
    const MoodLook late = m.sheep[i].mood_look;
    EXPECT_NEAR(late.sleepiness, c.settled.sleepiness, 1e-4f) << c.name;
    EXPECT_NEAR(late.red, c.settled.red, 1e-4f) << c.name;
    EXPECT_NEAR(late.green, c.settled.green, 1e-4f) << c.name;
    EXPECT_NEAR(late.blue, c.settled.blue, 1e-4f) << c.name;
  }
}

// The shared setup makes a sheep flee: the pointer is 1 unit to its left at 10 units/s. A row then
// breaks one condition or moves right up to its limit, as with sleepiness 0.49, which still flees,
// and 0.5, which does not.
TEST(PointerScare, Conditions) {
  struct Case {
    const char* name;
    std::function<void(Simulation&, Sheep&)> setup;
    bool flees;
  };
  const Case cases[] = {
      {"an awake idle own sheep, pointer 1 unit away at 10 units/s", [](Simulation&, Sheep&) {}, true},
      {"a pointer at exactly 9 units/s", [](Simulation& m, Sheep&) { m.pointer_speed_raw = 9.0f; }, false},
      {"a pointer 3.21 units away",
       [](Simulation& m, Sheep& s) { m.pointer_ground = {s.pos.x - 3.21f, s.pos.z}; }, false},
      {"a pointer right on the sheep runs it along +x",
       [](Simulation& m, Sheep& s) { m.pointer_ground = s.pos; }, true},
      {"asleep at 0.5", [](Simulation&, Sheep& s) { s.mood_look.sleepiness = 0.5f; }, false},
      {"dozy at 0.49", [](Simulation&, Sheep& s) { s.mood_look.sleepiness = 0.49f; }, true},
      {"not fully born", [](Simulation&, Sheep& s) { s.born = 0.5f; }, false},
      {"attentive", [](Simulation& m, Sheep& s) { s.attention_until = m.scene_time + 0.5; }, false},
      {"attentive until now", [](Simulation& m, Sheep& s) { s.attention_until = m.scene_time; }, true},
      {"a pasture member's sheep",
       [](Simulation& m, Sheep& s) {
         // The owner alone does not exempt a sheep; the name must also be among the members. The
         // last row sets the owner without the name, and that sheep flees.
         s.owner = "iris";
         m.member_names.insert("iris");
       },
       false},
      {"a sheep of someone outside the pasture", [](Simulation&, Sheep& s) { s.owner = "iris"; }, true},
  };
  for (const Case& c : cases) {
    Simulation m = small_meadow();
    const std::size_t i = add_sheep(m, ground_at(m, 0.5f, 0.7f));
    Sheep& s = m.sheep[i];
    // Kept as a copy, since the frame may move the sheep and the reach is measured from where it
    // stood.
    const GroundPoint start = s.pos;
    m.pointer_ground = {start.x - 1.0f, start.z};
    m.pointer_speed_raw = 10.0f;
    // Runs after the defaults so that a row can override the pointer as well as the sheep.
    c.setup(m, s);
    sheep_frame(m, 0.02f);
    if (!c.flees) {
      EXPECT_NE(s.state, SheepState::Fleeing) << c.name;
      EXPECT_FALSE(s.target) << c.name;
      continue;
    }
    ASSERT_EQ(s.state, SheepState::Fleeing) << c.name;
    ASSERT_TRUE(s.target) << c.name;
    // The body is animated before the behaviour starts the hop, so gravity has not touched the
    // speed yet. One frame later it would be 1.3 - 6.5 * 0.02 = 1.17.
    EXPECT_EQ(s.hop_speed, 1.3f) << c.name;
    const float reach = distance(start, *s.target);
    EXPECT_GE(reach, 2.5f) << c.name;
    EXPECT_LE(reach, 4.5f) << c.name;
    EXPECT_NEAR(s.target->z, start.z, 1e-4f) << c.name;  // straight away from the pointer
    EXPECT_GT(s.target->x, start.x) << c.name;
  }
}

// The first sheep has no visible ground to run to, so it stays idle without a goal. The second is
// already running, and a new scare must not replace its goal.
TEST(PointerScare, NotIntoHiddenGroundOrAlreadyFleeing) {
  Simulation m = small_meadow();
  const std::size_t edge = add_sheep(m, ground_at(m, 0.96f, 0.7f));  // would run off screen
  const std::size_t running = add_sheep(m, ground_at(m, 0.3f, 0.7f));
  const GroundPoint goal{m.sheep[running].pos.x - 2.0f, m.sheep[running].pos.z};
  m.sheep[running].state = SheepState::Fleeing;
  m.sheep[running].target = goal;
  m.pointer_speed_raw = 12.0f;
  m.pointer_ground = {m.sheep[edge].pos.x - 0.5f, m.sheep[edge].pos.z};
  sheep_frame(m, 0.02f);
  EXPECT_EQ(m.sheep[edge].state, SheepState::Idle);
  EXPECT_FALSE(m.sheep[edge].target);
  // Now the pointer is on the right of the runner, close and fast enough to scare an idle sheep.
  // The goal 2 units away cannot be reached within these frames, so it must still be the same one.
  m.pointer_ground = {m.sheep[running].pos.x + 0.5f, m.sheep[running].pos.z};
  sheep_frame(m, 0.02f);
  EXPECT_EQ(m.sheep[running].target, goal);
}

// Puts the cursor where it covers the sheep's starting point by a chosen value and side. The
// meadow, the index and the start belong together, so reset renews all three, and a test that
// loops calls it before placing the cursor.
class CursorFootprint : public ::testing::Test {
 protected:
  CursorFootprint() { reset(); }
  void reset() {
    m = small_meadow();
    i = add_sheep(m, ground_at(m, 0.5f, 0.7f));
    start = m.sheep[i].pos;
  }
  // Works back from the wanted cover to a cursor point, then measures the cover again to prove the
  // setup. A failed ASSERT here ends this helper, not the test that called it.
  void cursor_at(float value, float side, bool grounded = true) {
    guests::CursorTrack c;
    c.grounded = grounded;
    c.point = guest_point_covering(m, start, value, side);
    m.guests.cursor = c;
    const std::optional<guests::Cover> cover = guests::cover_below(m.guests, start.x, start.z, c.point);
    ASSERT_NEAR(cover->value, value, 1e-3f);
    ASSERT_EQ(cover->side, side);
  }
  // Looked up on each call because reset replaces the whole meadow, and a stored reference would
  // not survive that.
  Sheep& sheep() { return m.sheep[i]; }

  Simulation m = small_meadow();
  std::size_t i = 0;
  GroundPoint start;
};

// Multiplying by the side turns both directions into the same check: a step to the left with side
// -1 also gives a positive dx. The look goes the other way, back towards the cursor.
TEST_F(CursorFootprint, ValueOneStepsAsideAwayFromTheCursor) {
  for (const float side : {1.0f, -1.0f}) {
    reset();
    cursor_at(1.0f, side);
    sheep_frame(m, 0.02f);
    ASSERT_EQ(sheep().state, SheepState::SteppingAside) << side;
    ASSERT_TRUE(sheep().target);
    const float dx = (sheep().target->x - start.x) * side;
    EXPECT_GE(dx, 0.7f);
    EXPECT_LE(dx, 1.1f);
    EXPECT_GE(sheep().target->z - start.z, -0.25f - 1e-5f);
    EXPECT_LE(sheep().target->z - start.z, 0.1f + 1e-5f);
    EXPECT_EQ(sheep().look_dir, -side);
  }
}

// The first look is stamped at 50 s. At 53 s only 3 s have passed and the sheep stays idle; at
// 54.5 s it is past the four seconds and looks again.
TEST_F(CursorFootprint, ValueThreeLooksAtMostEveryFourSeconds) {
  m.scene_time = 50.0;
  cursor_at(3.0f, 1.0f);
  sheep_frame(m, 0.02f);
  ASSERT_EQ(sheep().state, SheepState::Looking);
  EXPECT_NEAR(sheep().look_dir, -0.7f, 1e-3f);
  EXPECT_EQ(sheep().look_since, 50.0);
  // The lower bound allows for one frame of 0.02 s already taken off the timer.
  EXPECT_GE(sheep().timer, 1.2f - 0.02f);
  EXPECT_LE(sheep().timer, 2.2f);

  // Idle again 3 s later: too soon to look again.
  sheep().state = SheepState::Idle;
  // Long enough that the idle timer cannot run out and start a look of its own, which would hide
  // the reason for the state.
  sheep().timer = 30.0f;
  m.scene_time = 53.0;
  sheep_frame(m, 0.02f);
  EXPECT_EQ(sheep().state, SheepState::Idle);
  m.scene_time = 54.5;
  sheep_frame(m, 0.02f);
  EXPECT_EQ(sheep().state, SheepState::Looking);
}

// The rows at 0.5 would step aside if not for the one condition they change. The row at 1.16 is
// outside the side step but near enough for a look, so it sets the last look to 1 s ago to rule
// that out as well.
TEST_F(CursorFootprint, LeftAloneCases) {
  struct Case {
    const char* name;
    float value;
    bool grounded;
    std::function<void(Simulation&, Sheep&)> setup;
  };
  const Case cases[] = {
      {"value 3.5 is too far to notice", 3.5f, true, [](Simulation&, Sheep&) {}},
      {"value 1.16 neither steps aside nor looks so soon",
       1.16f, true, [](Simulation& m, Sheep& s) { s.look_since = m.scene_time - 1.0; }},
      {"a cursor over the sky", 0.5f, false, [](Simulation&, Sheep&) {}},
      {"an attentive sheep", 0.5f, true,
       [](Simulation& m, Sheep& s) { s.attention_until = m.scene_time + 1.0; }},
      {"a sheep not fully born", 0.5f, true, [](Simulation&, Sheep& s) { s.born = 0.5f; }},
  };
  for (const Case& c : cases) {
    reset();
    m.scene_time = 20.0;
    cursor_at(c.value, 1.0f, c.grounded);
    // After cursor_at, so that a row works with the final scene time: the attentive sheep stays
    // attentive until 21 s.
    c.setup(m, sheep());
    sheep_frame(m, 0.02f);
    EXPECT_EQ(sheep().state, SheepState::Idle) << c.name;
    EXPECT_FALSE(sheep().target) << c.name;
  }
  // A sheep already stepping aside keeps its goal.
  reset();
  // The goal lies to the right, while a cursor with side -1 would send the sheep to the left. An
  // unchanged goal therefore shows that no new step was chosen.
  const GroundPoint goal{start.x + 0.5f, start.z};
  sheep().state = SheepState::SteppingAside;
  sheep().target = goal;
  cursor_at(0.5f, -1.0f);
  sheep_frame(m, 0.02f);
  EXPECT_EQ(sheep().target, goal);
}

// Follows a press from hold to pick to drop. The pick comes at 0.42 s, so 41 frames of 0.01 s are
// too few and 43 are enough; the spare frame absorbs rounding in the summed time.
TEST(Lifting, HeldSheepIsPickedWhenTheRingIsThere) {
  Simulation m = small_meadow();
  m.ring_attached = true;
  const std::size_t i = add_sheep(m, ground_at(m, 0.5f, 0.7f));
  m.held_sheep = m.sheep[i].id;
  m.hold_time = 0.0f;
  for (int n = 0; n < 41; ++n) sheep_frame(m, 0.01f);
  EXPECT_FALSE(m.picked_sheep);
  for (int n = 0; n < 2; ++n) sheep_frame(m, 0.01f);
  EXPECT_EQ(m.picked_sheep, m.sheep[i].id);
  EXPECT_NEAR(m.sheep[i].lift, 0.3f, 1e-6f);
  // The press ends; the sheep floats on while it stays picked.
  m.held_sheep.reset();
  // These 5 s are far more than the 1.65 s a held sheep needs to rise away without the ring, so a
  // lift still at 0.3 shows that the cap holds.
  for (int n = 0; n < 500; ++n) sheep_frame(m, 0.01f);
  ASSERT_EQ(m.sheep.size(), 1u);
  EXPECT_EQ(m.sheep[0].lift, 0.3f);
  EXPECT_TRUE(m.poofs.empty());
  // Dropped by the ring: it settles back down.
  m.picked_sheep.reset();
  // Settling takes 0.01 / 0.32, about 0.031, off the lift per frame, so 0.3 is gone after some ten
  // frames. The clamp makes the end exactly 0.
  for (int n = 0; n < 40; ++n) sheep_frame(m, 0.01f);
  EXPECT_EQ(m.sheep[0].lift, 0.0f);
}

// Counts the frames until the sheep is gone. Leaving sets the pace even when the sheep is also
// held: 0.45 s at 0.01 s a frame is 45 steps, against 165 for a plain hold. One step of slack
// covers rounding of the summed lift.
TEST(Lifting, RisingAwayDeparts) {
  struct Case {
    const char* name;
    bool held;
    bool picked;
    bool leaving;
    int steps;  // of 0.01 s until it departs
  };
  const Case cases[] = {
      {"held without the ring: 1.65 s", true, false, false, 165},
      {"leaving: 0.45 s", false, false, true, 45},
      {"held and leaving: 0.45 s", true, false, true, 45},
      {"picked and leaving: 0.45 s", false, true, true, 45},
  };
  for (const Case& c : cases) {
    Simulation m = small_meadow();
    const std::size_t i = add_sheep(m, ground_at(m, 0.5f, 0.7f));
    // A bystander that stays, so the list shrinks from two to one and the test can see that the
    // right sheep went.
    add_sheep(m, ground_at(m, 0.2f, 0.8f));
    const std::uint64_t id = m.sheep[i].id;
    if (c.held) m.held_sheep = id;
    if (c.picked) m.picked_sheep = id;
    m.sheep[i].leaving = c.leaving;
    m.hover = {HoverKind::Sheep, id};
    int steps = 0;
    // The step limit ends the loop if the sheep never departs; the count check then fails instead
    // of the test hanging.
    while (m.sheep.size() == 2 && steps < 400) {
      sheep_frame(m, 0.01f);
      ++steps;
    }
    EXPECT_NEAR(steps, c.steps, 1) << c.name;
    ASSERT_EQ(m.sheep.size(), 1u) << c.name;
    EXPECT_NE(m.sheep[0].id, id) << c.name;
    EXPECT_EQ(m.poofs.size(), 1u) << c.name;
    EXPECT_FALSE(m.held_sheep) << c.name;
    EXPECT_FALSE(m.picked_sheep) << c.name << ": the pick ends with its sheep";
    // The hover is cleared on the path of a held sheep, so the other rows make no claim about it.
    if (c.held) {
      EXPECT_EQ(m.hover.kind, HoverKind::Nothing) << c.name;
    }
  }
}

TEST(Lifting, BusyMembersSheepSinksAndIsLeftToThePlay) {
  Simulation m = small_meadow();
  const std::size_t i = add_sheep(m, ground_at(m, 0.5f, 0.7f));
  Sheep& s = m.sheep[i];
  s.owner = "iris";
  s.content_until = 100.0;
  s.lift = 0.5f;
  s.timer = -1.0f;
  m.pointer_ground = s.pos;
  m.pointer_speed_raw = 20.0f;
  sheep_frame(m, 0.05f);
  EXPECT_FLOAT_EQ(s.lift, 0.5f * std::exp(-0.5f));
  EXPECT_EQ(s.timer, -1.0f);  // the free behaviour did not run
  EXPECT_EQ(s.state, SheepState::Idle);
}

// One frame shows both rates. A walker heading for its goal covers 0.42 * 0.05 = 0.021; with the
// goal at a right angle it covers a quarter, 0.00525, and turns by 3.2 * 0.05 = 0.16. The walk
// phase follows the distance really covered, at 9.5 per unit.
TEST(Moving, SpeedsAndTurnRates) {
  struct Case {
    const char* name;
    SheepState state;
    bool follows;
    std::uint8_t code;
    float speed;
    float turn;
  };
  const Case cases[] = {
      {"walking", SheepState::Walking, false, kNoStateCode, 0.42f, 3.2f},
      {"walking to a guest", SheepState::Walking, true, kNoStateCode, 0.55f, 3.2f},
      {"walking while busy", SheepState::Walking, false, 4, 0.8f, 3.2f},
      {"fleeing", SheepState::Fleeing, false, kNoStateCode, 2.1f, 9.0f},
      {"stepping aside", SheepState::SteppingAside, false, kNoStateCode, 1.0f, 6.0f},
  };
  const float dt = 0.05f;
  for (const Case& c : cases) {
    for (const bool ahead : {true, false}) {
      Simulation m = small_meadow();
      const std::size_t i = add_sheep(m, ground_at(m, 0.5f, 0.7f));
      Sheep& s = m.sheep[i];
      const GroundPoint start = s.pos;
      s.state = c.state;
      s.state_code = c.code;
      // No guest with this id is in the meadow; having one to follow is enough for the faster
      // walk.
      if (c.follows) s.follows_guest = 99;
      s.hop = 0.5f;  // a fleeing sheep only hops from the ground
      // Straight ahead: the whole speed; at a right angle: a quarter of it, and the
      // heading turns by the full rate.
      s.heading = 0.0f;
      // The goals are 3 units away, well beyond one frame's travel, so arriving cannot cut the
      // move short or change the state.
      s.target = ahead ? GroundPoint{start.x + 3.0f, start.z} : GroundPoint{start.x, start.z + 3.0f};
      sheep_frame(m, dt);
      ASSERT_EQ(s.state, c.state) << c.name;
      const float moved = distance(start, s.pos);
      if (ahead) {
        EXPECT_NEAR(moved, c.speed * dt, 1e-5f) << c.name;
        EXPECT_EQ(s.heading, 0.0f) << c.name;
      } else {
        EXPECT_NEAR(moved, 0.25f * c.speed * dt, 1e-5f) << c.name;
        EXPECT_NEAR(s.heading, c.turn * dt, 1e-6f) << c.name;
      }
      EXPECT_NEAR(s.walk_phase, 9.5f * moved, 1e-5f) << c.name;
    }
  }
}

// What follows an arrival depends on how the sheep was moving, whether its guest is still there,
// and its state code. The timer ranges tell the two idle endings apart: up to 4 s after a busy
// walk, at least 5 s otherwise.
TEST(Moving, Arrivals) {
  struct Case {
    const char* name;
    SheepState state;
    bool to_active_guest;
    std::uint8_t code;
    SheepState then;
    float timer_min;
    float timer_max;
  };
  const Case cases[] = {
      {"at an active guest: faces it", SheepState::Walking, true, kNoStateCode, SheepState::FacingGuest, 2.6f, 3.8f},
      {"at a guest that was lifted: idles", SheepState::Walking, false, kNoStateCode, SheepState::Idle, 5.0f, 18.0f},
      {"a busy walk: idles briefly", SheepState::Walking, false, 4, SheepState::Idle, 1.5f, 4.0f},
      {"after fleeing: looks", SheepState::Fleeing, false, kNoStateCode, SheepState::Looking, 1.5f, 3.0f},
      {"after a side step: looks", SheepState::SteppingAside, false, kNoStateCode, SheepState::Looking, 1.5f, 3.0f},
  };
  for (const Case& c : cases) {
    Simulation m = small_meadow();
    guests::Guest g;
    g.id = 4;
    // At 1 the guest counts as present, at 0 as lifted, though it stays in the list with the same
    // id either way.
    g.target = c.to_active_guest ? 1.0f : 0.0f;
    g.ground = ground_at(m, 0.55f, 0.72f);
    m.guests.list.push_back(g);
    const std::size_t i = add_sheep(m, ground_at(m, 0.5f, 0.7f));
    Sheep& s = m.sheep[i];
    s.state = c.state;
    s.state_code = c.code;
    // Set in all rows, including fleeing and stepping aside, to show that arriving drops the guest
    // whatever the state was.
    s.follows_guest = 4;
    // Counts as arrived although a walker covers only 0.0084 in this frame: the goal needs to be
    // near, not hit exactly.
    s.target = GroundPoint{s.pos.x + 0.11f, s.pos.z};
    sheep_frame(m, 0.02f);
    EXPECT_EQ(s.state, c.then) << c.name;
    EXPECT_FALSE(s.target) << c.name;
    EXPECT_FALSE(s.follows_guest) << c.name;
    EXPECT_GE(s.timer, c.timer_min) << c.name;
    EXPECT_LE(s.timer, c.timer_max) << c.name;
    if (c.then == SheepState::FacingGuest) {
      EXPECT_EQ(s.face_guest, g.ground) << c.name;
    }
  }
}

// The guest is one unit away on both axes, so the heading must turn from 0 to a quarter of pi, and
// the look is 1 / 1.5, about 0.67. The 140 frames last 2.8 s and end before the 3 s timer does.
TEST(Moving, FacingAGuestBobsAndTurnsTowardsIt) {
  Simulation m = small_meadow();
  const std::size_t i = add_sheep(m, ground_at(m, 0.5f, 0.7f));
  Sheep& s = m.sheep[i];
  const GroundPoint q{s.pos.x + 1.0f, s.pos.z + 1.0f};
  s.state = SheepState::FacingGuest;
  s.face_guest = q;
  s.timer = 3.0f;
  s.heading = 0.0f;
  float low = 1.0f;
  float high = 0.0f;
  for (int n = 0; n < 140; ++n) {
    sheep_frame(m, 0.02f);
    // The first 1.2 s or so are left out, while the graze value is still moving from its old level
    // into the bobbing range.
    if (n > 60) {
      low = std::min(low, s.graze);
      high = std::max(high, s.graze);
    }
  }
  EXPECT_NEAR(s.heading, angle_of(s.pos, q), 2e-3f);
  EXPECT_EQ(s.look_dir, std::clamp((q.x - s.pos.x) / 1.5f, -1.0f, 1.0f));
  EXPECT_GT(low, 0.44f);
  EXPECT_LT(high, 0.76f);
  EXPECT_GT(high - low, 0.05f);  // it bobs
  // Brings the total to 3.2 s, past the timer. The new idle timer has already run for a short
  // while by then, hence the 0.4 s of slack below 8.
  for (int n = 0; n < 20; ++n) sheep_frame(m, 0.02f);
  EXPECT_EQ(s.state, SheepState::Idle);
  EXPECT_FALSE(s.face_guest);
  EXPECT_GE(s.timer, 8.0f - 0.4f);
  EXPECT_LE(s.timer, 20.0f);
}

// A row sets up one situation, runs a single frame of 0.02 s and checks the state it leads to. The
// scene time of 10 s gives rows room to put the last pointer movement in the past.
TEST(StateMachine, HoverAndTimers) {
  struct Case {
    const char* name;
    std::function<void(Simulation&, Sheep&)> setup;
    std::function<void(const Simulation&, const Sheep&)> check;
  };
  const Case cases[] = {
      {"a hovered idle sheep looks",
       [](Simulation& m, Sheep& s) { m.hover = {HoverKind::Sheep, s.id}; },
       [](const Simulation&, const Sheep& s) {
         EXPECT_EQ(s.state, SheepState::Looking);
         EXPECT_EQ(s.timer, 1.2f);
       }},
      {"a hovered sleepy sheep does not",
       [](Simulation& m, Sheep& s) {
         m.hover = {HoverKind::Sheep, s.id};
         s.mood_look.sleepiness = 0.6f;
       },
       [](const Simulation&, const Sheep& s) { EXPECT_EQ(s.state, SheepState::Idle); }},
      {"a sleepy own sheep dozes on",
       [](Simulation&, Sheep& s) {
         s.mood_look.sleepiness = 0.6f;
         s.timer = 0.0f;
       },
       [](const Simulation&, const Sheep& s) {
         EXPECT_EQ(s.state, SheepState::Idle);
         EXPECT_GE(s.timer, 4.0f);
         EXPECT_LT(s.timer, 9.0f);
       }},
      {"a member's sheep waits or looks around",
       [](Simulation&, Sheep& s) {
         // Either outcome is allowed because the choice is random, so the timer bounds are picked
         // by the state that came out.
         s.owner = "iris";
         s.timer = 0.0f;
       },
       [](const Simulation&, const Sheep& s) {
         EXPECT_NE(s.state, SheepState::Walking);
         EXPECT_GE(s.timer, s.state == SheepState::Looking ? 1.4f : 4.0f);
         EXPECT_LT(s.timer, s.state == SheepState::Looking ? 3.0f : 9.0f);
       }},
      {"a hovered own walker stops to look while the pointer moves",
       [](Simulation& m, Sheep& s) {
         m.hover = {HoverKind::Sheep, s.id};
         // 1.9 s ago still counts as a moving pointer, and the walker stops. The next row uses 2.1
         // s, and the sheep walks on, which places the limit between the two.
         m.pointer_changed_at = m.scene_time - 1.9;
         s.state = SheepState::Walking;
         s.target = GroundPoint{s.pos.x + 2.0f, s.pos.z};
         s.follows_guest = 3;
       },
       [](const Simulation&, const Sheep& s) {
         EXPECT_EQ(s.state, SheepState::Looking);
         EXPECT_EQ(s.timer, 1.2f);
         EXPECT_FALSE(s.target);
         EXPECT_FALSE(s.follows_guest);
       }},
      {"a hovered walker walks on once the pointer rests",
       [](Simulation& m, Sheep& s) {
         m.hover = {HoverKind::Sheep, s.id};
         m.pointer_changed_at = m.scene_time - 2.1;
         s.state = SheepState::Walking;
         s.target = GroundPoint{s.pos.x + 2.0f, s.pos.z};
       },
       [](const Simulation&, const Sheep& s) { EXPECT_EQ(s.state, SheepState::Walking); }},
      {"a walker without a goal idles",
       [](Simulation&, Sheep& s) { s.state = SheepState::Fleeing; },
       [](const Simulation&, const Sheep& s) {
         EXPECT_EQ(s.state, SheepState::Idle);
         EXPECT_GE(s.timer, 4.0f);
         EXPECT_LT(s.timer, 14.0f);
       }},
      {"a hovered looker keeps looking at the pointer",
       [](Simulation& m, Sheep& s) {
         m.hover = {HoverKind::Sheep, s.id};
         m.pointer_ground = {s.pos.x - 0.75f, s.pos.z};
         s.state = SheepState::Looking;
         // Would run out within this frame. The hover renews it to 0.6 s, and the look follows the
         // pointer: -0.75 / 1.5 is -0.5. The next row uses the same timer without a hover, and
         // there the look ends.
         s.timer = 0.01f;
       },
       [](const Simulation&, const Sheep& s) {
         EXPECT_EQ(s.state, SheepState::Looking);
         EXPECT_EQ(s.timer, 0.6f);
         EXPECT_NEAR(s.look_dir, -0.5f, 1e-5f);
       }},
      {"a look ends in grazing",
       [](Simulation&, Sheep& s) {
         s.state = SheepState::Looking;
         s.timer = 0.01f;
       },
       [](const Simulation&, const Sheep& s) {
         EXPECT_EQ(s.state, SheepState::Idle);
         EXPECT_GE(s.timer, 5.0f);
         EXPECT_LT(s.timer, 18.0f);
       }},
  };
  for (const Case& c : cases) {
    Simulation m = small_meadow();
    m.scene_time = 10.0;
    const std::size_t i = add_sheep(m, ground_at(m, 0.5f, 0.7f));
    c.setup(m, m.sheep[i]);
    sheep_frame(m, 0.02f);
    // The checks do not know the name of their row, so the trace adds it to their failure
    // messages.
    SCOPED_TRACE(c.name);
    c.check(m, m.sheep[i]);
  }
}

// An expired idle timer leads to a look, a walk or, when no goal was found, a short wait before
// the next try. One run proves little about a random choice, so 300 seeds are counted: 28 % of
// them is 84 looks, and the bounds of 50 and 120 leave wide room around that.
TEST(StateMachine, IdleOwnSheepLookAroundOrWalkToFreeVisibleGoals) {
  int looks = 0;
  int walks = 0;
  int retries = 0;
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    Simulation m = small_meadow(seed);
    const std::size_t i = add_sheep(m, ground_at(m, 0.5f, 0.7f));
    add_sheep(m, GroundPoint{m.sheep[i].pos.x + 2.5f, m.sheep[i].pos.z});
    // Taken after both sheep are in, since adding to the list can move its elements and leave an
    // earlier reference dangling.
    Sheep& s = m.sheep[i];
    const GroundPoint start = s.pos;
    s.timer = 0.0f;
    step_sheep(m, 0.02f);
    if (s.state == SheepState::Looking) {
      ++looks;
      EXPECT_GE(s.timer, 1.4f);
      EXPECT_LT(s.timer, 3.2f);
    } else if (s.state == SheepState::Walking) {
      ++walks;
      ASSERT_TRUE(s.target);
      const float dx = s.target->x - start.x;
      // Goals lie in a ring squeezed along z, so dividing by 0.7 makes it round again. A reach of
      // 6.5 means up to 6.5 units along x but 4.55 along z.
      const float dz = (s.target->z - start.z) / 0.7f;
      const float reach = std::sqrt(dx * dx + dz * dz);
      EXPECT_GE(reach, 1.5f - 1e-3f);
      EXPECT_LE(reach, 6.5f + 1e-3f);
      // The second sheep stands 2.5 units away, inside the ring, so goals near it do come up and
      // have to be turned down.
      EXPECT_GE(distance(*s.target, m.sheep[1].pos), 1.5f);
    } else {
      ++retries;
      EXPECT_EQ(s.state, SheepState::Idle);
      EXPECT_GE(s.timer, 1.0f);
      EXPECT_LT(s.timer, 3.0f);
    }
  }
  // 28 % look around; most of the rest find a goal.
  EXPECT_GT(looks, 50);
  EXPECT_LT(looks, 120);
  EXPECT_GT(walks, 60);
  EXPECT_GT(retries, 0);
}

TEST(StateMachine, WalkGoalsAvoidGuests) {
  // The goal a sheep would walk to, covered by a guest: it waits and tries again instead.
  int covered = 0;
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    Simulation m = small_meadow(seed);
    const std::size_t i = add_sheep(m, ground_at(m, 0.5f, 0.7f));
    m.sheep[i].timer = 0.0f;
    // The copy is taken before any step and carries the same random state, so both meadows would
    // draw the same goal. The copy reveals it, and the guest is then placed over it in the
    // original.
    Simulation free = m;
    step_sheep(free, 0.02f);
    // This seed chose to look around or found no goal, so there is nothing to cover.
    if (free.sheep[i].state != SheepState::Walking) continue;
    guests::Guest g;
    g.target = 1.0f;
    g.point = guest_point_covering(m, *free.sheep[i].target, 0.2f, 1.0f);
    m.guests.list.push_back(g);
    step_sheep(m, 0.02f);
    EXPECT_EQ(m.sheep[i].state, SheepState::Idle) << seed;
    EXPECT_GE(m.sheep[i].timer, 1.0f) << seed;
    EXPECT_LT(m.sheep[i].timer, 3.0f) << seed;
    ++covered;
  }
  // Without this the test would also pass if no seed ever led to a walk.
  EXPECT_GT(covered, 10);
}

// The two sheep stand 0.5 apart, and one frame shows whether the first is pushed away from the
// second. With k = 2.5 * 0.05 = 0.125 a full push is 0.55 * 0.125, about 0.069. Ownership matters
// in one direction: an own sheep gives way to a member's, but not the other way round.
TEST(KeepingApart, Separation) {
  const float dt = 0.05f;
  const float k = 2.5f * dt;
  struct Case {
    const char* name;
    std::optional<std::string> first_owner;
    std::optional<std::string> second_owner;
    bool linked;
    float first_moves;  // along x, away from the second
  };
  const Case cases[] = {
      {"two own sheep", std::nullopt, std::nullopt, false, 0.55f * k},
      {"a member's sheep is not pushed by an own sheep", "iris", std::nullopt, false, 0.0f},
      {"an own sheep is pushed by a member's", std::nullopt, "iris", false, 0.55f * k},
      {"two members' sheep", "iris", "daisy", false, 0.55f * k},
      {"no separation with a flock link", std::nullopt, std::nullopt, true, 0.0f},
  };
  for (const Case& c : cases) {
    Simulation m = small_meadow();
    // A flock link alone turns the separation off; both sheep in that row are own sheep, like
    // those in the first row.
    if (c.linked) m.flock = new_flock("room", std::nullopt);
    const GroundPoint p = ground_at(m, 0.5f, 0.7f);
    add_sheep(m, p);
    add_sheep(m, {p.x + 0.5f, p.z});
    m.sheep[0].owner = c.first_owner;
    m.sheep[1].owner = c.second_owner;
    sheep_frame(m, dt);
    EXPECT_NEAR(p.x - m.sheep[0].pos.x, c.first_moves, 1e-5f) << c.name;
    EXPECT_EQ(m.sheep[0].pos.z, p.z) << c.name;
  }
}

// Same spacing as two sheep that push each other apart. After 0.05 s the leaving one has a lift of
// only about 0.11, so it is still in the list and ignored, not removed.
TEST(KeepingApart, LeavingSheepPushNobody) {
  Simulation m = small_meadow();
  const GroundPoint p = ground_at(m, 0.5f, 0.7f);
  add_sheep(m, p);
  add_sheep(m, {p.x + 0.5f, p.z});
  m.sheep[1].leaving = true;
  sheep_frame(m, 0.05f);
  EXPECT_EQ(m.sheep[0].pos, p);
}

// A guest covering the sheep by 0.5 with side 1 pushes it along +x by 0.5 * 1.3 * 0.1 = 0.065 in
// one frame, and the walk phase moves on by about 0.62 so the legs match. With a flock link the
// position stays untouched.
TEST(KeepingApart, FootprintsPushSideways) {
  for (const bool linked : {false, true}) {
    Simulation m = small_meadow();
    if (linked) m.flock = new_flock("room", std::nullopt);
    const GroundPoint p = ground_at(m, 0.5f, 0.7f);
    add_sheep(m, p);
    guests::Guest g;
    g.target = 1.0f;
    g.point = guest_point_covering(m, p, 0.5f, 1.0f);  // the sheep shows right of it
    m.guests.list.push_back(g);
    const float dt = 0.05f;
    sheep_frame(m, dt);
    if (linked) {
      EXPECT_EQ(m.sheep[0].pos, p);
      continue;
    }
    const float shift = 0.5f * 1.3f * 2.0f * dt;  // (1 - 0.5) * side * 1.3 * r(2)
    EXPECT_NEAR(m.sheep[0].pos.x - p.x, shift, 2e-4f);
    EXPECT_NEAR(m.sheep[0].walk_phase, 9.5f * shift, 2e-3f);
    // A lifted guest no longer pushes.
    m.guests.list[0].target = 0.4f;
    // The sheep has already been pushed, so the second check compares with this place and not with
    // p.
    const GroundPoint now = m.sheep[0].pos;
    sheep_frame(m, dt);
    EXPECT_EQ(m.sheep[0].pos, now);
  }
}

// Two departures in one frame, at both ends of the list, show that the indices stay valid until
// the removal. The neighbours differ in distance and state, since only an idle one within 6 units
// turns to look.
TEST(Departures, PoofsLooksAndOnePassRemoval) {
  Simulation m = small_meadow();
  const GroundPoint p = ground_at(m, 0.5f, 0.7f);
  add_sheep(m, p);                            // 0: departs
  add_sheep(m, {p.x + 3.0f, p.z});            // 1: idle within 6, looks
  add_sheep(m, {p.x - 7.0f, p.z});            // 2: idle but 7 away
  add_sheep(m, {p.x - 2.0f, p.z - 1.0f});     // 3: walking within 6
  add_sheep(m, {p.x + 1.0f, 5.0f});           // 4: departs behind the camera
  m.sheep[0].leaving = true;
  // One frame adds 0.01 / 0.45, about 0.022, which takes both lifts to the cap of 1 in the same
  // step.
  m.sheep[0].lift = 0.999f;
  m.sheep[4].leaving = true;
  m.sheep[4].lift = 0.999f;
  m.sheep[3].state = SheepState::Walking;
  m.sheep[3].target = GroundPoint{p.x - 4.0f, p.z - 1.0f};
  const std::uint64_t ids[] = {m.sheep[1].id, m.sheep[2].id, m.sheep[3].id};
  // Called apart from depart_sheep so the returned list can be checked: indices in ascending
  // order, taken before anything is removed.
  const std::vector<std::size_t> departed = step_sheep(m, 0.01f);
  ASSERT_EQ(departed, (std::vector<std::size_t>{0, 4}));
  depart_sheep(m, departed);
  ASSERT_EQ(m.sheep.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(m.sheep[i].id, ids[i]);
  ASSERT_EQ(m.poofs.size(), 1u);  // none behind the camera
  EXPECT_EQ(m.poofs[0].ground, p);
  // Index 0 is now the former sheep 1, as the list has closed up; 1 and 2 are the former 2 and 3.
  EXPECT_EQ(m.sheep[0].state, SheepState::Looking);
  EXPECT_GE(m.sheep[0].timer, 1.2f);
  EXPECT_LE(m.sheep[0].timer, 2.4f);
  EXPECT_EQ(m.sheep[0].look_dir, -1.0f);  // clamp((x0 - x1) / 3)
  // It was 7 units from the first departure and at least 8 from the second, so neither one caught
  // its eye.
  EXPECT_EQ(m.sheep[1].state, SheepState::Idle);
  EXPECT_EQ(m.sheep[2].state, SheepState::Walking);
}

// Angles come back within half a turn either way: 4 becomes about -2.28, and 20 loses three whole
// turns to become about 1.15. Half a turn itself is kept as it is, and NaN stays NaN.
TEST(Moving, WrapTurn) {
  struct Case {
    float in;
    float out;
  };
  const Case cases[] = {{0.5f, 0.5f}, {4.0f, 4.0f - 6.2831853f}, {-4.0f, -4.0f + 6.2831853f},
                        {3.14159274f, 3.14159274f}, {20.0f, 20.0f - 3.0f * 6.2831853f}};
  for (const Case& c : cases) EXPECT_NEAR(wrap_turn(c.in), c.out, 1e-5f) << c.in;
  EXPECT_TRUE(std::isnan(wrap_turn(std::nanf(""))));
}

}  // namespace
}  // namespace grazeling_core::simulation
