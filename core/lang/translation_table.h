#pragma once
// One language's translation table: English texts mapped to their translations.
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace grazeling_core::lang {

// Lets a table be probed with a string_view without building a std::string per lookup.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};

using TranslationMap = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

// Reads a table: one JSON object whose values are all texts. A later duplicate key replaces an
// earlier one. The error is the reader's description of what is wrong.
std::expected<TranslationMap, std::string> parse_translation_table(std::string_view json_text);

}  // namespace grazeling_core::lang
