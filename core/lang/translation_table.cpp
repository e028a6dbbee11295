/*
 * Turns JSON text into a lookup table by a full parse and then a copy of each member, handing back
 * the first problem found as an error value, with the JSON library's parse exceptions converted on
 * the way.
 */
#include "core/lang/translation_table.h"

#include <nlohmann/json.hpp>

namespace grazeling_core::lang {

std::expected<TranslationMap, std::string> parse_translation_table(std::string_view json_text) {
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(json_text);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (!parsed.is_object()) {
    return std::unexpected(std::string("expected an object of texts, found ") + parsed.type_name());
  }
  TranslationMap map;
  map.reserve(parsed.size());
  for (auto& [key, value] : parsed.items()) {
    if (!value.is_string()) {
      return std::unexpected("the value of \"" + key + "\" is " + value.type_name() +
                             ", not a text");
    }
    // The parsed object has already folded repeated keys, the later value winning, so a key
    // arrives here once.
    map.insert_or_assign(key, value.get_ref<std::string&>());
  }
  return map;
}

}  // namespace grazeling_core::lang
