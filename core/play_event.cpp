/*
 * Builds play events with a fresh random token and judges whether one may be sent or applied.
 * make() checks nothing, so an event with bad ids is only caught by is_valid().
 */
#include "core/play_event.h"

namespace grazeling_core {

std::optional<PlayEventKind> play_event_kind_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kPlayEventKindNames.size(); ++i) {
    if (kPlayEventKindNames[i] == name) return static_cast<PlayEventKind>(i);
  }
  return std::nullopt;
}

PlayEvent PlayEvent::make(PlayEventKind kind, std::string_view from, std::string_view to,
                          RandomSource& random) {
  PlayEvent e;
  e.kind = kind;
  e.from = std::string(from);
  e.to = std::string(to);
  e.token = new_uuid_v4(random);
  return e;
}

PlayEvent PlayEvent::make(PlayEventKind kind, std::string_view from, std::string_view to) {
  return make(kind, from, to, os_random_source());
}

bool PlayEvent::is_valid() const {
  // Limits count bytes, not characters, and 180 itself still passes.
  if (from.empty() || from.size() > kMaxMemberIdBytes) return false;
  if (to.size() > kMaxMemberIdBytes) return false;
  // Written so that a NaN fails.
  if (!(x >= -1.0f && x <= 1.0f) || !(y >= -1.0f && y <= 1.0f)) return false;
  if (!(force >= 0.0f && force <= 1.0f)) return false;
  if (interval && !(*interval >= 0.0 && *interval <= kMaxTapIntervalS)) return false;
  if (tap_id && (tap_id->empty() || tap_id->size() > kMaxTapIdBytes)) return false;
  if (reply && (reply->empty() || reply->size() > kMaxTapIdBytes)) return false;
  // The kind decides the addressing: a hello from "a" must go to "a", while a tap from "a" needs
  // another, non-empty id.
  if (is_self_addressed(kind)) return to == from;
  return !to.empty() && to != from;
}

}  // namespace grazeling_core
