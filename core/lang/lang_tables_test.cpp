// Checks of the translation tables the build embeds: every table must read, carry exactly the
// English table's keys in its order, keep each text's placeholders, and hold every text the
// program's sources hand to `tr`.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/lang/lang.h"
#include "core/lang/language_state.h"
#include "core/lang/translation_table.h"
#include "core/white_space.h"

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


// A text the sources hand to `tr`, and where.
struct SourceText {
  std::string english;
  std::string where;
};

// Every call of `tr`, direct or through a table of pairs or a helper, carries its text as two
// neighbouring literal arguments: the Chinese twin (it holds CJK characters) and the English
// text (it holds none). Finding those pairs in the sources finds every text without a hand list.
class LiteralPairs {
 public:
  LiteralPairs(std::string_view source, std::string where) : src_(source), where_(std::move(where)) {}

  std::vector<SourceText> texts() {
    // The source as tokens: a run of adjacent literals is one text; a comma is kept; anything
    // else breaks a pair.
    struct Token {
      enum Kind { Literal, Comma, Other } kind;
      std::string text;
      int line;
    };
    std::vector<Token> tokens;
    while (at_ < src_.size()) {
      const char c = src_[at_];
      if (c == '\n') { ++line_; ++at_; continue; }
      if (c == ' ' || c == '\t' || c == '\r') { ++at_; continue; }
      if (src_.substr(at_, 2) == "//") { skip_to('\n'); continue; }
      if (src_.substr(at_, 2) == "/*") { skip_block_comment(); continue; }
      if (c == 'R' && src_.substr(at_, 2) == "R\"") { skip_raw_string(); tokens.push_back({Token::Other, {}, line_}); continue; }
      if (c == '"') {
        const int line = line_;
        std::string text = read_literal('"');
        if (!tokens.empty() && tokens.back().kind == Token::Literal) {
          tokens.back().text += text;
        } else {
          tokens.push_back({Token::Literal, std::move(text), line});
        }
        continue;
      }
      if (c == '\'') { (void)read_literal('\''); tokens.push_back({Token::Other, {}, line_}); continue; }
      if (c == ',') { tokens.push_back({Token::Comma, {}, line_}); ++at_; continue; }
      // An identifier or number is one token (so the u8 of u8"" does not split a literal run
      // from its comma); any other character is one token of its own.
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
        while (at_ < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[at_])) || src_[at_] == '_')) ++at_;
        if (at_ < src_.size() && src_[at_] == '"') continue;  // a literal's prefix
      } else {
        ++at_;
      }
      tokens.push_back({Token::Other, {}, line_});
    }
    std::vector<SourceText> found;
    for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
      if (tokens[i].kind != Token::Literal || tokens[i + 1].kind != Token::Comma ||
          tokens[i + 2].kind != Token::Literal) {
        continue;
      }
      const bool first_cjk = has_cjk(tokens[i].text);
      const bool second_cjk = has_cjk(tokens[i + 2].text);
      if (first_cjk == second_cjk) continue;
      const Token& english = first_cjk ? tokens[i + 2] : tokens[i];
      found.push_back({english.text, fmt::format("{}:{}", where_, english.line)});
    }
    return found;
  }

 private:
  // CJK ideographs, kana, hangul and the full-width forms: all sit at U+3000 and above, where
  // no English text of the program reaches (its "…", "—", "·" and quotes lie below).
  static bool has_cjk(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      const auto b = static_cast<unsigned char>(utf8[i]);
      if (b >= 0xE3 && b <= 0xED) return true;   // three-byte forms from U+3000 to U+DFFF
      if (b == 0xEF && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0xBC) {
        return true;  // U+FF00 and above
      }
    }
    return false;
  }

  void skip_to(char end) {
    while (at_ < src_.size() && src_[at_] != end) ++at_;
  }
  void skip_block_comment() {
    at_ += 2;
    while (at_ < src_.size() && src_.substr(at_, 2) != "*/") {
      if (src_[at_] == '\n') ++line_;
      ++at_;
    }
    at_ += 2;
  }
  void skip_raw_string() {
    at_ += 2;
    const std::size_t open = src_.find('(', at_);
    const std::string close = fmt::format("){}\"", src_.substr(at_, open - at_));
    const std::size_t end = src_.find(close, open);
    for (std::size_t i = at_; i < std::min(end, src_.size()); ++i) line_ += src_[i] == '\n';
    at_ = end == std::string_view::npos ? src_.size() : end + close.size();
  }
  // Reads a quoted literal from its opening quote, decoding the escapes the sources use.
  std::string read_literal(char quote) {
    std::string text;
    ++at_;
    while (at_ < src_.size() && src_[at_] != quote) {
      char c = src_[at_++];
      if (c == '\\' && at_ < src_.size()) {
        const char e = src_[at_++];
        if (e == 'u' || e == 'U') {
          const std::size_t digits = e == 'u' ? 4 : 8;
          append_utf8(text, static_cast<char32_t>(std::stoul(std::string(src_.substr(at_, digits)), nullptr, 16)));
          at_ += digits;
          continue;
        }
        c = e == 'n' ? '\n' : e == 't' ? '\t' : e;
      }
      text += c;
    }
    ++at_;
    return text;
  }


  std::string_view src_;
  std::string where_;
  std::size_t at_ = 0;
  int line_ = 1;
};

std::vector<SourceText> texts_handed_to_tr() {
  namespace fs = std::filesystem;
  const fs::path root = GRAZELING_SOURCE_DIR;
  std::vector<SourceText> texts;
  for (const char* folder : {"app", "core", "net", "render"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const fs::path& path = entry.path();
      const std::string name = path.filename().string();
      if (!entry.is_regular_file()) continue;
      if (path.extension() != ".cpp" && path.extension() != ".h") continue;
      // Tests hold Chinese and English side by side for their own checks.
      if (name.ends_with("_test.cpp") || name.ends_with("_bench.cpp")) continue;
      std::ifstream in(path, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      const std::string source = text.str();
      const std::string where = fs::relative(path, root).generic_string();
      for (SourceText& t : LiteralPairs(source, where).texts()) texts.push_back(std::move(t));
    }
  }
  return texts;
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

TEST_F(LangTables, EveryTableHoldsEveryTextTheSourcesTranslate) {
  const std::vector<SourceText> texts = texts_handed_to_tr();
  // The scan must see the program's texts, or it would pass over sources it cannot read.
  ASSERT_TRUE(std::ranges::any_of(texts, [](const SourceText& t) { return t.english == "Calm"; }))
      << "no call of tr found under " << GRAZELING_SOURCE_DIR;
  for (const EmbeddedFile& file : embedded_lang_tables()) {
    const auto map = parse_translation_table(file.data);
    if (!map) continue;  // reported by EveryEmbeddedTableReads
    std::string missing;
    for (const SourceText& t : texts) {
      if (!map->contains(t.english)) missing += fmt::format("\n    \"{}\" ({})", t.english, t.where);
    }
    EXPECT_TRUE(missing.empty()) << file.name << " lacks" << missing;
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
