/*
 * Checks the titles in English and Simplified Chinese, the names of the scene presets, and that
 * the embedded tables hold the same texts. One list of expected pairs serves both the title calls
 * and the table comparison. The language choice is process-wide, so the tests that call title
 * functions choose one first.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/lang/lang.h"
#include "core/lang/translation_table.h"
#include "core/scene.h"

namespace grazeling_core::lang {
namespace {

struct TitleCase {
  // A function rather than a string, so the title is made after the test has chosen a language; a
  // stored result would not follow the second choice.
  std::string (*title)();
  const char* english;
  const char* chinese;
};

// The last four scene ids reach scene_title's fallback; "Meadow-Dusk" does so because the
// comparison is case-sensitive.
const TitleCase kTitles[] = {
    {[] { return mood_title(Mood::Calm); }, "Calm", "平常"},
    {[] { return mood_title(Mood::Happy); }, "Happy", "开心"},
    {[] { return mood_title(Mood::Missing); }, "Missing You", "想你"},
    {[] { return mood_title(Mood::Tired); }, "Tired", "累了"},
    {[] { return mood_title(Mood::Busy); }, "Busy", "在忙"},
    {[] { return presence_title(Presence::Active); }, "At the computer", "在电脑前"},
    {[] { return presence_title(Presence::Away); }, "Away", "走开了"},
    {[] { return presence_title(Presence::Asleep); }, "Asleep", "睡了"},
    {[] { return scene_title("meadow-dusk"); }, "Meadow · Dusk", "草地 · 黄昏"},
    {[] { return scene_title("first-snow"); }, "First Snow · Day", "初雪 · 白天"},
    {[] { return scene_title("snow-dusk"); }, "First Snow · Dusk", "初雪 · 黄昏"},
    {[] { return scene_title("golden"); }, "Meadow · Day", "草地 · 白天"},
    {[] { return scene_title("day"); }, "Meadow · Day", "草地 · 白天"},
    {[] { return scene_title("Meadow-Dusk"); }, "Meadow · Day", "草地 · 白天"},
    {[] { return scene_title(""); }, "Meadow · Day", "草地 · 白天"},
};

TEST(Titles, InEnglishAndSimplifiedChinese) {
  choose_language({"en-US"});
  for (const TitleCase& c : kTitles) EXPECT_EQ(c.title(), c.english);
  choose_language({"zh-CN"});
  for (const TitleCase& c : kTitles) EXPECT_EQ(c.title(), c.chinese) << c.english;
}

TEST(Titles, ScenePresetsAreNamedByTheirIds) {
  choose_language({"en"});
  std::vector<std::string> offered;
  for (const scene::ScenePreset& preset : scene::scene_presets()) {
    offered.push_back(scene_title(preset));
  }
  // The comparison covers order as well, so rearranging the presets fails here.
  EXPECT_EQ(offered, (std::vector<std::string>{"Meadow · Day", "First Snow · Day", "Meadow · Dusk",
                                               "First Snow · Dusk"}));
  EXPECT_EQ(scene_title(scene::scene_preset("day")), "Meadow · Day");
  choose_language({"zh-Hans"});
  EXPECT_EQ(scene_title(scene::scene_preset("snow-dusk")), "初雪 · 黄昏");
}

// tr shows a missing key in English without any error, so a title reworded only in the code would
// go unnoticed in other languages; this test catches it.
TEST(Titles, EveryTitleIsAKeyOfTheTables) {
  const auto english =
      parse_translation_table(*find_embedded(embedded_lang_tables(), "en.json"));
  ASSERT_TRUE(english.has_value());
  const auto chinese =
      parse_translation_table(*find_embedded(embedded_lang_tables(), "zh-Hans.json"));
  ASSERT_TRUE(chinese.has_value());
  for (const TitleCase& c : kTitles) {
    EXPECT_TRUE(english->contains(c.english)) << c.english;
    const auto twin = chinese->find(std::string_view(c.english));
    // Stops here on a missing key, as the next line dereferences the iterator.
    ASSERT_NE(twin, chinese->end()) << c.english;
    EXPECT_EQ(twin->second, c.chinese) << "zh-Hans.json disagrees on " << c.english;
  }
}

}  // namespace
}  // namespace grazeling_core::lang
