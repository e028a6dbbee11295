/*
 * Checks picking, screen boxes, visible spots and the busy test at values just inside and just
 * outside their limits. The meadows start empty and get sheep or clouds at chosen depths, found by
 * bisection on the real terrain, so that pixel sizes can be worked out by hand. Two helpers do
 * that search: one walks straight ahead of the eye and ignores hills, the other accepts just
 * ground that the camera sees. Many tests run a table of named cases, each on a fresh copy or a
 * reset object, so that no change carries over.
 */
#include "core/simulation/view_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/guests.h"
#include "core/simulation/flock.h"
#include "core/simulation/new_simulation.h"
#include "core/simulation/projection.h"
#include "core/simulation/testing/small_meadow.h"
#include "core/terrain.h"

namespace grazeling_core::simulation {
namespace {

using testing::depth_of;
using testing::on_screen;
using testing::OnScreen;

// The seed and the preset are fixed, so the terrain and camera are the same in each test that uses
// the same size.
Simulation empty_meadow(float width = 1920.0f, float height = 1080.0f) {
  Simulation m = new_simulation(width, height, scene::scene_preset("golden"), 5);
  m.sheep.clear();
  m.clouds.clear();
  return m;
}

// With born at 1 the sheep is old enough to be picked; the other fields keep their defaults.
Sheep sheep_at(std::uint64_t id, GroundPoint pos) {
  Sheep s;
  s.id = id;
  s.pos = pos;
  s.born = 1.0f;
  return s;
}

// The ground point straight ahead of the eye at `depth` (bisection along z).
GroundPoint ahead_at_depth(const scene::SceneLook& look, float depth) {
  // The camera looks towards negative z, so the search runs from half a unit to 400 units in front
  // of the eye. The wanted depth must lie between those ends.
  float near_z = look.eye.z - 0.5f;
  float far_z = look.eye.z - 400.0f;
  for (int i = 0; i < 60; ++i) {
    // The conditional in the next line chooses which bound moves: the near one while the middle is
    // still too close, otherwise the far one.
    const float mid = 0.5f * (near_z + far_z);
    (depth_of(look, {look.eye.x, mid}) < depth ? near_z : far_z) = mid;
  }
  return {look.eye.x, 0.5f * (near_z + far_z)};
}

// The visible ground point at horizontal fraction u whose depth is `depth`: the first
// screen row from the bottom up that reaches it, refined by bisection.
std::optional<GroundPoint> seen_at_depth(const scene::SceneLook& look, float u, float depth) {
  // Empty where the ray meets no ground, as in the sky; the callers treat that as not reaching the
  // depth.
  const auto depth_at = [&](float v) -> std::optional<float> {
    const std::optional<Vec3> p = scene::screen_to_ground(look, u, v);
    if (!p) return std::nullopt;
    return dot(*p - look.eye, look.forward);
  };
  // `below` is the last row that fell short and `above` the first that reached the depth, so the
  // answer lies between them.
  float below = 0.999f;
  for (float v = 0.999f; v > 0.3f; v -= 0.001f) {
    const std::optional<float> d = depth_at(v);
    if (d && *d >= depth) {
      float above = v;
      // Forty halvings of a gap of 0.001 go past the precision of a float.
      for (int i = 0; i < 40; ++i) {
        const float mid = 0.5f * (below + above);
        const std::optional<float> dm = depth_at(mid);
        (dm && *dm >= depth ? above : below) = mid;
      }
      // `above` moves only to rows where ground was found, so the optional is never empty here.
      const Vec3 p = *scene::screen_to_ground(look, u, above);
      // At a crest the depth jumps from the near hill to ground far behind it. The bisection then
      // ends at the jump with a depth that is not the wanted one, which means that no visible
      // ground in this column has it.
      if (std::fabs(dot(p - look.eye, look.forward) - depth) > 0.01f) return std::nullopt;
      return GroundPoint{p.x, p.z};
    }
    below = v;
  }
  return std::nullopt;
}

TEST(PickAt, HitEllipseOfANearSheep) {
  // 1000 pixels wide, tan_half_fov_x 0.5, 10 units away: k = 100 pixels.
  Simulation m = empty_meadow(1000.0f, 600.0f);
  // k is half the width over tan times depth: 500 / (0.5 * 10) = 100.
  m.look.tan_half_fov_x = 0.5f;
  const GroundPoint pos = ahead_at_depth(m.look, 10.0f);
  m.sheep.push_back(sheep_at(7, pos));
  const OnScreen seen = on_screen(m, pos);
  const Vec2 feet = seen.point;
  const float k = seen.k;
  ASSERT_NEAR(k, 100.0f, 1e-3f);
  // The ellipse centre is 0.45 units, here 45 pixels, above the feet.
  const Vec2 centre{feet.x, feet.y - 45.0f};
  struct Case {
    const char* name;
    Vec2 offset;
    bool hit;
  };
  // The radii are 0.58 * 100 = 58 and 0.46 * 100 = 46 pixels, and each pair of cases lies half a
  // pixel either side of one of them.
  const Case cases[] = {
      {"centre, 45 px above the feet", {0, 0}, true},
      {"57.5 px right", {57.5f, 0}, true},
      {"58.5 px right", {58.5f, 0}, false},
      {"57.5 px left", {-57.5f, 0}, true},
      {"45.5 px up", {0, -45.5f}, true},
      {"46.5 px up", {0, -46.5f}, false},
      {"45.5 px down", {0, 45.5f}, true},
      {"46.5 px down", {0, 46.5f}, false},
  };
  for (const Case& c : cases) {
    const Hover h = pick_at(m, centre.x + c.offset.x, centre.y + c.offset.y);
    EXPECT_EQ(h, c.hit ? (Hover{HoverKind::Sheep, 7}) : (Hover{HoverKind::Nothing, 0})) << c.name;
  }

  // A greeting sheep is wider: (0.58 + 0.24 * 0.5) * 100 = 70 px.
  m.sheep[0].greet_sway.x = 0.5f;
  EXPECT_EQ(pick_at(m, centre.x + 69.5f, centre.y).kind, HoverKind::Sheep);
  EXPECT_EQ(pick_at(m, centre.x + 70.5f, centre.y).kind, HoverKind::Nothing);
  m.sheep[0].greet_sway.x = 0.0f;

  // A member's sheep shows its hop: hop 1 lifts the ellipse by 50 px and makes it 96 high.
  const Vec2 high{centre.x, centre.y - 50.0f - 90.0f};
  // The point is 185 pixels above the feet, while without a lift the ellipse ends at 45 + 46 = 91.
  EXPECT_EQ(pick_at(m, high.x, high.y).kind, HoverKind::Nothing);
  m.sheep[0].hop = 1.0f;
  EXPECT_EQ(pick_at(m, high.x, high.y).kind, HoverKind::Nothing);  // own sheep: no lift
  m.sheep[0].owner = "iris";
  // With the lift the centre is 95 pixels above the feet and the radius 96, so the ellipse reaches
  // 191 and covers the point at 185.
  EXPECT_EQ(pick_at(m, high.x, high.y).kind, HoverKind::Sheep);
}

TEST(PickAt, FarSheepKeepNinePixels) {
  Simulation m = empty_meadow(1000.0f, 600.0f);
  m.look.tan_half_fov_x = 0.5f;
  const GroundPoint pos = ahead_at_depth(m.look, 58.0f);  // k = 17.2: 0.46 k = 7.9
  m.sheep.push_back(sheep_at(7, pos));
  const OnScreen seen = on_screen(m, pos);
  const Vec2 feet = seen.point;
  const float k = seen.k;
  const Vec2 centre{feet.x, feet.y - 0.45f * k};
  // The plain radius of 7.9 pixels would miss at 8.9, so this hit comes from the minimum of 9.
  EXPECT_EQ(pick_at(m, centre.x, centre.y - 8.9f).kind, HoverKind::Sheep);
  EXPECT_EQ(pick_at(m, centre.x, centre.y - 9.1f).kind, HoverKind::Nothing);
}

TEST(PickAt, SkipsSheepThatAreNotThere) {
  struct Case {
    const char* name;
    void (*change)(Sheep&);
  };
  // The case that is not a number guards the form of the test in pick_at: `born < 1` would be
  // false for it and let the sheep through.
  const Case cases[] = {
      {"waiting for its entrance", [](Sheep& s) { s.entrance = 5.0; }},
      {"not fully born", [](Sheep& s) { s.born = 0.99f; }},
      {"born not a number", [](Sheep& s) { s.born = std::numeric_limits<float>::quiet_NaN(); }},
      {"leaving", [](Sheep& s) { s.leaving = true; }},
  };
  Simulation m = empty_meadow();
  const GroundPoint pos = ahead_at_depth(m.look, 15.0f);
  const OnScreen seen = on_screen(m, pos);
  const Vec2 feet = seen.point;
  const float k = seen.k;
  for (const Case& c : cases) {
    // A new sheep for each case, so that one change does not hide the effect of the next.
    Sheep s = sheep_at(9, pos);
    c.change(s);
    m.sheep = {s};
    EXPECT_EQ(pick_at(m, feet.x, feet.y - 0.45f * k).kind, HoverKind::Nothing) << c.name;
  }
  // The same point hits an unchanged sheep, which shows that the misses above came from the
  // changes and not from the aim.
  m.sheep = {sheep_at(9, pos)};
  EXPECT_EQ(pick_at(m, feet.x, feet.y - 0.45f * k).kind, HoverKind::Sheep);
}

TEST(PickAt, NearestSheepWinsThenListOrder) {
  Simulation m = empty_meadow();
  // One unit of depth apart, the two ellipses still overlap on screen, so the choice between them
  // is a real one.
  const GroundPoint far = ahead_at_depth(m.look, 16.0f);
  const GroundPoint near = ahead_at_depth(m.look, 15.0f);
  const OnScreen seen = on_screen(m, far);
  const Vec2 feet = seen.point;
  const float k = seen.k;
  // A point inside both ellipses.
  const Vec2 at{feet.x, feet.y - 0.45f * k};
  m.sheep = {sheep_at(3, far), sheep_at(4, near)};
  EXPECT_EQ(pick_at(m, at.x, at.y), (Hover{HoverKind::Sheep, 4}));
  // The same pair in reverse order: depth decides, not the place in the list.
  m.sheep = {sheep_at(4, near), sheep_at(3, far)};
  EXPECT_EQ(pick_at(m, at.x, at.y), (Hover{HoverKind::Sheep, 4}));
  // Both stand on one spot and have equal depth, so the first in the list wins, even though its id
  // is the higher one.
  m.sheep = {sheep_at(5, far), sheep_at(3, far)};
  EXPECT_EQ(pick_at(m, at.x, at.y), (Hover{HoverKind::Sheep, 5}));
}

TEST(PickAt, RipeCloudsAboveTheirBase) {
  Simulation m = empty_meadow();  // s = 10.8
  Cloud c;
  c.id = 21;
  c.x = 500.0f;
  c.y = 200.0f;
  // The puff sits on the cloud's origin, so distances from (500, 200) are distances from its
  // centre.
  c.puffs.push_back(Puff{.x = 0.0f, .y = 0.0f, .radius = 5.0f});
  const float s = 10.8f;
  // 0.96 * 5 * 10.8 = 51.84 pixels; the outer 4 percent of a puff does not count.
  const float rim = 0.96f * 5.0f * s;
  struct Case {
    const char* name;
    float ripeness;
    Vec2 at;
    bool hit;
  };
  // The base is at 200 + 6.48. One pixel lower is still far inside the puff, so that miss can come
  // only from the base. The case on the base is an exact comparison and needs s to match
  // scene_scale.
  const Case cases[] = {
      {"ripeness exactly 0.6 is not pickable", 0.6f, {500.0f, 190.0f}, false},
      {"ripeness 0.61 is", 0.61f, {500.0f, 190.0f}, true},
      {"just inside the rim", 1.0f, {500.0f - rim + 0.5f, 200.0f}, true},
      {"just outside the rim", 1.0f, {500.0f - rim - 0.5f, 200.0f}, false},
      {"on the flat base, 0.6 s below the origin", 1.0f, {500.0f, 200.0f + 0.6f * s}, true},
      {"1 pixel below the base, inside the puff", 1.0f, {500.0f, 200.0f + 0.6f * s + 1.0f}, false},
  };
  for (const Case& k : cases) {
    c.ripeness = k.ripeness;
    m.clouds = {c};
    EXPECT_EQ(pick_at(m, k.at.x, k.at.y),
              k.hit ? (Hover{HoverKind::Cloud, 21}) : (Hover{HoverKind::Nothing, 0}))
        << k.name;
  }
}

TEST(PickAt, SheepBeforeCloud) {
  Simulation m = empty_meadow();
  const GroundPoint pos = ahead_at_depth(m.look, 15.0f);
  const OnScreen seen = on_screen(m, pos);
  const Vec2 feet = seen.point;
  const float k = seen.k;
  const Vec2 at{feet.x, feet.y - 0.45f * k};
  Cloud c;
  c.id = 2;
  c.x = at.x;
  // The base is 6.48 pixels below the cloud's origin, so with the origin 5 pixels above the point,
  // the point is 1.48 pixels above the base and can still hit the cloud.
  c.y = at.y - 5.0f;
  c.puffs.push_back(Puff{.radius = 30.0f});
  m.clouds = {c};
  // Without a sheep the cloud is hit, so the next pick shows a choice and not a cloud that was
  // missed.
  EXPECT_EQ(pick_at(m, at.x, at.y), (Hover{HoverKind::Cloud, 2}));
  m.sheep = {sheep_at(9, pos)};
  EXPECT_EQ(pick_at(m, at.x, at.y), (Hover{HoverKind::Sheep, 9}));
}

TEST(CloudBounds, CloudsUpToTheirFlatBase) {
  Simulation m = empty_meadow();
  // Boxes are compared exactly, so this must equal the scale that cloud_bounds uses, and the
  // expected sums are built in the same way.
  const float s = 10.8f;
  Cloud right_below;
  right_below.id = 2;
  right_below.x = 300.0f;
  right_below.y = 150.0f;
  // Both puffs lie right of and below the origin. The right extent is 5 + 2 = 7, while the left
  // and top ones would be negative and stay at 0.
  right_below.puffs = {Puff{.x = 3.0f, .y = 2.0f, .radius = 1.5f}, Puff{.x = 5.0f, .y = 3.0f, .radius = 2.0f}};
  Cloud usual;
  usual.id = 3;
  usual.x = 900.0f;
  usual.y = 180.0f;
  // The extents come from different puffs: left 7 + 3, right 6 + 4 and top 4 + 6, each 10.
  usual.puffs = {Puff{.x = 0.0f, .y = -4.0f, .radius = 6.0f}, Puff{.x = -7.0f, .y = -2.0f, .radius = 3.0f},
                 Puff{.x = 6.0f, .y = 1.0f, .radius = 4.0f}};
  Cloud bare;
  bare.id = 4;
  bare.x = 50.0f;
  bare.y = 60.0f;
  m.clouds = {right_below, usual, bare};
  EXPECT_EQ(cloud_bounds(m, HoverKind::Cloud, 2), (Box{300.0f, 150.0f, 300.0f + 7.0f * s, 150.0f + 0.6f * s}));
  EXPECT_EQ(cloud_bounds(m, HoverKind::Cloud, 3),
            (Box{900.0f - 10.0f * s, 180.0f - 10.0f * s, 900.0f + 10.0f * s, 180.0f + 0.6f * s}));
  // A cloud without puffs gives a box of no width that still reaches down to the base.
  EXPECT_EQ(cloud_bounds(m, HoverKind::Cloud, 4), (Box{50.0f, 60.0f, 50.0f, 60.0f + 0.6f * s}));
  EXPECT_FALSE(cloud_bounds(m, HoverKind::Cloud, 9));
  // Id 2 exists, so here the kind alone makes the answer empty.
  EXPECT_FALSE(cloud_bounds(m, HoverKind::Nothing, 2));
}

TEST(CloudBounds, SheepBoxes) {
  Simulation m = empty_meadow(1000.0f, 600.0f);
  m.look.tan_half_fov_x = 0.5f;
  const GroundPoint near = ahead_at_depth(m.look, 10.0f);  // k = 100
  // Sheep 6 is far ahead and sheep 7 is on the other side of the eye, as the view runs towards
  // negative z.
  m.sheep = {sheep_at(5, near), sheep_at(6, {0.0f, -150.0f}), sheep_at(7, {0.0f, 5.0f})};
  const Vec2 feet = on_screen(m, near).point;
  const std::optional<Box> box = cloud_bounds(m, HoverKind::Sheep, 5);
  ASSERT_TRUE(box);
  EXPECT_NEAR(box->left, feet.x - 62.0f, 1e-2f);
  EXPECT_NEAR(box->right, feet.x + 62.0f, 1e-2f);
  // The half height is 50 around a centre 50 above the feet, so the box runs from the feet up to
  // 100 pixels.
  EXPECT_NEAR(box->top, feet.y - 100.0f, 1e-2f);
  EXPECT_NEAR(box->bottom, feet.y, 1e-2f);

  // Far away the box keeps 20 x 20 pixels.
  const std::optional<Box> far = cloud_bounds(m, HoverKind::Sheep, 6);
  ASSERT_TRUE(far);
  // Both minimum half sizes apply: 0.62 k falls below 10 pixels beyond a depth of about 62 at this
  // width and angle.
  EXPECT_FLOAT_EQ(far->right - far->left, 20.0f);
  EXPECT_FLOAT_EQ(far->bottom - far->top, 20.0f);

  EXPECT_FALSE(cloud_bounds(m, HoverKind::Sheep, 7));  // behind the camera
  // No sheep has this id.
  EXPECT_FALSE(cloud_bounds(m, HoverKind::Sheep, 8));
}

class SpotVisible : public ::testing::Test {
 protected:
  // The same camera raised to `height` above the ground under it.
  scene::SceneLook raised(float height) const {
    // Works on a copy, so the fixture's own camera stays as it was; the direction of view is kept
    // and just the height changes.
    scene::SceneLook look = meadow.look;
    look.eye.y = terrain::terrain_height(look.eye.x, look.eye.z) + height;
    return look;
  }

  GroundPoint seen(const scene::SceneLook& look, float u, float depth) {
    const std::optional<GroundPoint> p = seen_at_depth(look, u, depth);
    EXPECT_TRUE(p) << "no visible ground at depth " << depth;
    // The fallback lets the test go on after the failure is recorded, where reading an empty
    // optional would be undefined.
    return p.value_or(GroundPoint{});
  }

  // The test framework builds a new fixture for each test, so changes to this meadow do not leak.
  Simulation meadow = empty_meadow();
};

TEST_F(SpotVisible, ScreenEdges) {
  // At 0.6 of the height the default camera sees the ground about 20 units away.
  struct Case {
    const char* name;
    float u;
    float v;
    float eye_height;  // 0: the scene's own camera
    bool visible;
  };
  // The u limits are 0.03 and 0.97 and the v limit is 0.93. The two v cases lift the eye to 2
  // units above the ground, so that ground this low in the view is still beyond depth 11.
  const Case cases[] = {
      {"u = 0.969 is inside", 0.969f, 0.6f, 0.0f, true},
      {"u = 0.9705 is outside", 0.9705f, 0.6f, 0.0f, false},
      {"u = 0.031 is inside", 0.031f, 0.6f, 0.0f, true},
      {"u = 0.0295 is outside", 0.0295f, 0.6f, 0.0f, false},
      {"v = 0.925 is inside", 0.5f, 0.925f, 2.0f, true},
      {"v = 0.935 is outside", 0.5f, 0.935f, 2.0f, false},
  };
  for (const Case& c : cases) {
    Simulation m = meadow;
    if (c.eye_height > 0.0f) m.look = raised(c.eye_height);
    const Vec3 p = *scene::screen_to_ground(m.look, c.u, c.v);
    // Ground nearer than 11 would be refused by the depth band whatever its place on screen, so
    // this makes sure that the edge alone decides.
    ASSERT_GT(dot(p - m.look.eye, m.look.forward), 11.0f) << c.name;
    EXPECT_EQ(is_spot_visible(m, p.x, p.z, std::nullopt), c.visible) << c.name;
  }
}

TEST_F(SpotVisible, DepthBand) {
  const scene::SceneLook low = raised(0.3f);   // ground from depth 5 at the bottom
  const scene::SceneLook high = raised(8.0f);  // far ground in view on the left
  // is_spot_visible uses just the depth of the sheep's position, so it may stand straight ahead
  // even if the goal is off to the side.
  const auto from_depth = [](const scene::SceneLook& look, float d) {
    return ahead_at_depth(look, d);
  };
  struct Case {
    const char* name;
    const scene::SceneLook* look;
    float u;
    float depth;
    std::optional<float> from;
    bool visible;
  };
  const scene::SceneLook* plain = &meadow.look;
  // The near limit is the sheep's depth less 0.3, but at least 6: from 8.25 it is 7.95, from 8.35
  // it is 8.05, and from 5 it is 6, which allows 8 and refuses 5.8. The far limit is the depth
  // plus 0.3, but at most 70: 66.1 from 65.8, 65.9 from 65.6, and 70 from 90.
  const Case cases[] = {
      {"depth 30 without a sheep", plain, 0.5f, 30.0f, std::nullopt, true},
      {"depth 11.2 without a sheep", plain, 0.5f, 11.2f, std::nullopt, true},
      {"depth 8 without a sheep", &low, 0.5f, 8.0f, std::nullopt, false},
      {"depth 8 from a sheep at 8.25", &low, 0.5f, 8.0f, 8.25f, true},
      {"depth 8 from a sheep at 8.35", &low, 0.5f, 8.0f, 8.35f, false},
      {"depth 8 from a sheep nearer still", &low, 0.5f, 8.0f, 5.0f, true},
      {"depth 5.8 is never", &low, 0.5f, 5.8f, 5.0f, false},
      {"depth 66 without a sheep", &high, 0.2f, 66.0f, std::nullopt, false},
      {"depth 66 from a sheep at 65.8", &high, 0.2f, 66.0f, 65.8f, true},
      {"depth 66 from a sheep at 65.6", &high, 0.2f, 66.0f, 65.6f, false},
      {"depth 71 is never", &high, 0.2f, 71.0f, 90.0f, false},
  };
  for (const Case& c : cases) {
    Simulation m = meadow;
    m.look = *c.look;
    // The goal must be ground the camera sees, or the hill test would refuse it before the band is
    // reached.
    const GroundPoint p = seen(m.look, c.u, c.depth);
    std::optional<GroundPoint> from;
    if (c.from) from = from_depth(m.look, *c.from);
    EXPECT_EQ(is_spot_visible(m, p.x, p.z, from), c.visible) << c.name;
  }
}

TEST_F(SpotVisible, HiddenOrBehind) {
  // Straight ahead the ground between a crest about 34 units away and 54 units cannot be
  // seen: the ray meets the crest first.
  const GroundPoint hidden = ahead_at_depth(meadow.look, 45.0f);
  // Depth 45 is inside the band and the point is straight ahead, so only the crest can refuse it.
  EXPECT_FALSE(is_spot_visible(meadow, hidden.x, hidden.z, hidden));
  const GroundPoint open = ahead_at_depth(meadow.look, 25.0f);
  EXPECT_TRUE(is_spot_visible(meadow, open.x, open.z, std::nullopt));
  // This point is behind the camera and has no projection, so standing on open ground does not
  // help.
  EXPECT_FALSE(is_spot_visible(meadow, 0.0f, 5.0f, open));
}

TEST(IsBusy, SettledUntilSomethingMoves) {
  struct Case {
    const char* name;
    // std::function and not a plain pointer, because some of the changes capture `first`.
    std::function<void(Simulation&)> change;
    bool busy;
  };
  const auto first = [](Simulation& m) -> Sheep& { return m.sheep.front(); };
  const Case cases[] = {
      {"a fresh meadow", [](Simulation&) {}, false},
      {"a pull", [](Simulation& m) { m.pull = 0; }, true},
      {"a held sheep", [](Simulation& m) { m.held_sheep = 8; }, true},
      {"a picked sheep", [](Simulation& m) { m.picked_sheep = 8; }, true},
      {"a hold on a member's sheep", [](Simulation& m) { m.carried = Hold{}; }, true},
      {"a tuft", [](Simulation& m) { m.tufts.push_back({}); }, true},
      {"a poof", [](Simulation& m) { m.poofs.push_back({}); }, true},
      {"a pointer moving at 0.031", [](Simulation& m) { m.pointer_speed = 0.031f; }, true},
      {"a pointer at 0.03", [](Simulation& m) { m.pointer_speed = 0.03f; }, false},
      {"a cursor over the desktop", [](Simulation& m) { guests::track_cursor(m.guests, 5, 5); }, true},
      {"a cursor, but a flock link",
       [](Simulation& m) {
         // The same cursor made the meadow busy in the case before; the link alone turns the
         // answer to false.
         guests::track_cursor(m.guests, 5, 5);
         m.flock = new_flock("room", std::nullopt);
       },
       false},
      {"a greeting flash with a flock link",
       [](Simulation& m) {
         // The link silences the guests but not the flash, which is tested separately.
         m.flock = new_flock("room", std::nullopt);
         m.greeting_flash = GreetingFlash{};
       },
       true},
      {"busy until later", [](Simulation& m) { m.busy_until = m.scene_time + 0.1; }, true},
      {"busy until now", [](Simulation& m) { m.busy_until = m.scene_time; }, false},
      {"a fleeing sheep", [&](Simulation& m) { first(m).state = SheepState::Fleeing; }, true},
      {"a sheep stepping aside", [&](Simulation& m) { first(m).state = SheepState::SteppingAside; }, true},
      {"a walking sheep", [&](Simulation& m) { first(m).state = SheepState::Walking; }, false},
      {"a sheep being born", [&](Simulation& m) { first(m).born = 0.5f; }, true},
      {"a lifted sheep", [&](Simulation& m) { first(m).lift = 0.01f; }, true},
      {"a leaving sheep", [&](Simulation& m) { first(m).leaving = true; }, true},
      {"a hopping sheep", [&](Simulation& m) { first(m).hop_speed = -0.011f; }, true},
      {"a member's content sheep",
       [&](Simulation& m) {
         // Content counts here because the sheep has an owner and the value is above zero; the
         // scene time plays no part.
         first(m).owner = "iris";
         first(m).content_until = 3.0;
       },
       true},
      {"a member's sheep still settling",
       [&](Simulation& m) {
         first(m).owner = "iris";
         // The sign is dropped, so this is 0.006, just over the rest limit of 0.005.
         first(m).greet_sway.y = -0.006f;
       },
       true},
      {"an own sheep's pose does not count", [&](Simulation& m) { first(m).greet_blend = 0.3f; }, false},
  };
  const Simulation fresh = new_simulation(1920.0f, 1080.0f, scene::scene_preset("golden"), 2);
  // The sheep cases change the front sheep, so an empty list would be undefined behaviour.
  ASSERT_FALSE(fresh.sheep.empty());
  for (const Case& c : cases) {
    // Each case starts from the same settled meadow, which the first case shows is not busy by
    // itself.
    Simulation m = fresh;
    c.change(m);
    EXPECT_EQ(is_busy(m), c.busy) << c.name;
  }
}

}  // namespace
}  // namespace grazeling_core::simulation
