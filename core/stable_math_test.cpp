/*
 * Holds the four float functions against independent references and allows a distance of one unit
 * in the last place, or none for the special values. Dense sweeps over moderate arguments compare
 * with the double library. Large arguments of sin and cos go through a fixed-point number type
 * instead: it sums a series for pi/2, reduces the float by it, and leaves the library only a small
 * angle. That reference is itself checked against known values in a test of its own.
 */
#include "core/stable_math.h"

#include <gtest/gtest.h>

#include <array>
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
  // Float bits are sign and magnitude, so negative patterns are mirrored to make the integers run
  // in the same order as the floats. Both zeros map to 0, and the smallest negative float maps to
  // -1, one step below them. The work is done in 64 bits because the distance between two floats
  // of opposite sign can exceed 32.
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
      // Both ends are included, and i stays below 2^24, so its conversion to float is exact.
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

// A non-negative fixed-point number with 352 fraction bits and 160 integer bits, just
// enough arithmetic to compute pi and reduce any float by pi/2 without rounding.
class Fixed {
 public:
  // Words run from least to most significant, and word 11 holds the units. The largest float is
  // below 2^128 and the reduction shifts pi/2 left by up to 130 bits, so everything stays under
  // 2^160.
  static constexpr int kWords = 16;
  static constexpr int kFractionBits = 352;

  static Fixed whole(std::uint32_t v) {
    Fixed f;
    f.w_[kFractionBits / 32] = v;
    return f;
  }
  // |x| exactly.
  static Fixed of(float x) {
    int e = 0;
    const float m = std::frexp(std::fabs(x), &e);
    // The 24-bit significand becomes a whole number, then moves into place. For 2.5f, frexp gives
    // 0.625 and e = 2, so 10485760 is shifted by -22, which is 2.5 again. The input must be
    // finite.
    return whole(static_cast<std::uint32_t>(std::ldexp(m, 24))).shifted(e - 24);
  }

  // Multiplies by 2^n, or divides when n is negative; bits pushed past either end are dropped.
  Fixed shifted(int n) const {
    Fixed out;
    for (int bit = 0; bit < kWords * 32; ++bit) {
      const int from = bit - n;
      if (from >= 0 && from < kWords * 32 && get(from)) out.w_[bit / 32] |= 1u << (bit % 32);
    }
    return out;
  }
  Fixed divided(std::uint32_t d) const {
    Fixed out;
    std::uint64_t rest = 0;
    for (int i = kWords - 1; i >= 0; --i) {
      const std::uint64_t cur = (rest << 32) | w_[i];
      // The remainder carried down is below d, so each quotient fits in 32 bits. What is left
      // after the last word is cut off, hence an error under 2^-352.
      out.w_[i] = static_cast<std::uint32_t>(cur / d);
      rest = cur % d;
    }
    return out;
  }
  Fixed times(std::uint32_t m) const {
    Fixed out;
    std::uint64_t carry = 0;
    for (int i = 0; i < kWords; ++i) {
      const std::uint64_t cur = static_cast<std::uint64_t>(w_[i]) * m + carry;
      out.w_[i] = static_cast<std::uint32_t>(cur);
      carry = cur >> 32;
    }
    return out;
  }
  friend Fixed operator+(const Fixed& a, const Fixed& b) {
    Fixed out;
    std::uint64_t carry = 0;
    for (int i = 0; i < kWords; ++i) {
      const std::uint64_t cur = static_cast<std::uint64_t>(a.w_[i]) + b.w_[i] + carry;
      out.w_[i] = static_cast<std::uint32_t>(cur);
      carry = cur >> 32;
    }
    return out;
  }
  // a - b for a >= b.
  friend Fixed operator-(const Fixed& a, const Fixed& b) {
    Fixed out;
    std::int64_t borrow = 0;
    for (int i = 0; i < kWords; ++i) {
      std::int64_t cur = static_cast<std::int64_t>(a.w_[i]) - b.w_[i] - borrow;
      borrow = cur < 0 ? 1 : 0;
      if (cur < 0) cur += std::int64_t{1} << 32;
      out.w_[i] = static_cast<std::uint32_t>(cur);
    }
    return out;
  }
  friend bool operator>=(const Fixed& a, const Fixed& b) {
    for (int i = kWords - 1; i >= 0; --i) {
      if (a.w_[i] != b.w_[i]) return a.w_[i] > b.w_[i];
    }
    return true;
  }
  bool is_zero() const {
    for (const std::uint32_t v : w_) {
      if (v != 0) return false;
    }
    return true;
  }
  double to_double() const {
    double v = 0.0;
    // A single word converts exactly; only the additions round.
    for (int i = kWords - 1; i >= 0; --i) v += std::ldexp(static_cast<double>(w_[i]), 32 * i - kFractionBits);
    return v;
  }

 private:
  bool get(int bit) const { return (w_[bit / 32] >> (bit % 32)) & 1u; }
  // Starts at zero, which shifted relies on because it only sets bits.
  std::array<std::uint32_t, kWords> w_{};
};

// atan(1/m) = sum of (-1)^n / ((2n + 1) m^(2n + 1)); the partial sums stay positive.
Fixed atan_of_inverse(std::uint32_t m) {
  Fixed sum;
  Fixed power = Fixed::whole(1).divided(m);
  // Ends once the power is truncated to zero, after about 76 rounds for m = 5.
  for (std::uint32_t n = 0; !power.is_zero(); ++n) {
    const Fixed term = power.divided(2 * n + 1);
    sum = n % 2 == 0 ? sum + term : sum - term;
    // The square is taken in 32 bits, so m must stay below 65536; 239 gives 57121.
    power = power.divided(m * m);
  }
  return sum;
}

// pi/2 = 8 atan(1/5) - 2 atan(1/239).
const Fixed& half_pi() {
  // Computed on the first call and kept, since one reduction asks for it more than 130 times.
  static const Fixed value = atan_of_inverse(5).times(8) - atan_of_inverse(239).times(2);
  return value;
}

// sin and cos of a float from an exact reduction by the computed pi/2; the double
// library is asked only for arguments in [0, pi/4], where both builds' are accurate.
struct Reference {
  double sin;
  double cos;
};
Reference reference_sin_cos(float x) {
  Fixed r = Fixed::of(x);
  int quadrant = 0;
  // Binary long division by pi/2: subtract the largest shifted multiples first, until r lies in
  // [0, pi/2). For 2.5 only b = 0 subtracts, leaving r = 0.9292 in quadrant 1.
  for (int b = 130; b >= 0; --b) {
    const Fixed step = half_pi().shifted(b);
    if (r >= step) {
      r = r - step;
      // Sine and cosine repeat after four quarter turns, so only the two lowest quotient bits
      // matter.
      if (b < 2) quadrant |= 1 << b;
    }
  }
  const double low = r.to_double();
  // The complement is formed in fixed point, before any rounding, so it keeps its digits when r is
  // close to pi/2.
  const double high = (half_pi() - r).to_double();
  const bool near_zero = low <= 0.7853981633974483;
  const double s = near_zero ? std::sin(low) : std::cos(high);
  const double c = near_zero ? std::cos(low) : std::sin(high);
  // Indexed by quadrant. For 2.5 the entries at 1 give sin = c = 0.598 and cos = -s = -0.801.
  const double sins[] = {s, c, -s, -c};
  const double coss[] = {c, -s, -c, s};
  Reference out{sins[quadrant], coss[quadrant]};
  if (x < 0.0f) out.sin = -out.sin;
  return out;
}

TEST(StableMath, ReferenceReductionKnowsPi) {
  // The reference must prove itself before its verdicts on large arguments mean anything; 2.5 also
  // takes the branch that swaps sine and cosine.
  EXPECT_EQ(half_pi().times(2).to_double(), 3.141592653589793);
  const Reference small = reference_sin_cos(2.5f);
  EXPECT_NEAR(small.sin, std::sin(2.5), 1e-15);
  EXPECT_NEAR(small.cos, std::cos(2.5), 1e-15);
}

TEST(StableMath, SinAndCosReduceEveryFiniteFloat) {
  struct Case {
    const char* name;
    float x;
  };
  // A million still takes the short reduction; from 1048577 on the cases use the wide one.
  const Case cases[] = {
      {"a million", 1.0e6f},
      {"just past 2^20", 1048577.0f},
      {"ten million", 1.0e7f},
      {"past 2^24, where floats are whole", 3.0e7f},
      {"a billion", 1.0e9f},
      {"1e13, where a short reduction drifts", 1.0e13f},
      {"1e15", 1.234e15f},
      {"2e19", 2.0e19f},
      {"1e25", 1.0e25f},
      {"5.5e30", 5.5e30f},
      {"1e35", 1.0e35f},
      {"3e38", 3.0e38f},
      {"the largest float", std::numeric_limits<float>::max()},
  };
  for (const Case& c : cases) {
    // The negative twin covers the sign handling that follows the wide reduction.
    for (const float x : {c.x, -c.x}) {
      const Reference want = reference_sin_cos(x);
      EXPECT_LE(ulps_apart(sin(x), static_cast<float>(want.sin)), 1) << c.name << " sin " << x;
      EXPECT_LE(ulps_apart(cos(x), static_cast<float>(want.cos)), 1) << c.name << " cos " << x;
    }
  }
  // Seven arguments in every binade from 2^20 up: every window of 2/pi is read.
  for (int e = 20; e < 128; ++e) {
    for (int j = 0; j < 7; ++j) {
      // An argument in binade e starts its window at bit e - 24, so the loop covers starts from -4
      // to 103.
      const float x = std::ldexp(1.0f + static_cast<float>(j) / 7.0f, e);
      const Reference want = reference_sin_cos(x);
      ASSERT_LE(ulps_apart(sin(x), static_cast<float>(want.sin)), 1) << "sin " << x;
      // Cosine is even, so the reference for x also serves -x.
      ASSERT_LE(ulps_apart(cos(-x), static_cast<float>(want.cos)), 1) << "cos " << -x;
    }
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
  // Comparing with == cannot tell -0 from +0, so the sign is tested separately.
  EXPECT_TRUE(std::signbit(sin(-0.0f)));
  EXPECT_EQ(cos(0.0f), 1.0f);
  EXPECT_TRUE(std::isnan(sin(inf)));
  EXPECT_TRUE(std::isnan(cos(nan)));

  struct Case {
    const char* name;
    float y, x, want;
  };
  // Halving a float is exact here, so pi / 2 and pi / 4 are also the nearest floats to their true
  // values and can be compared with ==.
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
