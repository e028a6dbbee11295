/*
 * Compares the writer's whole output text for nested containers, for raw and escaped values, and
 * for numbers that need a decimal point or null.
 */
#include "net/json_writer.h"

#include <cmath>

#include <gtest/gtest.h>

namespace grazeling_net::json {
namespace {

TEST(JsonWriter, ObjectsAndArraysAreCompactWithCommasOnlyBetweenItems) {
  JsonWriter w;
  w.begin_object().key("a").integer(1).key("b").begin_array().boolean(true).null().end_array();
  w.key("c").begin_object().end_object().key("d").string("x\"").key("e").raw(R"({"f":[]})");
  w.key("g").begin_array().begin_array().end_array().number(0.5).number(1.0f).end_array();
  w.end_object();
  EXPECT_EQ(w.text(), R"({"a":1,"b":[true,null],"c":{},"d":"x\"","e":{"f":[]},"g":[[],0.5,1.0]})");
}

TEST(JsonWriter, NumbersKeepAPointAndNonFiniteOnesAreNull) {
  JsonWriter w;
  // The float overload is shortest at float precision, so 0.1f gives 0.1 and not the longer digits
  // of its double value.
  w.begin_array().number(12.0).number(std::nan("")).number(0.1f).end_array();
  EXPECT_EQ(w.text(), "[12.0,null,0.1]");
}

}  // namespace
}  // namespace grazeling_net::json
