#pragma once
// The stored membership of a shared pasture: its secret, the relay's access value for it,
// whether this client created it, and my member id there. Kept as compact JSON under the
// settings key "circle.relay.v1"; the access value is a credential and never logged.
#include <optional>
#include <string>
#include <string_view>

#include "core/uuid.h"

namespace grazeling_net::circle {

inline constexpr std::string_view kKeepSettingsKey = "circle.relay.v1";

struct CircleKeep {
  grazeling_core::Uuid secret{};
  std::string access;  // empty only until the invitation service confirmed a new pasture
  bool owner = false;
  std::string me;
  friend bool operator==(const CircleKeep&, const CircleKeep&) = default;
};

// {"secret":"…","access":"…","owner":true,"me":"…"}, the secret in its upper-case text.
std::string circle_keep_json(const CircleKeep& keep);

// An object with all four keys (others skipped) or an array of the four values in order;
// nothing for anything else, a repeated key or text after the value.
std::optional<CircleKeep> parse_circle_keep(std::string_view text);

// The room text of a pasture: "circle/" and the secret's upper-case text.
std::string circle_room_text(const grazeling_core::Uuid& secret);

}  // namespace grazeling_net::circle
