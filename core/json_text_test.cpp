/*
 * Checks the exact text that the JSON appenders produce, then feeds floats and an escaped string
 * through the strict parser to confirm that the values survive the round trip.
 */
#include "core/json_text.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/strict_json.h"

namespace grazeling_core {
namespace {

std::string f32(float v) {
  std::string s;
  append_json_f32(s, v);
  return s;
}
std::string f64(double v) {
  std::string s;
  append_json_f64(s, v);
  return s;
}

TEST(JsonText, FloatsInShortestFormWithAPoint) {
  EXPECT_EQ(f32(0.5f), "0.5");
  EXPECT_EQ(f32(1.0f), "1.0");
  // The sign of negative zero is kept: "-0" has neither point nor exponent, so it gains ".0".
  EXPECT_EQ(f32(-0.0f), "-0.0");
  EXPECT_EQ(f32(0.1f), "0.1");
  EXPECT_EQ(f32(1.65f), "1.65");
  EXPECT_EQ(f32(1e20f), "1e+20");
  EXPECT_EQ(f32(std::numeric_limits<float>::quiet_NaN()), "null");
  EXPECT_EQ(f32(-std::numeric_limits<float>::infinity()), "null");
  EXPECT_EQ(f64(0.1), "0.1");
  EXPECT_EQ(f64(2.0), "2.0");
  EXPECT_EQ(f64(1.0000001), "1.0000001");
  EXPECT_EQ(f64(std::numeric_limits<double>::infinity()), "null");
}

TEST(JsonText, FloatsReadBackExactly) {
  const float samples[] = {0.1f, 1.0f / 3.0f, 123456.789f, 1e-30f, 3.4028235e38f, -7.25f};
  for (const float v : samples) {
    const auto parsed = parse_strict_json(f32(v));
    ASSERT_TRUE(parsed.has_value()) << f32(v);
    // The parser yields a double, so the value is narrowed before the comparison; the text is only
    // exact at float precision, and 0.1 as a double differs from 0.1f.
    EXPECT_EQ(static_cast<float>(parsed->get<double>()), v) << f32(v);
  }
}

TEST(JsonText, StringsEscapeOnlyWhatJsonRequires) {
  std::string s;
  // The length 11 counts bytes, with the last two forming one two-byte UTF-8 character. The slash
  // and that character must come out unescaped.
  append_json_string(s, std::string("a\"b\\c\n\x01\x1f/\xC3\xA9", 11));
  EXPECT_EQ(s, "\"a\\\"b\\\\c\\n\\u0001\\u001f/\xC3\xA9\"");
  const auto parsed = parse_strict_json(s);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->get<std::string>(), std::string("a\"b\\c\n\x01\x1f/\xC3\xA9", 11));
}

TEST(JsonText, Integers) {
  std::string s;
  append_json_u64(s, UINT64_MAX);
  // The appenders add no separator, so the second number simply continues the same string.
  s += ',';
  append_json_i64(s, INT64_MIN);
  EXPECT_EQ(s, "18446744073709551615,-9223372036854775808");
}

}  // namespace
}  // namespace grazeling_core
