/*
 * Turns controller requests into sealed text frames, and relay text into events for the
 * controller. Outgoing events go to outbox_, as do payloads and drops once the link is ready;
 * before that these wait in waiting_. on_text opens what comes in and adds Status, Event or
 * Payload results to events_, which publish_status later hands to the sink. Sequence numbers and
 * the duplicate and skew tables outlast a lost connection, while readiness, peers and the outbox
 * are reset by it. SharedLinkStatus carries its own lock; LinkSession has none, so its calls must
 * come from one thread.
 */
#include "net/live_session.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include <fmt/format.h>

namespace grazeling_net::live {
namespace {

// A colon fails this test, which matters because the key is written between colons in
// "keep:key:seconds:text".
bool is_keep_key(std::string_view key) {
  if (key.empty() || key.size() > kMaxKeepKeyChars) return false;
  return std::all_of(key.begin(), key.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// The relay's time prefix: a finite decimal number of milliseconds.
std::optional<double> parse_relay_ms(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be the number: "1000 " stops early, "1e400" is out of range, and "inf"
  // parses but is not finite.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

RelayEndpoint relay_endpoint() { return RelayEndpoint{std::string(kRelayHost), "/pair", "/v2", 443}; }

LinkStatus SharedLinkStatus::load() const {
  std::lock_guard lock(mutex_);
  return status_;
}

bool SharedLinkStatus::store(const LinkStatus& status) {
  std::lock_guard lock(mutex_);
  if (status_ == status) return false;
  status_ = status;
  return true;
}

LinkSession::LinkSession(std::string me, std::string_view room_text, MemberTest member_test,
                         std::shared_ptr<const Clock> clock, grazeling_core::RandomSource& random,
                         std::uint8_t my_mood)
    : me_(std::move(me)),
      keys_(seal::derive_room_keys(room_text)),
      session_id_(grazeling_core::new_uuid_v4(random)),
      clock_(std::move(clock)),
      member_test_(std::move(member_test)),
      random_(&random),
      my_mood_(my_mood) {}

LinkSession new_link_session(std::string me, std::string_view room_text, MemberTest member_test,
                             std::shared_ptr<const Clock> clock,
                             grazeling_core::RandomSource& random, std::uint8_t my_mood) {
  return LinkSession(std::move(me), room_text, std::move(member_test), std::move(clock), random,
                     my_mood);
}

LinkStatus LinkSession::status() const {
  LinkStatus s;
  s.last_error = last_error_;
  for (const auto& [name, heard] : peers_) s.peers.insert(name);
  s.latency = latency_;
  s.ready = ready_;
  return s;
}

void LinkSession::push_status() {
  // Built in place: GCC 12 misreads a moved temporary variant as uninitialised.
  events_.emplace_back().value.emplace<LinkEvent::Status>(LinkEvent::Status{status()});
}

std::optional<std::string> LinkSession::seal_text(std::span<const std::uint8_t> bytes) {
  seal::Nonce nonce{};
  if (!random_->fill(nonce)) return std::nullopt;
  return seal::seal_payload(keys_, bytes, nonce);
}

QueueResult LinkSession::queue_event(const PlayEvent& event) {
  if (!ready_ || event.from != me_ || !event.is_valid()) return QueueResult::Refused;
  // Moves are turned away before the overflow check, so a refused move does not raise overflow_.
  // With six frames waiting a move still goes in; with seven it is refused.
  if (outbox_.size() > kMoveOutboxLimit && event.kind == PlayEventKind::Move) {
    return QueueResult::Refused;
  }
  if (outbox_.size() >= kOutboxLimit) {
    overflow_ = true;
    return QueueResult::Full;
  }
  auto text = build_envelope(event);
  if (!text) return QueueResult::Refused;
  outbox_.push_back(std::move(*text));
  return QueueResult::Queued;
}

QueueResult LinkSession::queue_own_event(PlayEventKind kind) {
  PlayEvent event = PlayEvent::make(kind, me_, me_, *random_);
  event.mood = grazeling_core::mood_from_byte(my_mood_);
  return queue_event(event);
}

std::optional<std::string> LinkSession::build_envelope(const PlayEvent& event) {
  // The number is spent even if sealing fails below. A gap does no harm, since on_envelope asks
  // for a higher number, not the next one.
  seq_ += 1;
  envelope::Envelope env;
  if (event.kind == PlayEventKind::Hello || event.kind == PlayEventKind::Welcome) {
    envelope::Features f;
    f.app = std::string(kAppVersion);
    f.supports = std::vector<std::string>{"flock1", "ack", "nuzzle"};
    f.low = 1;
    f.high = 1;
    // Taking the token out here ties it to one reply; a later heartbeat welcome carries none.
    f.reply_to = std::exchange(pending_reply_token_, std::nullopt);
    env.features = std::move(f);
  }
  env.event = event;
  env.session = session_id_;
  env.seq = seq_;
  env.created = clock_->now();
  seal::Nonce nonce{};
  if (!random_->fill(nonce)) return std::nullopt;
  auto text = envelope::write_event(keys_, env, nonce);
  // No peer would open a longer text; sending it only wastes the relay's time.
  if (!text || text->size() > seal::kMaxSealedChars) return std::nullopt;
  return text;
}

QueueResult LinkSession::queue_text(std::string text, std::string_view key) {
  if (ready_) {
    if (outbox_.size() >= kOutboxLimit) {
      overflow_ = true;
      return QueueResult::Full;
    }
    outbox_.push_back(std::move(text));
    return QueueResult::Queued;
  }
  if (!key.empty()) {
    // Both deques are erased at the same index so that text and key stay paired; i stays put after
    // an erase because the next entry has moved into its place.
    for (std::size_t i = 0; i < waiting_.size();) {
      if (waiting_keys_[i] == key) {
        waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
        waiting_keys_.erase(waiting_keys_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }
  add_waiting(std::move(text), key);
  return QueueResult::Queued;
}

void LinkSession::add_waiting(std::string text, std::string_view key) {
  if (waiting_.size() >= kWaitingLimit) {
    waiting_.pop_front();
    waiting_keys_.pop_front();
  }
  waiting_.push_back(std::move(text));
  waiting_keys_.emplace_back(key);
}

QueueResult LinkSession::queue_payload(std::span<const std::uint8_t> bytes,
                                       const std::optional<Keep>& keep) {
  // Checked before sealing, so a full outbox costs no nonce and is reported as Full even for a bad
  // keep.
  if (ready_ && outbox_.size() >= kOutboxLimit) {
    overflow_ = true;
    return QueueResult::Full;
  }
  if (keep && (!is_keep_key(keep->key) || keep->seconds < 1 || keep->seconds > kMaxKeepSeconds)) {
    return QueueResult::Refused;
  }
  auto sealed = seal_text(bytes);
  if (!sealed || sealed->size() > seal::kMaxSealedChars) return QueueResult::Refused;
  if (!keep) return queue_text(std::move(*sealed), "");
  return queue_text(fmt::format("keep:{}:{}:{}", keep->key, keep->seconds, *sealed), keep->key);
}

// The queue result is discarded, yet a full outbox still shows, because queue_text sets overflow_.
void LinkSession::queue_drop(std::string_view key) {
  if (!is_keep_key(key)) return;
  (void)queue_text(fmt::format("drop:{}", key), key);
}

void LinkSession::on_text(std::string_view text) {
  if (text == "ready") {
    ready_ = true;
    last_error_.reset();
    retry_count_ = 0;
    // ready_ must be set by now, or queue_event would refuse the hello.
    queue_own_event(PlayEventKind::Hello);
    // What waited goes out behind the hello; the outbox always has room for all of it.
    for (std::string& text : waiting_) outbox_.push_back(std::move(text));
    waiting_.clear();
    waiting_keys_.clear();
    push_status();
    return;
  }
  // A frame is milliseconds, a colon and the sealed text: a prefix of 1767139200250 gives a
  // relay_time of 1767139200.25 seconds.
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return;
  const auto relay_ms = parse_relay_ms(text.substr(0, colon));
  if (!relay_ms) return;
  const double relay_time = *relay_ms / 1000.0;
  const std::string_view sealed = text.substr(colon + 1);
  // Opened once: an envelope and a raw payload share the sealed form.
  auto plain = seal::open_sealed(keys_, sealed);
  if (!plain) return;
  if (auto env = envelope::parse_envelope(*plain)) {
    on_envelope(std::move(*env), relay_time);
    return;
  }
  events_.emplace_back().value.emplace<LinkEvent::Payload>(
      LinkEvent::Payload{std::move(*plain), relay_time});
}

void LinkSession::on_envelope(envelope::Envelope&& env, double relay_time) {
  const double now = clock_->now();
  const auto seen = last_seq_.find(env.session);
  // An unseen session counts as 0, so its first acceptable number is 1.
  const std::uint64_t last = seen == last_seq_.end() ? 0 : seen->second;
  if (env.seq <= last) return;

  const bool own = env.session == session_id_;
  const PlayEvent& event = env.event;
  // An own envelope is known by its session id, not by its name; another session that uses my name
  // is refused. With no member test set, events from others are refused as well.
  const bool sender_ok = own || (event.from != me_ && member_test_ && member_test_(event.from));
  const bool addressee_ok = event.to == me_ || (member_test_ && member_test_(event.to));
  if (!sender_ok || !addressee_ok) return;

  if (last_seq_.size() > kMaxTrackedSessions) {
    last_seq_.clear();
    skew_.clear();
  }
  const double offset = env.created - now;
  if (!std::isfinite(offset) || std::fabs(offset) >= kMaxClockOffsetS) return;
  const bool greeting = event.kind == PlayEventKind::Hello || event.kind == PlayEventKind::Welcome;
  // The first greeting fixes the sender's clock offset, and later ones leave that record alone.
  // With 100 s recorded, an event at 111.9 s drifts 11.9 s and passes, while one at 112 s is
  // dropped.
  if (greeting && !own) skew_.try_emplace(env.session, offset);
  const auto recorded = skew_.find(env.session);
  const double expected = recorded == skew_.end() ? 0.0 : recorded->second;
  if (!(std::fabs(offset - expected) < kMaxSkewDriftS)) return;

  // Recorded after the checks, so a rejected envelope does not use up its number.
  last_seq_[env.session] = env.seq;
  const double now2 = clock_->now();
  if (own) {
    last_echo_ = now2;
    latency_ = std::max(now - env.created, 0.0);
    events_.emplace_back().value.emplace<LinkEvent::Event>(
        LinkEvent::Event{std::move(env.event), relay_time, true});
    return;
  }
  if (event.kind == PlayEventKind::Bye) {
    peers_.erase(event.from);
    push_status();
  } else {
    // insert_or_assign also renews the time of a known peer, from which check_liveness measures
    // its silence.
    const bool is_new = peers_.insert_or_assign(event.from, now2).second;
    if (is_new) push_status();
  }
  const bool test_mood = event.kind == PlayEventKind::Mood && event.mood.has_value() &&
                         env.features && env.features->test == true;
  if (event.kind == PlayEventKind::Hello || test_mood) {
    pending_reply_token_ = event.token;
    queue_own_event(PlayEventKind::Welcome);
    // queue_event can refuse before build_envelope takes the token; clearing it keeps it out of
    // the next heartbeat.
    pending_reply_token_.reset();
  }
  // `event` refers into env, so this move has to come after its last use.
  events_.emplace_back().value.emplace<LinkEvent::Event>(
      LinkEvent::Event{std::move(env.event), relay_time, false});
}

bool LinkSession::check_liveness() {
  const double now = clock_->now();
  if (!ready_ || now - last_echo_ > kEchoTimeoutS) return false;
  const std::size_t before = peers_.size();
  std::erase_if(peers_, [now](const auto& peer) { return now - peer.second >= kPeerTimeoutS; });
  if (peers_.size() != before) push_status();
  // The relay's echo of this welcome renews last_echo_, which keeps a quiet link alive for later
  // checks.
  queue_own_event(PlayEventKind::Welcome);
  return true;
}

double LinkSession::retry_delay(const std::optional<std::string>& error, double jitter) {
  // Set before reset_link, whose status event reports it.
  last_error_ = error.value_or("connection lost");
  reset_link();
  const std::uint32_t n = retry_count_;
  // Gives 1, 2, 4, 8, 16 and 32 s, then 64 cut to 60; jitter adds at most 0.4 s.
  const double base = std::min(std::ldexp(1.0, static_cast<int>(std::min<std::uint32_t>(n, 6))),
                               kMaxRetryDelayS);
  // NaN counts as no jitter.
  const double j = jitter >= 0.0 ? std::min(jitter, 1.0) : 0.0;
  if (retry_count_ < UINT32_MAX) retry_count_ = n + 1;
  return base + j * kRetryJitterS;
}

void LinkSession::keep_unsent() {
  // The texts lose their key here, so a later payload under the same key does not replace them.
  // This has to run before reset_link, which clears the outbox.
  for (std::string& text : outbox_) add_waiting(std::move(text), "");
  outbox_.clear();
}

void LinkSession::reset_link() {
  ready_ = false;
  overflow_ = false;
  outbox_.clear();
  peers_.clear();
  push_status();
}

void LinkSession::publish_status(SharedLinkStatus& shared, const LinkSink& sink) {
  shared.store(status());
  // Emptied before the sink runs; without a sink the events are discarded.
  std::vector<LinkEvent> events = std::exchange(events_, {});
  if (!sink) return;
  for (LinkEvent& e : events) sink(std::move(e));
}

bool LinkSession::take_overflow() { return std::exchange(overflow_, false); }

void LinkSession::note_connect_attempt() { last_echo_ = clock_->now(); }

double retry_jitter(grazeling_core::RandomSource& random) {
  std::uint8_t bytes[8];
  if (!random.fill(bytes)) return kFallbackJitter;
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | bytes[i];  // little-endian
  // The top 53 bits fit a double exactly: a v of 2^63 gives 2^52 * 2^-53 = 0.5, and the largest
  // result is just below 1.
  return static_cast<double>(v >> 11) * 0x1p-53;
}

}  // namespace grazeling_net::live
