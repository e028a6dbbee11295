/*
 * Fixes the stored form of a membership: the exact text written, the variants still read, and the
 * inputs refused.
 */
#include "net/circle_keep.h"

#include <gtest/gtest.h>

namespace grazeling_net::circle {
namespace {

// Given in lower case while the expected text is upper case, so the tests show that the case of
// the input is not kept.
const CircleKeep kKeep{*grazeling_core::parse_uuid("6b29fc40-ca47-1c67-b31d-00dd010662da"),
                       "acc-1", true, "p-0123456789ab"};
constexpr std::string_view kKeepText =
    R"({"secret":"6B29FC40-CA47-1C67-B31D-00DD010662DA","access":"acc-1","owner":true,)"
    R"("me":"p-0123456789ab"})";

TEST(CircleKeep, WritesCompactJsonInTheFixedOrderAndReadsItBack) {
  EXPECT_EQ(circle_keep_json(kKeep), kKeepText);
  EXPECT_EQ(parse_circle_keep(kKeepText), kKeep);
  EXPECT_EQ(circle_room_text(kKeep.secret), "circle/6B29FC40-CA47-1C67-B31D-00DD010662DA");
}

TEST(CircleKeep, ReadsOtherOrdersExtraKeysAndTheArrayForm) {
  // The first text has another key order, a secret without dashes and an extra nested key. The
  // second is the array form with spaces around it. Both must equal the same membership.
  const char* accepted[] = {
      R"({"me":"p-0123456789ab","owner":true,"access":"acc-1",)"
      R"("secret":"6b29fc40ca471c67b31d00dd010662da","later":{"x":1}})",
      R"( ["6B29FC40-CA47-1C67-B31D-00DD010662DA","acc-1",true,"p-0123456789ab"] )",
  };
  for (const char* text : accepted) EXPECT_EQ(parse_circle_keep(text), kKeep) << text;
}

TEST(CircleKeep, RefusesEverythingElse) {
  // Most entries spoil one thing in an otherwise readable text, so a failure points at one rule.
  // With three values the array lacks the member id, which has no default.
  const struct {
    const char* name;
    const char* text;
  } refused[] = {
      {"no owner", R"({"secret":"6B29FC40-CA47-1C67-B31D-00DD010662DA","access":"a","me":"m"})"},
      {"secret not a UUID", R"({"secret":"nope","access":"a","owner":false,"me":"m"})"},
      {"owner not a boolean",
       R"({"secret":"6B29FC40-CA47-1C67-B31D-00DD010662DA","access":"a","owner":1,"me":"m"})"},
      {"access null",
       R"({"secret":"6B29FC40-CA47-1C67-B31D-00DD010662DA","access":null,"owner":true,"me":"m"})"},
      {"repeated key", R"({"secret":"6B29FC40-CA47-1C67-B31D-00DD010662DA","access":"a",)"
                       R"("owner":true,"me":"m","me":"n"})"},
      {"text after the value",
       R"({"secret":"6B29FC40-CA47-1C67-B31D-00DD010662DA","access":"a","owner":true,"me":"m"}x)"},
      {"three values", R"(["6B29FC40-CA47-1C67-B31D-00DD010662DA","a",true])"},
      {"not JSON", "circle"},
      {"a number", "7"},
  };
  for (const auto& c : refused) EXPECT_FALSE(parse_circle_keep(c.text)) << c.name;
}

}  // namespace
}  // namespace grazeling_net::circle
