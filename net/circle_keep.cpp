/*
 * Turns a stored membership into JSON and back, and builds the text from which a pasture's room
 * keys are derived. Reading is all or nothing: one absent, mistyped or unparsable value gives no
 * membership at all.
 */
#include "net/circle_keep.h"

#include <array>

#include "core/json_read.h"
#include "core/strict_json.h"
#include "net/json_fields.h"
#include "net/json_writer.h"

namespace grazeling_net::circle {
namespace {

// The order matters twice: it numbers the get calls below and gives each value its place in the
// array form.
constexpr std::array<std::string_view, 4> kKeepKeys = {"secret", "access", "owner", "me"};

}  // namespace

std::string circle_keep_json(const CircleKeep& keep) {
  json::JsonWriter out;
  out.begin_object();
  out.key("secret").string(grazeling_core::uuid_text(keep.secret));
  out.key("access").string(keep.access);
  out.key("owner").boolean(keep.owner);
  out.key("me").string(keep.me);
  out.end_object();
  return out.take();
}

std::optional<CircleKeep> parse_circle_keep(std::string_view text) {
  const auto value = grazeling_core::parse_strict_json(text);
  if (!value) return std::nullopt;
  const auto fields = json::Fields::of(*value, kKeepKeys, kKeepKeys.size());
  if (!fields) return std::nullopt;
  const json::Json* secret = fields->get(0);
  const json::Json* access = fields->get(1);
  const json::Json* owner = fields->get(2);
  const json::Json* me = fields->get(3);
  if (!secret || !access || !owner || !me) return std::nullopt;
  const auto secret_text = grazeling_core::read_json_string(*secret);
  const auto access_text = grazeling_core::read_json_string(*access);
  const auto owner_flag = grazeling_core::read_json_bool(*owner);
  const auto me_text = grazeling_core::read_json_string(*me);
  // A value of the wrong JSON type ends here, for example 1 or null where owner must be true or
  // false.
  if (!secret_text || !access_text || !owner_flag || !me_text) return std::nullopt;
  const auto uuid = grazeling_core::parse_uuid(*secret_text);
  if (!uuid) return std::nullopt;
  return CircleKeep{*uuid, *access_text, *owner_flag, *me_text};
}

// Each member must build exactly this text, as another spelling would derive a different room.
std::string circle_room_text(const grazeling_core::Uuid& secret) {
  return "circle/" + grazeling_core::uuid_text(secret);
}

}  // namespace grazeling_net::circle
