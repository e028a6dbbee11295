/*
 * Keeps one pairing and its link to the partner, and turns what happens on both into events for
 * the UI. The link and the pairing thread queue items through inbound_sender_ and call the waker;
 * tick() drains them, updates the state and returns the collected events_. Changes to the link or
 * the partner go through sync_partner, which rebuilds the partner's row, and on to refresh, which
 * decides whether a new roster is worth an event. State is touched without a lock here, so these
 * calls belong on the thread that runs tick().
 */
#include "net/duo.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "core/lang/lang.h"
#include "core/log.h"
#include "core/simulation/flock.h"
#include "core/simulation/pulse.h"
#include "net/circle_names.h"
#include "net/records.h"
#include "net/relay_room_link.h"
#include "net/seal.h"

namespace grazeling_net::duo {
namespace {

namespace sim = grazeling_core::simulation;
namespace log = grazeling_core::log;
using grazeling_core::Presence;
using grazeling_core::lang::tr;

std::string sheep_name(std::string_view id) {
  return id == kHostId ? tr("小雏菊", "Daisy") : tr("鸢尾", "Iris");
}

// room_id() derives its keys from this text and start_link hands the same text to the link, so
// both ends of a pair have to format it alike.
std::string room_text(const Pairing& pairing) {
  return "duo/" + grazeling_core::uuid_text(pairing.secret);
}

std::expected<void, std::string> start_pair_thread(std::function<void()> body) {
  return live::start_request_thread("grazeling-pair", std::move(body));
}

// Milliseconds cut toward zero; NaN gives 0, values beyond the range its limit.
std::int64_t whole_ms(double seconds) {
  const double ms = seconds * 1000.0;
  if (std::isnan(ms)) return 0;
  // The bound is 2^63. The int64 maximum has no exact double and would round up to it, so >= stops
  // the first value whose cast would be undefined.
  if (ms >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (ms <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(ms);
}

}  // namespace

DuoConfig duo_config(live::RelayEndpoint endpoint, std::shared_ptr<KeyedStore> pairing_store,
                     pasture::Waker waker) {
  // post and mood are not set here and keep the defaults of DuoConfig.
  DuoConfig config;
  config.endpoint = std::move(endpoint);
  config.pairing_store = std::move(pairing_store);
  config.waker = std::move(waker);
  config.clock = sim::system_clock();
  config.start_link = live::relay_link_starter();
  config.start_request = start_pair_thread;
  return config;
}

DuoController::DuoController(DuoConfig config)
    : link_(std::move(config.start_link)),
      post_(std::move(config.post)),
      start_request_(std::move(config.start_request)),
      endpoint_(std::move(config.endpoint)),
      pairing_store_(std::move(config.pairing_store)),
      waker_(std::move(config.waker)),
      clock_(std::move(config.clock)),
      mood_(config.mood) {
  auto [sender, receiver] = make_channel<DuoInbound>();
  inbound_sender_ = std::move(sender);
  inbound_ = std::move(receiver);
}

DuoController::DuoController(DuoController&&) noexcept = default;
DuoController& DuoController::operator=(DuoController&&) noexcept = default;
DuoController::~DuoController() = default;

void DuoController::mark_changed() { live::mark_changed(events_); }

// With my_id_ unset the comparison is false and this gives kHostId, so callers check my_id_ first.
std::string DuoController::partner_id() const {
  return std::string(my_id_ == kHostId ? kClaimerId : kHostId);
}

std::string DuoController::room_id() const {
  return pairing_ ? seal::derive_room_keys(room_text(*pairing_)).room : std::string();
}

void DuoController::save_pairing() {
  if (!pairing_store_) return;
  if (pairing_) {
    pairing_store_->save(pairing::write_pairing(*pairing_));
  } else {
    pairing_store_->save(std::nullopt);
  }
}

// The link -----------------------------------------------------------------------------------

void DuoController::stop_link(std::optional<std::chrono::nanoseconds> wait) {
  // Flushed while the link is still in place. Callers set paused_ or asleep_ beforehand, because
  // the flush is told which state is being entered.
  pasture::flush_flock(flock_store_, paused_ || asleep_);
  if (!link_.stop(wait)) return;
  // A blank status makes the next link's first ready status count as a new connection, which is
  // what triggers publish_me().
  link_status_ = live::LinkStatus{};
  sync_partner();
}

void DuoController::start_link() {
  // These guards let callers ask for a start freely: a second call while a link runs does nothing,
  // and neither does one while paused or asleep.
  if (!pairing_ || !my_id_ || link_.running() || paused_ || asleep_) return;
  live::LinkStart start;
  start.me = *my_id_;
  start.room = room_text(*pairing_);
  start.access = pairing_->access;
  start.endpoint = endpoint_;
  // The partner's id is captured as an own string, so the test does not reach back into the
  // controller.
  start.member_test = [partner = partner_id()](std::string_view id) { return id == partner; };
  start.clock = clock_;
  start.mood = static_cast<std::uint8_t>(mood_);
  if (auto started = link_.start(std::move(start), inbound_sender_, waker_); !started) {
    log::warn(kLogTarget, "duo: could not start the link: {}", started.error());
    problem_ = started.error();
  }
}

void DuoController::set_paused(bool value) {
  if (paused_ == value) return;
  paused_ = value;
  // Either flag keeps the link down. Unpausing while asleep_ is still set lands here again, and
  // the link starts only once both are off.
  if (paused_ || asleep_) {
    stop_link();
  } else if (pairing_) {
    start_link();
  }
  if (pairing_) refresh();
}

void DuoController::set_asleep(bool value) {
  if (asleep_ == value) return;
  asleep_ = value;
  if (paused_ || asleep_) {
    stop_link();
  } else if (pairing_) {
    start_link();
  }
  if (pairing_) refresh();
}

void DuoController::suspend() {
  // Set without set_asleep's early return, so the bounded stop is carried out even when asleep_
  // was already true.
  asleep_ = true;
  stop_link(kSuspendWait);
}

void DuoController::resume() {
  asleep_ = false;
  if (paused_) {
    stop_link();
  } else if (pairing_) {
    start_link();
  }
  if (pairing_) refresh();
}

void DuoController::stop_for_exit() { stop_link(kExitWait); }

void DuoController::set_outfit(std::optional<Outfit> outfit) {
  outfit_ = outfit;
  // The roster is refreshed for this side and the record published for the partner. With the link
  // down publish_me() does nothing; the next connection sends the current record.
  refresh();
  publish_me();
}

void DuoController::set_mood(Mood mood) {
  mood_ = mood;
  // The running link is told directly; a link started later gets mood_ from start_link.
  link_.set_mood(static_cast<std::uint8_t>(mood));
  publish_me();
  refresh();
}

void DuoController::send_event(PlayEvent event) {
  link_.event(std::move(event));
}

// The pairing --------------------------------------------------------------------------------

void DuoController::start_pair() { request_pairing(std::nullopt); }

void DuoController::request_pairing(std::optional<std::string> code) {
  // One request at a time: further calls are ignored until tick() takes the outcome or the thread
  // fails to start.
  if (request_in_flight_) return;
  request_in_flight_ = true;
  // The detached thread can outlive the controller, so the body captures copies and never `this`;
  // the clock is read here, on the calling thread.
  auto started = start_request_([code = std::move(code), endpoint = endpoint_,
                                 now = clock_->now(), sender = inbound_sender_, waker = waker_,
                                 post = post_]() mutable {
    pairing::run_pairing_thread(
        code, endpoint, now,
        [&sender](pairing::PairingOutcome outcome) {
          return sender.send(DuoInbound{DuoInbound::Result{std::move(outcome)}});
        },
        waker, post);
  });
  if (!started) {
    // Without a thread no outcome will reach tick(), so the flag has to be cleared here or later
    // requests would be ignored.
    request_in_flight_ = false;
    events_.push_back(DuoEvent{DuoEvent::RequestFailed{
        pairing::pairing_error_text(RequestError{RequestError::Network{started.error()}})}});
  }
}

bool DuoController::set_pairing(Pairing pairing) {
  // Once complete() holds, a new pairing is refused; before that it replaces the present one.
  if (complete()) return false;
  stop_link();
  partner_record_.reset();
  pairing_ = std::move(pairing);
  // room_id() reads pairing_, so the new pairing has to be in place by now, and the old link
  // already stopped.
  pasture::open_flock(flock_store_, room_id(), waker_);
  save_pairing();
  problem_.reset();
  my_id_ = std::string(pairing_->host ? kHostId : kClaimerId);
  my_name_ = sheep_name(*my_id_);
  sync_partner();
  start_link();
  return true;
}

void DuoController::load_pairing() {
  if (!pairing_store_) return;
  const auto text = pairing_store_->load();
  if (!text) return;
  auto stored = pairing::read_pairing(*text);
  if (!stored) return;  // left in the settings as it is
  // Goes the same way as a fresh pairing, so the stored one is also written back and the link
  // started.
  set_pairing(std::move(*stored));
}

void DuoController::unpair() {
  stop_link();
  my_name_.reset();
  pasture::close_flock(flock_store_);
  partner_record_.reset();
  // Read before the reset. With no pairing held the store is not touched, so an entry that
  // load_pairing could not read survives an unpair.
  const bool had = pairing_.has_value();
  pairing_.reset();
  if (had) save_pairing();
  my_id_.reset();
  partner_.clear();
  moods_heard_.clear();
  refresh();
  mark_changed();
}

void DuoController::rebuild(DuoController fresh) {
  stop_link();
  // State that is not copied here comes from `fresh`, including mood_ and the inbound channel.
  // Items queued for the old controller are dropped, and a pairing thread still running can no
  // longer deliver to this one.
  fresh.paused_ = paused_;
  fresh.asleep_ = asleep_;
  fresh.outfit_ = outfit_;
  fresh.flock_store_.pastures_folder = flock_store_.pastures_folder;
  fresh.flock_store_.scene = flock_store_.scene;
  fresh.flock_store_.files = flock_store_.files;
  *this = std::move(fresh);
  // Comes last because set_pairing opens the flock in the store settings copied above and obeys
  // the copied pause flags.
  load_pairing();
}

std::optional<std::string> DuoController::pending_code() const {
  if (!pairing_ || !pairing_->invite || !pairing_->expires) return std::nullopt;
  // The code ends at the expiry moment itself: with expires at 1000, it is given at 999.9 and no
  // longer at 1000.
  if (!(*pairing_->expires > clock_->now())) return std::nullopt;
  return pairing_->invite;
}

// What the partner and the UI see ------------------------------------------------------------

std::optional<CircleMember> DuoController::my_member_record() const {
  if (!my_id_) return std::nullopt;
  return CircleMember{*my_id_,
                      my_name_ ? *my_name_ : tr("我", "Me"),
                      mood_,
                      (paused_ || asleep_) ? Presence::Asleep : Presence::Active,
                      "UTC",
                      clock_->now(),
                      outfit_,
                      std::nullopt};
}

void DuoController::publish_me() {
  if (!link_.running() || !pairing_) return;
  auto me = my_member_record();
  if (!me) return;
  // Built from the room and my id only, so my later records are published under the same key as
  // the earlier ones.
  const std::string key = circle::keep_key('m', room_id() + "/m/" + *my_id_);
  const std::string text = records::write_record(records::Record{records::Record::Member{*me}});
  link_.publish(std::vector<std::uint8_t>(text.begin(), text.end()),
                live::Keep{key, kMemberKeepSeconds});
}

void DuoController::sync_partner() {
  std::set<std::string> online;
  if (link_.running()) online = link_status_.peers;
  if (online != online_) {
    online_ = online;
    events_.push_back(DuoEvent{DuoEvent::Online{online_}});
  }
  // A mood heard live counts only while its sender is online; afterwards the partner's record
  // supplies it.
  std::erase_if(moods_heard_, [&](const auto& entry) { return !online_.contains(entry.first); });

  // Someone online means the invite has been used. Clearing it also makes the saving a one-time
  // step and lets status_text() tell an absent partner from one who has yet to join.
  if (pairing_ && !online_.empty() && pairing_->invite) {
    pairing_->invite.reset();
    pairing_->expires.reset();
    save_pairing();
  }

  partner_.clear();
  if (pairing_ && my_id_ && complete()) {
    const std::string id = partner_id();
    CircleMember p;
    p.id = id;
    p.name = partner_record_ ? partner_record_->name : sheep_name(id);
    p.timeZone = "UTC";
    p.updated = clock_->now();
    if (partner_record_) {
      p.outfit = partner_record_->outfit;
      p.flower = partner_record_->flower;
    }
    // Presence follows who is online now; the presence stored in the partner's record is ignored.
    p.presence = online_.contains(id) ? Presence::Active : Presence::Asleep;
    // The mood last heard in a play event wins, then the record's, then Calm.
    if (const auto heard = moods_heard_.find(id); heard != moods_heard_.end()) {
      p.mood = heard->second;
    } else if (partner_record_) {
      p.mood = partner_record_->mood;
    } else {
      p.mood = Mood::Calm;
    }
    partner_.push_back(std::move(p));
  }
  refresh();
  // Marked even when refresh() found no roster change, because the link status may have changed; a
  // mark already at the end of the list is not repeated.
  mark_changed();
}

void DuoController::refresh() {
  Roster roster;
  roster.my_outfit = outfit_;
  const auto me = my_member_record();
  if (pairing_ && me) {
    for (const CircleMember& p : partner_) {
      if (p.id == *my_id_) continue;
      CircleMember row = p;
      if (const auto heard = moods_heard_.find(row.id); heard != moods_heard_.end()) {
        row.mood = heard->second;
      }
      roster.members.push_back(std::move(row));
    }
    roster.members.push_back(*me);
    // Sorting by id keeps the row order independent of who was added first, so order alone does
    // not make two rosters differ.
    std::stable_sort(roster.members.begin(), roster.members.end(),
                     [](const CircleMember& a, const CircleMember& b) { return a.id < b.id; });
    roster.me = my_id_;
    if (complete()) roster.flock = flock_store_.flock;
  }
  if (roster == last_roster_) return;
  // The rows are stamped now; only a change of what they say is news. The stamps still go
  // out again well before the meadows would read an unchanged member as long gone.
  const double now = clock_->now();
  if (same_but_stamps(roster, last_roster_) && now - last_roster_at_ < kRosterRestampS) return;
  // Updated only when a roster goes out, so later calls compare with what the UI last received and
  // the restamp interval counts from then.
  last_roster_ = roster;
  last_roster_at_ = now;
  events_.push_back(DuoEvent{DuoEvent::RosterChanged{std::move(roster)}});
  mark_changed();
}

// The tick -----------------------------------------------------------------------------------

std::vector<DuoEvent> DuoController::tick() {
  while (auto item = inbound_.try_receive()) {
    if (auto* result = std::get_if<DuoInbound::Result>(&item->value)) {
      request_in_flight_ = false;
      if (!result->outcome) {
        log::info(kLogTarget, "duo: pairing failed: {}", result->outcome.error().debug());
        events_.push_back(DuoEvent{
            DuoEvent::RequestFailed{pairing::pairing_error_text(result->outcome.error())}});
      } else {
        // Copied first, because the outcome is moved into set_pairing on the next step.
        const std::optional<std::string> code = result->outcome->invite;
        // Only a pairing that was kept is announced.
        if (set_pairing(std::move(*result->outcome))) {
          events_.push_back(DuoEvent{DuoEvent::Paired{code}});
        }
      }
      mark_changed();
      continue;
    }
    auto& link = std::get<live::LinkItem>(item->value);
    // Events left in the queue by an earlier link carry its generation and are skipped, so they
    // cannot overwrite the present link's status.
    if (!link_.current(link)) continue;
    handle_link_event(std::move(link.event));
  }
  const bool connected = link_status_.ready && complete();
  pasture::save_flock_on(flock_store_, link_.get(), connected, !online_.empty(), clock_->now(),
                         waker_);
  // Hands the list over and leaves an empty one, so each event is returned once.
  return std::exchange(events_, {});
}

void DuoController::handle_link_event(live::LinkEvent event) {
  if (auto* status = std::get_if<live::LinkEvent::Status>(&event.value)) {
    if (status->status.ready) {
      // Read before the status is replaced: my record goes out only on the change to ready. The
      // sequence ready, ready, not ready, ready publishes twice.
      const bool was_connected = link_status_.ready;
      link_status_ = std::move(status->status);
      if (!was_connected) publish_me();
    } else {
      pasture::flush_flock(flock_store_, false);
      link_status_ = std::move(status->status);
    }
    sync_partner();
    return;
  }
  if (auto* play = std::get_if<live::LinkEvent::Event>(&event.value)) {
    if (play->own) {
      pasture::note_flock_echo(flock_store_, play->relay_time, link_.get()->latency(), clock_->now());
    } else if (play->event.kind != PlayEventKind::Bye && play->event.mood) {
      // sync_partner() removes this again at once if the sender is not in online_.
      moods_heard_[play->event.from] = *play->event.mood;
      sync_partner();
    }
    // Own echoes are forwarded too, marked by `own`. The event is moved here, so its mood and
    // sender had to be read above.
    events_.push_back(
        DuoEvent{DuoEvent::Play{std::move(play->event), play->relay_time, play->own}});
    return;
  }
  auto& payload = std::get<live::LinkEvent::Payload>(event.value);
  // Flock frames and records arrive as the same kind of payload; what the flock store does not
  // take is tried as a record.
  if (pasture::take_flock_frame(flock_store_, payload.bytes, payload.relay_time, clock_->now())) {
    return;
  }
  auto record = records::read_wrapped(std::span<const std::uint8_t>(payload.bytes));
  if (!record || !my_id_) return;
  auto* member = std::get_if<records::Record::Member>(&record->value);
  if (!member || member->member.id != partner_id()) return;
  // An older record arriving late is dropped, while an equal stamp replaces: after 100, one
  // stamped 90 is ignored and another 100 is taken.
  if (partner_record_ && member->member.updated < partner_record_->updated) return;
  partner_record_ = std::move(member->member);
  sync_partner();
}

std::string DuoController::status_text() const {
  if (link_.running()) {
    const live::LinkStatus snapshot = link_.get()->snapshot();
    if (snapshot.ready) {
      if (!snapshot.peers.empty()) {
        // Latency is in seconds, so 0.0425 shows as 42 ms.
        return fmt::format("{} · {} ms", tr("实时在线", "Live"), whole_ms(snapshot.latency));
      }
      if (!pairing_ || pairing_->invite) {
        return tr("已连接，等伙伴加入", "Connected, waiting for your partner");
      }
      return tr("伙伴离线 · 小羊睡着了", "Partner offline · asleep");
    }
  }
  if (paused_ || asleep_) return tr("已暂停", "Paused");
  // Reached only when the link is not ready and neither flag is set; a recorded error then tells a
  // retry from a first connection attempt.
  if (link_.running() && link_.get()->snapshot().last_error) return tr("连接中断，正在重试…", "Reconnecting…");
  return tr("连接中…", "Connecting…");
}

}  // namespace grazeling_net::duo
