#include "net/json_writer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace grazeling_net::json {
namespace {

TEST(JsonWriter, ObjectsAndArraysAreCompactWithCommasOnlyBetweenItems) {
  JsonWriter w;
  w.begin_object().key("a").integer(1).key("b").begin_array().boolean(true).null().end_array();
  w.key("c").begin_object().end_object().key("d").string("x").end_object();
  EXPECT_EQ(w.text(), R"({"a":1,"b":[true,null],"c":{},"d":"x"})");
}

TEST(JsonWriter, StringsEscapeOnlyWhatJsonRequires) {
  JsonWriter w;
  w.string("q\" b\\ \n\t\r\b\f \x01 \x1f / caf\xc3\xa9");
  EXPECT_EQ(w.text(), "\"q\\\" b\\\\ \\n\\t\\r\\b\\f \\u0001 \\u001f / caf\xc3\xa9\"");
}

struct NumberCase {
  const char* name;
  double value;
  const char* text;
};

TEST(JsonWriter, DoublesAreShortestWithAPointOrExponent) {
  const std::vector<NumberCase> cases = {
      {"one half", 0.5, "0.5"},
      {"one", 1.0, "1.0"},
      {"twelve", 12.0, "12.0"},
      {"negative zero", -0.0, "-0.0"},
      {"a unix time with fraction", 1767139200.25, "1767139200.25"},
      {"tenth", 0.1, "0.1"},
      {"large", 1e20, "1e+20"},
      {"not a number", std::nan(""), "null"},
      {"infinity", std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    JsonWriter w;
    w.number(c.value);
    EXPECT_EQ(w.text(), c.text) << c.name;
  }
}

TEST(JsonWriter, FloatsAreShortestAtSinglePrecision) {
  JsonWriter w;
  w.begin_array().number(0.1f).number(-1.0f).number(0.33333334f).end_array();
  EXPECT_EQ(w.text(), "[0.1,-1.0,0.33333334]");
}

TEST(JsonWriter, DoublesReadBackExactly) {
  std::uint64_t state = 42;
  for (int i = 0; i < 2000; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    double v;
    const std::uint64_t bits = state;
    static_assert(sizeof v == sizeof bits);
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    JsonWriter w;
    w.number(v);
    EXPECT_EQ(std::strtod(w.text().c_str(), nullptr), v) << w.text();
  }
}

}  // namespace
}  // namespace grazeling_net::json
