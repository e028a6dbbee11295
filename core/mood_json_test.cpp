/*
 * Pins the accepted JSON forms of moods, presences and outfits, and the exact wording of several
 * errors. Texts go through the strict parser first and then through the readers, so a case marked
 * as failing is still well-formed JSON that the reader itself must refuse. The last test closes
 * the circle from writer to text and back.
 */
#include "core/mood_json.h"

#include <gtest/gtest.h>

#include "core/strict_json.h"

namespace grazeling_core {
namespace {

// value() throws when the text does not parse, so a mistyped literal ends the test instead of
// passing as a refused value.
nlohmann::json parse(std::string_view text) { return parse_strict_json(text).value(); }

TEST(MoodJson, WordsAndTheOneKeyObjectForm) {
  EXPECT_EQ(read_mood_json(parse(R"("missing")")), Mood::Missing);
  EXPECT_EQ(read_mood_json(parse(R"({"busy":null})")), Mood::Busy);
  EXPECT_EQ(read_presence_json(parse(R"("asleep")")), Presence::Asleep);
  // Names are matched by exact case, and the message lists the whole table, so adding or renaming
  // a mood changes this text.
  EXPECT_EQ(read_mood_json(parse(R"("Calm")")).error().message(),
            "unknown variant `Calm`, expected one of `calm`, `happy`, `missing`, `tired`, `busy`");
  EXPECT_EQ(read_mood_json(parse("3")).error().message(),
            "invalid type: integer `3`, expected variant identifier");
  // The object form needs a null value and exactly one key.
  EXPECT_FALSE(read_mood_json(parse(R"({"busy":1})")).has_value());
  EXPECT_FALSE(read_mood_json(parse(R"({"busy":null,"calm":null})")).has_value());
}

TEST(OutfitJson, ObjectAndArrayForms) {
  struct Case {
    const char* name;
    const char* text;
    // nullopt means that the read must fail, not that an empty outfit is expected.
    std::optional<Outfit> expected;
  };
  const Case cases[] = {
      {"object with a flower", R"({"wool":3,"flower":5,"scarf":true})", Outfit{3, 5, true}},
      {"flower null", R"({"wool":0,"flower":null,"scarf":false})", Outfit{0, std::nullopt, false}},
      {"flower missing, unknown key", R"({"scarf":true,"wool":255,"hat":[1]})",
       Outfit{255, std::nullopt, true}},
      {"array form", "[2,null,true]", Outfit{2, std::nullopt, true}},
      {"array form with a flower", "[2,4,false]", Outfit{2, 4, false}},
      {"wool missing", R"({"scarf":true})", std::nullopt},
      {"scarf missing", R"({"wool":1})", std::nullopt},
      {"wool above 255", R"({"wool":256,"scarf":true})", std::nullopt},
      {"negative wool", R"({"wool":-1,"scarf":true})", std::nullopt},
      {"wool as a float", R"({"wool":1.0,"scarf":true})", std::nullopt},
      {"scarf as a number", R"({"wool":1,"scarf":1})", std::nullopt},
      {"array too short", "[2,null]", std::nullopt},
      {"array too long", "[2,null,true,1]", std::nullopt},
      {"a string", R"("wool")", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = read_outfit_json(parse(c.text));
    if (c.expected) {
      // ASSERT leaves the test here, so the next line never dereferences a failed read.
      ASSERT_TRUE(read.has_value()) << read.error().message();
      EXPECT_EQ(*read, *c.expected);
    } else {
      EXPECT_FALSE(read.has_value());
    }
  }
  EXPECT_EQ(read_outfit_json(parse("[1]")).error().message(),
            "invalid length 1, expected struct Outfit with 3 elements");
  EXPECT_EQ(read_outfit_json(parse("true")).error().message(),
            "invalid type: boolean `true`, expected struct Outfit");
}

TEST(OutfitJson, WriterLeavesOutAMissingFlowerAndReadsBack) {
  std::string text;
  append_outfit_json(text, Outfit{4, std::nullopt, true});
  EXPECT_EQ(text, R"({"wool":4,"scarf":true})");
  // The writer appends and does not clear, so the old text has to go first.
  text.clear();
  append_outfit_json(text, Outfit{1, 2, false});
  EXPECT_EQ(text, R"({"wool":1,"flower":2,"scarf":false})");
  EXPECT_EQ(outfit_to_json(Outfit{1, 2, false}).dump(), text);
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(read_outfit_json(parse(text)), (Outfit{1, 2, false}));
}

}  // namespace
}  // namespace grazeling_core
