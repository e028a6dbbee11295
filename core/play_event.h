#pragma once
// One action of a pasture member towards another member's sheep, or a notice about the
// member's own sheep, as exchanged between peers.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/mood.h"
#include "core/os_random.h"
#include "core/uuid.h"

namespace grazeling_core {

enum class PlayEventKind : std::uint8_t {
  Hello = 0,    // a member arrived (to itself)
  Welcome = 1,  // answer to a hello (to itself)
  Mood = 2,     // the sender's mood changed (to itself)
  Down = 3,     // a press began on the addressed member's sheep
  Move = 4,     // the press goes on
  Tap = 5,      // a short press ended
  Rub = 6,      // a long press or a stroke ended
  Launch = 7,   // handled on arrival exactly as a rub
  Cancel = 8,   // the press ended without effect
  Rescue = 9,   // the owner takes back its sheep from the addressed member
  Ball = 10,    // the sender's sheep visits the addressed member's sheep
  Bye = 11,     // the member leaves (to itself)
};
inline constexpr std::size_t kPlayEventKindCount = 12;

inline constexpr std::array<std::string_view, kPlayEventKindCount> kPlayEventKindNames = {
    "hello", "welcome", "mood", "down", "move", "tap",
    "rub",   "launch",  "cancel", "rescue", "ball", "bye"};

constexpr std::string_view json_name(PlayEventKind k) {
  return kPlayEventKindNames[static_cast<std::size_t>(k)];
}
std::optional<PlayEventKind> play_event_kind_from_name(std::string_view name);

// The kinds whose `to` is the sender itself.
constexpr bool is_self_addressed(PlayEventKind k) {
  return k == PlayEventKind::Hello || k == PlayEventKind::Welcome || k == PlayEventKind::Mood ||
         k == PlayEventKind::Bye;
}

inline constexpr std::size_t kMaxMemberIdBytes = 180;
inline constexpr std::size_t kMaxTapIdBytes = 24;
inline constexpr double kMaxTapIntervalS = 2.0;

struct PlayEvent {
  PlayEventKind kind = PlayEventKind::Hello;
  std::string from;  // member id of the member who acts
  std::string to;    // member id of the member whose sheep is acted on
  Uuid token{};      // one press from its "down" to its end
  float x = 0.0f;    // -1..1, sideways pointer travel in held-sheep widths times 1.65
  float y = 0.0f;    // -1..1, vertical travel, positive downwards
  float force = 0.0f;  // 0..1, how long the press has lasted
  bool stroking = false;
  std::optional<double> interval;  // "tap" only: seconds since the previous tap, 0..2
  std::optional<Mood> mood;        // "mood" only
  std::optional<std::string> tap_id;  // JSON "touch"; "tap" only
  std::optional<std::string> reply;   // "tap" only: the tap_id this tap answers

  // A fresh event: a new random token, everything else zero or absent.
  static PlayEvent make(PlayEventKind kind, std::string_view from, std::string_view to);
  static PlayEvent make(PlayEventKind kind, std::string_view from, std::string_view to,
                        RandomSource& random);

  // Whether the event may be sent or applied; NaN fails every range.
  bool is_valid() const;

  friend bool operator==(const PlayEvent&, const PlayEvent&) = default;
};

}  // namespace grazeling_core
