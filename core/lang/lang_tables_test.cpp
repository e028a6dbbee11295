// Checks of the translation tables the build embeds: every table must read, carry exactly the
// English table's keys in its order, and keep each text's placeholders.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/lang/lang.h"
#include "core/lang/language_state.h"
#include "core/lang/translation_table.h"

namespace grazeling_core::lang {
namespace {

std::vector<std::string> expected_table_files() {
  std::vector<std::string> files;
  for (std::size_t slot = 0; slot < kLanguageSlotCount; ++slot) {
    std::string file = fmt::format("{}.json", table_tag(static_cast<LanguageSlot>(slot)));
    if (std::ranges::find(files, file) == files.end()) files.push_back(std::move(file));
  }
  return files;
}

// The top-level keys in the order the text holds them, duplicates included.
std::vector<std::string> keys_in_order(std::string_view json_text) {
  std::vector<std::string> keys;
  const nlohmann::json ignored = nlohmann::json::parse(
      json_text,
      [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (event == nlohmann::json::parse_event_t::key && depth == 1) {
          keys.push_back(parsed.get<std::string>());
        }
        return true;
      },
      /*allow_exceptions=*/false);
  (void)ignored;
  return keys;
}

std::size_t placeholder_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("{0}"); at != std::string_view::npos;
       at = text.find("{0}", at + 3)) {
    ++count;
  }
  return count;
}

std::string quoted_list(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += fmt::format("\n    \"{}\"", t);
  return out;
}

class LangTables : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::optional<std::string_view> text = find_embedded(embedded_lang_tables(), "en.json");
    ASSERT_TRUE(text.has_value()) << "en.json is not embedded";
    english_keys_ = keys_in_order(*text);
    ASSERT_FALSE(english_keys_.empty());
  }
  std::vector<std::string> english_keys_;
};

TEST_F(LangTables, EnglishTableMapsEveryKeyToItselfOnce) {
  const auto map = parse_translation_table(*find_embedded(embedded_lang_tables(), "en.json"));
  ASSERT_TRUE(map.has_value()) << map.error();
  EXPECT_EQ(map->size(), english_keys_.size()) << "en.json repeats a key";
  for (const auto& [key, value] : *map) EXPECT_EQ(key, value);
}

TEST_F(LangTables, EverySlotsTableIsEmbedded) {
  std::vector<std::string> missing;
  for (const std::string& file : expected_table_files()) {
    if (!find_embedded(embedded_lang_tables(), file)) missing.push_back(file);
  }
  EXPECT_TRUE(missing.empty()) << missing.size() << " of " << expected_table_files().size()
                               << " translation tables are missing from resources/lang:"
                               << quoted_list(missing);
}

TEST_F(LangTables, EveryEmbeddedFileIsASlotsTable) {
  const std::vector<std::string> expected = expected_table_files();
  for (const EmbeddedFile& file : embedded_lang_tables()) {
    EXPECT_TRUE(std::ranges::find(expected, file.name) != expected.end())
        << file.name << " belongs to no language slot (Canadian French reads fr.json)";
  }
}

TEST_F(LangTables, EveryEmbeddedTableReads) {
  for (const EmbeddedFile& file : embedded_lang_tables()) {
    const auto map = parse_translation_table(file.data);
    EXPECT_TRUE(map.has_value()) << file.name << ": " << map.error();
  }
}

TEST_F(LangTables, EveryEmbeddedTableHasTheEnglishKeysInTheirOrder) {
  const std::set<std::string> english(english_keys_.begin(), english_keys_.end());
  for (const EmbeddedFile& file : embedded_lang_tables()) {
    if (!parse_translation_table(file.data)) continue;  // reported by EveryEmbeddedTableReads
    const std::vector<std::string> keys = keys_in_order(file.data);
    std::vector<std::string> missing, extra, repeated;
    std::set<std::string> seen;
    for (const std::string& key : keys) {
      if (!seen.insert(key).second) repeated.push_back(key);
      if (!english.contains(key)) extra.push_back(key);
    }
    for (const std::string& key : english_keys_) {
      if (!seen.contains(key)) missing.push_back(key);
    }
    EXPECT_TRUE(missing.empty()) << file.name << " lacks" << quoted_list(missing);
    EXPECT_TRUE(extra.empty()) << file.name << " has keys en.json lacks" << quoted_list(extra);
    EXPECT_TRUE(repeated.empty()) << file.name << " repeats" << quoted_list(repeated);
    if (missing.empty() && extra.empty() && repeated.empty()) {
      const auto first_difference = std::ranges::mismatch(keys, english_keys_);
      EXPECT_TRUE(keys == english_keys_)
          << file.name << " holds its keys in another order, first \""
          << *first_difference.in1 << "\" where en.json has \"" << *first_difference.in2 << "\"";
    }
  }
}

TEST_F(LangTables, EveryTranslationKeepsItsPlaceholders) {
  for (const EmbeddedFile& file : embedded_lang_tables()) {
    const auto map = parse_translation_table(file.data);
    if (!map) continue;  // reported by EveryEmbeddedTableReads
    for (const auto& [key, value] : *map) {
      EXPECT_EQ(placeholder_count(value), placeholder_count(key))
          << file.name << ": \"" << key << "\" -> \"" << value << "\"";
    }
  }
}

TEST_F(LangTables, NoTranslationIsEmpty) {
  for (const EmbeddedFile& file : embedded_lang_tables()) {
    const auto map = parse_translation_table(file.data);
    if (!map) continue;
    for (const auto& [key, value] : *map) {
      EXPECT_FALSE(value.empty()) << file.name << ": \"" << key << "\" has no translation";
    }
  }
}

TEST_F(LangTables, EachSlotTranslatesFromItsOwnTable) {
  LanguageState state(embedded_lang_tables(), [](std::string_view) { return std::nullopt; });
  for (std::size_t slot = 2; slot < kLanguageSlotCount; ++slot) {
    const auto tag = table_tag(static_cast<LanguageSlot>(slot));
    const auto text = find_embedded(embedded_lang_tables(), fmt::format("{}.json", tag));
    if (!text) continue;  // reported by EverySlotsTableIsEmbedded
    const auto map = parse_translation_table(*text);
    if (!map || !map->contains("Calm")) continue;
    state.choose(static_cast<LanguageSlot>(slot));
    EXPECT_EQ(state.tr("平常", "Calm"), map->at("Calm")) << kLanguageTags[slot];
  }
}

TEST_F(LangTables, LangInJapaneseShowsTheShippedJapaneseTexts) {
  const LanguageState state(embedded_lang_tables(), [](std::string_view name) {
    return name == "LANG" ? std::optional<std::string>("ja_JP.UTF-8") : std::nullopt;
  });
  EXPECT_NE(state.tr("平常", "Calm"), "Calm");
  EXPECT_NE(state.tr("草地 · 白天", "Meadow · Day"), "Meadow · Day");
}

}  // namespace
}  // namespace grazeling_core::lang
