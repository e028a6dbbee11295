/*
 * Pins the terrain at worked points and checks the properties callers lean on: exact agreement
 * with the meadow near the origin, a floor at -40 far out, bounded noise and saturating lattice
 * indices. The ray tests check that a hit lies on the ground side of the surface, with the point
 * just before it still above.
 */
#include "core/terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace grazeling_core::terrain {
namespace {

TEST(Terrain, WorkedHeights) {
  struct Case {
    const char* name;
    float x, z, want, tolerance;
  };
  const Case cases[] = {
      {"origin, meadow terms only", 0.0f, 0.0f, 0.2750f, 0.00005f},
      {"top of the main hill", 44.0f, -70.0f, 7.990f, 0.0005f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(terrain_height(c.x, c.z), c.want, c.tolerance) << c.name;
  }
}

TEST(Terrain, InsideTheMeadowOnlyTheMeadowCounts) {
  for (float x = -150.0f; x <= 150.0f; x += 7.5f) {
    for (float z = -150.0f; z <= 150.0f; z += 7.5f) {
      // The loops cover a square whose corners reach a radius of about 212, where the far hills
      // have already begun.
      if (std::sqrt(x * x + z * z) > 150.0f) continue;
      ASSERT_EQ(far_height(x, z), 0.0f) << x << "," << z;
      // Exact equality is intended: adding a far height of 0 must not change a single bit.
      ASSERT_EQ(terrain_height(x, z), meadow_height(x, z)) << x << "," << z;
    }
  }
}

TEST(Terrain, FarHillsSinkToMinusFortyAtTheEndOfTheWorld) {
  for (float angle = 0.0f; angle < 6.28f; angle += 0.37f) {
    for (float r : {2700.0f, 3500.0f, 10000.0f}) {
      const float x = r * std::cos(angle);
      const float z = r * std::sin(angle);
      EXPECT_NEAR(far_height(x, z), -40.0f, 1e-4f) << x << "," << z;
    }
  }
  // Between the meadow and the end the hills rise and fall.
  EXPECT_GT(far_height(120.0f, -1150.0f), 100.0f);
}

// Squaring 2e19 overflows a float, so the radius becomes infinite; the blend then clamps to 1 and
// the height must still be finite. The margin of 10 leaves room for the meadow's ripples and its
// 5.5 dip.
TEST(Terrain, FarOutTheGroundStaysNearTheWorldsFloor) {
  // The meadow's ripples are sines of the coordinates, which stay bounded however far out.
  for (const float r : {1.0e6f, 1.0e13f, 2.0e19f, -2.0e19f, 3.0e38f}) {
    for (const auto& [x, z] : {std::pair{r, 0.0f}, std::pair{0.0f, r}}) {
      const float h = terrain_height(x, z);
      ASSERT_TRUE(std::isfinite(h)) << x << "," << z;
      EXPECT_NEAR(h, -40.0f, 10.0f) << x << "," << z;
    }
  }
}

TEST(Terrain, PointOnTerrainKeepsXAndZ) {
  const Vec3 p = point_on_terrain(12.5f, -33.25f);
  EXPECT_EQ(p.x, 12.5f);
  EXPECT_EQ(p.z, -33.25f);
  EXPECT_EQ(p.y, terrain_height(12.5f, -33.25f));
}

// One, two and three octaves divide by 0.5, 0.75 and 0.875, so each count checks its own scaling.
TEST(Terrain, ValueFbmStaysInTheUnitInterval) {
  for (int octaves = 1; octaves <= 3; ++octaves) {
    for (float x = -500.0f; x < 500.0f; x += 3.3f) {
      const float v = value_fbm({x, x * 0.37f + 11.0f}, octaves);
      ASSERT_GE(v, 0.0f);
      ASSERT_LT(v, 1.0f);
    }
  }
}

TEST(Terrain, LatticeCoordinatesSaturate) {
  // Beyond 2^31 the lattice index sticks at the limit, so two such points on whole
  // numbers read the same lattice value; a wrapping conversion would read different ones.
  EXPECT_EQ(value_fbm({3.0e9f, 5.0f}, 1), value_fbm({5.0e9f, 5.0f}, 1));
  EXPECT_EQ(value_fbm({-3.0e9f, 5.0f}, 1), value_fbm({-7.0e9f, 5.0f}, 1));
  EXPECT_NE(value_fbm({3.0e9f, 5.0f}, 1), value_fbm({-3.0e9f, 5.0f}, 1));
  // The lattice index for NaN is 0, but the fraction within the cell stays NaN and carries through
  // to the sum.
  EXPECT_TRUE(std::isnan(value_fbm({std::numeric_limits<float>::quiet_NaN(), 1.0f}, 2)));
}

TEST(MarchToGround, Cases) {
  const float eye_y = terrain_height(0.0f, 0.0f) + 1.22f;
  struct Case {
    const char* name;
    Vec3 origin, direction;
    float limit;
    bool hits;
  };
  const Case cases[] = {
      {"looking down at the meadow", {0.0f, eye_y, 0.0f}, normalize({0.0f, -0.1f, -1.0f}), 160.0f, true},
      {"looking at the sky", {0.0f, eye_y, 0.0f}, normalize({0.0f, 0.3f, -1.0f}), 160.0f, false},
      {"ground beyond the limit", {0.0f, eye_y, 0.0f}, normalize({0.0f, -0.01f, -1.0f}), 5.0f, false},
  };
  for (const Case& c : cases) {
    const std::optional<float> t = march_to_ground(c.origin, c.direction, c.limit);
    ASSERT_EQ(t.has_value(), c.hits) << c.name;
    if (!t) continue;
    const Vec3 hit = c.origin + c.direction * *t;
    EXPECT_LE(hit.y, terrain_height(hit.x, hit.z)) << c.name;
    // Bisection narrows a step of less than 2 by 2^18, to under 1e-5, so a point 1e-3 earlier is
    // clear of the bracket and should be above ground.
    const Vec3 before = c.origin + c.direction * (*t - 1e-3f);
    EXPECT_GT(before.y, terrain_height(before.x, before.z)) << c.name;
  }
}

// The ground near the origin is around 0.3 high, so a ray at y = -3 is under it at the first
// sample and 0.3f comes back unchanged.
TEST(MarchToGround, StartingUnderGroundAnswersTheFirstSample) {
  EXPECT_EQ(march_to_ground({0.0f, -3.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, 160.0f), 0.3f);
}

}  // namespace
}  // namespace grazeling_core::terrain
