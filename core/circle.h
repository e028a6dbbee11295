#pragma once
// A shared pasture's roster row and nudge, as every member publishes them and as the
// meadow reads them. The JSON form lives with the network records; field order here is
// the order in which they are written.
#include <cstdint>
#include <optional>
#include <string>

#include "core/mood.h"

namespace grazeling_core {

// One member's description of itself. A pair uses the fixed ids "iris" and "daisy".
struct CircleMember {
  std::string id;        // 1 to 64 bytes on the wire
  std::string name;
  Mood mood = Mood::Calm;
  Presence presence = Presence::Active;
  std::string timeZone;  // JSON key "timeZone"
  double updated = 0.0;  // sender's wall clock, seconds since 1970-01-01 UTC
  std::optional<Outfit> outfit;
  std::optional<std::uint8_t> flower;  // member-level flower; kept when a peer sends it
  friend bool operator==(const CircleMember&, const CircleMember&) = default;
};

// One member nudging another.
struct CircleNudge {
  std::string id;    // a version-4 UUID text
  std::string from;  // member id of the nudger
  std::string to;    // member id of the nudged member
  double at = 0.0;   // sender's wall clock, seconds since 1970-01-01 UTC
  friend bool operator==(const CircleNudge&, const CircleNudge&) = default;
};

}  // namespace grazeling_core
