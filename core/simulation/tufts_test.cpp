/*
 * Runs whole simulation steps on an empty meadow with hand-placed tufts and checks the sheep,
 * tufts and pull that remain. Falls start from a helper that sets the height of the drop and how
 * much of it is already done, so a landing can be watched in full or forced within one step. The
 * timing checks rest on the golden view and its fixed size.
 */
#include "core/simulation/tufts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "core/simulation/projection.h"
#include "core/simulation/testing/gestures.h"
#include "core/simulation/testing/small_meadow.h"

namespace grazeling_core::simulation {
namespace {

using testing::add_sheep;
using testing::ground_at;
using testing::play;
using testing::small_meadow;

// A tuft falling to the ground seen at (0.5, 0.8) from `above` view heights over the spot
// where it will show on landing.
Tuft falling_tuft(const Simulation& m, float above, float progress = 0.0f) {
  // The fall ends half a unit's pixels above the ground point, and gy repeats that offset so that
  // `above` is exactly the share of the height that sets the duration.
  const Vec3 ground = *scene::screen_to_ground(m.look, 0.5f, 0.8f);
  const Projection q = *project(m.look, m.viewport.x, ground);
  const float gy = q.v * m.viewport.y - 0.5f * q.unit_pixels;
  Tuft t;
  t.size = 3.0f;
  t.scale = 1.0f;
  t.merge = true;
  t.pos = {q.u * m.viewport.x, gy - above * m.viewport.y};
  t.state = TuftFalling{ground, 1.0f, progress, t.pos};
  return t;
}

TEST(Tufts, AFallOverFortyPercentOfTheHeightTakesAboutNinetyFourHundredths) {
  Simulation m = small_meadow();
  m.tufts.push_back(falling_tuft(m, 0.4f));
  const Vec2 start = m.tufts[0].pos;
  const float s = scene_scale(m);
  bool checked_mid_flight = false;
  while (m.sheep.empty() && m.scene_time < 2.0) {
    step(m, 1.0f / 120.0f);
    const auto* f = std::get_if<TuftFalling>(&m.tufts[0].state);
    // After the landing the state is TuftFading and get_if gives null, so the arc is checked once,
    // in the first step at or past half way.
    if (f && !checked_mid_flight && f->progress >= 0.5f) {
      // The arc first rises: at mid-flight it stands (4.5 * 0.4 + 3) s above the parabola.
      const float p = f->progress;
      const float parabola = 0.4f * m.viewport.y * p * p + start.y;
      EXPECT_NEAR(parabola - m.tufts[0].pos.y, 4.8f * s * std::sin(3.1415925f * p), 0.01f);
      checked_mid_flight = true;
    }
  }
  EXPECT_TRUE(checked_mid_flight);
  // A landing shows only at the end of a step, hence the tolerance of one step around 0.942 s.
  EXPECT_NEAR(m.scene_time, 0.92 * std::sqrt(0.4) + 0.36, 1.0 / 120.0);
  ASSERT_EQ(m.sheep.size(), 1u);
  const Sheep& born = m.sheep[0];
  EXPECT_EQ(born.pos, ground_at(m, 0.5f, 0.8f));
  EXPECT_EQ(born.born_at, m.scene_time);
  EXPECT_EQ(born.state_code, kNoStateCode);
  // The empty meadow has next_id 1 and ids are incremented before use, so the first sheep is 2.
  EXPECT_EQ(born.id, 2u);
  ASSERT_EQ(m.tufts.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<TuftFading>(m.tufts[0].state));
  // Faded out after 0.24 s.
  play(m, {}, m.scene_time + 0.25);
  EXPECT_TRUE(m.tufts.empty());
}

TEST(Tufts, ARemoteTuftMakesNoSheep) {
  Simulation m = small_meadow();
  m.tufts.push_back(falling_tuft(m, 0.2f));
  m.tufts[0].remote = true;
  // The fall takes 0.77 s and the fade 0.24 s, so both are over by 1.5 s.
  play(m, {}, 1.5);
  EXPECT_TRUE(m.sheep.empty());
  EXPECT_TRUE(m.tufts.empty());
}

TEST(Tufts, TheThirtySeventhSheepSendsTheOldestOwnSheepAway) {
  Simulation m = small_meadow();
  // The four oldest are a member's, the held, the picked and one already leaving.
  for (int n = 0; n < 36; ++n) add_sheep(m, ground_at(m, 0.05f + 0.025f * n, n % 2 ? 0.7f : 0.8f));
  m.sheep[0].owner = "ann";
  m.sheep[0].born_at = -400.0;
  m.sheep[1].born_at = -300.0;
  m.held_sheep = m.sheep[1].id;
  m.sheep[2].born_at = -200.0;
  m.picked_sheep = m.sheep[2].id;
  // Sheep 5 and 9 tie as the oldest that may go; the one listed first is chosen.
  m.sheep[5].born_at = -150.0;
  m.sheep[9].born_at = -150.0;
  // From 0.999 a step of 0.02 s adds about 0.03, so the tuft lands in that step.
  m.tufts.push_back(falling_tuft(m, 0.1f, 0.999f));
  step(m, 0.02f);
  ASSERT_EQ(m.sheep.size(), 37u);
  for (std::size_t i = 0; i < m.sheep.size(); ++i) EXPECT_EQ(m.sheep[i].leaving, i == 5) << i;
  // The limit counts the sheep that stay: with one leaving, a further landing is free.
  m.held_sheep.reset();
  m.tufts.push_back(falling_tuft(m, 0.1f, 0.999f));
  m.sheep[5].leaving = true;
  step(m, 0.02f);
  int leaving = 0;
  for (const Sheep& s : m.sheep) leaving += s.leaving ? 1 : 0;
  // The second landing makes 38 sheep with one leaving, so 37 stay, which is one too many again.
  EXPECT_EQ(leaving, 2);
  EXPECT_TRUE(m.sheep[1].leaving);  // no longer held, the oldest own sheep
}

TEST(Tufts, ATuggedTuftWithoutItsCloudIsDroppedAndThePullWithIt) {
  Simulation m = small_meadow();
  // A default state is the variant's first alternative, the tugged one. The meadow has no clouds,
  // so id 99 is not found.
  Tuft t;
  t.serial = 3;
  t.cloud = 99;
  t.size = 3.0f;
  m.tufts.push_back(t);
  m.pull = 3;
  step(m, 0.02f);
  EXPECT_TRUE(m.tufts.empty());
  EXPECT_FALSE(m.pull);
}

TEST(Tufts, ACarriedTuftDriftsUpWhenThePointerLeaves) {
  Simulation m = small_meadow();
  Tuft t;
  t.state = TuftCarried{};
  t.size = 3.0f;
  t.scale = 1.0f;
  t.pos = {900.0f, 600.0f};
  m.tufts.push_back(t);
  play(m, {}, 1.0);
  // The target shares the tuft's own x and its velocity is zero, so x stays exact.
  EXPECT_EQ(m.tufts[0].pos.x, 900.0f);
  EXPECT_LT(m.tufts[0].pos.y, 600.0f);
  // The bound is sixty full target offsets, 486 pixels at s = 10.8; the spring covers just a part
  // of each.
  EXPECT_GT(m.tufts[0].pos.y, 600.0f - 0.25f * 3.0f * scene_scale(m) * 60.0f);
}

}  // namespace
}  // namespace grazeling_core::simulation
