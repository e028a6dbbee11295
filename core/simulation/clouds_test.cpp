/*
 * Drives make_cloud, pluck_puff and step_clouds on meadows set up by hand and compares the results
 * with the formulas worked out in the tests. Many checks are exact float comparisons, so the
 * number and order of the generator's draws and the order of the arithmetic are part of what is
 * pinned. The creation tests set meadow.rng and then read the state back to count draws. The
 * stepping tests put a cloud into a known state, advance it by a small dt and check how drift,
 * glow, ripeness and regrowth moved.
 */
#include "core/simulation/clouds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/simulation/new_simulation.h"
#include "core/stable_math.h"

namespace grazeling_core::simulation {
namespace {

// The multiplicative inverse of kGamma modulo 2^64 (Newton's iteration; kGamma is odd).
constexpr std::uint64_t gamma_inverse() {
  // An odd number is its own inverse modulo 8, so the start already has 3 right bits. Each round
  // doubles them: 6, 12, 24, 48, 96, which covers all 64.
  std::uint64_t inv = kGamma;
  for (int i = 0; i < 6; ++i) inv *= 2 - kGamma * inv;
  return inv;
}
static_assert(kGamma * gamma_inverse() == 1);

// How many draws the generator moved on between two states.
std::uint64_t draws_between(std::uint64_t before, std::uint64_t after) {
  // Each draw adds kGamma to the state, so n draws differ by n * kGamma modulo 2^64 and the
  // inverse gives n back. Unsigned wrap-around does no harm.
  return (after - before) * gamma_inverse();
}

// A meadow with nothing in it, for driving the cloud routines by hand.
Simulation bare_meadow(float width = 1000.0f, float height = 500.0f) {
  Simulation meadow = new_simulation(width, height, scene::scene_preset("golden"), 1);
  // The viewport, look, preset and id counter stay as new_simulation left them, so tests compare
  // ids with the counter's earlier value, not with fixed numbers.
  meadow.clouds.clear();
  meadow.sheep.clear();
  return meadow;
}

// The cloud phase only asks whether a link exists; it never reaches into the flock.
std::shared_ptr<Flock> stand_in_flock_link() {
  static int anchor = 0;
  // The aliasing constructor shares ownership of the int but points at the static anchor. The link
  // therefore tests as set and releasing it frees just the int; the pointer must not be
  // dereferenced, as no Flock lives there.
  return std::shared_ptr<Flock>(std::make_shared<int>(0), reinterpret_cast<Flock*>(&anchor));
}

TEST(MakeCloud, ShapeAndDrawPositions) {
  Simulation meadow = bare_meadow();
  std::set<std::size_t> puff_counts;
  for (std::uint64_t seed = 0; seed < 3000; ++seed) {
    // The multiplier is odd, so different seeds give different states.
    meadow.rng = seed * 0x2545f4914f6cdd1dull;
    const std::uint64_t entry = meadow.rng;
    const std::uint64_t id_before = meadow.next_id;
    const Cloud c = make_cloud(meadow, 123.0f, 1.0f);

    ASSERT_GE(c.puffs.size(), 6u);
    ASSERT_LE(c.puffs.size(), 9u);
    puff_counts.insert(c.puffs.size());
    // Whatever the branch, the generator moves on by four draws per puff and five more,
    // so the next draw is D(G + 5).
    ASSERT_EQ(draws_between(entry, meadow.rng), 4 * c.puffs.size() + 5);
    ASSERT_EQ(c.id, id_before + 1);

    const Puff& centre = c.puffs[0];
    // The first draw sets the radius: a draw of 0.5 gives 6.4 * 1.36 = 8.704. The second, two
    // steps of kGamma from the entry state, sets the wobble.
    const float r0 = (5.4f + 2.0f * draw(entry + kGamma)) * 1.0f * 1.36f;
    ASSERT_EQ(centre.radius, r0);
    ASSERT_EQ(centre.x, 0.0f);
    ASSERT_EQ(centre.y, -0.62f * r0);
    ASSERT_EQ(centre.wobble, 2.0f * draw(entry + 2 * kGamma) - 1.0f);
    for (const Puff& p : c.puffs) {
      ASSERT_EQ(p.radius, p.rest_radius);
      ASSERT_EQ(p.radius, p.goal_radius);
      ASSERT_EQ(p.radius_speed, 0.0f);
      ASSERT_GE(p.wobble, -1.0f);
      ASSERT_LT(p.wobble, 1.0f);
    }
    ASSERT_GE(c.size, 15.0f);
    ASSERT_LT(c.size, 52.0f);
    // A 500 pixel high meadow has a scale of 5, so clouds start between 75 and 120 pixels from the
    // top.
    ASSERT_GE(c.y, 15.0f * 5.0f);
    ASSERT_LT(c.y, 24.0f * 5.0f);
    ASSERT_LT(c.speed, 0.0f);
    ASSERT_GE(c.phase, 0.0f);
    ASSERT_LT(c.phase, 1.0f);
    ASSERT_EQ(c.x, 123.0f);
    ASSERT_EQ(c.glow, 0.0f);
    ASSERT_EQ(c.ripeness, 1.0f);
    ASSERT_EQ(c.push, 0.0f);
  }
  // Seeing all four counts shows that the range checks above were met by every branch.
  EXPECT_EQ(puff_counts, (std::set<std::size_t>{6, 7, 8, 9}));
}

TEST(MakeCloud, EqualStatesGiveEqualClouds) {
  Simulation a = bare_meadow();
  Simulation b = bare_meadow();
  a.rng = b.rng = 0xfeedface;
  for (int i = 0; i < 16; ++i) {
    const float scale = 0.81f + 0.31f * next_random(a);
    // Keeps b in step with a, which spent a draw on the scale; without it the two clouds would
    // start from different states.
    next_random(b);
    EXPECT_EQ(make_cloud(a, 0.0f, scale), make_cloud(b, 0.0f, scale)) << i;
  }
}

TEST(MakeCloud, OffThePastureCloudsAreSmallerAndLower) {
  Simulation pasture = bare_meadow();
  Simulation off = bare_meadow();
  off.preset.non_pasture = 1;
  off.frame_tuning = FrameTuning{1.0f, 0.24f, 1.0f};
  pasture.rng = off.rng = 99;
  const Cloud a = make_cloud(pasture, 0.0f, 1.0f);
  const Cloud b = make_cloud(off, 0.0f, 1.0f);
  // Equal generator states give both clouds the same first draw, so it cancels out and the pasture
  // factor of 1.36 is left.
  EXPECT_NEAR(a.puffs[0].radius / b.puffs[0].radius, 1.36f, 1e-6f);
  EXPECT_GE(b.y, 13.5f * 5.0f);
  EXPECT_LT(b.y, 20.5f * 5.0f);
}

TEST(PluckPuff, ShrinksTheGoalAndShakesTheCloud) {
  struct Case {
    const char* name;
    float radius, goal;
  };
  // The goals follow sqrt(r * r - 0.8 * c * c): c = 3 takes 7.2 from 25 and leaves about 4.22, c =
  // 4 takes 12.8 from 64 and leaves about 7.16. No goal goes below 1.6.
  const Case cases[] = {
      {"radius 5: c = 3", 5.0f, std::sqrt(25.0f - 7.2f)},
      {"radius 2: floor of 1.6", 2.0f, 1.6f},
      {"radius 8: c capped at 4", 8.0f, std::sqrt(64.0f - 12.8f)},
  };
  for (const Case& c : cases) {
    Cloud cloud;
    cloud.phase = 0.25f;
    for (int i = 0; i < 3; ++i) {
      cloud.puffs.push_back({.x = 0, .y = 0, .radius = c.radius, .rest_radius = c.radius,
                             .goal_radius = c.radius, .radius_speed = 1.0f, .wobble = 0});
    }
    pluck_puff(cloud, 1);
    EXPECT_NEAR(cloud.puffs[1].goal_radius, c.goal, 1e-6f) << c.name;
    EXPECT_EQ(cloud.puffs[0].goal_radius, c.radius) << c.name;
    // The speeds start at 1, so this also shows that the kick is added and does not replace them.
    // Puff 0 gets 3 * sin(0.25), about 0.74, and ends near 1.74.
    for (std::size_t n = 0; n < 3; ++n) {
      EXPECT_EQ(cloud.puffs[n].radius_speed,
                1.0f + 3.0f * stable_math::sin(static_cast<float>(n) + 0.25f))
          << c.name;
    }
  }
  EXPECT_NEAR(std::sqrt(25.0f - 7.2f), 4.22f, 0.005f);

  Cloud cloud;
  cloud.puffs.resize(2);
  const Cloud before = cloud;
  // Index 2 is one past the end of two puffs, and such a pluck must leave the cloud as it was.
  pluck_puff(cloud, 2);
  EXPECT_EQ(cloud, before);
}

TEST(StepClouds, DriftDecayGlowAndRipening) {
  Simulation meadow = bare_meadow(1000.0f, 500.0f);  // s = 5
  Cloud cloud;
  cloud.id = 42;
  cloud.x = 300.0f;
  cloud.speed = -0.3f;
  cloud.push = 0.5f;
  cloud.ripeness = 0.2f;
  // The radius lies below the goal and the goal below the rest radius, so the spring and the slow
  // regrowth both have somewhere to go.
  cloud.puffs.push_back({.x = 0, .y = -3, .radius = 3, .rest_radius = 5, .goal_radius = 4,
                         .radius_speed = 0, .wobble = 0});
  meadow.clouds.push_back(cloud);
  meadow.hover = {HoverKind::Cloud, 42};

  step_clouds(meadow, 0.05f);
  const Cloud& c = meadow.clouds[0];
  // The drift uses the push from before its decay: 0.2 * 5 * 0.05 moves the cloud 0.05 pixels to
  // the right.
  EXPECT_FLOAT_EQ(c.x, 300.0f + (-0.3f + 0.5f) * 5.0f * 0.05f);
  EXPECT_FLOAT_EQ(c.push, 0.5f * std::exp(-1.3f * 0.05f));
  EXPECT_FLOAT_EQ(c.glow, 0.4f);  // min(8 dt, 1) of the way to 1
  EXPECT_FLOAT_EQ(c.ripeness, 0.23f);
  EXPECT_FLOAT_EQ(c.puffs[0].goal_radius, 4.0f + 0.045f * 0.05f);
  EXPECT_GT(c.puffs[0].radius, 3.0f);  // the spring pulls it towards the goal

  // While a pull is in progress the hovered cloud fades its glow.
  meadow.pull = 7;
  step_clouds(meadow, 0.05f);
  EXPECT_LT(meadow.clouds[0].glow, 0.4f);

  // Ripeness tops out at 1 and a grown-back puff stops at its rest radius.
  for (int i = 0; i < 2000; ++i) step_clouds(meadow, 0.05f);
  EXPECT_EQ(meadow.clouds[0].ripeness, 1.0f);
  // The goal had 1 unit to regrow at 0.045 a second, about 22 seconds; the loop runs for 100.
  EXPECT_EQ(meadow.clouds[0].puffs[0].goal_radius, 5.0f);
  EXPECT_NEAR(meadow.clouds[0].puffs[0].radius, 5.0f, 1e-3f);
}

TEST(StepClouds, SharedLanesFollowTheSharedClock) {
  Simulation meadow = bare_meadow(1000.0f, 500.0f);  // s = 5
  Simulation scratch = bare_meadow();
  meadow.clouds.push_back(make_cloud(scratch, 0.0f, 1.0f));
  meadow.clouds.push_back(make_cloud(scratch, 0.0f, 1.0f));
  // Lanes are matched to clouds by index.
  meadow.cloud_lanes = {260.0f};  // the second cloud has no lane and drifts

  meadow.shared_time = 0.0;
  step_clouds(meadow, 0.016f);
  // Lane 260 is the middle of the 520 unit loop, so at time zero it shows at half the width.
  EXPECT_FLOAT_EQ(meadow.clouds[0].x, 500.0f);

  meadow.shared_time = 100.0;
  step_clouds(meadow, 0.016f);
  // Lanes move left by 0.29 units a second: 29 units after 100 seconds, or 145 pixels.
  EXPECT_NEAR(meadow.clouds[0].x, 500.0f - 29.0f * 5.0f, 1e-3f);

  // Past the end of the loop the lane wraps round to the right.
  meadow.shared_time = 1000.0;  // 290 units on: (260 + 520 - 290) mod 520 = 490
  step_clouds(meadow, 0.016f);
  EXPECT_NEAR(meadow.clouds[0].x, (490.0f - 260.0f) * 5.0f + 500.0f, 1e-2f);
}

// One row per reason that can hold a rebuild back, plus the row where nothing does.
struct RebuildCase {
  const char* name;
  bool tuft_of_cloud;
  bool linked;
  bool rebuilt;
};

TEST(StepClouds, RebuildsCloudsThatLeftOnTheLeft) {
  const RebuildCase cases[] = {
      {"gone and free", false, false, true},
      {"a tuft of it still travels", true, false, false},
      {"a flock link keeps its clouds", false, true, false},
  };
  for (const RebuildCase& c : cases) {
    Simulation meadow = new_simulation(800.0f, 600.0f, scene::scene_preset("golden"), 5);
    const float s = 6.0f;
    Cloud& cloud = meadow.clouds[0];
    cloud.x = -1000.0f;
    cloud.glow = 0.3f;
    cloud.ripeness = 0.7f;
    cloud.push = 0.2f;
    const Cloud before = cloud;
    const std::uint64_t next_id = meadow.next_id;
    if (c.tuft_of_cloud) meadow.tufts.push_back(Tuft{.cloud = before.id});
    if (c.linked) meadow.flock = stand_in_flock_link();

    step_clouds(meadow, 0.01f);
    const Cloud& after = meadow.clouds[0];
    // A rebuilt cloud keeps its id although make_cloud uses up a new one; tufts and the hover
    // refer to clouds by id.
    EXPECT_EQ(after.id, before.id) << c.name;
    if (!c.rebuilt) {
      EXPECT_LT(after.x, 0.0f) << c.name;
      EXPECT_EQ(meadow.next_id, next_id) << c.name;
      continue;
    }
    EXPECT_EQ(meadow.next_id, next_id + 1) << c.name;  // the rebuild consumed an id
    EXPECT_GE(after.x, 800.0f + 2.0f * s) << c.name;
    EXPECT_NE(after.puffs, before.puffs) << c.name;
    // Ripeness, glow and push survive the rebuild and are then aged by the same step, so ripeness
    // reads 0.706 and not the 1 of a new cloud.
    EXPECT_FLOAT_EQ(after.ripeness, std::min(0.7f + 0.6f * 0.01f, 1.0f)) << c.name;
    EXPECT_GT(after.glow, 0.0f) << c.name;
    EXPECT_GT(after.push, 0.19f) << c.name;
    // The rest of the clouds are untouched by the rebuild.
    EXPECT_EQ(meadow.clouds.size(), 4u) << c.name;
  }
}

}  // namespace
}  // namespace grazeling_core::simulation
