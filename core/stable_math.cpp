#include "core/stable_math.h"

#include <bit>
#include <iterator>
#include <cmath>
#include <cstdint>
#include <limits>

namespace grazeling_core::stable_math {
namespace {

constexpr double kPi = 3.14159265358979311600e+00;
constexpr double kHalfPi = 1.57079632679489655800e+00;
constexpr double kQuarterPi = 7.85398163397448278999e-01;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
// pi/2 in three parts (the first two with trailing zero bits), so that k * part is
// exact for the quotients that float arguments produce.
constexpr double kHalfPi1 = 1.57079632673412561417e+00;
constexpr double kHalfPi2 = 6.07710050630396597660e-11;
constexpr double kHalfPi3 = 2.02226624871116645580e-21;
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kInvLn2 = 1.44269504088896338700e+00;
constexpr double kTanEighthPi = 0.41421356237309503;
constexpr double kTanThreeEighthsPi = 2.414213562373095;
constexpr double kTwoTo52 = 4503599627370496.0;

// e^r for |r| <= ln(2)/2: Taylor series to r^13 (remainder below 1e-17 relative).
double exp_reduced(double r) {
  constexpr double kInvFactorials[] = {
      1.0 / 6227020800.0, 1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0, 1.0 / 362880.0,
      1.0 / 40320.0,      1.0 / 5040.0,      1.0 / 720.0,      1.0 / 120.0,     1.0 / 24.0,
      1.0 / 6.0,          1.0 / 2.0,         1.0,              1.0};
  double p = 0.0;
  for (double c : kInvFactorials) p = p * r + c;
  return p;
}

// sin and cos for |r| <= pi/4 (plus rounding): Taylor series to r^17 and r^18, the
// coefficients from the highest power down.
double sin_reduced(double r) {
  constexpr double kCoeffs[] = {1.0 / 355687428096000.0, -1.0 / 1307674368000.0,
                                1.0 / 6227020800.0,      -1.0 / 39916800.0,
                                1.0 / 362880.0,          -1.0 / 5040.0,
                                1.0 / 120.0,             -1.0 / 6.0,
                                1.0};
  const double r2 = r * r;
  double p = 0.0;
  for (double c : kCoeffs) p = p * r2 + c;
  return p * r;
}

double cos_reduced(double r) {
  constexpr double kCoeffs[] = {-1.0 / 6402373705728000.0, 1.0 / 20922789888000.0,
                                -1.0 / 87178291200.0,      1.0 / 479001600.0,
                                -1.0 / 3628800.0,          1.0 / 40320.0,
                                -1.0 / 720.0,              1.0 / 24.0,
                                -1.0 / 2.0,                1.0};
  const double r2 = r * r;
  double p = 0.0;
  for (double c : kCoeffs) p = p * r2 + c;
  return p;
}

// atan(z) for |z| <= tan(pi/8): Taylor series to z^47 (remainder below 1e-18).
double atan_reduced(double z) {
  const double z2 = z * z;
  double p = 0.0;
  for (int n = 23; n >= 0; --n) {
    const double term = 1.0 / static_cast<double>(2 * n + 1);
    p = p * z2 + ((n % 2 == 0) ? term : -term);
  }
  return p * z;
}

// atan(t) for t >= 0, t possibly infinite.
double atan_nonnegative(double t) {
  if (t > kTanThreeEighthsPi) return kHalfPi - atan_reduced(1.0 / t);
  if (t > kTanEighthPi) return kQuarterPi + atan_reduced((t - 1.0) / (t + 1.0));
  return atan_reduced(t);
}

// floor() without a library call: every double at or beyond 2^52 is already whole.
double whole_below(double t) {
  if (!(std::fabs(t) < kTwoTo52)) return t;
  const double k = static_cast<double>(static_cast<std::int64_t>(t));
  return k > t ? k - 1.0 : k;
}

// 2^k for the exponents exp can produce (normal doubles only).
double power_of_two(int k) {
  return std::bit_cast<double>(static_cast<std::uint64_t>(k + 1023) << 52);
}

struct Reduced {
  double r;
  std::int64_t quadrant;  // 0..3
};

// Below this magnitude the quotient has at most 20 bits, so every k * kHalfPi1 and
// k * kHalfPi2 is exact and the three-part reduction loses nothing; the meadow's
// arguments all lie here and must keep their bits.
constexpr double kShortReductionLimit = 1048576.0;  // 2^20

// The first 320 bits of 2/pi after the binary point, most significant word first.
constexpr std::uint64_t kTwoOverPiBits[] = {0xa2f9836e4e441529ull, 0xfc2757d1f534ddc0ull,
                                            0xdb6295993c439041ull, 0xfe5163abdebbc561ull,
                                            0xb7246e3a424dd2e0ull};
constexpr double kTwoToMinus126 = 0x1p-126;

using Wide = unsigned __int128;

// Bits j .. j + 127 of 2/pi (bit j weighs 2^-j), as one number; bits at j <= 0 are zero.
// j runs from -4 (arguments just above 2^20) to 103 (the largest floats).
Wide two_over_pi_window(int j) {
  const auto word = [](int i) -> std::uint64_t {
    return i >= 1 && i <= static_cast<int>(std::size(kTwoOverPiBits)) ? kTwoOverPiBits[i - 1] : 0;
  };
  // Word i holds bits 64 * (i - 1) + 1 .. 64 * i; bit j sits in word (j + 63) / 64.
  const int g = j + 63;
  const int w = g / 64;
  const int o = g % 64;
  const Wide hi = (static_cast<Wide>(word(w)) << 64) | word(w + 1);
  if (o == 0) return hi;
  return (hi << o) | (word(w + 2) >> (64 - o));
}

// Exact reduction for |x| >= 2^20: with |x| = M * 2^e (M a 24-bit whole number),
// M * 2^e * 2/pi modulo 4 needs only the bits of 2/pi from 2^-(e-1) on, and 128 of them
// leave an error below 2^-100 in the fraction.
Reduced reduce_half_pi_wide(double x) {
  const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(std::fabs(x)));
  const std::uint64_t mantissa = (bits & 0x7fffffu) | 0x800000u;
  const int e = static_cast<int>(bits >> 23) - 150;
  // The product scaled by 2^126, modulo 4 * 2^126: the wrap of the 128-bit product.
  const Wide product = static_cast<Wide>(mantissa) * two_over_pi_window(e - 1);
  const Wide rounded = product + (static_cast<Wide>(1) << 125);
  const auto quadrant = static_cast<std::int64_t>(rounded >> 126);
  const Wide low = rounded & ((static_cast<Wide>(1) << 126) - 1);
  const auto fraction = static_cast<__int128>(low) - (static_cast<__int128>(1) << 125);
  const double r = static_cast<double>(fraction) * kTwoToMinus126 * kHalfPi;
  if (x < 0.0) return {-r, (4 - quadrant) & 3};
  return {r, quadrant};
}

Reduced reduce_half_pi(double x) {
  if (!(std::fabs(x) < kShortReductionLimit)) return reduce_half_pi_wide(x);
  const double k = whole_below(x * kTwoOverPi + 0.5);
  const double r = ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
  const auto q = static_cast<std::int64_t>(k);
  return {r, q & 3};
}

}  // namespace

float exp(float x) {
  if (std::isnan(x)) return x;
  const double xd = x;
  if (xd > 89.0) return std::numeric_limits<float>::infinity();
  if (xd < -104.0) return 0.0f;
  const double k = whole_below(xd * kInvLn2 + 0.5);
  const double r = (xd - k * kLn2Hi) - k * kLn2Lo;
  return static_cast<float>(exp_reduced(r) * power_of_two(static_cast<int>(k)));
}

float sin(float x) {
  if (!std::isfinite(x)) return std::numeric_limits<float>::quiet_NaN();
  if (x == 0.0f) return x;  // keeps the sign of zero
  const Reduced red = reduce_half_pi(x);
  double v = 0.0;
  switch (red.quadrant) {
    case 0: v = sin_reduced(red.r); break;
    case 1: v = cos_reduced(red.r); break;
    case 2: v = -sin_reduced(red.r); break;
    default: v = -cos_reduced(red.r); break;
  }
  return static_cast<float>(v);
}

float cos(float x) {
  if (!std::isfinite(x)) return std::numeric_limits<float>::quiet_NaN();
  const Reduced red = reduce_half_pi(x);
  double v = 0.0;
  switch (red.quadrant) {
    case 0: v = cos_reduced(red.r); break;
    case 1: v = -sin_reduced(red.r); break;
    case 2: v = -cos_reduced(red.r); break;
    default: v = sin_reduced(red.r); break;
  }
  return static_cast<float>(v);
}

float atan2(float y, float x) {
  if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<float>::quiet_NaN();
  const double ay = std::fabs(static_cast<double>(y));
  const double ax = std::fabs(static_cast<double>(x));
  double a = 0.0;
  if (std::isinf(ay) && std::isinf(ax)) {
    a = kQuarterPi;
  } else if (std::isinf(ay)) {
    a = kHalfPi;
  } else if (std::isinf(ax) || ay == 0.0) {
    a = 0.0;
  } else if (ax == 0.0) {
    a = kHalfPi;
  } else {
    a = atan_nonnegative(ay / ax);
  }
  if (std::signbit(x)) a = kPi - a;
  if (std::signbit(y)) a = -a;
  return static_cast<float>(a);
}

}  // namespace grazeling_core::stable_math
