/*
 * Checks how step treats time, the pointer, guests, the greeting flash and departing sheep by
 * running whole steps and reading the state they leave behind. Tests write fields such as
 * scene_time or pointer_prev_ground directly to start from a known moment, then take one step or
 * many. Scene time is compared exactly, which works because the tests repeat step's own
 * arithmetic: a float widened to double, then added.
 */
#include "core/simulation/step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/guests.h"
#include "core/simulation/flock.h"
#include "core/simulation/testing/small_meadow.h"

namespace grazeling_core::simulation {
namespace {

using testing::add_sheep;
using testing::ground_at;
using testing::small_meadow;

TEST(Step, TimeBase) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    float dt;
    float advance;
  };
  const Case cases[] = {
      {"a slow frame of 0.2 s counts 0.05", 0.2f, 0.05f},
      {"a frame of 0.016 s counts in full", 0.016f, 0.016f},
      {"exactly the cap", 0.05f, 0.05f},
      {"no time at all", 0.0f, 0.0f},
      {"not a number counts as the cap", kNaN, 0.05f},
      {"infinity is capped", kInf, 0.05f},
      {"time running backwards counts as none", -0.1f, 0.0f},
      {"minus infinity counts as none", -kInf, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(step_time(c.dt), c.advance) << c.name;
    Simulation m = small_meadow();
    add_sheep(m, ground_at(m, 0.5f, 0.7f));
    m.scene_time = 3.0;
    step(m, c.dt);
    EXPECT_EQ(m.scene_time, 3.0 + static_cast<double>(c.advance)) << c.name;
  }
  // The first step after construction sees scene_time = dt.
  Simulation fresh = new_simulation(640.0f, 480.0f, scene::scene_preset("golden"), 4);
  step(fresh, 0.016f);
  // The cast matters: 0.016 written as a double is a slightly different number from the widened
  // float, and the exact comparison would fail.
  EXPECT_EQ(fresh.scene_time, static_cast<double>(0.016f));
}

TEST(Step, NegativeTimeKeepsEverySheepStill) {
  // A negative dt would invert the turn and speed clamps of the later phases.
  Simulation m = new_simulation(1920.0f, 1080.0f, scene::scene_preset("golden"), 9);
  for (Sheep& s : m.sheep) s.timer = 0.0f;
  step(m, 0.02f);
  const Simulation before = m;
  // Each -0.5 becomes a dt of 0, so the phases still run twenty times but no time passes.
  for (int i = 0; i < 20; ++i) step(m, -0.5f);
  // This must stop the test on failure, because the loop below uses m's size to index both
  // vectors.
  ASSERT_EQ(m.sheep.size(), before.sheep.size());
  for (std::size_t i = 0; i < m.sheep.size(); ++i) {
    EXPECT_EQ(m.sheep[i].pos, before.sheep[i].pos) << i;
    EXPECT_EQ(m.sheep[i].heading, before.sheep[i].heading) << i;
  }
  for (std::size_t i = 0; i < m.clouds.size(); ++i) EXPECT_EQ(m.clouds[i].x, before.clouds[i].x);
}

// Holds the pointer still over the ground. The pixel (960, 756) is the share (0.5, 0.7) of a 1920
// x 1080 view, so ground is the very point that the pointer should hit. Both members are
// initialised before the constructor's body runs, although they are declared after it.
class PointerSpeed : public ::testing::Test {
 protected:
  PointerSpeed() {
    m.pointer_present = true;
    m.pointer = {960.0f, 756.0f};
    ground = ground_at(m, 0.5f, 0.7f);
  }
  Simulation m = small_meadow();
  GroundPoint ground;
};

TEST_F(PointerSpeed, StillPointerSlowsToATenthInASecond) {
  m.pointer_speed = 1.0f;
  for (int i = 0; i < 60; ++i) step(m, 1.0f / 60.0f);
  EXPECT_EQ(m.pointer_speed_raw, 0.0f);
  // The target is 0, so each step keeps 1 - 2.2/60, about 0.963, of the speed; sixty steps leave
  // about 0.106.
  EXPECT_NEAR(m.pointer_speed, std::pow(1.0f - 2.2f / 60.0f, 60.0f), 1e-4f);
  EXPECT_NEAR(m.pointer_speed, 0.1f, 0.01f);
  EXPECT_NEAR(m.pointer_ground.x, ground.x, 1e-6f);
  EXPECT_NEAR(m.pointer_ground.z, ground.z, 1e-6f);
}

TEST_F(PointerSpeed, NineUnitsPerSecondIsFullSpeed) {
  const GroundPoint g = ground_at(m, 960.0f / 1920.0f, 756.0f / 1080.0f);
  // A previous point set by hand lets a single step measure a speed: 0.45 units in 0.05 s is 9
  // units per second, which makes the target exactly 1.
  m.pointer_prev_ground = GroundPoint{g.x - 0.45f, g.z};
  step(m, 0.05f);
  EXPECT_NEAR(m.pointer_speed_raw, 9.0f, 1e-4f);
  EXPECT_NEAR(m.pointer_speed, 0.7f, 1e-4f);  // 14 * 0.05 of the gap
  EXPECT_EQ(m.pointer_prev_ground, g);
  EXPECT_EQ(m.pointer_ground, g);
}

TEST_F(PointerSpeed, SkyOrAbsentForgetsThePreviousPoint) {
  struct Case {
    const char* name;
    bool present;
    Vec2 at;
  };
  // The two cases reach the reset by different branches: the sky gives no ground point, while an
  // absent pointer is not cast onto the ground at all.
  const Case cases[] = {
      {"over the sky", true, {960.0f, 100.0f}},
      {"outside the view", false, {960.0f, 756.0f}},
  };
  for (const Case& c : cases) {
    m.pointer_present = true;
    m.pointer = {960.0f, 756.0f};
    // This step on the ground stores a previous point, so that there is something to forget.
    step(m, 0.02f);
    const GroundPoint last = m.pointer_ground;
    m.pointer_present = c.present;
    m.pointer = c.at;
    step(m, 0.02f);
    EXPECT_EQ(m.pointer_speed_raw, 0.0f) << c.name;
    EXPECT_FALSE(m.pointer_prev_ground) << c.name;
    EXPECT_EQ(m.pointer_ground, last) << c.name;  // the last ground point is kept
    // Back on the ground far away: still no speed, for there was no previous point.
    m.pointer_present = true;
    // Had the old point survived, this jump across the view within 0.02 s would count as a burst
    // of speed.
    m.pointer = {200.0f, 900.0f};
    step(m, 0.02f);
    EXPECT_EQ(m.pointer_speed_raw, 0.0f) << c.name;
    EXPECT_TRUE(m.pointer_prev_ground) << c.name;
  }
}

TEST(Step, GuestsAreHeardOnlyWithoutAFlock) {
  for (const bool linked : {false, true}) {
    Simulation m = small_meadow();
    const std::size_t i = add_sheep(m, ground_at(m, 0.5f, 0.7f));
    if (linked) m.flock = new_flock("room", std::nullopt);
    // A press right beside an idle sheep; the sheep looks in the same step.
    const GroundPoint at{m.sheep[i].pos.x + 1.0f, m.sheep[i].pos.z};
    // The event goes straight into the queue, so the test does not depend on how a press is
    // recognised.
    m.guests.events.emplace_back(guests::Pressed{at});
    guests::track_cursor(m.guests, 200.0f, 900.0f);  // far from the sheep
    step(m, 0.02f);
    if (linked) {
      // The linked meadow skips the guests phase altogether, so the press stays queued rather than
      // being dropped.
      EXPECT_EQ(m.guests.events.size(), 1u);
      EXPECT_FALSE(m.guests.cursor->grounded);  // the cursor track was not updated
      EXPECT_EQ(m.sheep[i].state, SheepState::Idle);
    } else {
      EXPECT_TRUE(m.guests.events.empty());
      EXPECT_TRUE(m.guests.cursor->grounded);
      EXPECT_EQ(m.sheep[i].state, SheepState::Looking);
      // scene_time moves on before the guests are heard, so the look carries the time of the
      // step's end.
      EXPECT_EQ(m.sheep[i].look_since, m.scene_time);
      // The look's timer (1.2..2.4) already lost this step's dt in the sheep phase.
      EXPECT_LE(m.sheep[i].timer, 2.4f - 0.02f + 1e-6f);
    }
  }
}

TEST(Step, SharedTimeWithoutAFlock) {
  Simulation m = small_meadow();
  m.shared_time = 5.0;
  step(m, 0.02f);
  EXPECT_EQ(m.shared_time, 5.0);  // no outfit: left alone
  m.my_outfit = Outfit{};
  step(m, 0.02f);
  EXPECT_EQ(m.shared_time, m.scene_time);
}

TEST(Step, SharedTimeWithAFlockComesFromTheSharedClock) {
  Simulation m = small_meadow();
  m.flock = new_flock("room", std::nullopt);
  m.flock->clock_offset = 2.5;
  step(m, 0.02f);
  EXPECT_EQ(m.shared_time, 1.0e9 + 2.5);
  m.clock_override = 100.0;
  step(m, 0.02f);
  // The override replaces both the clock and the flock's offset: the expected sum has no 2.5 in
  // it, only the scene time on top.
  EXPECT_EQ(m.shared_time, 100.0 + m.scene_time);
}

TEST(Step, GreetingFlashFadesAfterAMoment) {
  Simulation m = small_meadow();
  m.scene_time = 10.0;
  m.greeting_flash = GreetingFlash{{0.0f, -20.0f}, 8.5};
  step(m, 0.04f);  // 1.54 s old
  EXPECT_TRUE(m.greeting_flash);
  step(m, 0.02f);  // 1.56 s old
  EXPECT_FALSE(m.greeting_flash);
}

TEST(Step, DepartedSheepLeaveAPoofThatRisesAndGoes) {
  Simulation m = small_meadow();
  const std::size_t i = add_sheep(m, ground_at(m, 0.5f, 0.7f));
  m.sheep[i].leaving = true;
  for (int n = 0; n < 30; ++n) step(m, 0.02f);
  ASSERT_TRUE(m.sheep.empty());
  ASSERT_EQ(m.poofs.size(), 1u);
  // A copy, since the next step changes the poof in place.
  const Poof start = m.poofs[0];
  step(m, 0.02f);
  EXPECT_LT(m.poofs[0].pos.x, start.pos.x);  // drifts left
  EXPECT_LT(m.poofs[0].pos.y, start.pos.y);  // and rises
  // 120 steps add 2.4 s, enough to outlast the poof even if it appeared in the last step of the
  // first loop.
  for (int n = 0; n < 120; ++n) step(m, 0.02f);
  EXPECT_TRUE(m.poofs.empty());  // gone after 2.35 s
}

}  // namespace
}  // namespace grazeling_core::simulation
