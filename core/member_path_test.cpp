/*
 * Checks the camera table and the visibility test against the real terrain and presets. The table
 * tests pin the order of the looks, the widest one and the single shared instance. The point tests
 * then pick ground positions that each fail for a different reason, so a changed limit or preset
 * shows up by name.
 */
#include "core/member_path.h"

#include "core/terrain.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace grazeling_core::member_path {
namespace {

TEST(MemberViews, GoldenThenDayAtFourToThree) {
  const MemberViews& views = member_views();
  ASSERT_EQ(views.looks.size(), 2u);
  EXPECT_EQ(views.looks[0], scene::scene_look(1.3333334f, scene::scene_preset("golden")));
  EXPECT_EQ(views.looks[1], scene::scene_look(1.3333334f, scene::scene_preset("day")));
  // Golden has the larger horizontal field, which is also why a point can be inside golden and
  // outside day.
  EXPECT_EQ(views.widest, views.looks[0]);
  EXPECT_EQ(views.widest.tan_half_fov_x, 0.30573067f * 1.3333334f);
}

TEST(MemberViews, BuiltOnceForEveryThread) {
  std::vector<const MemberViews*> seen(8, nullptr);
  std::vector<std::thread> threads;
  // The vector has its full size before the threads start and each thread writes only its own
  // slot, so no lock is needed; the joins come before the reads.
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &member_views(); });
  }
  for (std::thread& t : threads) t.join();
  for (const MemberViews* v : seen) EXPECT_EQ(v, &member_views());
}

TEST(SeenInMemberViews, GroundPoints) {
  struct Case {
    const char* name;
    float x, z;
    bool golden, day;
  };
  const Case cases[] = {
      {"(0, -30) in both", 0.0f, -30.0f, true, true},
      {"(0, -70) too deep", 0.0f, -70.0f, false, false},
      {"(0, -8) below the golden picture, too shallow for day", 0.0f, -8.0f, false, false},
      {"(10, -30) beyond the right edge in the day look", 10.0f, -30.0f, true, false},
      {"(0, -45) hidden behind a rise", 0.0f, -45.0f, false, false},
      {"behind the camera", 0.0f, 5.0f, false, false},
  };
  const MemberViews& views = member_views();
  for (const Case& c : cases) {
    EXPECT_EQ(seen_in_look(views.looks[0], c.x, c.z), c.golden) << c.name;
    EXPECT_EQ(seen_in_look(views.looks[1], c.x, c.z), c.day) << c.name;
    EXPECT_EQ(seen_in_member_views(c.x, c.z), c.golden && c.day) << c.name;
  }
}

TEST(SeenInMemberViews, HiddenPointFailsOnTheTerrainCheck) {
  // (0, -45) is inside the picture and within the depth window, but the ray stops on
  // a rise in front of it, about 13 units short.
  for (const scene::SceneLook& look : member_views().looks) {
    const Vec3 p = terrain::point_on_terrain(0.0f, -45.0f);
    const Vec3 d = p - look.eye;
    const float depth = dot(d, look.forward);
    const float u = 0.5f + 0.5f * dot(d, look.right) / (look.tan_half_fov_x * depth);
    const float v = 0.5f - 0.5f * dot(d, look.up) / (look.tan_half_fov_y * depth);
    const std::optional<Vec3> hit = scene::screen_to_ground(look, u, v);
    // Without a hit the point would be rejected earlier, and this test would not show that the
    // distance check does it.
    ASSERT_TRUE(hit.has_value());
    // 11.5 to 14.5 units off, far beyond the 1.5 that seen_in_look accepts.
    EXPECT_NEAR(length(*hit - p), 13.0f, 1.5f);
  }
}

}  // namespace
}  // namespace grazeling_core::member_path
