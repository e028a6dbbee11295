/*
 * Turns play events into compact JSON and back. Reading walks the object once, stores each known
 * key and marks the required ones in a bit mask, which is checked after the walk so that key order
 * does not matter. Text input passes the strict parser first and then the same reader. Ranges and
 * addressing are not judged here: is_valid() is a separate step for the caller.
 */
#include "core/play_event_json.h"

#include "core/json_text.h"
#include "core/mood_json.h"
#include "core/strict_json.h"

namespace grazeling_core {
namespace {

template <typename Json>
JsonRead<PlayEventKind> read_kind(const Json& v) {
  auto word = read_json_variant_word(v);
  if (!word) return std::unexpected(word.error());
  return read_json_enum<PlayEventKind>(*word, kPlayEventKindNames);
}

// One bit per required key, set in read_event once the value has been read. A new required field
// needs a bit here, an entry in kRequired and a branch that sets it.
enum Field : unsigned {
  kKind = 1u << 0,
  kFrom = 1u << 1,
  kTo = 1u << 2,
  kToken = 1u << 3,
  kX = 1u << 4,
  kY = 1u << 5,
  kForce = 1u << 6,
  kStroking = 1u << 7,
};

// The order decides which missing key is reported: an object without "x" and "force" names "x".
constexpr std::pair<unsigned, std::string_view> kRequired[] = {
    {kKind, "kind"}, {kFrom, "from"}, {kTo, "to"},       {kToken, "token"},
    {kX, "x"},       {kY, "y"},       {kForce, "force"}, {kStroking, "stroking"},
};

// Assigns a read value to `slot` or returns the error with the field's name.
#define GRAZELING_READ_INTO(slot, expr, key)                                  \
  do {                                                                       \
    auto read_value = (expr);                                                \
    if (!read_value) return std::unexpected(in_field(key, read_value.error())); \
    slot = std::move(*read_value);                                           \
  } while (false)

template <typename Json>
JsonRead<PlayEvent> read_event(const Json& v) {
  if (!v.is_object()) return std::unexpected(invalid_type(v, "struct PlayEvent"));
  PlayEvent e;
  // The defaults in PlayEvent are valid values, such as 0 for x, so only this mask can tell that a
  // key was absent.
  unsigned seen = 0;
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string& key = it.key();
    const Json& value = it.value();
    // The eight required keys must not be null; the optional ones treat null as absent.
    if (key == "kind") {
      // The macro returns from read_event on an error, so the bit below is set only after a good
      // read.
      GRAZELING_READ_INTO(e.kind, read_kind(value), "kind");
      seen |= kKind;
    } else if (key == "from") {
      GRAZELING_READ_INTO(e.from, read_json_string(value), "from");
      seen |= kFrom;
    } else if (key == "to") {
      GRAZELING_READ_INTO(e.to, read_json_string(value), "to");
      seen |= kTo;
    } else if (key == "token") {
      GRAZELING_READ_INTO(e.token, read_json_uuid(value), "token");
      seen |= kToken;
    } else if (key == "x") {
      GRAZELING_READ_INTO(e.x, read_json_f32(value), "x");
      seen |= kX;
    } else if (key == "y") {
      GRAZELING_READ_INTO(e.y, read_json_f32(value), "y");
      seen |= kY;
    } else if (key == "force") {
      GRAZELING_READ_INTO(e.force, read_json_f32(value), "force");
      seen |= kForce;
    } else if (key == "stroking") {
      GRAZELING_READ_INTO(e.stroking, read_json_bool(value), "stroking");
      seen |= kStroking;
    } else if (key == "interval") {
      // A null leaves the optional empty, just as if the key were not there. The do/while form of
      // the macro makes it a single statement, so it can follow the if without braces.
      if (!value.is_null()) GRAZELING_READ_INTO(e.interval, read_json_f64(value), "interval");
    } else if (key == "mood") {
      if (!value.is_null()) GRAZELING_READ_INTO(e.mood, read_mood_json(value), "mood");
    } else if (key == "touch") {
      // The key in the text is "touch" although the field is tap_id; the writer uses the same key.
      if (!value.is_null()) GRAZELING_READ_INTO(e.tap_id, read_json_string(value), "touch");
    } else if (key == "reply") {
      if (!value.is_null()) GRAZELING_READ_INTO(e.reply, read_json_string(value), "reply");
    }
  }
  // Unknown keys matched no branch above and are ignored, so only missing ones can still fail
  // here.
  for (const auto& [bit, name] : kRequired) {
    if ((seen & bit) == 0) return std::unexpected(missing_field(name));
  }
  return e;
}

#undef GRAZELING_READ_INTO

}  // namespace

// Appends to out without clearing it, so an event can be placed inside a larger text. The eight
// required keys are written for every event.
void append_play_event_json(std::string& out, const PlayEvent& e) {
  out += "{\"kind\":";
  append_json_string(out, json_name(e.kind));
  out += ",\"from\":";
  append_json_string(out, e.from);
  out += ",\"to\":";
  append_json_string(out, e.to);
  out += ",\"token\":";
  append_json_string(out, uuid_text(e.token));
  out += ",\"x\":";
  append_json_f32(out, e.x);
  out += ",\"y\":";
  append_json_f32(out, e.y);
  out += ",\"force\":";
  append_json_f32(out, e.force);
  out += ",\"stroking\":";
  out += e.stroking ? "true" : "false";
  // Absent optionals are left out rather than written as null; the reader takes both the same way.
  if (e.interval) {
    out += ",\"interval\":";
    append_json_f64(out, *e.interval);
  }
  if (e.mood) {
    out += ",\"mood\":";
    append_json_string(out, json_name(*e.mood));
  }
  if (e.tap_id) {
    out += ",\"touch\":";
    append_json_string(out, *e.tap_id);
  }
  if (e.reply) {
    out += ",\"reply\":";
    append_json_string(out, *e.reply);
  }
  out += '}';
}

std::string play_event_json(const PlayEvent& event) {
  std::string out;
  append_play_event_json(out, event);
  return out;
}

JsonRead<PlayEvent> read_play_event_json(const nlohmann::json& v) { return read_event(v); }
JsonRead<PlayEvent> read_play_event_json(const nlohmann::ordered_json& v) { return read_event(v); }

JsonRead<PlayEvent> read_play_event_text(std::string_view text) {
  auto parsed = parse_strict_json(text);
  // A syntax error is repacked as a JsonReadError, so callers handle one error type for bad text
  // and for bad fields.
  if (!parsed) return std::unexpected(JsonReadError{parsed.error().message()});
  return read_event(*parsed);
}

}  // namespace grazeling_core
