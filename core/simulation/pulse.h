#pragma once
// Pulses: small shared gestures (a hop, a plucked puff, a sheep cast down from a cloud) and
// the digest checks between copies of a flock. They travel as "FP" frames: the bytes "FP",
// the version 1, then the pulse as JSON text.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "core/uuid.h"

namespace grazeling_core::simulation {

struct Flock;

enum class PulseKind : std::uint8_t { Hop = 0, Pet = 1, Pluck = 2, Cast = 3, Check = 4 };
inline constexpr std::array<std::string_view, 5> kPulseKindNames = {"hop", "pet", "pluck",
                                                                     "cast", "check"};
constexpr std::string_view json_name(PulseKind k) {
  return kPulseKindNames[static_cast<std::size_t>(k)];
}

// A sheep falling from a cloud to a ground point.
struct Cast {
  Uuid id{};                          // lets the sending meadow recognise its own cast
  std::array<float, 2> point{};       // landing point (x, z), world units
  std::array<float, 2> origin{};      // where it leaves the cloud, in viewport heights
  float radius = 0.0f;                // the carried cloud's radius
  float scale = 0.0f;                 // the sheep's scale
  friend bool operator==(const Cast&, const Cast&) = default;
};

struct Pulse {
  PulseKind kind = PulseKind::Hop;
  std::uint64_t generation = 0;  // the sender's clear_stamp
  std::uint64_t key = 0;         // what the pulse acts on, by kind
  std::int64_t detail = 0;       // a qualifier, by kind
  std::optional<Cast> cast;      // cast pulses only
  Uuid nonce{};                  // makes every pulse unique
  friend bool operator==(const Pulse&, const Pulse&) = default;
};

// An item of the flock's incoming queue.
struct PulseEvent {
  std::uint64_t seq = 0;  // the flock's pulse_seq after counting this pulse
  double time = 0.0;      // shared-clock seconds
  Pulse pulse;
  friend bool operator==(const PulseEvent&, const PulseEvent&) = default;
};

inline constexpr double kPulseMinIntervalS = 0.08;
inline constexpr double kRecordReplyDelayS = 0.1;
inline constexpr double kClockMaxRoundTripS = 3.0;
inline constexpr double kClockMaxSkewS = 86400.0;
inline constexpr double kClockSmoothWindowS = 1.0;
inline constexpr double kClockSmoothing = 0.2;

// The pulse's JSON object: "kind", "generation", "key", "detail", ["cast"], "nonce".
std::string pulse_json(const Pulse& pulse);
// Reads the object form or the array form [kind, generation, key, detail, cast, nonce];
// "cast" may be missing or null, other keys are ignored.
JsonRead<Pulse> read_pulse_json(const nlohmann::json& v);
// Parses strictly and reads.
JsonRead<Pulse> read_pulse_text(std::string_view text);

// Builds a pulse, echoes it into the flock's own incoming queue (not a check) and queues
// its frame for sending while live; hops, pets and plucks within 0.08 s of the last sent
// pulse are echoed but not sent. `now` is local wall-clock seconds.
void write_pulse_frame(Flock& flock, PulseKind kind, std::uint64_t key, std::int64_t detail,
                       std::optional<Cast> cast, double now);

// Takes a pulse (received, or the local echo): repeats by nonce are dropped, checks compare
// digests, others of the current generation are queued for the meadows.
void accept_pulse(Flock& flock, const Pulse& pulse, double time, double now);

// Every payload the owner's link delivers: true when it was an "FP" or "FL" frame of
// version 1 (consumed, whatever became of it), false when it is something else.
bool read_frame(Flock& flock, std::span<const std::uint8_t> bytes, double time, double now);
bool read_frame(Flock& flock, std::string_view bytes, double time, double now);

// A peer's clock reading `remote`, measured with `round_trip`, against the local clock.
void update_clock_offset(Flock& flock, double remote, double round_trip, double local);

}  // namespace grazeling_core::simulation
