/*
 * Reads and writes moods, presences and outfits as JSON. The readers are templates, so the sorted
 * and the ordered nlohmann types share one body, and the public overloads only pick the type. Each
 * step returns its value or an error, and the first error ends the read. The two outfit writers
 * produce the same keys in the same order.
 */
#include "core/mood_json.h"

#include <span>

#include "core/json_text.h"

namespace grazeling_core {
namespace {

template <typename Json>
JsonRead<Mood> read_mood(const Json& v) {
  // The helper reduces both accepted forms to the bare word, which is then looked up in the name
  // table whose positions are the enum values.
  auto word = read_json_variant_word(v);
  if (!word) return std::unexpected(word.error());
  return read_json_enum<Mood>(*word, kMoodJsonNames);
}

template <typename Json>
JsonRead<Presence> read_presence(const Json& v) {
  auto word = read_json_variant_word(v);
  if (!word) return std::unexpected(word.error());
  return read_json_enum<Presence>(*word, kPresenceJsonNames);
}

// Null and a number are both good results here: null gives an empty optional, and only a failed
// number read gives an error.
template <typename Json>
JsonRead<std::optional<std::uint8_t>> read_flower(const Json& v) {
  if (v.is_null()) return std::optional<std::uint8_t>();
  auto b = read_json_u8(v);
  if (!b) return std::unexpected(b.error());
  return std::optional<std::uint8_t>(*b);
}

template <typename Json>
JsonRead<Outfit> read_outfit(const Json& v) {
  Outfit outfit;
  if (v.is_array()) {
    // The length is checked before indexing, because reading past the end of a const array is
    // undefined in nlohmann. The flower's place must therefore be filled, with null for none.
    if (v.size() != 3) return std::unexpected(invalid_length(v.size(), "struct Outfit with 3 elements"));
    auto wool = read_json_u8(v[0]);
    if (!wool) return std::unexpected(wool.error());
    auto flower = read_flower(v[1]);
    if (!flower) return std::unexpected(flower.error());
    auto scarf = read_json_bool(v[2]);
    if (!scarf) return std::unexpected(scarf.error());
    return Outfit{*wool, *flower, *scarf};
  }
  if (!v.is_object()) return std::unexpected(invalid_type(v, "struct Outfit"));
  // Zero wool and no scarf are valid values, so the defaults in outfit cannot tell a missing key
  // from a given one. The flower needs no flag, as absent is one of its values.
  bool has_wool = false;
  bool has_scarf = false;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (it.key() == "wool") {
      auto wool = read_json_u8(it.value());
      if (!wool) return std::unexpected(in_field("wool", wool.error()));
      outfit.wool = *wool;
      has_wool = true;
    } else if (it.key() == "flower") {
      auto flower = read_flower(it.value());
      if (!flower) return std::unexpected(in_field("flower", flower.error()));
      outfit.flower = *flower;
    } else if (it.key() == "scarf") {
      auto scarf = read_json_bool(it.value());
      if (!scarf) return std::unexpected(in_field("scarf", scarf.error()));
      outfit.scarf = *scarf;
      has_scarf = true;
    }
  }
  if (!has_wool) return std::unexpected(missing_field("wool"));
  if (!has_scarf) return std::unexpected(missing_field("scarf"));
  return outfit;
}

}  // namespace

JsonRead<Mood> read_mood_json(const nlohmann::json& v) { return read_mood(v); }
JsonRead<Mood> read_mood_json(const nlohmann::ordered_json& v) { return read_mood(v); }
JsonRead<Presence> read_presence_json(const nlohmann::json& v) { return read_presence(v); }
JsonRead<Presence> read_presence_json(const nlohmann::ordered_json& v) { return read_presence(v); }
JsonRead<Outfit> read_outfit_json(const nlohmann::json& v) { return read_outfit(v); }
JsonRead<Outfit> read_outfit_json(const nlohmann::ordered_json& v) { return read_outfit(v); }

void append_outfit_json(std::string& out, const Outfit& outfit) {
  out += "{\"wool\":";
  append_json_u64(out, outfit.wool);
  if (outfit.flower) {
    out += ",\"flower\":";
    append_json_u64(out, *outfit.flower);
  }
  out += ",\"scarf\":";
  out += outfit.scarf ? "true" : "false";
  out += '}';
}

nlohmann::ordered_json outfit_to_json(const Outfit& outfit) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  // ordered_json keeps insertion order, so these assignments must follow the order in
  // append_outfit_json for both texts to match.
  j["wool"] = outfit.wool;
  if (outfit.flower) j["flower"] = *outfit.flower;
  j["scarf"] = outfit.scarf;
  return j;
}

}  // namespace grazeling_core
