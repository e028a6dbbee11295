#include "core/json_read.h"

#include <gtest/gtest.h>

#include "core/mood_json.h"
#include "core/strict_json.h"

namespace grazeling_core {
namespace {

// A value built in code from a signed integer is held as a signed number, however small.
TEST(JsonRead, UnsignedReadersTakeNonNegativeSignedValues) {
  EXPECT_EQ(read_json_u64(nlohmann::json(std::int64_t{5})), 5u);
  EXPECT_EQ(read_json_u64(nlohmann::json(std::int64_t{0})), 0u);
  EXPECT_EQ(read_json_u8(nlohmann::json(255)), 255);
  // "-0" is a JSON integer whose value is 0.
  EXPECT_EQ(read_json_u64(parse_strict_json("-0").value()), 0u);

  nlohmann::json outfit;
  outfit["wool"] = 3;
  outfit["flower"] = 1;
  outfit["scarf"] = true;
  EXPECT_EQ(read_outfit_json(outfit), (Outfit{3, 1, true}));
}

TEST(JsonRead, UnsignedReadersRefuseNegativesAndOtherTypes) {
  EXPECT_EQ(read_json_u64(nlohmann::json(-1)).error().message(),
            "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(read_json_u64(nlohmann::json(1.0)).error().message(),
            "invalid type: floating point `1`, expected u64");
  EXPECT_FALSE(read_json_u8(nlohmann::json(256)).has_value());
  EXPECT_FALSE(read_json_u8(nlohmann::json(-1)).has_value());
}

}  // namespace
}  // namespace grazeling_core
