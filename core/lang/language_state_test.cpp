/*
 * Exercises LanguageState with small in-memory tables and injected environment readers, so results
 * depend neither on the machine's LANG nor on the shipped translations. Each test builds its own
 * state, since a default slot and a parsed table stay fixed once taken. The read and parse
 * counters show what lazy loading did or skipped, which the returned text alone would not reveal.
 */
#include "core/lang/language_state.h"

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace grazeling_core::lang {
namespace {

// The states keep only a span over this array, so it lives at namespace scope. There is no file
// for fr-CA or tr, which two tests below rely on.
const EmbeddedFile kTables[] = {
    {"ja.json", R"({"Calm": "穏やか", "Back to Desktop": "デスクトップに戻る"})"},
    {"fr.json", R"({"Calm": "Calme"})"},
    {"de.json", R"({"Calm": "Ruhig", "{0} min ago": "vor {0} Min."})"},
    {"ar.json", R"({"Calm": "هادئ"})"},
    // Tables the English and Simplified Chinese slots must never read.
    {"en.json", R"({"Calm": "not from the table"})"},
    {"zh-Hans.json", R"({"Calm": "not from the table"})"},
};

// An environment the test writes; counts how often LANG is read.
struct FakeEnvironment {
  std::map<std::string, std::string, std::less<>> values;
  // Shared, so that copies of the reader count into the same number as env.reads.
  std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);

  EnvironmentReader reader() const {
    // The values are copied here, so a variable must be set before reader is called.
    return [values = values, reads = reads](std::string_view name) -> std::optional<std::string> {
      reads->fetch_add(1);
      const auto found = values.find(name);
      if (found == values.end()) return std::nullopt;
      return found->second;
    };
  }
};

EnvironmentReader lang_is(std::optional<std::string> value) {
  return [value](std::string_view name) -> std::optional<std::string> {
    return name == "LANG" ? value : std::nullopt;
  };
}

TEST(LanguageState, DefaultSlotComesFromLang) {
  struct Case {
    const char* name;
    std::optional<std::string> lang;
    LanguageSlot slot;
  };
  // Values that match no slot tag end in English: "C" is lowered to "c", which no tag equals, so
  // value_or supplies the default.
  const Case cases[] = {
      {"Japanese POSIX locale", "ja_JP.UTF-8", 4},
      {"unset", std::nullopt, kEnglishSlot},
      {"the C locale", "C", kEnglishSlot},
      {"a language without a slot", "sr_RS.UTF-8", kEnglishSlot},
      {"empty", "", kEnglishSlot},
  };
  for (const Case& c : cases) {
    const LanguageState state(kTables, lang_is(c.lang));
    EXPECT_EQ(state.current(), c.slot) << c.name;
  }
}

TEST(LanguageState, LangInJapaneseTranslatesIntoJapanese) {
  const LanguageState state(kTables, lang_is("ja_JP.UTF-8"));
  EXPECT_EQ(state.tr("平常", "Calm"), "穏やか");
  EXPECT_EQ(state.language_code(), "ja");
}

TEST(LanguageState, LangUnsetOrCTranslatesIntoEnglish) {
  const LanguageState unset(kTables, lang_is(std::nullopt));
  const LanguageState c_locale(kTables, lang_is("C"));
  EXPECT_EQ(unset.tr("平常", "Calm"), "Calm");
  EXPECT_EQ(c_locale.tr("平常", "Calm"), "Calm");
}

TEST(LanguageState, ChosenSlotOutranksLangAndIsNotReadFromTheEnvironment) {
  FakeEnvironment env;
  env.values["LANG"] = "ja_JP.UTF-8";
  LanguageState state(kTables, env.reader());
  state.choose(3);
  EXPECT_EQ(state.tr("平常", "Calm"), "Ruhig");
  // Zero because current returns the chosen slot before it reaches the code that reads LANG.
  EXPECT_EQ(env.reads->load(), 0);
  state.choose(6);  // a later choice replaces the first
  EXPECT_EQ(state.tr("平常", "Calm"), "Calme");
}

TEST(LanguageState, EnglishAndSimplifiedChineseNeverReadATable) {
  LanguageState state(kTables, lang_is(std::nullopt));
  state.choose(kEnglishSlot);
  EXPECT_EQ(state.tr("平常", "Calm"), "Calm");
  state.choose(kSimplifiedChineseSlot);
  EXPECT_EQ(state.tr("平常", "Calm"), "平常");
  // Both slots return one of the arguments before table is called, so nothing is parsed.
  EXPECT_EQ(state.tables_parsed(), 0u);
}

TEST(LanguageState, TextMissingFromTheTableComesOutInEnglish) {
  LanguageState state(kTables, lang_is(std::nullopt));
  state.choose(4);
  EXPECT_EQ(state.tr("桌面", "Not a key"), "Not a key");
  // Only whole keys match.
  EXPECT_EQ(state.tr("", "Calm "), "Calm ");
  EXPECT_EQ(state.tr("", "Back to"), "Back to");
}

TEST(LanguageState, PlaceholderSurvivesTranslation) {
  LanguageState state(kTables, lang_is(std::nullopt));
  state.choose(3);
  EXPECT_EQ(state.tr("{0} 分钟前", "{0} min ago"), "vor {0} Min.");
}

TEST(LanguageState, CanadianFrenchReadsTheFrenchTable) {
  LanguageState state(kTables, lang_is(std::nullopt));
  // Slot 7 has the tag fr-CA, but its texts come from fr.json, so the table's tag and the reported
  // code differ.
  state.choose(7);
  EXPECT_EQ(state.tr("平常", "Calm"), "Calme");
  EXPECT_EQ(state.language_code(), "fr-CA");
}

TEST(LanguageState, SlotWithoutATableShowsEnglish) {
  LanguageState state(kTables, lang_is(std::nullopt));
  // Slot 31 is Turkish; with no tr.json its map stays empty and each lookup falls back to the
  // English argument.
  state.choose(31);
  EXPECT_EQ(state.tr("平常", "Calm"), "Calm");
}

TEST(LanguageState, OutOfRangeChoiceIsEnglish) {
  // LANG names Japanese so that an ignored choice would show as slot 4 instead of English.
  LanguageState state(kTables, lang_is("ja_JP"));
  state.choose(200);
  EXPECT_EQ(state.current(), kEnglishSlot);
}

TEST(LanguageState, RightToLeftOnlyForHebrewAndArabic) {
  LanguageState state(kTables, lang_is(std::nullopt));
  for (std::size_t slot = 0; slot < kLanguageSlotCount; ++slot) {
    state.choose(static_cast<LanguageSlot>(slot));
    // Derived from the tags, so moving Hebrew or Arabic to another slot without updating the slot
    // constants fails here.
    const bool expected = kLanguageTags[slot] == "ar" || kLanguageTags[slot] == "he";
    EXPECT_EQ(state.is_right_to_left(), expected) << kLanguageTags[slot];
    EXPECT_EQ(state.language_code(), kLanguageTags[slot]);
  }
}

TEST(LanguageState, RightToLeftFromLang) {
  EXPECT_TRUE(LanguageState(kTables, lang_is("he_IL.UTF-8")).is_right_to_left());
  EXPECT_TRUE(LanguageState(kTables, lang_is("iw")).is_right_to_left());
  EXPECT_FALSE(LanguageState(kTables, lang_is("fr_CA.UTF-8")).is_right_to_left());
}

TEST(LanguageState, ManyThreadsShareOneDefaultSlotAndOneTable) {
  FakeEnvironment env;
  env.values["LANG"] = "ar_SA.UTF-8";
  const LanguageState state(kTables, env.reader());
  constexpr int kThreads = 8;
  constexpr int kLookups = 2000;
  std::atomic<int> ready{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      ready.fetch_add(1);
      // Each thread waits until all eight have started, so that their first lookups compete for
      // the once flags.
      while (ready.load() < kThreads) {
      }
      for (int i = 0; i < kLookups; ++i) {
        if (state.tr("平常", "Calm") != "هادئ") wrong.fetch_add(1);
        if (state.tr("", "Not a key") != "Not a key") wrong.fetch_add(1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  // Out of 8 x 2000 x 2 = 32000 lookups, one read LANG and one parsed ar.json; the rest reused the
  // results.
  EXPECT_EQ(env.reads->load(), 1);
  EXPECT_EQ(state.tables_parsed(), 1u);
}

}  // namespace
}  // namespace grazeling_core::lang
