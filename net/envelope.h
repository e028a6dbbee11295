#pragma once
// A play event as it travels between the peers of a room: inside an envelope that carries the
// sender's session, sequence number and clock, whose whole JSON text is sealed with the room's
// payload key so the relay sees none of it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/play_event.h"
#include "core/uuid.h"
#include "net/seal.h"

namespace grazeling_net::envelope {

using grazeling_core::PlayEvent;
using grazeling_core::Uuid;

// What a sender says of itself on greetings. Only reply_to and test are read by this program;
// the rest is carried for peers.
struct Features {
  std::optional<std::string> app;
  std::optional<std::uint32_t> low;
  std::optional<std::uint32_t> high;
  std::optional<std::vector<std::string>> supports;
  std::optional<Uuid> reply_to;  // JSON "replyTo"
  std::optional<bool> test;
  friend bool operator==(const Features&, const Features&) = default;
};

struct Envelope {
  std::optional<Features> features;
  PlayEvent event;
  Uuid session{};
  std::uint64_t seq = 0;
  double created = 0.0;  // sender's clock, seconds since 1970-01-01 UTC
  friend bool operator==(const Envelope&, const Envelope&) = default;
};

// Nesting beyond this many arrays and objects makes an envelope unreadable.
inline constexpr std::size_t kMaxEnvelopeDepth = 128;

// The envelope's compact JSON text, keys in their fixed order.
std::string envelope_json(const Envelope& envelope);
// The JSON text read back; nothing when it is not an envelope or its event is not valid.
std::optional<Envelope> parse_envelope(std::string_view json);
// The same for opened bytes, which hold the JSON text.
std::optional<Envelope> parse_envelope(std::span<const std::uint8_t> json);

// The sealed text of the envelope's JSON; nothing only when sealing gives nothing.
std::optional<std::string> write_event(const seal::RoomKeys& keys, const Envelope& envelope,
                                       const seal::Nonce& nonce);
// Opens a received sealed text and reads the envelope inside.
std::optional<Envelope> read_envelope(const seal::RoomKeys& keys, std::string_view sealed_text);

}  // namespace grazeling_net::envelope
