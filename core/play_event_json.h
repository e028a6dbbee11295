#pragma once
// The JSON object of a PlayEvent as peers exchange it:
//   {"kind","from","to","token","x","y","force","stroking"[,"interval"][,"mood"][,"touch"][,"reply"]}
// in this order; the optional keys are left out when absent, the token is the upper-case
// hyphenated UUID text, numbers are in their shortest form and a non-finite one is null.
#include <string>

#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "core/play_event.h"

namespace grazeling_core {

// Appends the compact object text, for embedding in a larger record.
void append_play_event_json(std::string& out, const PlayEvent& event);
std::string play_event_json(const PlayEvent& event);

// Reads the object form. Unknown keys are skipped; the optional keys may also be null.
// Whether the event is valid is the caller's question (PlayEvent::is_valid).
JsonRead<PlayEvent> read_play_event_json(const nlohmann::json& v);
JsonRead<PlayEvent> read_play_event_json(const nlohmann::ordered_json& v);
// Parses `text` strictly (no duplicate keys, nothing after the object) and reads it.
JsonRead<PlayEvent> read_play_event_text(std::string_view text);

}  // namespace grazeling_core
