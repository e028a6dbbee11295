#pragma once
// The shared value types of a member's sheep: its mood, its owner's presence and its outfit.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace grazeling_core {

enum class Mood : std::uint8_t { Calm = 0, Happy = 1, Missing = 2, Tired = 3, Busy = 4 };
inline constexpr std::uint8_t kMoodCount = 5;
// In memory an absent mood is this value (play events and notes carry moods as bytes).
inline constexpr std::uint8_t kNoMood = 5;

enum class Presence : std::uint8_t { Active = 0, Away = 1, Asleep = 2 };
inline constexpr std::uint8_t kPresenceCount = 3;

// The look a member chose for their sheep.
struct Outfit {
  std::uint8_t wool = 0;                  // 0 undyed, 1..4 apricot, peach, lilac, sky
  std::optional<std::uint8_t> flower;     // 0..5 orange, blue, yellow, purple, green, pink
  bool scarf = false;
  friend bool operator==(const Outfit&, const Outfit&) = default;
};

inline constexpr std::array<std::string_view, kMoodCount> kMoodJsonNames = {
    "calm", "happy", "missing", "tired", "busy"};
inline constexpr std::array<std::string_view, kPresenceCount> kPresenceJsonNames = {
    "active", "away", "asleep"};

constexpr std::string_view json_name(Mood m) { return kMoodJsonNames[static_cast<std::size_t>(m)]; }
constexpr std::string_view json_name(Presence p) {
  return kPresenceJsonNames[static_cast<std::size_t>(p)];
}

constexpr std::optional<Mood> mood_from_json_name(std::string_view name) {
  for (std::size_t i = 0; i < kMoodJsonNames.size(); ++i) {
    if (kMoodJsonNames[i] == name) return static_cast<Mood>(i);
  }
  return std::nullopt;
}

constexpr std::optional<Presence> presence_from_json_name(std::string_view name) {
  for (std::size_t i = 0; i < kPresenceJsonNames.size(); ++i) {
    if (kPresenceJsonNames[i] == name) return static_cast<Presence>(i);
  }
  return std::nullopt;
}

// A mood byte (0..4) as a Mood; anything else is no mood.
constexpr std::optional<Mood> mood_from_byte(std::uint8_t b) {
  if (b < kMoodCount) return static_cast<Mood>(b);
  return std::nullopt;
}

}  // namespace grazeling_core
