/*
 * Pins down what the table reader accepts and refuses: a flat object of strings becomes a map, and
 * the other inputs tried here yield an error that points at the trouble.
 */
#include "core/lang/translation_table.h"

#include <gtest/gtest.h>

namespace grazeling_core::lang {
namespace {

TEST(TranslationTable, ReadsAnObjectOfTexts) {
  const auto map = parse_translation_table(R"j({"Calm": "Ruhig", " (me)": " (ich)", "A": ""})j");
  ASSERT_TRUE(map.has_value()) << map.error();
  EXPECT_EQ(map->size(), 3u);
  EXPECT_EQ(map->at("Calm"), "Ruhig");
  EXPECT_EQ(map->at(" (me)"), " (ich)");
  EXPECT_EQ(map->at("A"), "");
  // Keys are matched byte for byte: the stored key begins with a space, so a probe without it
  // misses.
  EXPECT_EQ(map->find(std::string_view("(me)")), map->end());
}

TEST(TranslationTable, ALaterDuplicateReplacesAnEarlierOne) {
  const auto map = parse_translation_table(R"({"Calm": "first", "Calm": "second"})");
  ASSERT_TRUE(map.has_value()) << map.error();
  EXPECT_EQ(map->at("Calm"), "second");
}

TEST(TranslationTable, EmptyObjectIsAnEmptyTable) {
  const auto map = parse_translation_table("{}");
  ASSERT_TRUE(map.has_value());
  EXPECT_TRUE(map->empty());
}

TEST(TranslationTable, RefusesWhatIsNotAnObjectOfTexts) {
  struct Case {
    const char* name;
    std::string_view text;
    std::string_view error_part;
  };
  // The trailing comma and the empty text fail inside the parser, the array and the bare string
  // fail the object check, and the last three fail on a member's value.
  const Case cases[] = {
      {"malformed JSON", R"({"Calm": "Ruhig",})", "parse error"},
      {"empty input", "", "parse error"},
      {"an array", R"(["Calm"])", "array"},
      {"a text", R"("Calm")", "string"},
      {"a number value", R"({"Calm": 1})", "\"Calm\""},
      {"a null value", R"({"Calm": null})", "null"},
      {"a nested object", R"({"Calm": {"de": "Ruhig"}})", "object"},
  };
  for (const Case& c : cases) {
    const auto map = parse_translation_table(c.text);
    ASSERT_FALSE(map.has_value()) << c.name;
    // Looks for a fragment only, so the wording around it can change freely.
    EXPECT_NE(map.error().find(c.error_part), std::string::npos) << c.name << ": " << map.error();
  }
}

}  // namespace
}  // namespace grazeling_core::lang
