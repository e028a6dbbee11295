#pragma once
// JSON forms of the shared mood, presence and outfit types.
//   Mood / Presence: the word ("calm"), or an object whose single key is the word and
//                    whose value is null ({"calm": null}).
//   Outfit: {"wool": 0..255, "flower": 0..255 or null (optional), "scarf": bool}, unknown
//           keys ignored; or the array [wool, flower, scarf].
#include <string>

#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "core/mood.h"

namespace grazeling_core {

JsonRead<Mood> read_mood_json(const nlohmann::json& v);
JsonRead<Mood> read_mood_json(const nlohmann::ordered_json& v);
JsonRead<Presence> read_presence_json(const nlohmann::json& v);
JsonRead<Presence> read_presence_json(const nlohmann::ordered_json& v);
JsonRead<Outfit> read_outfit_json(const nlohmann::json& v);
JsonRead<Outfit> read_outfit_json(const nlohmann::ordered_json& v);

// Compact text: "flower" is left out when the sheep wears none.
void append_outfit_json(std::string& out, const Outfit& outfit);
nlohmann::ordered_json outfit_to_json(const Outfit& outfit);

}  // namespace grazeling_core
