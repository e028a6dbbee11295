/*
 * Encodes, decodes and exchanges the frames that keep copies of a flock in step. A sent pulse is
 * first applied locally through `accept_pulse`, then queued as a three-byte header followed by
 * JSON; a received one reaches the same function through `read_frame`. Record frames are merged
 * into the flock, and a difference schedules a reply through `pending_send`. Nothing here takes
 * the flock's mutex, so callers that share a flock between threads must hold it.
 */
#include "core/simulation/pulse.h"

#include <algorithm>
#include <cmath>

#include "core/json_text.h"
#include "core/simulation/flock.h"
#include "core/simulation/flock_record.h"
#include "core/strict_json.h"

namespace grazeling_core::simulation {
namespace {

constexpr std::uint8_t kFrameVersion = 1;
// Honest pulses nest three levels deep; anything far deeper is not worth building.
constexpr StrictJsonLimits kPulseJsonLimits{.max_depth = 16};

void append_pair(std::string& out, const std::array<float, 2>& p) {
  out += '[';
  append_json_f32(out, p[0]);
  out += ',';
  append_json_f32(out, p[1]);
  out += ']';
}

// Passes a value through unchanged and adds the field's name to an error, so that a nested failure
// reports its path, such as point inside cast.
template <typename T>
JsonRead<T> with_field(std::string_view key, JsonRead<T> r) {
  if (!r) return std::unexpected(in_field(key, r.error()));
  return r;
}

// Unlike the play events, pulses name their kind only as a plain word.
JsonRead<PulseKind> read_kind(const nlohmann::json& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "variant identifier"));
  return read_json_enum<PulseKind>(v.get_ref<const std::string&>(), kPulseKindNames);
}

JsonRead<std::array<float, 2>> read_pair(const nlohmann::json& v) {
  if (!v.is_array()) return std::unexpected(invalid_type(v, "an array of 2 numbers"));
  if (v.size() != 2) return std::unexpected(invalid_length(v.size(), "an array of 2 numbers"));
  auto a = read_json_f32(v[0]);
  if (!a) return std::unexpected(a.error());
  auto b = read_json_f32(v[1]);
  if (!b) return std::unexpected(b.error());
  return std::array<float, 2>{*a, *b};
}

// Accepts an object with named keys or an array with the values in the order of `kKeys`. Either
// way all five must be present, and other keys of an object are ignored.
JsonRead<Cast> read_cast(const nlohmann::json& v) {
  static constexpr std::string_view kKeys[] = {"id", "point", "origin", "radius", "scale"};
  const nlohmann::json* values[5] = {};
  if (v.is_array()) {
    if (v.size() != 5) return std::unexpected(invalid_length(v.size(), "struct Cast with 5 elements"));
    for (std::size_t i = 0; i < 5; ++i) values[i] = &v[i];
  } else if (v.is_object()) {
    for (std::size_t i = 0; i < 5; ++i) {
      auto it = v.find(std::string(kKeys[i]));
      if (it == v.end()) return std::unexpected(missing_field(kKeys[i]));
      values[i] = &*it;
    }
  } else {
    return std::unexpected(invalid_type(v, "struct Cast"));
  }
  // From here on both forms are read alike, and the first field that fails decides the error.
  auto id = with_field("id", read_json_uuid(*values[0]));
  if (!id) return std::unexpected(id.error());
  auto point = with_field("point", read_pair(*values[1]));
  if (!point) return std::unexpected(point.error());
  auto origin = with_field("origin", read_pair(*values[2]));
  if (!origin) return std::unexpected(origin.error());
  auto radius = with_field("radius", read_json_f32(*values[3]));
  if (!radius) return std::unexpected(radius.error());
  auto scale = with_field("scale", read_json_f32(*values[4]));
  if (!scale) return std::unexpected(scale.error());
  return Cast{*id, *point, *origin, *radius, *scale};
}

bool nonce_seen(const Flock& flock, const Uuid& nonce) {
  return std::find(flock.recent_nonces.begin(), flock.recent_nonces.end(), nonce) !=
         flock.recent_nonces.end();
}

// 0.1 s plus a jitter of 0 to 109 ms fixed per process, so that several copies hearing the
// same difference do not all answer at once.
double reply_time(const Flock& flock, double now) {
  // An instance id of 257 gives 257 % 110 = 37, so the reply is due 0.137 s from now.
  return now + kRecordReplyDelayS + static_cast<double>(flock.instance_id % 110) / 1000.0;
}

}  // namespace

std::string pulse_json(const Pulse& p) {
  std::string out = "{\"kind\":";
  append_json_string(out, json_name(p.kind));
  out += ",\"generation\":";
  append_json_u64(out, p.generation);
  out += ",\"key\":";
  append_json_u64(out, p.key);
  out += ",\"detail\":";
  append_json_i64(out, p.detail);
  // An absent cast is left out rather than written as null; the reader accepts both.
  if (p.cast) {
    out += ",\"cast\":{\"id\":";
    append_json_string(out, uuid_text(p.cast->id));
    out += ",\"point\":";
    append_pair(out, p.cast->point);
    out += ",\"origin\":";
    append_pair(out, p.cast->origin);
    out += ",\"radius\":";
    append_json_f32(out, p.cast->radius);
    out += ",\"scale\":";
    append_json_f32(out, p.cast->scale);
    out += '}';
  }
  out += ",\"nonce\":";
  append_json_string(out, uuid_text(p.nonce));
  out += '}';
  return out;
}

// Reads the object or the array form. The array must have all six elements, with null standing for
// no cast, while an object may leave the cast out.
JsonRead<Pulse> read_pulse_json(const nlohmann::json& v) {
  static constexpr std::string_view kKeys[] = {"kind", "generation", "key", "detail", "cast",
                                               "nonce"};
  const nlohmann::json* values[6] = {};
  if (v.is_array()) {
    if (v.size() != 6) return std::unexpected(invalid_length(v.size(), "struct Pulse with 6 elements"));
    for (std::size_t i = 0; i < 6; ++i) values[i] = &v[i];
  } else if (v.is_object()) {
    for (std::size_t i = 0; i < 6; ++i) {
      auto it = v.find(std::string(kKeys[i]));
      if (it != v.end()) values[i] = &*it;
      else if (i != 4) return std::unexpected(missing_field(kKeys[i]));
    }
  } else {
    return std::unexpected(invalid_type(v, "struct Pulse"));
  }
  Pulse p;
  auto kind = with_field("kind", read_kind(*values[0]));
  if (!kind) return std::unexpected(kind.error());
  auto generation = with_field("generation", read_json_u64(*values[1]));
  if (!generation) return std::unexpected(generation.error());
  auto key = with_field("key", read_json_u64(*values[2]));
  if (!key) return std::unexpected(key.error());
  auto detail = with_field("detail", read_json_i64(*values[3]));
  if (!detail) return std::unexpected(detail.error());
  if (values[4] != nullptr && !values[4]->is_null()) {
    auto cast = with_field("cast", read_cast(*values[4]));
    if (!cast) return std::unexpected(cast.error());
    p.cast = *cast;
  }
  auto nonce = with_field("nonce", read_json_uuid(*values[5]));
  if (!nonce) return std::unexpected(nonce.error());
  p.kind = *kind;
  p.generation = *generation;
  p.key = *key;
  p.detail = *detail;
  p.nonce = *nonce;
  return p;
}

JsonRead<Pulse> read_pulse_text(std::string_view text) {
  auto parsed = parse_strict_json(text, kPulseJsonLimits);
  if (!parsed) return std::unexpected(JsonReadError{parsed.error().message()});
  return read_pulse_json(*parsed);
}

// Applies the pulse locally, then queues it for sending if the flock is live. The limits further
// down only cut what is sent: the sender's own meadows have seen the pulse by then.
void write_pulse_frame(Flock& flock, PulseKind kind, std::uint64_t key, std::int64_t detail,
                       std::optional<Cast> cast, double now) {
  Pulse pulse;
  pulse.kind = kind;
  // Stamped with the current clear stamp, so receivers whose flock has been cleared since, or not
  // yet, ignore it.
  pulse.generation = flock.record.clear_stamp;
  pulse.key = key;
  pulse.detail = detail;
  pulse.cast = std::move(cast);
  pulse.nonce = flock.random != nullptr ? new_uuid_v4(*flock.random) : new_uuid_v4();

  const bool is_check = kind == PulseKind::Check;
  // The local echo: the sender's own meadows apply the pulse through the same path.
  if (!is_check) accept_pulse(flock, pulse, flock.clock_offset + now, now);
  if (!flock.live) return;
  const bool rate_limited = kind == PulseKind::Hop || kind == PulseKind::Pet ||
                            kind == PulseKind::Pluck;
  // Only these three kinds can be held back, but any pulse other than a check restarts the
  // interval. A hop sent just after a cast is therefore dropped.
  if (rate_limited && now - flock.last_pulse_sent < kPulseMinIntervalS) return;
  if (!is_check) flock.last_pulse_sent = now;

  const std::string json = pulse_json(pulse);
  std::vector<std::uint8_t> frame;
  frame.reserve(3 + json.size());
  frame.push_back('F');
  frame.push_back('P');
  frame.push_back(kFrameVersion);
  frame.insert(frame.end(), json.begin(), json.end());
  // A full queue refuses the new frame and keeps the older ones, unlike `incoming`, which discards
  // its oldest.
  if (flock.outgoing.size() >= kMaxOutgoingFrames) return;
  flock.outgoing.push_back(std::move(frame));
  // Runs inside this call, and so under whatever lock the caller holds.
  if (flock.on_change) flock.on_change();
}

// The common entry for local and received pulses. `time` is stored with the event for the meadows,
// while `now` is the local clock and only schedules replies.
void accept_pulse(Flock& flock, const Pulse& pulse, double time, double now) {
  if (nonce_seen(flock, pulse.nonce)) return;
  // Makes room before adding, so the list never grows past its limit; a nonce that has been pushed
  // out would be accepted again.
  if (flock.recent_nonces.size() >= kMaxRecentNonces) flock.recent_nonces.pop_front();
  flock.recent_nonces.push_back(pulse.nonce);
  if (pulse.kind == PulseKind::Check) {
    // An equal digest means both sides hold the same record. A reply already scheduled keeps its
    // time, so repeated checks cannot postpone it.
    if (pulse.key == flock_digest(flock) || flock.pending_send) return;
    flock.pending_send = reply_time(flock, now);
    return;
  }
  if (pulse.generation != flock.record.clear_stamp) return;
  // Numbers keep rising even when old events are discarded, so a meadow can find what is new by
  // comparing with the last number it saw.
  flock.pulse_seq += 1;
  if (flock.incoming.size() >= kMaxIncomingPulses) flock.incoming.pop_front();
  flock.incoming.push_back(PulseEvent{flock.pulse_seq, time, pulse});
}

// Returns whether the header was recognised, not whether the content was usable: an unreadable
// body, or a pulse for a flock that is not live, still gives true. Record frames are merged even
// when the flock is not live.
bool read_frame(Flock& flock, std::span<const std::uint8_t> bytes, double time, double now) {
  if (bytes.size() < 3) return false;
  if (bytes[0] == 'F' && bytes[1] == 'P' && bytes[2] == kFrameVersion) {
    if (!flock.live) return true;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()) + 3,
                                bytes.size() - 3);
    if (auto pulse = read_pulse_text(text)) accept_pulse(flock, *pulse, time, now);
    return true;
  }
  if (bytes[0] == 'F' && bytes[1] == 'L' && bytes[2] == kFrameVersion) {
    const std::optional<FlockRecord> received = read_flock_record(bytes);
    if (!received) return true;
    // The merge works in place, so a copy is needed to tell whether anything changed. The revision
    // rises only on a real change, which spares the meadows a needless update.
    const FlockRecord before = flock.record;
    merge_flock(flock.record, *received);
    if (flock.record != before) flock.revision += 1;
    // Compared after the merge. If we hold A and receive A and B, both sides end equal and no
    // reply is needed; if we hold A and receive B, the sender still lacks A and gets a reply.
    if (flock.record == *received) {
      flock.pending_send.reset();  // the sender already holds this state
    } else if (!flock.pending_send) {
      flock.pending_send = reply_time(flock, now);  // the sender lacks something
    }
    return true;
  }
  return false;
}

bool read_frame(Flock& flock, std::string_view bytes, double time, double now) {
  return read_frame(flock,
                    std::span<const std::uint8_t>(
                        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                    time, now);
}

// Assumes the remote time was read halfway through the round trip: remote 105, round trip 0.2 and
// local 100 give an offset of 5.1. Samples outside the limits leave the old offset in place.
void update_clock_offset(Flock& flock, double remote, double round_trip, double local) {
  // The negated form also turns away a NaN round trip.
  if (!(round_trip >= 0.0 && round_trip < kClockMaxRoundTripS)) return;
  const double skew = remote - local;
  if (!std::isfinite(skew) || !(std::fabs(skew) < kClockMaxSkewS)) return;
  double estimate = remote + round_trip / 2.0 - local;
  // A nearby estimate moves the offset only part of the way, which evens out jitter. The first
  // sample, or one further off than the window, replaces it at once.
  if (flock.clock_offset_valid && std::fabs(estimate - flock.clock_offset) <= kClockSmoothWindowS) {
    estimate = flock.clock_offset + kClockSmoothing * (estimate - flock.clock_offset);
  }
  flock.clock_offset = estimate;
  flock.clock_offset_valid = true;
}

}  // namespace grazeling_core::simulation
