/*
 * Checks how language tags, in BCP 47 or POSIX form, become slot numbers, and how a list of
 * preferred tags becomes the process's language. Most expected slots are written as plain numbers,
 * so reordering the slot table makes these tests fail. The last test changes state shared by the
 * whole process, while the others only compute values.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/lang/lang.h"

namespace grazeling_core::lang {
namespace {

struct TagCase {
  const char* name;
  std::string_view tag;
  std::optional<LanguageSlot> slot;
};

// "zh-Hans-HK" splits into zh, hans and hk, and hans is tested before hk, so it gives slot 1.
// "-de" gives an empty first part and then de; only the first part names the language, so there is
// no match.
const TagCase kTagCases[] = {
    {"a BCP 47 region is ignored for English", "en-US", 0},
    {"a POSIX name is cut before its encoding", "en_GB.UTF-8", 0},
    {"a POSIX name is cut before its modifier", "de_DE@euro", 3},
    {"Austrian German is German", "de-AT", 3},
    {"letter case does not matter", "DE-de", 3},
    {"plain Chinese is Simplified", "zh", 1},
    {"mainland Chinese is Simplified", "zh-CN", 1},
    {"Taiwan is Traditional", "zh-TW", 2},
    {"Hong Kong is Traditional", "zh-HK", 2},
    {"Macao in POSIX form is Traditional", "zh_MO", 2},
    {"the Traditional script is Traditional", "zh-Hant-TW", 2},
    {"the Simplified script outranks a Traditional region", "zh-Hans-HK", 1},
    {"a script names Simplified in lower case too", "zh-hans", 1},
    {"Portuguese without a region is Portugal's", "pt", 10},
    {"Brazilian Portuguese", "pt-BR", 11},
    {"Brazilian Portuguese in POSIX form", "pt_BR.UTF-8", 11},
    {"French", "fr", 6},
    {"French of France", "fr-FR", 6},
    {"Canadian French", "fr-CA", 7},
    {"Canadian French in POSIX form", "fr_CA", 7},
    {"Norwegian is Bokmal", "no", 14},
    {"Nynorsk is Bokmal", "nn-NO", 14},
    {"Bokmal", "nb", 14},
    {"the old Hebrew code", "iw", 29},
    {"Hebrew of Israel", "he-IL", 29},
    {"Arabic", "ar-SA", 30},
    {"Turkish", "tr-TR", 31},
    {"Japanese in POSIX form", "ja_JP.UTF-8", 4},
    {"the C locale names no language", "C", std::nullopt},
    {"the C locale with an encoding", "C.UTF-8", std::nullopt},
    {"POSIX names no language", "POSIX", std::nullopt},
    {"Serbian has no slot", "sr-RS", std::nullopt},
    {"the empty tag", "", std::nullopt},
    {"a tag that starts with a separator", "-de", std::nullopt},
    {"an upper-case script still selects the slot", "ZH-HANT", 2},
};

TEST(MatchLanguageTag, Cases) {
  for (const TagCase& c : kTagCases) {
    EXPECT_EQ(match_language_tag(c.tag), c.slot) << c.name << ": \"" << c.tag << "\"";
  }
}

// Tags are lowered before matching, so those with capitals, such as zh-Hant, are found only if
// candidate_tag returns them in the table's own spelling.
TEST(MatchLanguageTag, EverySlotTagMatchesItsOwnSlot) {
  for (std::size_t slot = 0; slot < kLanguageSlotCount; ++slot) {
    EXPECT_EQ(match_language_tag(kLanguageTags[slot]), static_cast<LanguageSlot>(slot))
        << kLanguageTags[slot];
  }
}

TEST(FirstMatchingSlot, TakesTheFirstTagThatMatches) {
  // sr-RS has no slot and is skipped; de-DE gives 3 and wins over fr-FR, which would give 6.
  const std::vector<std::string> preferred = {"sr-RS", "de-DE", "fr-FR"};
  EXPECT_EQ(first_matching_slot(preferred), 3);
  EXPECT_EQ(first_matching_slot(std::vector<std::string>{}), kEnglishSlot);
  EXPECT_EQ(first_matching_slot(std::vector<std::string>{"sr-RS", "C"}), kEnglishSlot);
}

TEST(ChooseLanguage, SetsTheProcessSlot) {
  choose_language({"sr-RS", "de-DE", "fr-FR"});
  EXPECT_EQ(current_language_slot(), 3);
  EXPECT_EQ(ui_language_code(), "de");
  const std::vector<std::string> from_windows = {"fr-CA", "en-US"};
  choose_language(from_windows);
  EXPECT_EQ(ui_language_code(), "fr-CA");
  // An empty list replaces the earlier fr-CA choice with English, rather than keeping it.
  choose_language({});
  EXPECT_EQ(current_language_slot(), kEnglishSlot);
}

}  // namespace
}  // namespace grazeling_core::lang
