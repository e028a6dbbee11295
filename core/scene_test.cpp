/*
 * Checks scene presets, the camera built from them and the picking of ground points. A preset is
 * looked up by id, scene_look turns it into a SceneLook for an aspect ratio, and that look feeds
 * view_ray and screen_to_ground. Tuned colours and camera fields are compared exactly, so a change
 * in the last bit fails here; tolerances are kept for lengths and points that the test computes
 * itself. Expected eye heights are added to terrain_height at the world origin, so they follow the
 * terrain.
 */
#include "core/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/terrain.h"

namespace grazeling_core::scene {
namespace {

TEST(ScenePreset, LooksUpByExactId) {
  struct Case {
    const char* name;
    const char* asked;
    const char* got_id;
  };
  // Matching is exact: no case folding and no trimming, so "Day" and "snow-dusk " with its
  // trailing space fall back to golden just as an unknown id does.
  const Case cases[] = {
      {"day", "day", "day"},
      {"golden", "golden", "golden"},
      {"meadow dusk", "meadow-dusk", "meadow-dusk"},
      {"first snow", "first-snow", "first-snow"},
      {"snow dusk", "snow-dusk", "snow-dusk"},
      {"empty text", "", "golden"},
      {"other case", "Day", "golden"},
      {"trailing space", "snow-dusk ", "golden"},
      {"unknown", "night", "golden"},
  };
  for (const Case& c : cases) EXPECT_EQ(scene_preset(c.asked).id, c.got_id) << c.name;
  // The fallback is the whole golden preset, not merely something carrying its id.
  EXPECT_EQ(scene_preset("night"), scene_preset("golden"));
}

TEST(ScenePreset, CarriesItsTunedValues) {
  const ScenePreset day = scene_preset("day");
  // 2.5110002f and 2.511f are neighbouring floats about 2.4e-7 apart; the pair of checks catches a
  // constant that was rounded to three decimals.
  EXPECT_EQ(day.sun_color.y, 2.5110002f);
  EXPECT_NE(day.sun_color.y, 2.511f);
  EXPECT_EQ(day.title, "晴日");
  EXPECT_EQ(day.flower_amount, 0.3f);
  EXPECT_EQ(day.grade, (Vec4{0.86f, 1.04f, 1.06f, 0.18f}));

  const ScenePreset dusk = scene_preset("meadow-dusk");
  EXPECT_EQ(dusk.sun_color, (Vec3{3.85f, 1.9634999f, 0.80849993f}));
  EXPECT_EQ(dusk.title, "向晚");
  EXPECT_EQ(scene_preset("snow-dusk").title, "Grazeling Snow");
  EXPECT_EQ(scene_preset("first-snow").shadow_strength, 0.28f);

  for (const char* id : {"day", "golden", "meadow-dusk", "first-snow", "snow-dusk"}) {
    const ScenePreset p = scene_preset(id);
    EXPECT_FALSE(p.moon_dir.has_value()) << id;
    EXPECT_EQ(p.non_pasture, 0) << id;
    EXPECT_EQ(p.night_color, (Vec3{0.0f, 0.0f, 0.0f})) << id;
    EXPECT_NEAR(length(p.sun_dir), 1.0f, 1e-6f) << id;
  }
}

TEST(ScenePresets, OfferedListsInOrder) {
  const std::vector<ScenePreset> offered = scene_presets();
  // ASSERT ends the test on a wrong size, because the indexing below would otherwise read past the
  // end.
  ASSERT_EQ(offered.size(), 4u);
  EXPECT_EQ(offered[0].id, "golden");
  EXPECT_EQ(offered[1].id, "first-snow");
  EXPECT_EQ(offered[2].id, "meadow-dusk");
  EXPECT_EQ(offered[3].id, "snow-dusk");
  // Ties the list to the lookup, so an offered entry cannot drift from what scene_preset returns
  // for its id.
  for (const ScenePreset& p : offered) EXPECT_EQ(p, scene_preset(p.id));

  const std::vector<ScenePreset> members = member_view_presets();
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].id, "golden");
  EXPECT_EQ(members[1].id, "day");
}

TEST(ScenePredicates, LowSunAndDusk) {
  struct Case {
    const char* id;
    bool low_sun, dusk;
  };
  // In these cases "golden" and "first-snow" count as low sun by full name, so "golden-hour" does
  // not. A dusk needs the hyphen: "-dusk" passes, "dusk" fails, and each dusk here is a low sun
  // too.
  const Case cases[] = {
      {"day", false, false},        {"golden", true, false},     {"first-snow", true, false},
      {"meadow-dusk", true, true},  {"snow-dusk", true, true},   {"dusk", false, false},
      {"-dusk", true, true},        {"late-dusk", true, true},   {"", false, false},
      {"golden-hour", false, false},
  };
  for (const Case& c : cases) {
    ScenePreset p = scene_preset("day");
    // The other fields stay those of day in each row, so a differing answer can come only from the
    // id.
    p.id = c.id;
    EXPECT_EQ(is_low_sun(p), c.low_sun) << "'" << c.id << "'";
    EXPECT_EQ(is_dusk(p), c.dusk) << "'" << c.id << "'";
  }
}

// Applies a column-major matrix to a point with w taken as 1: columns 0 to 2 are weighted by x, y
// and z, and column 3 is added as the translation. There is no divide by w, so this suits the view
// matrix but not the projection.
Vec3 transform(const Mat4& m, Vec3 p) {
  const auto& c = m.cols;
  return {c[0].x * p.x + c[1].x * p.y + c[2].x * p.z + c[3].x,
          c[0].y * p.x + c[1].y * p.y + c[2].y * p.z + c[3].y,
          c[0].z * p.x + c[1].z * p.y + c[2].z * p.z + c[3].z};
}

TEST(SceneLook, CameraSettings) {
  struct Case {
    const char* id;
    float eye_offset, s, c, tan_y, inv_tan_y, focus, aperture;
  };
  // s and c are the sine and cosine of the downward tilt, since forward is (0, -s, -c). Day, with
  // s = 0.0349, looks about 2 degrees below the horizontal; golden, with s = -0.01396, about 0.8
  // degrees above it.
  const Case cases[] = {
      {"day", 0.92f, 0.0348995f, 0.99939084f, 0.28674537f, 3.4874146f, 12.0f, 0.012f},
      {"golden", 1.22f, -0.013962179f, 0.99990255f, 0.30573067f, 3.2708528f, 15.0f, 0.052f},
      {"snow-dusk", 1.22f, -0.013962179f, 0.99990255f, 0.30573067f, 3.2708528f, 15.0f, 0.052f},
  };
  const float ground = terrain::terrain_height(0.0f, 0.0f);
  const float aspect = 16.0f / 9.0f;
  for (const Case& c : cases) {
    const SceneLook look = scene_look(aspect, scene_preset(c.id));
    const float e = ground + c.eye_offset;
    EXPECT_EQ(look.eye, (Vec3{0.0f, e, 0.0f})) << c.id;
    EXPECT_EQ(look.right, (Vec3{1.0f, 0.0f, 0.0f})) << c.id;
    EXPECT_EQ(look.forward, (Vec3{0.0f, -c.s, -c.c})) << c.id;
    EXPECT_EQ(look.up, (Vec3{0.0f, c.c, -c.s})) << c.id;
    EXPECT_EQ(look.tan_half_fov_y, c.tan_y) << c.id;
    EXPECT_EQ(look.tan_half_fov_x, aspect * c.tan_y) << c.id;
    EXPECT_EQ(look.aspect, aspect) << c.id;
    EXPECT_EQ(look.near, 0.1f) << c.id;
    EXPECT_EQ(look.far, 4000.0f) << c.id;
    EXPECT_EQ(look.focus_distance, c.focus) << c.id;
    EXPECT_EQ(look.aperture, c.aperture) << c.id;

    // Read by rows, the rotation is right, up and minus forward. Column 3 is the eye put through
    // that rotation and negated, which for (0, e, 0) leaves -c * e and -s * e.
    EXPECT_EQ(look.view.cols[0], (Vec4{1.0f, 0.0f, 0.0f, 0.0f})) << c.id;
    EXPECT_EQ(look.view.cols[1], (Vec4{0.0f, c.c, c.s, 0.0f})) << c.id;
    EXPECT_EQ(look.view.cols[2], (Vec4{0.0f, -c.s, c.c, 0.0f})) << c.id;
    EXPECT_EQ(look.view.cols[3], (Vec4{0.0f, -c.c * e, -c.s * e, 1.0f})) << c.id;

    EXPECT_EQ(look.proj.cols[0], (Vec4{1.0f / (aspect * c.tan_y), 0.0f, 0.0f, 0.0f})) << c.id;
    EXPECT_EQ(look.proj.cols[1], (Vec4{0.0f, c.inv_tan_y, 0.0f, 0.0f})) << c.id;
    // Depth runs from 0 to 1. The two terms are far / (near - far) and near * far / (near - far);
    // after the divide by w = -z, a point at z = -0.1 lands on 0 and one at z = -4000 on 1.
    EXPECT_EQ(look.proj.cols[2], (Vec4{0.0f, 0.0f, -1.00002503f, -1.0f})) << c.id;
    EXPECT_EQ(look.proj.cols[3], (Vec4{0.0f, 0.0f, -0.100002505f, 0.0f})) << c.id;

    // The view matrix takes the eye to the origin, forward to -z and up to +y.
    const Vec3 at_eye = transform(look.view, look.eye);
    EXPECT_NEAR(length(at_eye), 0.0f, 1e-6f) << c.id;
    const Vec3 ahead = transform(look.view, look.eye + look.forward);
    EXPECT_NEAR(length(ahead - Vec3{0.0f, 0.0f, -1.0f}), 0.0f, 1e-6f) << c.id;
    const Vec3 above = transform(look.view, look.eye + look.up);
    EXPECT_NEAR(length(above - Vec3{0.0f, 1.0f, 0.0f}), 0.0f, 1e-6f) << c.id;
  }
}

TEST(SceneLook, AspectChangesOnlyTheHorizontalField) {
  const ScenePreset golden = scene_preset("golden");
  const SceneLook wide = scene_look(2.0f, golden);
  SceneLook narrow = scene_look(1.25f, golden);
  // First make sure the aspect had an effect; without this the final equality could pass for a
  // camera that ignores it.
  EXPECT_NE(wide.proj.cols[0], narrow.proj.cols[0]);
  EXPECT_NE(wide.tan_half_fov_x, narrow.tan_half_fov_x);
  // Copying over the three fields that depend on the aspect lets one comparison of the whole look
  // prove that nothing else differs.
  narrow.proj.cols[0] = wide.proj.cols[0];
  narrow.tan_half_fov_x = wide.tan_half_fov_x;
  narrow.aspect = wide.aspect;
  EXPECT_EQ(narrow, wide);
}

// The comparison is strict, so a point exactly on the terrain counts as ground.
bool above_ground(Vec3 p) { return p.y > terrain::terrain_height(p.x, p.z); }

TEST(ScreenToGround, Picking) {
  struct Case {
    const char* name;
    const char* scene;
    float u, v;
    bool ground;
  };
  const Case cases[] = {
      {"bottom centre, golden", "golden", 0.5f, 0.9f, true},
      {"lower left, day", "day", 0.1f, 0.7f, true},
      {"lower right, golden", "golden", 0.95f, 0.6f, true},
      {"top of the sky, golden", "golden", 0.5f, 0.02f, false},
      {"top of the sky, day", "day", 0.3f, 0.05f, false},
  };
  for (const Case& c : cases) {
    const SceneLook look = scene_look(16.0f / 9.0f, scene_preset(c.scene));
    const std::optional<Vec3> hit = screen_to_ground(look, c.u, c.v);
    ASSERT_EQ(hit.has_value(), c.ground) << c.name;
    if (!hit) continue;
    // On the ray through (u, v), at or a hair below the terrain, and just past where
    // the ray was still above it.
    const Vec3 d = view_ray(look, c.u, c.v);
    // This is the distance along the ray only if d has unit length; with any other length on_ray
    // would miss the hit and the next check would fail.
    const float t = dot(*hit - look.eye, d);
    const Vec3 on_ray = look.eye + d * t;
    EXPECT_NEAR(length(*hit - on_ray), 0.0f, 1e-4f) << c.name;
    EXPECT_FALSE(above_ground(*hit)) << c.name;
    // Stepping back 2e-3 must come out above the terrain, which bounds how far beyond the crossing
    // a hit may lie.
    EXPECT_TRUE(above_ground(look.eye + d * (t - 2e-3f))) << c.name;
    EXPECT_LT(t, kGroundRayLimit) << c.name;
  }
}

TEST(ScreenToGround, EyeUnderTheTerrainAnswersTheFirstSample) {
  SceneLook look = scene_look(1.5f, scene_preset("golden"));
  // With the eye already below the terrain there is no crossing to narrow down, so the answer is
  // expected 0.3 along the ray, measured from this changed eye.
  look.eye.y = -5.0f;
  const std::optional<Vec3> hit = screen_to_ground(look, 0.5f, 0.5f);
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(length(*hit - look.eye), 0.3f, 1e-6f);
}

}  // namespace
}  // namespace grazeling_core::scene
