#include "core/stable_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace grazeling_core::stable_math {
namespace {

// Distance in units in the last place between two finite floats.
std::int64_t ulps_apart(float a, float b) {
  std::int32_t ia = 0;
  std::int32_t ib = 0;
  std::memcpy(&ia, &a, sizeof a);
  std::memcpy(&ib, &b, sizeof b);
  const std::int64_t ka = ia < 0 ? static_cast<std::int64_t>(INT32_MIN) - ia : ia;
  const std::int64_t kb = ib < 0 ? static_cast<std::int64_t>(INT32_MIN) - ib : ib;
  return ka > kb ? ka - kb : kb - ka;
}

struct Sweep {
  const char* name;
  float (*ours)(float);
  double (*reference)(double);
  float from;
  float to;
};

float atan2_over_1_7(float y) { return atan2(y, 1.7f); }
double reference_atan2_over_1_7(double y) { return std::atan2(y, static_cast<double>(1.7f)); }
float atan2_left_half(float y) { return atan2(y, -0.3f); }
double reference_atan2_left_half(double y) { return std::atan2(y, static_cast<double>(-0.3f)); }

TEST(StableMath, WithinOneUlpOfTheDoublePrecisionResult) {
  const Sweep sweeps[] = {
      {"exp over its whole finite range", exp, [](double x) { return std::exp(x); }, -103.0f, 88.0f},
      {"sin near the origin and far out", sin, [](double x) { return std::sin(x); }, -5000.0f, 5000.0f},
      {"cos near the origin and far out", cos, [](double x) { return std::cos(x); }, -5000.0f, 5000.0f},
      {"atan2 right half plane", atan2_over_1_7, reference_atan2_over_1_7, -40.0f, 40.0f},
      {"atan2 left half plane", atan2_left_half, reference_atan2_left_half, -40.0f, 40.0f},
  };
  constexpr int kSamples = 400000;
  for (const Sweep& s : sweeps) {
    int exact = 0;
    for (int i = 0; i <= kSamples; ++i) {
      const float x = s.from + (s.to - s.from) * static_cast<float>(i) / kSamples;
      const float want = static_cast<float>(s.reference(x));
      const float got = s.ours(x);
      ASSERT_LE(ulps_apart(got, want), 1) << s.name << " at " << x;
      if (got == want) ++exact;
    }
    // Rounding once from double is the correctly rounded result all but very rarely.
    EXPECT_GE(exact, kSamples - kSamples / 10000) << s.name;
  }
}

TEST(StableMath, SpecialValues) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(exp(0.0f), 1.0f);
  EXPECT_EQ(exp(-inf), 0.0f);
  EXPECT_EQ(exp(inf), inf);
  EXPECT_EQ(exp(100.0f), inf);
  EXPECT_EQ(exp(-200.0f), 0.0f);
  EXPECT_TRUE(std::isnan(exp(nan)));
  EXPECT_EQ(sin(0.0f), 0.0f);
  EXPECT_TRUE(std::signbit(sin(-0.0f)));
  EXPECT_EQ(cos(0.0f), 1.0f);
  EXPECT_TRUE(std::isnan(sin(inf)));
  EXPECT_TRUE(std::isnan(cos(nan)));

  struct Case {
    const char* name;
    float y, x, want;
  };
  const float pi = 3.14159265f;
  const Case cases[] = {
      {"+0 over +0", 0.0f, 0.0f, 0.0f},
      {"+0 over -0", 0.0f, -0.0f, pi},
      {"-0 over -0", -0.0f, -0.0f, -pi},
      {"up the y axis", 1.0f, 0.0f, pi / 2},
      {"down the y axis", -1.0f, 0.0f, -pi / 2},
      {"along -x from below", -0.0f, -1.0f, -pi},
      {"both infinite", inf, inf, pi / 4},
      {"infinite y", inf, 3.0f, pi / 2},
      {"infinite negative x", 2.0f, -inf, pi},
      {"diagonal", 1.0f, 1.0f, pi / 4},
  };
  for (const Case& c : cases) {
    const float got = atan2(c.y, c.x);
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << c.name;
  }
  EXPECT_TRUE(std::isnan(atan2(nan, 1.0f)));
}

}  // namespace
}  // namespace grazeling_core::stable_math
