/*
 * Keeps one member's side of a shared pasture and turns calls, relay traffic and request results
 * into a roster and a list of events. Request threads and the link put their results in the
 * inbound queue; tick() drains it on the caller's thread, so the handlers change the client's
 * fields without a lock. The exception is the set of member ids, which the link's member test also
 * holds and which has its own mutex. Changes meant for the others go out through publish_me(),
 * while publish_roster() rebuilds what the local side sees. The room id and the flock must be set
 * up before the link starts, and forget() takes all of it down again.
 */
#include "net/circle.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <mutex>
#include <utility>

#include "core/lang/lang.h"
#include "core/log.h"
#include "core/simulation/flock.h"
#include "core/simulation/pulse.h"
#include "core/uuid.h"
#include "core/white_space.h"
#include "net/relay_room_link.h"
#include "net/seal.h"

namespace grazeling_net::circle {
namespace {

namespace sim = grazeling_core::simulation;
namespace log = grazeling_core::log;
using grazeling_core::Presence;
using grazeling_core::lang::tr;

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The search goes on behind the inserted name, so a name that itself holds "{0}" is not filled
// again, which would never end. "{0}'s pasture" with "Ann" gives "Ann's pasture".
std::string fill_name(std::string text, std::string_view name) {
  for (std::size_t at = text.find("{0}"); at != std::string::npos; at = text.find("{0}", at)) {
    text.replace(at, 3, name);
    at += name.size();
  }
  return text;
}

}  // namespace

CircleConfig circle_config(std::shared_ptr<KeyedStore> keep_store, pasture::Waker waker) {
  CircleConfig config;
  config.endpoint = live::relay_endpoint();
  config.name = tr("我", "Me");
  config.keep_store = std::move(keep_store);
  config.waker = std::move(waker);
  config.clock = sim::system_clock();
  config.start_link = live::relay_link_starter();
  config.start_request = start_circle_thread;
  return config;
}

std::expected<void, std::string> start_circle_thread(std::function<void()> body) {
  return live::start_request_thread("grazeling-circle", std::move(body));
}

// The clock is used later without a null check, so the config must carry one. The random source is
// kept as a bare pointer that request threads use too, and must outlive them.
CircleClient::CircleClient(CircleConfig config)
    : link_(std::move(config.start_link)),
      post_(std::move(config.post)),
      random_(config.random),
      start_request_(std::move(config.start_request)),
      endpoint_(std::move(config.endpoint)),
      name_(cut_name(config.name)),
      time_zone_(std::move(config.time_zone)),
      keep_store_(std::move(config.keep_store)),
      waker_(std::move(config.waker)),
      clock_(std::move(config.clock)),
      mood_(config.mood) {
  auto [sender, receiver] = make_channel<CircleInbound>();
  inbound_sender_ = std::move(sender);
  inbound_ = std::move(receiver);
}

// Publishes nothing: for the others to see this member asleep, shut_down() has to come first.
CircleClient::~CircleClient() { end_farewells(); }

void CircleClient::mark_changed() { live::mark_changed(events_); }

// Membership ---------------------------------------------------------------------------------

void CircleClient::read_circle_keep() {
  // A pasture already held wins over the stored one, so a repeated call changes nothing.
  if (keep_) return;
  if (!keep_store_) return;
  const auto text = keep_store_->load();
  if (!text) return;
  auto keep = parse_circle_keep(*text);
  if (!keep) return;  // left in the settings as it is
  joined(std::move(*keep));
}

// A keep without access belongs to a pasture whose first invitation has not succeeded yet. It is
// not stored; the store is cleared instead, so a restart does not bring back a room that no link
// can enter.
void CircleClient::write_circle_keep() {
  if (!keep_store_) return;
  if (keep_ && !keep_->access.empty()) {
    keep_store_->save(circle_keep_json(*keep_));
  } else {
    keep_store_->save(std::nullopt);
  }
}

// The old link stops first, while the flock it flushes is still the old one. The room id comes
// next because the flock is opened with it, and keep_ must be set before the store, the roster and
// the link, which all read it. Member rows of an earlier pasture are cleared by forget(), not
// here.
void CircleClient::joined(CircleKeep keep) {
  stop_link();
  room_id_ = seal::derive_room_keys(circle_room_text(keep.secret)).room;
  pasture::open_flock(flock_store_, room_id_, waker_);
  keep_ = std::move(keep);
  write_circle_keep();
  owner_.reset();
  // Someone who joined by code learns the owner later, from the info record.
  if (keep_->owner) owner_ = keep_->me;
  closed_by_.clear();
  problem_.reset();
  last_published_.reset();
  delivered_ = true;
  publish_roster();
  start_link();
  mark_changed();
}

// The link stops before the flock is closed, so the flush still has an open flock. keep_ is
// emptied before write_circle_keep(), which therefore clears the store, and before
// publish_roster(), which then empties the member ids. problem_ is left alone.
void CircleClient::forget() {
  stop_link();
  pasture::close_flock(flock_store_);
  keep_.reset();
  write_circle_keep();
  room_id_.clear();
  members_.clear();
  nudges_.clear();
  sent_nudges_.clear();
  moods_heard_.clear();
  title_.reset();
  owner_.reset();
  closed_by_.clear();
  last_published_.reset();
  publish_roster();
  mark_changed();
}

// Invitations --------------------------------------------------------------------------------

void CircleClient::create() {
  // With a pasture already held, this only asks for another invitation. A new one starts with
  // empty access, so it is neither stored nor linked until handle_invite() fills that in.
  if (!keep_) {
    const Uuid secret = new_circle_id(*random_);
    keep_ = CircleKeep{secret, "", true, random_uuid_text(*random_)};
    owner_ = keep_->me;
    closed_by_.clear();
    problem_.reset();
    last_published_.reset();
    delivered_ = true;
    room_id_ = seal::derive_room_keys(circle_room_text(secret)).room;
    pasture::open_flock(flock_store_, room_id_, waker_);
    // invite() counts the rows of the last roster, so the roster has to be rebuilt before it is
    // called.
    publish_roster();
    mark_changed();
  }
  invite();
}

// Sets the in-flight flag, which stays up until tick() hands the result to handle_invite() or
// handle_claim(). That keeps requests to one at a time, provided callers check the flag first, as
// both do.
void CircleClient::start_request(std::function<CircleInbound()> request) {
  request_in_flight_ = true;
  mark_changed();
  // The thread gets copies of the sender and the waker and no pointer to the client, so it can
  // finish after the client is gone. A failed send, as on a closed channel, skips the wake.
  auto started = start_request_([request = std::move(request), sender = inbound_sender_,
                                 waker = waker_]() mutable {
    if (sender.send(request()) && waker) waker();
  });
  // No thread means no result will ever arrive, so the flag is lowered here and the error is
  // reported as a network error.
  if (!started) {
    request_in_flight_ = false;
    events_.push_back(CircleEvent{CircleEvent::RequestFailed{
        pairing::pairing_error_text(RequestError{RequestError::Network{started.error()}})}});
  }
}

void CircleClient::invite() {
  if (!keep_ || request_in_flight_ || !keep_->owner) return;
  // The roster counts this member too: five others and myself make six, and no further code is
  // requested.
  if (last_roster_.members.size() >= kMaxPastureMembers) {
    events_.push_back(CircleEvent{CircleEvent::RequestFailed{
        tr("一片多人牧场最多六个人", "A shared pasture holds six people at most")}});
    return;
  }
  start_request([secret = keep_->secret, endpoint = endpoint_, post = post_, random = random_] {
    return CircleInbound{CircleInbound::Invite{request_invite_code(secret, endpoint, post, *random)}};
  });
}

// Only text that cannot be read as a code gives a message. An empty return does not mean joined:
// the outcome comes from a later tick(), and while another request runs this code is not sent at
// all.
std::optional<std::string> CircleClient::join_with_code(std::string_view text) {
  auto code = read_code_text(text);
  if (!code) return tr("请输入六位数字", "Enter six digits");
  if (request_in_flight_) return std::nullopt;
  start_request([code = std::move(*code), endpoint = endpoint_, post = post_] {
    return CircleInbound{CircleInbound::Claim{claim_invite_code(code, endpoint, post)}};
  });
  return std::nullopt;
}

// The flag goes down before anything else, so the next request is possible whichever way this one
// ended.
void CircleClient::handle_invite(InviteResult result) {
  request_in_flight_ = false;
  if (!result) {
    events_.push_back(
        CircleEvent{CircleEvent::RequestFailed{pairing::pairing_error_text(result.error())}});
    // The first invitation of a pasture created here failed: the pasture never existed.
    if (keep_ && keep_->access.empty()) forget();
    mark_changed();
    return;
  }
  // The first invitation also brings the access to the room, which makes the keep worth storing
  // and lets the link start. Later invitations leave the access as it is and only pass on their
  // code.
  if (keep_ && keep_->access.empty()) {
    keep_->access = std::move(result->access);
    write_circle_keep();
    start_link();
  }
  events_.push_back(CircleEvent{CircleEvent::InviteCode{std::move(result->code)}});
  mark_changed();
}

// A code may lead to a pasture, to a pairing or to an error. A pairing is only passed on as an
// event; the pasture held now is not touched.
void CircleClient::handle_claim(ClaimResult result) {
  request_in_flight_ = false;
  if (auto* pasture = std::get_if<ClaimedPasture>(&result)) {
    // A claimed pasture is joined only when none is held, as a member with a fresh id and not as
    // owner. A code for the pasture already held passes without an error, and one for another is
    // refused.
    if (!keep_) {
      joined(CircleKeep{pasture->secret, std::move(pasture->access), false,
                        random_uuid_text(*random_)});
      events_.push_back(CircleEvent{CircleEvent::Joined{}});
    } else if (pasture->secret != keep_->secret) {
      events_.push_back(CircleEvent{CircleEvent::RequestFailed{
          tr("先离开现在的多人牧场，再加入新的",
             "Leave your shared pasture first, then join the new one")}});
    }
  } else if (auto* pair = std::get_if<Pairing>(&result)) {
    events_.push_back(CircleEvent{CircleEvent::PairClaimed{std::move(*pair)}});
  } else {
    events_.push_back(CircleEvent{
        CircleEvent::RequestFailed{pairing::pairing_error_text(std::get<RequestError>(result))}});
  }
  mark_changed();
}

// The link -----------------------------------------------------------------------------------

void CircleClient::start_link() {
  // Unlike open_link(), this respects the pause flags; leave() goes past them on purpose.
  if (!paused()) open_link();
}

void CircleClient::open_link() {
  // A running link is kept as it is, so repeated calls do not start a second one.
  if (!keep_ || link_.running() || keep_->access.empty()) return;
  live::LinkStart start;
  start.me = keep_->me;
  start.room = circle_room_text(keep_->secret);
  start.access = keep_->access;
  start.endpoint = endpoint_;
  // The test shares ownership of the id set, so the set lives as long as the link's copy of it,
  // and publish_roster() can change its contents without restarting the link.
  start.member_test = [ids = member_ids_](std::string_view id) { return names_contain(*ids, id); };
  start.clock = clock_;
  start.mood = static_cast<std::uint8_t>(mood_);
  // A link that cannot start leaves its error in problem_, which is cleared by the next connection
  // or by joining or creating a pasture.
  if (auto started = link_.start(std::move(start), inbound_sender_, waker_); !started) {
    log::warn(kLogTarget, "circle: could not start the link: {}", started.error());
    problem_ = started.error();
  }
}

// The flock is flushed before the link is stopped. If the slot reports nothing stopped, status and
// online set stay as they are; otherwise the status is emptied first, so that refresh_online()
// finds no peers and reports everyone offline.
void CircleClient::stop_link(std::optional<std::chrono::nanoseconds> wait) {
  pasture::flush_flock(flock_store_, paused_ || asleep_);
  if (!link_.stop(wait)) return;
  link_status_ = live::LinkStatus{};
  refresh_online();
}

// A flag that already has the value causes no new publishing or stopping. The three flags stay
// independent: if the client is both paused and asleep, clearing asleep_ still leaves paused()
// true, and the link stays down.
void CircleClient::set_pause_flag(bool& flag, bool value) {
  if (flag == value) return;
  flag = value;
  if (!keep_) return;
  apply_pause();
}

void CircleClient::apply_pause() {
  if (paused()) {
    // The flag is already set, so this record says Asleep. It has to go out before stop_link()
    // takes away the link that carries it.
    publish_me();
    stop_link();
  } else {
    // The others are told once the link is ready, as handle_link_event() publishes then. The
    // roster is rebuilt now so the local side shows the new presence at once.
    start_link();
    publish_roster();
  }
}

void CircleClient::set_paused(bool value) { set_pause_flag(paused_, value); }
void CircleClient::set_asleep(bool value) { set_pause_flag(asleep_, value); }
void CircleClient::set_paired(bool value) { set_pause_flag(paired_, value); }

// Goes past set_pause_flag(), so it publishes and stops even if the client was already asleep. The
// stop is given a wait of one second.
void CircleClient::suspend() {
  asleep_ = true;
  publish_me();
  stop_link(kSuspendWait);
}

// Farewells are ended last, which leaves them the time of the link's own stop to get out.
void CircleClient::shut_down() {
  asleep_ = true;
  publish_me();
  stop_link(kShutDownWait);
  end_farewells();
}

// Finished links are dropped silently, the others are logged and stopped without a wait. The list
// is emptied, so the destructor has nothing left to do after shut_down().
void CircleClient::end_farewells() {
  for (auto& link : farewells_) {
    if (link->finished()) continue;
    log::warn(kLogTarget, "circle: a farewell to the pasture is still unsent at exit");
    link->stop(std::nullopt);
  }
  farewells_.clear();
}

// Applies the pause state even if asleep_ was already false. A link comes back only if neither
// paused_ nor paired_ holds it down.
void CircleClient::resume() {
  asleep_ = false;
  if (!keep_) return;
  apply_pause();
}

// The roster carries the outfit even without a pasture, so it is rebuilt first; publish_me()
// returns early in that case.
void CircleClient::set_outfit(std::optional<Outfit> outfit) {
  outfit_ = outfit;
  publish_roster();
  publish_me();
}

void CircleClient::set_mood(Mood mood) {
  if (mood == mood_) return;
  mood_ = mood;
  // Tells a link that already runs; a link started later gets the mood from open_link().
  link_.set_mood(static_cast<std::uint8_t>(mood));
  publish_me();
}

void CircleClient::send_event(PlayEvent event) {
  link_.event(std::move(event));
}

// Publishing ---------------------------------------------------------------------------------

std::string CircleClient::member_key() const {
  // publish_me() keeps the member record under this key and leave() drops it by the same key. It
  // depends on the room id and keep_, so it has to be asked for before forget() clears them.
  return keep_key('m', room_id_ + "/m/" + (keep_ ? keep_->me : std::string()));
}

Presence CircleClient::my_presence() const {
  if (paused()) return Presence::Asleep;
  return away_ ? Presence::Away : Presence::Active;
}

void CircleClient::publish(std::string text, std::optional<live::Keep> keep) {
  link_.publish(bytes_of(text), std::move(keep));
}

// Stamps the record with the current time and remembers a copy. That stamp works as a receipt:
// delivered_ stays false until handle_record() sees this member's record come back with the same
// time.
void CircleClient::publish_me() {
  if (!keep_) return;
  CircleMember me{keep_->me, name_, mood_, my_presence(), time_zone_, clock_->now(), outfit_,
                  std::nullopt};
  last_published_ = me;
  delivered_ = false;
  publish(records::write_record(records::Record{records::Record::Member{std::move(me)}}),
          live::Keep{member_key(), kMemberKeepSeconds});
  publish_roster();
}

void CircleClient::update_presence(double idle_s) {
  // Exactly 300 seconds idle still counts as active. A change either way is published at once,
  // without regard to the intervals below.
  const bool away = idle_s > kAwayAfterS;
  if (away != away_) {
    away_ = away;
    publish_me();
    return;
  }
  if (!keep_ || paused()) return;
  if (!last_published_) {
    publish_me();
    return;
  }
  const double elapsed = clock_->now() - last_published_->updated;
  // A record without a receipt is sent again after 20 seconds, a delivered one after 600.
  // Published at 1000, it goes out again on the first call after 1020, or after 1600 if it came
  // back.
  if (elapsed > (delivered_ ? kRepublishDeliveredS : kRepublishUndeliveredS)) publish_me();
}

// Someone online gets a Down and a Tap over the link; someone offline gets a record the relay
// keeps for a day. Nudging oneself or an id not in the roster does nothing.
void CircleClient::nudge(std::string_view target) {
  if (!keep_ || target == keep_->me) return;
  const bool member = std::any_of(last_roster_.members.begin(), last_roster_.members.end(),
                                  [&](const CircleMember& m) { return m.id == target; });
  if (!member) return;
  if (online_.contains(std::string(target))) {
    if (!link_.running()) return;
    PlayEvent down = PlayEvent::make(PlayEventKind::Down, keep_->me, target);
    PlayEvent tap = down;
    tap.kind = PlayEventKind::Tap;
    link_.event(std::move(down));
    link_.event(std::move(tap));
    return;
  }
  CircleNudge nudge{grazeling_core::uuid_text(grazeling_core::new_uuid_v4()), keep_->me,
                    std::string(target), clock_->now()};
  // Shown in the roster at once from this list. When the same id arrives from the relay,
  // publish_roster() drops this copy, so the nudge does not appear twice.
  sent_nudges_.push_back(nudge);
  publish(records::write_record(records::Record{records::Record::Nudge{std::move(nudge)}}),
          live::Keep{keep_key('n', room_id_ + "/n/" + keep_->me + "/" + std::string(target)),
                     kNudgeKeepSeconds});
  publish_roster();
}

// The farewell must be handed to the link before the slot gives the link up, and forget() comes
// last because the records and keys need keep_ and the room id.
void CircleClient::leave() {
  if (!keep_) return;
  // The farewell needs a link even while paused; one that is not ready yet keeps it waiting.
  open_link();
  // A member's farewell is not kept, so the kept member record is dropped as well. An owner's
  // "closed" is kept for 30 days, for members who are away now.
  if (!keep_->owner) {
    publish(records::write_record(records::Record{records::Record::Left{keep_->me}}),
            std::nullopt);
    link_.drop(member_key());
  } else {
    publish(records::write_record(records::Record{records::Record::Closed{keep_->me}}),
            live::Keep{"closed", kClosedKeepSeconds});
  }
  pasture::flush_flock(flock_store_, paused_ || asleep_);
  // Once released, the link is no longer the slot's, so forget() does not cut the farewell off. If
  // it is not done within 1.5 seconds, the link moves to farewells_, where tick() removes it when
  // it has finished.
  if (auto link = link_.release(); link && !link->finish(kLeaveWait)) {
    // Kept for the farewell alone: it goes on with its back-off until the relay takes it.
    log::info(kLogTarget, "circle: the farewell waits for the relay");
    farewells_.push_back(std::move(link));
  }
  // The slot is empty by now, so stop_link() inside forget() cannot be relied on to reset the
  // status.
  link_status_ = live::LinkStatus{};
  refresh_online();
  forget();
}

void CircleClient::rename(std::string_view text) {
  const std::string name = cut_name(grazeling_core::trim_white_space(text));
  // A name of nothing but white space, or one that is the same after trimming and cutting, is
  // ignored.
  if (name.empty() || name == name_) return;
  name_ = name;
  publish_me();
}

std::string CircleClient::status_text() const {
  return circle_status_text(in_pasture(), link_status_, paused());
}

void CircleClient::refresh_online() {
  std::set<std::string> online;
  // Peers count only while a link runs; without one the set is empty and everybody is offline.
  if (link_.running() && !link_status_.peers.empty()) online = link_status_.peers;
  if (online == online_) return;
  online_ = std::move(online);
  // A mood heard live holds only while its sender is online. After that the row shows the mood
  // from the member record again.
  std::erase_if(moods_heard_, [&](const auto& entry) { return !online_.contains(entry.first); });
  events_.push_back(CircleEvent{CircleEvent::Online{online_}});
  publish_roster();
}

// The roster ---------------------------------------------------------------------------------

void CircleClient::publish_roster() {
  // Builds the whole roster anew and reports it only if it differs from the last one, so it can be
  // called after any change without flooding the caller with events.
  Roster roster;
  roster.flock = flock_store_.flock;
  roster.my_outfit = outfit_;
  if (!keep_) {
    std::lock_guard lock(member_ids_->mutex);
    member_ids_->ids.clear();
  } else {
    const std::string& me = keep_->me;
    // My row keeps the time of the last publication. With the current time instead, each rebuild
    // would differ from the one before and raise an event.
    CircleMember mine{me,       name_,        mood_,  my_presence(),
                      time_zone_, last_published_ ? last_published_->updated : clock_->now(),
                      outfit_,  std::nullopt};
    const double now = clock_->now();

    std::vector<CircleMember> rows;
    std::set<std::string> ids;
    for (const auto& [id, member] : members_) {
      // My own row is built from local state, so a record under my id is skipped and my id stays
      // out of the member set.
      if (id == me) continue;
      CircleMember row = member;
      if (const auto heard = moods_heard_.find(id); heard != moods_heard_.end()) {
        row.mood = heard->second;
      }
      ids.insert(row.id);
      rows.push_back(std::move(row));
    }
    {
      // The ids are collected first and moved in under the lock, so a link testing an id waits
      // only briefly and does not see a half-filled set.
      std::lock_guard lock(member_ids_->mutex);
      member_ids_->ids = std::move(ids);
    }
    roster.me = me;
    rows.push_back(std::move(mine));
    // The map already gives the others by id; the sort puts my row, added last, in its place.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const CircleMember& a, const CircleMember& b) { return a.id < b.id; });
    roster.members = std::move(rows);

    // Older than a day goes; so does an age that is not a number.
    const auto expired = [now](const CircleNudge& n) { return !(now - n.at <= kNudgeLifetimeS); };
    // An age of exactly 86400 seconds still stays. Pruning happens only when the roster is
    // rebuilt, not on a timer.
    std::erase_if(nudges_, [&](const auto& entry) { return expired(entry.second); });
    std::erase_if(sent_nudges_, [&](const CircleNudge& n) {
      return nudges_.contains(n.id) || expired(n);
    });
    for (const auto& [id, n] : nudges_) roster.nudges.push_back(n);
    roster.nudges.insert(roster.nudges.end(), sent_nudges_.begin(), sent_nudges_.end());
    std::stable_sort(roster.nudges.begin(), roster.nudges.end(),
                     [](const CircleNudge& a, const CircleNudge& b) {
                       // strong_order ranks all doubles, as a sort needs, and the stable sort
                       // keeps nudges with equal times in the order they were added.
                       return std::strong_order(a.at, b.at) < 0;
                     });
  }
  if (roster == last_roster_) return;
  last_roster_ = roster;
  events_.push_back(CircleEvent{CircleEvent::RosterChanged{std::move(roster)}});
  mark_changed();
}

// The tick -----------------------------------------------------------------------------------

std::vector<CircleEvent> CircleClient::tick() {
  // Handles all that is queued before the upkeep below, so the flock is saved with the newest link
  // status and online set.
  while (auto item = inbound_.try_receive()) {
    std::visit(
        [&](auto&& inbound) {
          using T = std::decay_t<decltype(inbound)>;
          if constexpr (std::is_same_v<T, live::LinkItem>) {
            // Items of a link that has since been replaced or stopped may still be queued; they
            // are skipped so they cannot change the state of the present one. The return leaves
            // only this visit, not the loop.
            if (!link_.current(inbound)) return;
            handle_link_event(std::move(inbound.event));
          } else if constexpr (std::is_same_v<T, CircleInbound::Invite>) {
            handle_invite(std::move(inbound.result));
          } else {
            handle_claim(std::move(inbound.result));
          }
        },
        std::move(item->value));
  }
  std::erase_if(farewells_, [](const auto& link) { return link->finished(); });
  pasture::save_flock_on(flock_store_, link_.get(), link_status_.ready, !online_.empty(),
                         clock_->now(), waker_);
  // Hands over the events and leaves an empty list, so each is returned once. Those raised by
  // other calls since the last tick are among them.
  return std::exchange(events_, {});
}

// Needs a pasture, as keep_ is read unchecked. A title already known is sent again as it is, so a
// rename after that does not change it.
void CircleClient::publish_info() {
  const std::string title =
      title_ ? *title_ : fill_name(tr("{0}的牧场", "{0}'s pasture"), name_);
  publish(records::write_record(
              records::Record{records::Record::Info{keep_->me, title, clock_->now()}}),
          live::Keep{"info", kInfoKeepSeconds});
}

void CircleClient::handle_link_event(live::LinkEvent event) {
  if (auto* status = std::get_if<live::LinkEvent::Status>(&event.value)) {
    if (status->status.ready) {
      // Read before the new status replaces the old one. Only the step from not ready to ready
      // publishes; a further ready status, such as one with other peers, just updates who is
      // online.
      const bool was_connected = link_status_.ready;
      link_status_ = std::move(status->status);
      if (!was_connected) {
        problem_.reset();
        publish_me();
        if (keep_ && keep_->owner) publish_info();
      }
    } else {
      pasture::flush_flock(flock_store_, false);
      link_status_ = std::move(status->status);
    }
    // Has to follow the assignment above, as it reads the peers from link_status_.
    refresh_online();
    mark_changed();
    return;
  }
  if (auto* play = std::get_if<live::LinkEvent::Event>(&event.value)) {
    if (play->own) {
      // tick() lets through only items of the current link, so the slot holds one here.
      pasture::note_flock_echo(flock_store_, play->relay_time, link_.get()->latency(), clock_->now());
    } else if (play->event.kind != PlayEventKind::Bye && play->event.mood) {
      // The roster is rebuilt only for a first or a different mood, not for each event that
      // repeats it. A Bye is left out, so a parting member's mood is not noted again.
      const auto [it, inserted] = moods_heard_.try_emplace(play->event.from, *play->event.mood);
      const bool changed = inserted || it->second != *play->event.mood;
      it->second = *play->event.mood;
      if (changed) publish_roster();
    }
    events_.push_back(
        CircleEvent{CircleEvent::Play{std::move(play->event), play->relay_time, play->own}});
    return;
  }
  auto& payload = std::get<live::LinkEvent::Payload>(event.value);
  // The flock gets the first look, and a payload it takes is not read as a record.
  if (pasture::take_flock_frame(flock_store_, payload.bytes, payload.relay_time, clock_->now())) {
    return;
  }
  auto record = records::read_wrapped(std::span<const std::uint8_t>(payload.bytes));
  // handle_record() uses keep_ without a check, so without a pasture the record ends here.
  if (!record || !keep_) return;
  handle_record(std::move(*record));
}

void CircleClient::end_pasture() {
  // Afterwards keep_ is empty, so handle_record() must return without using it again. No farewell
  // is sent.
  forget();
  const std::string text = tr("这片多人牧场已经解散了", "This shared pasture has ended");
  problem_ = text;
  events_.push_back(CircleEvent{CircleEvent::Notice{text}});
}

void CircleClient::handle_record(records::Record record) {
  const double now = clock_->now();
  std::visit(
      [&](auto&& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, records::Record::Member>) {
          CircleMember& m = r.member;
          if (m.id == keep_->me) {
            // The times must match exactly. After publishing at 1000 and again at 1010, the return
            // of the first record does not count as delivery of the second.
            if (last_published_ && last_published_->updated == m.updated) delivered_ = true;
            return;
          }
          if (const auto it = members_.find(m.id); it != members_.end()) {
            // Records can arrive out of order; an older one must not overwrite a newer row. One
            // with an equal time replaces it.
            if (m.updated < it->second.updated) return;
            it->second = std::move(m);
            publish_roster();
            return;
          }
          members_.emplace(m.id, m);
          publish_roster();
          // Only a member not seen before is greeted, and only over a ready link; updates return
          // above.
          if (link_status_.ready) link_.own_event(PlayEventKind::Hello);
        } else if constexpr (std::is_same_v<T, records::Record::Nudge>) {
          CircleNudge& n = r.nudge;
          if (now - n.at > kNudgeLifetimeS) return;
          // A newer nudge replaces earlier ones from the same sender to the same target, so
          // repeated nudging does not pile up.
          std::erase_if(nudges_, [&](const auto& entry) {
            return entry.second.from == n.from && entry.second.to == n.to && entry.second.at <= n.at;
          });
          nudges_.insert_or_assign(n.id, n);
          publish_roster();
        } else if constexpr (std::is_same_v<T, records::Record::Info>) {
          owner_ = r.owner;
          // If "closed" from b came first, an info record that names b as owner ends the pasture
          // now; one that names another does not.
          if (closed_by_.contains(*owner_)) {
            end_pasture();
            return;
          }
          if (title_ && *title_ == r.title) return;
          title_ = std::move(r.title);
          mark_changed();
        } else if constexpr (std::is_same_v<T, records::Record::Left>) {
          // An unknown sender changes nothing. That covers my own farewell too, as members_ does
          // not hold me.
          if (!members_.erase(r.by)) return;
          std::erase_if(nudges_, [&](const auto& entry) {
            return entry.second.from == r.by || entry.second.to == r.by;
          });
          publish_roster();
        } else {
          // Only the owner named by the pasture's info record ends it; a "closed" that comes
          // before any info waits for one that names its sender.
          if (r.by == keep_->me) return;
          if (!owner_) {
            closed_by_.insert(std::move(r.by));
            return;
          }
          if (r.by == *owner_) end_pasture();
        }
      },
      std::move(record.value));
}

}  // namespace grazeling_net::circle
