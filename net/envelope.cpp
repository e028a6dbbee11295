/*
 * Turns an Envelope into JSON text and back, and seals or opens that text with the room's keys.
 * Writing runs from write_event through envelope_json to seal_payload. Reading runs from
 * open_sealed through the strict parser to Fields, which finds each value by its position in the
 * key arrays below. A step that fails ends the read with nothing, so no half-filled envelope
 * reaches the caller. The event must also pass is_valid before it is handed out.
 */
#include "net/envelope.h"

#include <array>

#include "core/json_read.h"
#include "core/play_event_json.h"
#include "core/strict_json.h"
#include "net/json_fields.h"
#include "net/json_writer.h"

namespace grazeling_net::envelope {
namespace {

using json::Fields;
using json::Json;

// The order matters: parse_envelope asks Fields for these by index, and the array form of an
// envelope lists its values in this order.
constexpr std::array<std::string_view, 5> kEnvelopeKeys = {"features", "event", "session", "seq",
                                                           "created"};
// read_features uses these positions as indexes 0 to 5, so a key that moves here must move there
// too.
constexpr std::array<std::string_view, 6> kFeatureKeys = {"app",      "low",     "high",
                                                          "supports", "replyTo", "test"};
constexpr std::array<std::string_view, 12> kEventKeys = {
    "kind", "from", "to", "token", "x", "y", "force", "stroking", "interval", "mood", "touch",
    "reply"};
// The event's positional form may leave out its four optional values.
constexpr std::size_t kEventRequiredValues = 8;

// The first four keys are always written, as null when empty, while replyTo and test are left out
// when empty.
void write_features(json::JsonWriter& out, const Features& f) {
  out.begin_object();
  out.key("app");
  f.app ? out.string(*f.app) : out.null();
  out.key("low");
  f.low ? out.integer(*f.low) : out.null();
  out.key("high");
  f.high ? out.integer(*f.high) : out.null();
  out.key("supports");
  if (f.supports) {
    out.begin_array();
    for (const std::string& s : *f.supports) out.string(s);
    out.end_array();
  } else {
    out.null();
  }
  if (f.reply_to) out.key("replyTo").string(grazeling_core::uuid_text(*f.reply_to));
  if (f.test) out.key("test").boolean(*f.test);
  out.end_object();
}

// Numbers above 32 bits are refused, not cut down: 4294967295 reads and 4294967296 gives nothing.
std::optional<std::uint32_t> read_u32(const Json& v) {
  const auto n = grazeling_core::read_json_u64(v);
  if (!n || *n > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

std::optional<PlayEvent> read_event(const Json& v) {
  // The length has to be checked before as_object, which would silently drop values past the
  // twelfth and skip missing ones. Eight to twelve values pass.
  if (v.is_array() && (v.size() < kEventRequiredValues || v.size() > kEventKeys.size())) {
    return std::nullopt;
  }
  auto event = grazeling_core::read_play_event_json(json::as_object(v, kEventKeys));
  if (!event) return std::nullopt;
  return std::move(*event);
}

// Every field is optional; a present value of the wrong type makes the whole envelope fail.
std::optional<Features> read_features(const Json& v) {
  // The array form needs at least five values, so only the last one, test, may be left off.
  const auto f = Fields::of(v, kFeatureKeys, kFeatureKeys.size() - 1);
  if (!f) return std::nullopt;
  Features out;
  if (const Json* app = f->get(0)) {
    auto text = grazeling_core::read_json_string(*app);
    if (!text) return std::nullopt;
    out.app = std::move(*text);
  }
  if (const Json* low = f->get(1)) {
    // The condition asks whether the assigned optional holds a value, so a low of 0 still reads.
    if (!(out.low = read_u32(*low))) return std::nullopt;
  }
  if (const Json* high = f->get(2)) {
    if (!(out.high = read_u32(*high))) return std::nullopt;
  }
  if (const Json* supports = f->get(3)) {
    if (!supports->is_array()) return std::nullopt;
    std::vector<std::string> list;
    // One element that is not a string fails the whole list, and with it the envelope.
    for (const Json& s : *supports) {
      auto text = grazeling_core::read_json_string(s);
      if (!text) return std::nullopt;
      list.push_back(std::move(*text));
    }
    out.supports = std::move(list);
  }
  if (const Json* reply_to = f->get(4)) {
    const auto id = grazeling_core::read_json_uuid(*reply_to);
    if (!id) return std::nullopt;
    out.reply_to = *id;
  }
  if (const Json* test = f->get(5)) {
    const auto flag = grazeling_core::read_json_bool(*test);
    if (!flag) return std::nullopt;
    out.test = *flag;
  }
  return out;
}

}  // namespace

std::string envelope_json(const Envelope& e) {
  json::JsonWriter out;
  out.begin_object();
  if (e.features) {
    out.key("features");
    write_features(out, *e.features);
  }
  // The event arrives as finished JSON, so it goes in raw; string() would quote it.
  out.key("event").raw(grazeling_core::play_event_json(e.event));
  out.key("session").string(grazeling_core::uuid_text(e.session));
  out.key("seq").integer(e.seq);
  out.key("created").number(e.created);
  out.end_object();
  return out.take();
}

std::optional<Envelope> parse_envelope(std::string_view text) {
  auto parsed = grazeling_core::parse_strict_json(text, {.max_depth = kMaxEnvelopeDepth});
  if (!parsed) return std::nullopt;
  // An array of four values passes here but still fails below, because created at index 4 is then
  // absent.
  const auto f = Fields::of(*parsed, kEnvelopeKeys, 4);
  if (!f) return std::nullopt;
  const Json* event = f->get(1);
  const Json* session = f->get(2);
  const Json* seq = f->get(3);
  const Json* created = f->get(4);
  if (!event || !session || !seq || !created) return std::nullopt;
  Envelope out;
  // A missing or null features leaves out.features empty; one that is present but unreadable fails
  // the envelope.
  if (const Json* features = f->get(0)) {
    if (!(out.features = read_features(*features))) return std::nullopt;
  }
  auto play = read_event(*event);
  const auto session_id = grazeling_core::read_json_uuid(*session);
  const auto seq_value = grazeling_core::read_json_u64(*seq);
  const auto created_value = grazeling_core::read_json_f64(*created);
  if (!play || !session_id || !seq_value || !created_value) return std::nullopt;
  // An event can have the right types and still break the event's own rules, such as an x of 1.5.
  if (!play->is_valid()) return std::nullopt;
  out.event = std::move(*play);
  out.session = *session_id;
  out.seq = *seq_value;
  out.created = *created_value;
  return out;
}

std::optional<Envelope> parse_envelope(std::span<const std::uint8_t> json) {
  return parse_envelope(std::string_view(reinterpret_cast<const char*>(json.data()), json.size()));
}

std::optional<std::string> write_event(const seal::RoomKeys& keys, const Envelope& envelope,
                                       const seal::Nonce& nonce) {
  return seal::seal_payload(keys, envelope_json(envelope), nonce);
}

std::optional<Envelope> read_envelope(const seal::RoomKeys& keys, std::string_view sealed_text) {
  const auto plain = seal::open_sealed(keys, sealed_text);
  if (!plain) return std::nullopt;
  return parse_envelope(*plain);
}

}  // namespace grazeling_net::envelope
