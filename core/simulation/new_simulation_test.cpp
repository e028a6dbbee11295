/*
 * Pins down what a new meadow contains and how its horizon is found. Population tests build whole
 * meadows from fixed seeds and check counts, spacing, depth and starting values, including those
 * for scenes off the pasture and viewports without area. The horizon search is tested first with
 * made-up terrain, where the answer can be worked out by hand, and then against the rays of a real
 * scene. Many expected numbers repeat constants of the implementation, so a deliberate change
 * there has to be made here too.
 */
#include "core/simulation/new_simulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/simulation/clouds.h"
#include "core/simulation/testing/small_meadow.h"
#include "core/terrain.h"

namespace grazeling_core::simulation {
namespace {

using testing::depth_of;

// The counts follow from the aspect alone, so each size must give the same numbers in all three
// scenes. The near counts come from m * 205 / 1024: 24 sheep give 4, 18 give 3 and 28 give 5,
// while a flock below 15 has a fixed 2.
TEST(NewSimulation, PopulationForViewportSizes) {
  struct Case {
    const char* name;
    float width, height;
    std::size_t clouds, sheep, near;
  };
  const Case cases[] = {
      {"1920 x 1080: 3.15 * 1.78 rounds to 6; floor(24.9)", 1920.0f, 1080.0f, 6, 24, 4},
      {"800 x 600: 4.2 rounds to 4; floor(18.7)", 800.0f, 600.0f, 4, 18, 3},
      {"aspect 0.5: at least 3 clouds and 9 sheep", 540.0f, 1080.0f, 3, 9, 2},
      {"32:9: 11 clouds, 28 sheep at most", 3840.0f, 1080.0f, 11, 28, 5},
  };
  for (const char* scene : {"golden", "day", "snow-dusk"}) {
    for (const Case& c : cases) {
      const Simulation m = new_simulation(c.width, c.height, scene::scene_preset(scene), 7);
      ASSERT_EQ(m.clouds.size(), c.clouds) << c.name << " " << scene;
      ASSERT_EQ(m.sheep.size(), c.sheep) << c.name << " " << scene;
      for (std::size_t j = 0; j < m.sheep.size(); ++j) {
        const float depth = depth_of(m.look, m.sheep[j].pos);
        // Near sheep are placed first and so lead the list. This also relies on their places being
        // found within the first 69 attempts, after which the near window is closed.
        if (j < c.near) {
          // The depth is worked out again from the stored position, so the limits leave 0.001 for
          // rounding.
          EXPECT_GE(depth, 12.6f - 1e-3f) << c.name << " sheep " << j;
          EXPECT_LE(depth, 16.0f + 1e-3f) << c.name << " sheep " << j;
        } else {
          EXPECT_GE(depth, 16.0f - 1e-3f) << c.name << " sheep " << j;
          EXPECT_LE(depth, 58.0f + 1e-3f) << c.name << " sheep " << j;
        }
        for (std::size_t k = 0; k < j; ++k) {
          // No tolerance here: placement compared the same stored positions with the same distance
          // function.
          EXPECT_GE(distance(m.sheep[j].pos, m.sheep[k].pos), 1.6f) << c.name;
        }
      }
    }
  }
}

// Clouds and sheep share one counter. It holds the last id given out, so six clouds take 2 to 7,
// the first sheep gets 8, and with 24 sheep the counter ends at 31.
TEST(NewSimulation, IdsCountUpFromTwo) {
  const Simulation m = new_simulation(1920.0f, 1080.0f, scene::scene_preset("golden"), 11);
  ASSERT_EQ(m.clouds.size(), 6u);
  for (std::size_t i = 0; i < m.clouds.size(); ++i) EXPECT_EQ(m.clouds[i].id, 2 + i);
  for (std::size_t j = 0; j < m.sheep.size(); ++j) EXPECT_EQ(m.sheep[j].id, 8 + j);
  EXPECT_EQ(m.next_id, 7 + m.sheep.size());
  EXPECT_EQ(m.tuft_serial, 0u);
}

// Besides the values that new_simulation sets itself, this covers fields it leaves alone, such as
// the scene time, hover and sheep limit, so a changed default in the structures shows up here.
TEST(NewSimulation, InitialFields) {
  const scene::ScenePreset golden = scene::scene_preset("golden");
  const std::uint64_t seed = 0x1234;
  const Simulation m = new_simulation(1280.0f, 720.0f, golden, seed);
  EXPECT_EQ(m.look, scene::scene_look(1280.0f / 720.0f, golden));
  EXPECT_EQ(m.preset, golden);
  EXPECT_EQ(m.viewport, (Vec2{1280.0f, 720.0f}));
  EXPECT_EQ(m.scene_time, 0.0);
  EXPECT_EQ(m.hover.kind, HoverKind::Nothing);
  EXPECT_EQ(m.pointer_ground, (GroundPoint{0.0f, -1000.0f}));
  EXPECT_EQ(m.pointer_changed_at, -100.0);
  EXPECT_EQ(m.sheep_limit, 36u);
  EXPECT_FALSE(m.ring_attached);
  EXPECT_FALSE(m.flock);
  EXPECT_FALSE(m.my_outfit.has_value());
  EXPECT_FALSE(m.clock_override.has_value());
  EXPECT_TRUE(m.clock != nullptr);
  EXPECT_EQ(m.random_source, &os_random_source());
  EXPECT_FALSE(m.carried.has_value());
  EXPECT_TRUE(m.pending_events.empty());
  // On the pasture the tuning is a default-constructed FrameTuning; these three are its defaults.
  EXPECT_EQ(m.frame_tuning.t0, 1.36f);
  EXPECT_EQ(m.frame_tuning.t1, 0.39f);
  EXPECT_EQ(m.frame_tuning.t2, 0.35f);
  EXPECT_EQ(m.guests.rng, seed ^ 0x6a09e667f3bcc909ull);
  EXPECT_EQ(m.guests.look, m.look);
  EXPECT_EQ(m.guests.viewport, m.viewport);
  EXPECT_TRUE(m.guests.spray);
  EXPECT_EQ(m.guests.last_id, 0u);
  EXPECT_TRUE(m.tufts.empty() && m.poofs.empty() && m.slots.empty() && m.cloud_lanes.empty());

  for (std::size_t j = 0; j < m.sheep.size(); ++j) {
    const Sheep& s = m.sheep[j];
    EXPECT_EQ(s.graze, 1.0f);
    EXPECT_EQ(s.born, 1.0f);
    EXPECT_EQ(s.squash, 1.0f);
    EXPECT_EQ(s.look_since, -100.0);
    EXPECT_EQ(s.born_at, -100.0);
    EXPECT_EQ(s.mood_look, (MoodLook{0.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(s.appearance, (Vec3{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(s.state, SheepState::Idle);
    EXPECT_EQ(s.state_code, kNoStateCode);
    EXPECT_FALSE(s.owner || s.slot || s.target || s.period || s.meeting || s.entrance);
    EXPECT_GE(s.timer, 2.0f);
    // The upper limits are strict because a draw stays below 1: 2 + 12 * draw never reaches 14.
    EXPECT_LT(s.timer, 14.0f);
    EXPECT_GE(s.quirk, 0.0f);
    EXPECT_LT(s.quirk, 1.0f);
    // Every third sheep draws its heading from the full circle, so the half-circle limits below
    // don't apply to it.
    if (j % 3 == 2) {
      EXPECT_LT(s.heading, 6.2831855f);
    } else {
      EXPECT_GE(s.heading, 0.02f);
      EXPECT_LT(s.heading, 0.02f + 3.1015925f);
    }
  }
}

TEST(NewSimulation, OffThePastureLayout) {
  scene::ScenePreset preset = scene::scene_preset("golden");
  // Any nonzero value selects this layout. The flock is then 15 whatever the aspect, where the
  // pasture would have 24 at this size.
  preset.non_pasture = 2;
  const Simulation m = new_simulation(1920.0f, 1080.0f, preset, 3);
  EXPECT_EQ(m.clouds.size(), 5u);  // 2.6 * 1.78 = 4.6
  EXPECT_EQ(m.sheep.size(), 15u);
  EXPECT_EQ(m.frame_tuning.t0, 1.0f);
  EXPECT_EQ(m.frame_tuning.t1, 0.24f);
  EXPECT_EQ(m.frame_tuning.t2, 1.0f);
  for (std::size_t j = 0; j < m.sheep.size(); ++j) {
    // A pasture flock of 15 would have three near sheep; here all of them must use the far window.
    EXPECT_GE(depth_of(m.look, m.sheep[j].pos), 16.0f - 1e-3f);  // no near sheep off the pasture
    for (std::size_t k = 0; k < j; ++k) EXPECT_GE(distance(m.sheep[j].pos, m.sheep[k].pos), 2.2f);
  }
}

// Each case fails a different part of the area check: zero or negative sides, a NaN and an
// infinity. The camera must still come out finite, which it would not with an aspect such as 1920
// / 0.
TEST(NewSimulation, ViewportWithoutAreaGivesAnEmptyMeadow) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    float width, height;
  };
  const Case cases[] = {
      {"zero by zero", 0.0f, 0.0f},     {"zero height", 1920.0f, 0.0f},
      {"zero width", 0.0f, 1080.0f},    {"negative width", -5.0f, 600.0f},
      {"not a number", nan, 600.0f},    {"infinite height", 800.0f, inf},
  };
  for (const Case& c : cases) {
    Simulation m = new_simulation(c.width, c.height, scene::scene_preset("golden"), 9);
    EXPECT_TRUE(m.clouds.empty()) << c.name;
    EXPECT_TRUE(m.sheep.empty()) << c.name;
    EXPECT_EQ(m.look.aspect, 1.0f) << c.name;
    EXPECT_TRUE(std::isfinite(m.look.tan_half_fov_x)) << c.name;
    EXPECT_TRUE(std::isfinite(m.look.proj.cols[0].x)) << c.name;
    EXPECT_GE(m.horizon, 0.0f) << c.name;
    EXPECT_LE(m.horizon, 1.0f) << c.name;
    // An empty meadow must also stay empty when its clouds are stepped, not just when it is built.
    step_clouds(m, 0.05f);
    EXPECT_TRUE(m.clouds.empty()) << c.name;
  }
}

// The thresholds lie halfway between two steps, so rounding in step * 0.01 can't move the hit.
// Ground from 0.595 is first met at 0.60, which less 0.03 gives 0.57. In the third case columns 0
// to 16 settle on 0.80 before column 17 lowers it to 0.21, giving 0.18. The first case would be
// -0.03 without the lower limit of 0.
TEST(SearchHorizon, FromFakeTerrains) {
  struct Case {
    const char* name;
    std::function<bool(int, float)> reaches_ground;
    float want;
  };
  const Case cases[] = {
      {"terrain fills the whole view", [](int, float) { return true; }, 0.0f},
      {"highest point at 60 % of the height", [](int, float g) { return g >= 0.595f; }, 0.57f},
      {"one column sees ground higher up", [](int column, float g) { return g >= (column == 17 ? 0.205f : 0.795f); }, 0.18f},
      {"no ground anywhere", [](int, float) { return false; }, 0.97f},
  };
  for (const Case& c : cases) EXPECT_NEAR(search_horizon(c.reaches_ground), c.want, 1e-6f) << c.name;
}

TEST(SearchHorizon, OfTheRealMeadowLiesBetweenSkyAndGround) {
  for (const char* scene : {"golden", "day"}) {
    const Simulation m = new_simulation(1920.0f, 1080.0f, scene::scene_preset(scene), 1);
    // Just below the horizon the view sees ground in some column; well above, none.
    const float g = m.horizon + 0.03f;
    // A horizon above 0 also shows that the lower limit didn't act, so adding 0.03 really gives
    // back the step that was hit.
    EXPECT_GT(m.horizon, 0.1f) << scene;
    EXPECT_LT(m.horizon, 0.6f) << scene;
    EXPECT_TRUE(scene::screen_to_ground(m.look, 0.5f, 0.95f).has_value()) << scene;
    bool any_ground_above = false;
    for (int i = 0; i <= 40; ++i) {
      const float u = static_cast<float>(i) / 40.0f;
      // Uses the same 41 columns and ray limit as horizon_of. An offset of 0.011 goes just beyond
      // the previous step, which the search found empty in every column.
      if (terrain::march_to_ground(m.look.eye, scene::view_ray(m.look, u, g - 0.011f), 170.0f)) {
        any_ground_above = true;
      }
    }
    EXPECT_FALSE(any_ground_above) << scene;
  }
}

}  // namespace
}  // namespace grazeling_core::simulation
