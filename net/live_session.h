#pragma once
// The protocol state of one room of the relay, owned by that room's connection thread: the
// outbox of text frames to write, the events waiting for the controller, the duplicate and
// clock-skew tables, the peers heard recently, liveness and back-off. It never touches the
// socket; the connection drains the outbox in order.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/os_random.h"
#include "core/play_event.h"
#include "core/simulation/clock.h"
#include "core/simulation/flock.h"
#include "core/uuid.h"
#include "net/envelope.h"
#include "net/seal.h"

namespace grazeling_net::live {

using grazeling_core::PlayEvent;
using grazeling_core::PlayEventKind;
using grazeling_core::Uuid;
using grazeling_core::simulation::Clock;

struct RelayEndpoint {
  std::string host;
  std::string path;
  std::string version;
  std::uint16_t port = 0;
  friend bool operator==(const RelayEndpoint&, const RelayEndpoint&) = default;
};

inline constexpr std::string_view kRelayHost = "relay.grazeling.quorvex.com";
RelayEndpoint relay_endpoint();

// What a controller reads of its link.
struct LinkStatus {
  std::optional<std::string> last_error;
  std::set<std::string> peers;  // ascending byte order
  double latency = 0.0;         // seconds
  bool ready = false;
  friend bool operator==(const LinkStatus&, const LinkStatus&) = default;
};

// One result a link hands to its controller.
struct LinkEvent {
  struct Status {
    LinkStatus status;
    friend bool operator==(const Status&, const Status&) = default;
  };
  struct Event {
    PlayEvent event;
    double relay_time = 0.0;  // seconds
    bool own = false;         // the relay's echo of this session's own envelope
    friend bool operator==(const Event&, const Event&) = default;
  };
  struct Payload {
    std::vector<std::uint8_t> bytes;
    double relay_time = 0.0;
    friend bool operator==(const Payload&, const Payload&) = default;
  };
  std::variant<Status, Event, Payload> value;
  friend bool operator==(const LinkEvent&, const LinkEvent&) = default;
};

// Written by the connection thread, read by the UI thread.
class SharedLinkStatus {
 public:
  LinkStatus load() const;
  // Replaces the stored status unless it is equal; true when it changed.
  bool store(const LinkStatus& status);

 private:
  mutable std::mutex mutex_;
  LinkStatus status_;
};

using LinkSink = std::function<void(LinkEvent)>;
// Whether a name belongs to the room; other threads may change what it answers.
using MemberTest = std::function<bool(std::string_view name)>;

enum class QueueResult : std::uint8_t { Queued, Refused, Full };

struct Keep {
  std::string key;          // 1 to 40 of "a".."z", "0".."9"
  std::uint32_t seconds = 0;  // 1 to 2592000
};

// One pasture tick hands the link the flock's whole queue of frames, with the flock record
// and a check, besides the records and play events of the same pass: the outbox takes all of
// that, so that a full queue never ends the connection.
inline constexpr std::size_t kOutboxLimit = grazeling_core::simulation::kMaxOutgoingFrames + 16;
// A "move" waits only while at most this many frames do.
inline constexpr std::size_t kMoveOutboxLimit = 6;
// Payloads and drops queued while the link is not ready (connecting, reconnecting) wait for
// "ready"; at most this many, the oldest going first, since the newest say the latest state.
inline constexpr std::size_t kWaitingLimit = 16;
static_assert(kWaitingLimit + 1 <= kOutboxLimit, "the hello and what waited fit the outbox");
inline constexpr std::size_t kMaxKeepKeyChars = 40;
inline constexpr std::uint32_t kMaxKeepSeconds = 2592000;
inline constexpr double kEchoTimeoutS = 34.0;
inline constexpr double kPeerTimeoutS = 35.0;
inline constexpr double kMaxClockOffsetS = 86400.0;
inline constexpr double kMaxSkewDriftS = 12.0;
inline constexpr std::size_t kMaxTrackedSessions = 256;
inline constexpr double kMaxRetryDelayS = 60.0;
inline constexpr double kRetryJitterS = 0.4;
// The jitter used when the random source fails: the golden ratio's fraction.
inline constexpr double kFallbackJitter = 0.6180339887498948;
inline constexpr std::string_view kAppVersion = "1.3.0";

class LinkSession {
 public:
  // Use new_link_session.
  LinkSession(std::string me, std::string_view room_text, MemberTest member_test,
              std::shared_ptr<const Clock> clock, grazeling_core::RandomSource& random,
              std::uint8_t my_mood);

  QueueResult queue_event(const PlayEvent& event);
  QueueResult queue_own_event(PlayEventKind kind);
  // While not ready, a payload or drop waits for "ready" (see kWaitingLimit); a kept payload
  // or a drop replaces what waits under the same key, as the relay would keep only the last.
  QueueResult queue_payload(std::span<const std::uint8_t> bytes, const std::optional<Keep>& keep);
  void queue_drop(std::string_view key);
  // The sealed envelope text of an outgoing event (no more than a peer opens), or nothing.
  std::optional<std::string> build_envelope(const PlayEvent& event);

  void on_text(std::string_view text);
  bool check_liveness();
  double retry_delay(const std::optional<std::string>& error, double jitter);
  // A farewell the relay may not have read: what the outbox holds waits for the next
  // "ready" instead (the newest kWaitingLimit of it).
  void keep_unsent();
  void reset_link();
  void publish_status(SharedLinkStatus& shared, const LinkSink& sink);

  // The connection's view.
  std::deque<std::string>& outbox() { return outbox_; }
  // What waits for "ready", oldest first.
  const std::deque<std::string>& waiting() const { return waiting_; }
  // Nothing of this session's own is left to write: nothing waits and the outbox is empty.
  bool all_written() const { return waiting_.empty() && outbox_.empty(); }
  // Reads and clears the overflow flag.
  bool take_overflow();
  // Called at the start of every connection attempt, so liveness counts from there.
  void note_connect_attempt();
  void set_my_mood(std::uint8_t mood) { my_mood_ = mood; }

  const std::string& me() const { return me_; }
  const seal::RoomKeys& room_keys() const { return keys_; }
  const Uuid& session_id() const { return session_id_; }
  std::uint64_t seq() const { return seq_; }
  bool ready() const { return ready_; }
  bool overflow() const { return overflow_; }
  double latency() const { return latency_; }
  double last_echo() const { return last_echo_; }
  std::uint32_t retry_count() const { return retry_count_; }
  std::uint8_t my_mood() const { return my_mood_; }
  const std::optional<std::string>& last_error() const { return last_error_; }
  const std::vector<LinkEvent>& events() const { return events_; }
  LinkStatus status() const;

 private:
  void push_status();
  // Puts a payload's or drop's text in the outbox when ready, else among the waiting ones.
  QueueResult queue_text(std::string text, std::string_view key);
  // Appends to what waits for "ready", the oldest going when kWaitingLimit is reached.
  void add_waiting(std::string text, std::string_view key);
  std::optional<std::string> seal_text(std::span<const std::uint8_t> bytes);
  void on_envelope(envelope::Envelope&& envelope, double relay_time);

  std::string me_;
  seal::RoomKeys keys_;
  Uuid session_id_{};
  std::uint64_t seq_ = 0;
  std::deque<std::string> outbox_;
  // Texts with the key they are kept or dropped under ("" for none).
  std::deque<std::string> waiting_;
  std::deque<std::string> waiting_keys_;
  std::vector<LinkEvent> events_;
  std::optional<std::string> last_error_;
  std::shared_ptr<const Clock> clock_;
  MemberTest member_test_;
  grazeling_core::RandomSource* random_;
  std::map<Uuid, double> skew_;
  std::map<Uuid, std::uint64_t> last_seq_;
  std::map<std::string, double> peers_;
  double last_echo_ = 0.0;
  double latency_ = 0.0;
  std::uint32_t retry_count_ = 0;
  std::optional<Uuid> pending_reply_token_;
  bool ready_ = false;
  bool overflow_ = false;
  std::uint8_t my_mood_ = grazeling_core::kNoMood;
};

// Copies `me`, derives the room keys from the room text and draws the session id (the
// program stops when the random source fails). `random` must outlive the session.
LinkSession new_link_session(std::string me, std::string_view room_text, MemberTest member_test,
                             std::shared_ptr<const Clock> clock,
                             grazeling_core::RandomSource& random, std::uint8_t my_mood);

// The back-off jitter in [0, 1) from 8 random bytes, or kFallbackJitter when the source fails.
double retry_jitter(grazeling_core::RandomSource& random);

}  // namespace grazeling_net::live
