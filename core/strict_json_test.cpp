/*
 * Runs the strict JSON readers over hand-built inputs to pin what they refuse, how a refusal is
 * worded, and how numbers, key order and nesting come through. Refusals sit in a table that fixes
 * the error kind and, where the strict reader itself finds the fault, the byte offset. The other
 * tests compare messages or inspect the parsed value directly.
 */
#include "core/strict_json.h"

#include <string>

#include <gtest/gtest.h>

namespace grazeling_core {
namespace {

struct Refusal {
  const char* name;
  std::string text;
  JsonErrorKind kind;
  std::size_t position;  // kLibraryPosition: where the lexer stopped, its own business
};

// No input here can have a fault at this offset, so it marks the rows whose position is not
// compared.
constexpr std::size_t kLibraryPosition = SIZE_MAX;

// A duplicate is reported once the repeated key has been read: in {"a":1,"a":2} the second "a"
// fills bytes 7 to 9, so the offset is 10. Trailing text is reported at its first stray byte, such
// as 8 for the x in {"a":1} x.
TEST(StrictJson, RefusesWhatTheLibraryWouldAccept) {
  const Refusal cases[] = {
      {"duplicate key in the top object", R"({"a":1,"a":2})", JsonErrorKind::DuplicateKey, 10},
      {"duplicate key in a nested object", R"({"o":{"k":1,"k":1}})", JsonErrorKind::DuplicateKey,
       15},
      {"text after an object", R"({"a":1} x)", JsonErrorKind::TrailingText, 8},
      {"a second value", "[1][2]", JsonErrorKind::TrailingText, 3},
      {"letters straight after a number", "12abc", JsonErrorKind::TrailingText, 2},
      {"text after a string", R"("s" ,)", JsonErrorKind::TrailingText, 4},
      {"empty input", "", JsonErrorKind::Syntax, kLibraryPosition},
      {"only whitespace", "  \n", JsonErrorKind::Syntax, kLibraryPosition},
      {"unterminated object", R"({"a":1)", JsonErrorKind::Syntax, kLibraryPosition},
      {"comment", "// c\n1", JsonErrorKind::Syntax, kLibraryPosition},
      {"single quotes", "{'a':1}", JsonErrorKind::Syntax, kLibraryPosition},
      {"bad UTF-8 in a string", "\"\xC3\x28\"", JsonErrorKind::Syntax, kLibraryPosition},
      {"NaN literal", "NaN", JsonErrorKind::Syntax, kLibraryPosition},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = parse_strict_ordered_json(c.text);
    // Must stop the test on a value, since error() may only be called when the expected holds an
    // error.
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().kind, c.kind) << parsed.error().message();
    if (c.position != kLibraryPosition) {
      EXPECT_EQ(parsed.error().position, c.position) << parsed.error().message();
    }
    EXPECT_FALSE(parse_strict_json(c.text).has_value());
  }
}

TEST(StrictJson, ErrorTextsSayWhatWasWrong) {
  EXPECT_EQ(parse_strict_json(R"({"k":1,"k":2})").error().message(),
            "duplicate key \"k\" at byte 10");
  EXPECT_EQ(parse_strict_json("{} x").error().message(),
            "unexpected text after the JSON value at byte 3");
  // The offset lies just past the bracket that breaks the limit: the second [ is byte 1, which
  // gives 2.
  EXPECT_EQ(parse_strict_json("[[1]]", {.max_depth = 1}).error().message(),
            "JSON nested deeper than 1 levels at byte 2");
  const std::string syntax = parse_strict_json("[1,]").error().message();
  EXPECT_TRUE(syntax.starts_with("invalid JSON at byte 4: parse error")) << syntax;
}

TEST(StrictJson, KeepsSixtyFourBitIntegersExact) {
  const auto parsed =
      parse_strict_json(R"([18446744073709551615, -9223372036854775808, 9007199254740993, -0])");
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  const nlohmann::json& v = *parsed;
  EXPECT_TRUE(v[0].is_number_unsigned());
  EXPECT_EQ(v[0].get<std::uint64_t>(), 18446744073709551615ULL);
  EXPECT_TRUE(v[1].is_number_integer());
  EXPECT_EQ(v[1].get<std::int64_t>(), INT64_MIN);
  EXPECT_EQ(v[2].get<std::uint64_t>(), 9007199254740993ULL);  // not representable as a double
  EXPECT_FALSE(v[3].is_number_float());
}

TEST(StrictJson, IntegersBeyondSixtyFourBitsAreReadAsNumbers) {
  // A time field takes any JSON number; integer fields refuse these as floats.
  const auto parsed = parse_strict_json("[18446744073709551616, -9223372036854775809]");
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  EXPECT_TRUE((*parsed)[0].is_number_float());
  // The first literal is 2^64, which a double holds exactly. The second rounds to -2^63, and so
  // does the constant it is compared with.
  EXPECT_EQ((*parsed)[0].get<double>(), 18446744073709551616.0);
  EXPECT_TRUE((*parsed)[1].is_number_float());
  EXPECT_EQ((*parsed)[1].get<double>(), -9223372036854775809.0);
}

TEST(StrictJson, ReadsFloatsAndKeepsKeyOrder) {
  const auto parsed = parse_strict_ordered_json(" {\"z\":1.5e0,\"a\":[true,null,\"x\"],\"m\":{}} \n");
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  // dump() writes keys in stored order, so z ahead of a and m shows that nothing was sorted.
  EXPECT_EQ(parsed->dump(), R"({"z":1.5,"a":[true,null,"x"],"m":{}})");
  EXPECT_TRUE((*parsed)["z"].is_number_float());
}

// Keys are compared within one object only; neither a sibling nor an object nested under the same
// name makes a duplicate.
TEST(StrictJson, SameKeyInSiblingObjectsIsFine) {
  EXPECT_TRUE(parse_strict_json(R"([{"a":1},{"a":2}])").has_value());
  EXPECT_TRUE(parse_strict_json(R"({"a":{"a":{"a":1}}})").has_value());
}

TEST(StrictJson, NestingLimitCountsContainers) {
  const std::string deep = std::string(64, '[') + std::string(64, ']');
  EXPECT_TRUE(parse_strict_json(deep).has_value());
  const std::string deeper = std::string(65, '[') + std::string(65, ']');
  const auto refused = parse_strict_json(deeper);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, JsonErrorKind::TooDeep);
  // A very deep input is refused without recursing through it.
  const std::string huge = std::string(1'000'000, '[');
  // This input is also unterminated, so the kind shows that the limit is applied at the 65th
  // bracket, before the end of the text is reached.
  EXPECT_EQ(parse_strict_json(huge).error().kind, JsonErrorKind::TooDeep);
  EXPECT_TRUE(parse_strict_json("[[1]]", {.max_depth = 2}).has_value());
}

}  // namespace
}  // namespace grazeling_core
