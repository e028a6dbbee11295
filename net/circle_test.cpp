/*
 * Runs one CircleClient on the test's own thread against fakes for its store, clock, link, web
 * service and request thread. The fixture's constructor wires these in, and the tests then act
 * through client calls, through link events given to the sink, or through request bodies run on
 * demand. Link events and replies change the client at the next tick, which also returns the
 * events it has queued, so a test often ticks once to empty that queue before the step it checks.
 * What the client sends is read back from the link log and the store.
 */
#include "net/circle.h"

#include <deque>

#include <gtest/gtest.h>

#include "core/lang/lang.h"
#include "core/log_capture.h"
#include "core/simulation/flock.h"
#include "core/simulation/flock_record.h"
#include "core/testing/fixed_random.h"
#include "net/records.h"
#include "net/testing/fake_room_link.h"
#include "net/testing/memory_keyed_store.h"
#include "net/testing/scripted_post.h"

namespace grazeling_net::circle {
namespace {

namespace sim = grazeling_core::simulation;
using grazeling_core::Presence;
using testing::LinkLog;
using testing::MemoryKeyedStore;

constexpr double kT0 = 1767139200.0;
// Upper case is the form the client writes back and builds the room text from. The third group,
// C067, marks a shared pasture; a later case changes it to 4C67 and gets a pair instead.
constexpr std::string_view kSecretText = "6B29FC40-CA47-C067-B31D-00DD010662DA";

CircleKeep keep(bool owner = false, std::string access = "acc") {
  return CircleKeep{*grazeling_core::parse_uuid(kSecretText), std::move(access), owner, "p-me"};
}

CircleMember other(std::string id, double updated, Mood mood = Mood::Calm) {
  return CircleMember{std::move(id), "Bea", mood, Presence::Active, "UTC", updated, std::nullopt,
                      std::nullopt};
}

std::vector<std::uint8_t> bytes(const records::Record& record) {
  const std::string text = records::write_record(record);
  return {text.begin(), text.end()};
}

template <typename T>
std::size_t count(const std::vector<CircleEvent>& events) {
  std::size_t n = 0;
  for (const auto& e : events) n += std::holds_alternative<T>(e.value);
  return n;
}

// The fakes sit in fields with initializers, so they exist before the constructor body hands them
// to the client. The client is declared last and destroyed first, because its callbacks capture
// this fixture and its random pointer points into it.
class CircleClientTest : public ::testing::Test {
 protected:
  CircleClientTest() {
    grazeling_core::lang::choose_language({"en"});
    CircleConfig config = circle_config(store, [this] { ++wakes; });
    config.clock = clock;
    // The refusal flag is read at each start, so a test can set it after the client is built.
    // Otherwise the start is recorded in the log along with its sink.
    config.start_link = [this, record = testing::recording_starter(log)](
                            live::LinkStart start, live::LinkSink sink)
        -> std::expected<std::unique_ptr<live::RoomLink>, std::string> {
      if (refuse_start) return std::unexpected(std::string("no poller"));
      return record(std::move(start), std::move(sink));
    };
    config.post = service.post();
    config.random = &random;
    // Requests run when the test says so, on the test's thread.
    config.start_request = [this](std::function<void()> body) -> std::expected<void, std::string> {
      if (refuse_thread) return std::unexpected(std::string("no threads left"));
      requests.push_back(std::move(body));
      return {};
    };
    client = std::make_unique<CircleClient>(std::move(config));
  }

  void run_requests() {
    // The list is emptied before the bodies run, so a request queued by one of them would wait for
    // the next call instead of changing the list being walked.
    for (auto& r : std::exchange(requests, {})) r();
  }
  template <typename T>
  std::vector<T> of(const std::vector<CircleEvent>& events) {
    std::vector<T> out;
    for (const auto& e : events) {
      if (const auto* v = std::get_if<T>(&e.value)) out.push_back(*v);
    }
    return out;
  }

  // Uses the sink of the latest start, so a link must have been started. The event waits for the
  // next tick.
  void deliver(live::LinkEvent event) { log->sink(std::move(event)); }
  void ready(std::set<std::string> peers = {}) {
    deliver(live::LinkEvent{live::LinkEvent::Status{{std::nullopt, std::move(peers), 0.04, true}}});
  }
  void receive(const records::Record& record) {
    deliver(live::LinkEvent{live::LinkEvent::Payload{bytes(record), kT0}});
  }
  // Joined and connected, with "p-b" as a member, online or not.
  void member_b(bool online) {
    client->joined(keep());
    ready(online ? std::set<std::string>{"p-b"} : std::set<std::string>{});
    receive(records::Record{records::Record::Member{other("p-b", kT0)}});
    // One tick takes in both the status and the record. The first ready status also publishes my
    // own record, so tests that count publishes take their count after this.
    client->tick();
  }
  std::vector<LinkLog::Publish> published_with(std::string_view key) const {
    std::vector<LinkLog::Publish> out;
    for (const auto& p : log->publishes) {
      if (p.keep && p.keep->key == key) out.push_back(p);
    }
    return out;
  }
  // The key is built from the room id, which is empty once the pasture is left, so a test of
  // leaving must take the key first.
  std::string my_member_key() const {
    return keep_key('m', client->room_id() + "/m/p-me");
  }

  std::shared_ptr<MemoryKeyedStore> store = std::make_shared<MemoryKeyedStore>();
  std::shared_ptr<sim::FixedClock> clock = std::make_shared<sim::FixedClock>(kT0);
  std::shared_ptr<LinkLog> log = std::make_shared<LinkLog>();
  bool refuse_start = false;
  bool refuse_thread = false;
  testing::ScriptedPost service;
  grazeling_core::testing::FixedRandom random = grazeling_core::testing::FixedRandom::then_stream({});
  std::vector<std::function<void()>> requests;
  int wakes = 0;
  std::unique_ptr<CircleClient> client;
};

// Membership ---------------------------------------------------------------------------------

TEST_F(CircleClientTest, AStoredKeepWithAnExtraKeyIsEnteredAndStartsTheLink) {
  // The key since is not part of a keep; it must not spoil the read, and it is gone from the store
  // after the rewrite.
  store->value = std::string(R"({"secret":")") + std::string(kSecretText) +
                 R"(","access":"acc","owner":false,"me":"p-me","since":3})";
  client->read_circle_keep();
  ASSERT_TRUE(client->in_pasture());
  EXPECT_EQ(*client->keep(), keep());
  EXPECT_EQ(client->room_id(), seal::derive_room_keys("circle/" + std::string(kSecretText)).room);
  ASSERT_EQ(log->starts.size(), 1u);
  EXPECT_EQ(log->starts[0].room, "circle/" + std::string(kSecretText));
  EXPECT_EQ(log->starts[0].me, "p-me");
  EXPECT_EQ(log->starts[0].access, "acc");
  EXPECT_TRUE(client->flock_store().flock);
  EXPECT_EQ(store->value, circle_keep_json(keep()));  // rewritten in the fixed form
}

TEST_F(CircleClientTest, AStoredKeepThatDoesNotReadIsIgnoredAndLeft) {
  // The first text lacks owner and the second has a secret that is no UUID. One client reads both,
  // so the second pass also shows that the first left nothing behind.
  for (const std::string& bad :
       {std::string(R"({"secret":")") + std::string(kSecretText) + R"(","access":"a","me":"m"})",
        std::string(R"({"secret":"x","access":"a","owner":true,"me":"m"})")}) {
    store->value = bad;
    client->read_circle_keep();
    EXPECT_FALSE(client->in_pasture()) << bad;
    EXPECT_EQ(store->value, bad);
    EXPECT_TRUE(store->saves.empty());
    EXPECT_TRUE(log->starts.empty());
  }
}

TEST_F(CircleClientTest, AnEmptyAccessValueRemovesTheKeyAndStartsNoLink) {
  // The old value gives the save something to remove: the one save holds no value, so the key is
  // deleted rather than written with an empty access.
  store->value = "old";
  client->joined(keep(true, ""));
  EXPECT_TRUE(client->in_pasture());
  ASSERT_EQ(store->saves.size(), 1u);
  EXPECT_EQ(store->saves[0], std::nullopt);
  EXPECT_TRUE(log->starts.empty());
}

TEST_F(CircleClientTest, ALinkThatCannotStartLeavesTheProblemText) {
  refuse_start = true;
  client->joined(keep());
  EXPECT_FALSE(client->link_running());
  EXPECT_EQ(client->problem(), "no poller");
}

TEST_F(CircleClientTest, ForgetStopsTheLinkDeletesTheFlockAndClearsTheKeep) {
  member_b(false);
  client->forget();
  EXPECT_FALSE(client->in_pasture());
  EXPECT_FALSE(client->link_running());
  EXPECT_EQ(log->stops.size(), 1u);
  EXPECT_EQ(store->value, std::nullopt);
  EXPECT_FALSE(client->flock_store().flock);
  EXPECT_TRUE(client->members().empty());
  EXPECT_TRUE(client->roster().members.empty());
  EXPECT_TRUE(client->room_id().empty());
}

// Pause flags and the link -------------------------------------------------------------------

TEST_F(CircleClientTest, SettingAFlagToItsValueDoesNothing) {
  client->joined(keep());
  // The flags begin false, so the calls below change nothing. This tick first empties the events
  // that joining queued, so the last check sees only what those calls would add.
  client->tick();
  const auto published = log->publishes.size();
  client->set_paused(false);
  client->set_asleep(false);
  client->set_paired(false);
  EXPECT_EQ(log->publishes.size(), published);
  EXPECT_TRUE(log->stops.empty());
  EXPECT_TRUE(client->tick().empty());
}

TEST_F(CircleClientTest, PausingPublishesAsleepAndStopsAndClearingTheLastFlagRestarts) {
  client->joined(keep());
  ready();
  client->tick();
  // The asleep record has to go out while the link still runs, so it is published before the stop.
  client->set_asleep(true);
  ASSERT_TRUE(client->last_published());
  EXPECT_EQ(client->last_published()->presence, Presence::Asleep);
  EXPECT_EQ(published_with(my_member_key()).size(), 2u);  // on ready, then asleep
  EXPECT_FALSE(client->link_running());
  EXPECT_EQ(client->link_status(), live::LinkStatus{});

  // Paused while asleep: my record again (nothing sent without a link), no second stop.
  clock->advance(5);
  client->set_paused(true);
  EXPECT_EQ(client->last_published()->updated, kT0 + 5);
  EXPECT_EQ(log->stops.size(), 1u);

  // Paused is still set, so this starts nothing. The link returns only when the last flag is
  // cleared, and the generation counts it as the second start.
  client->set_asleep(false);
  EXPECT_FALSE(client->link_running());
  client->set_paused(false);
  EXPECT_TRUE(client->link_running());
  EXPECT_EQ(log->starts.size(), 2u);
  EXPECT_EQ(client->link_generation(), 2u);
}

TEST_F(CircleClientTest, ClearingTheLastFlagWithoutAccessStartsNoLinkButRepublishesTheRoster) {
  client->joined(keep(true, ""));
  client->set_paused(true);
  // Takes away the events of joining and pausing, so the single roster change counted below comes
  // from clearing the flag.
  client->tick();
  client->set_paused(false);
  EXPECT_TRUE(log->starts.empty());
  const auto events = client->tick();
  ASSERT_EQ(count<CircleEvent::RosterChanged>(events), 1u);
  EXPECT_EQ(client->roster().members.at(0).presence, Presence::Active);
}

TEST_F(CircleClientTest, StopLinkWithoutALinkStillFlushesThePulses) {
  client->joined(keep(true, ""));
  const auto flock = client->flock_store().flock;
  {
    // The flock's fields are written under its mutex, and the block ends the lock before the
    // client runs on the same thread.
    std::lock_guard lock(flock->mutex);
    flock->live = true;
    flock->outgoing.push_back({'F', 'P', 1});
  }
  client->tick();
  // With no link to stop, the call must still reset live and drop the queued pulse, while pushing
  // no event.
  client->stop_link();
  EXPECT_FALSE(flock->live);
  EXPECT_TRUE(flock->outgoing.empty());
  EXPECT_TRUE(log->stops.empty());
  EXPECT_TRUE(client->tick().empty());
}

TEST_F(CircleClientTest, SuspendAndShutDownWaitAndResumeRestarts) {
  client->joined(keep());
  // suspend gives the link up to one second to finish and shut_down gives it 1500 ms. The log
  // holds the wait asked for, not time spent.
  client->suspend();
  ASSERT_EQ(log->stops.size(), 1u);
  EXPECT_EQ(log->stops[0], std::chrono::nanoseconds(std::chrono::seconds(1)));
  client->resume();
  EXPECT_TRUE(client->link_running());
  client->shut_down();
  ASSERT_EQ(log->stops.size(), 2u);
  EXPECT_EQ(log->stops[1], std::chrono::nanoseconds(std::chrono::milliseconds(1500)));
  EXPECT_EQ(client->last_published()->presence, Presence::Asleep);
}

TEST_F(CircleClientTest, TheSameMoodSendsNothingAndANewOneTellsTheLinkAndRepublishes) {
  client->joined(keep());
  client->tick();
  // Calm is the mood a client starts with, so neither the link nor the relay hears of it.
  client->set_mood(Mood::Calm);
  EXPECT_TRUE(log->moods.empty());
  EXPECT_FALSE(client->last_published());
  client->set_mood(Mood::Tired);
  // The link takes the mood as a number, 3 for Tired. The record is handed to the link although no
  // ready status has come yet.
  EXPECT_EQ(log->moods, std::vector<std::uint8_t>{3});
  EXPECT_EQ(log->own_events, std::vector<PlayEventKind>{PlayEventKind::Mood});
  ASSERT_EQ(published_with(my_member_key()).size(), 1u);
  EXPECT_EQ(client->last_published()->mood, Mood::Tired);
}

TEST_F(CircleClientTest, EventsOfAStoppedLinkAreDropped) {
  client->joined(keep());
  // Keeps the first link's sink. Pausing and unpausing starts a second link, so a ready status
  // through the old sink belongs to a link that is gone; taking it would mark the new one ready
  // too early.
  const auto stale = log->sink;
  client->set_paused(true);
  client->set_paused(false);
  client->tick();
  stale(live::LinkEvent{live::LinkEvent::Status{{std::nullopt, {}, 0.0, true}}});
  client->tick();
  EXPECT_FALSE(client->link_status().ready);
  ready();
  client->tick();
  EXPECT_TRUE(client->link_status().ready);
}

// The roster ---------------------------------------------------------------------------------

TEST_F(CircleClientTest, OutsideAPastureTheRosterAndTheMemberSetAreEmpty) {
  client->publish_roster();
  EXPECT_TRUE(client->roster().members.empty());
  EXPECT_FALSE(client->roster().me);
  EXPECT_TRUE(client->member_ids()->ids.empty());
  EXPECT_TRUE(client->tick().empty());  // equal to the empty roster it started with
}

TEST_F(CircleClientTest, RowsAreSortedByBytesMyOwnRecordIsNotAMemberAndHeardMoodsWin) {
  client->joined(keep());
  ready();
  // My own record coming back adds no member, and its name, Bea, is not used: the row for me is
  // built from the client's own state.
  receive(records::Record{records::Record::Member{other("p-me", kT0)}});
  receive(records::Record{records::Record::Member{other("abe", kT0)}});
  receive(records::Record{records::Record::Member{other("Zed", kT0)}});
  PlayEvent mood = PlayEvent::make(PlayEventKind::Mood, "abe", "abe");
  mood.mood = Mood::Happy;
  deliver(live::LinkEvent{live::LinkEvent::Event{mood, kT0, false}});
  const auto events = client->tick();
  EXPECT_EQ(count<CircleEvent::Play>(events), 1u);

  const auto& rows = client->roster().members;
  ASSERT_EQ(rows.size(), 3u);
  // Bytes are compared, not letters: Z is 0x5A and a is 0x61, so Zed comes before abe.
  EXPECT_EQ(rows[0].id, "Zed");
  EXPECT_EQ(rows[1].id, "abe");
  EXPECT_EQ(rows[1].mood, Mood::Happy);
  EXPECT_EQ(rows[2].id, "p-me");
  EXPECT_EQ(rows[2].name, client->name());
  EXPECT_FALSE(client->members().contains("p-me"));
  EXPECT_EQ(client->member_ids()->ids, (std::set<std::string>{"Zed", "abe"}));
  EXPECT_EQ(client->roster().me, "p-me");
  EXPECT_EQ(client->roster().flock, client->flock_store().flock);

  // Nothing changed: nothing pushed.
  client->publish_roster();
  EXPECT_TRUE(client->tick().empty());
}

TEST_F(CircleClientTest, MyOwnNudgeComingBackIsListedOnce) {
  member_b(false);
  client->nudge("p-b");
  ASSERT_EQ(client->sent_nudges().size(), 1u);
  // A copy, because the tick below empties the list it comes from.
  const CircleNudge sent = client->sent_nudges()[0];
  receive(records::Record{records::Record::Nudge{sent}});
  client->tick();
  // The relayed copy has the same id, so it takes the place of the sent one instead of being
  // listed beside it.
  ASSERT_EQ(client->roster().nudges.size(), 1u);
  EXPECT_EQ(client->roster().nudges[0], sent);
  EXPECT_TRUE(client->sent_nudges().empty());
}

TEST_F(CircleClientTest, NudgesOlderThanADayLeaveTheRoster) {
  member_b(false);
  receive(records::Record{records::Record::Nudge{{"n1", "p-b", "p-me", kT0 - 100}}});
  client->tick();
  ASSERT_EQ(client->roster().nudges.size(), 1u);
  // The nudge is now exactly 86400 seconds old, and the limit is inclusive. Half a second more and
  // it goes, without any record arriving.
  clock->set(kT0 - 100 + 86400);
  client->publish_roster();
  EXPECT_EQ(client->roster().nudges.size(), 1u);  // exactly a day old stays
  clock->advance(0.5);
  client->publish_roster();
  EXPECT_TRUE(client->roster().nudges.empty());
}

// Publishing ---------------------------------------------------------------------------------

TEST_F(CircleClientTest, IdleFor300SecondsStaysActiveAndLongerTurnsAwayAtOnce) {
  client->joined(keep());
  ready();
  client->tick();
  const auto before = published_with(my_member_key()).size();
  // The limit is exclusive: 300.0 seconds idle is still Active, 300.5 is Away. The change of
  // presence is published at once, without waiting for the republish interval.
  client->update_presence(300.0);
  EXPECT_EQ(published_with(my_member_key()).size(), before);
  client->update_presence(300.5);
  ASSERT_EQ(published_with(my_member_key()).size(), before + 1);
  EXPECT_EQ(client->last_published()->presence, Presence::Away);
  EXPECT_EQ(published_with(my_member_key()).back().keep->seconds, 2592000u);
  client->update_presence(1.0);
  EXPECT_EQ(client->last_published()->presence, Presence::Active);
}

TEST_F(CircleClientTest, ARecordIsRepublishedAfter20SecondsUntilDeliveredThenAfter600) {
  client->joined(keep());
  ready();
  client->tick();
  ASSERT_TRUE(client->last_published());
  const auto n = [&] { return published_with(my_member_key()).size(); };
  const std::size_t first = n();
  // Until the record comes back from the relay it is sent again after more than 20 seconds: not at
  // 20.0, but at 20.5.
  clock->advance(20);
  client->update_presence(0);
  EXPECT_EQ(n(), first);
  clock->advance(0.5);
  client->update_presence(0);
  EXPECT_EQ(n(), first + 1);

  // The relay brings that very record back.
  receive(records::Record{records::Record::Member{*client->last_published()}});
  client->tick();
  EXPECT_TRUE(client->delivered());
  clock->advance(600);
  client->update_presence(0);
  EXPECT_EQ(n(), first + 1);
  clock->advance(0.5);
  client->update_presence(0);
  EXPECT_EQ(n(), first + 2);
  EXPECT_FALSE(client->delivered());
}

TEST_F(CircleClientTest, ANudgeToAnOnlineMemberTapsItsSheepAndStoresNothing) {
  member_b(true);
  EXPECT_EQ(client->online(), (std::set<std::string>{"p-b"}));
  const auto published = log->publishes.size();
  client->nudge("p-b");
  // A tap is a Down and a Tap joined by one token. It goes out live to a peer that is there, so
  // nothing is stored for later.
  ASSERT_EQ(log->events.size(), 2u);
  EXPECT_EQ(log->events[0].kind, PlayEventKind::Down);
  EXPECT_EQ(log->events[1].kind, PlayEventKind::Tap);
  EXPECT_EQ(log->events[0].token, log->events[1].token);
  EXPECT_EQ(log->events[0].from, "p-me");
  EXPECT_EQ(log->events[0].to, "p-b");
  EXPECT_TRUE(client->sent_nudges().empty());
  EXPECT_EQ(log->publishes.size(), published);
}

TEST_F(CircleClientTest, ANudgeToAnOfflineMemberIsKeptADayUnderItsKey) {
  member_b(false);
  client->nudge("p-b");
  // The key names sender and receiver in that order, and the relay is asked to keep the nudge for
  // 86400 seconds, one day.
  const std::string key = keep_key('n', client->room_id() + "/n/p-me/p-b");
  const auto kept = published_with(key);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].keep->seconds, 86400u);
  const auto record = records::read_wrapped(kept[0].text);
  ASSERT_TRUE(record);
  const auto& nudge = std::get<records::Record::Nudge>(record->value).nudge;
  EXPECT_EQ(nudge.from, "p-me");
  EXPECT_EQ(nudge.to, "p-b");
  EXPECT_EQ(nudge.at, kT0);
  EXPECT_TRUE(grazeling_core::parse_uuid(nudge.id));
  EXPECT_TRUE(log->events.empty());
}

TEST_F(CircleClientTest, NudgesToMeToStrangersOrOutsideAPastureAreIgnored) {
  client->nudge("p-b");
  member_b(false);
  const auto published = log->publishes.size();
  client->nudge("p-me");
  client->nudge("p-stranger");
  EXPECT_EQ(log->publishes.size(), published);
  EXPECT_TRUE(log->events.empty());
  EXPECT_TRUE(client->sent_nudges().empty());
}

TEST_F(CircleClientTest, RenamingKeepsFortyCharactersAndIgnoresBlanksAndTheSameName) {
  client->joined(keep());
  // White space is trimmed before the cut, so the 45 letters lose five and the two leading spaces
  // take up none of the forty.
  client->rename("  " + std::string(45, 'x') + "\t");
  EXPECT_EQ(client->name(), std::string(40, 'x'));
  ASSERT_TRUE(client->last_published());
  const double published = client->last_published()->updated;
  // The clock moves so that a needless republish would show as a later time.
  clock->advance(1);
  client->rename(" \xe3\x80\x80 ");  // an ideographic space is white space too
  client->rename(std::string(40, 'x'));
  EXPECT_EQ(client->last_published()->updated, published);
}

TEST_F(CircleClientTest, TheOwnersLeaveKeepsClosedAndEndsThePasture) {
  client->joined(keep(true));
  ready();
  client->tick();
  // Closed is kept for 2592000 seconds, 30 days of 86400, so members who are offline now can still
  // read it when they return. No key is dropped, and the stop waits up to 1500 ms for the message
  // to go out.
  client->leave();
  const auto closed = published_with("closed");
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].keep->seconds, 2592000u);
  EXPECT_EQ(records::read_wrapped(closed[0].text),
            (records::Record{records::Record::Closed{"p-me"}}));
  ASSERT_EQ(log->stops.size(), 1u);
  EXPECT_EQ(log->stops[0], std::chrono::nanoseconds(std::chrono::milliseconds(1500)));
  EXPECT_FALSE(client->in_pasture());
  EXPECT_TRUE(log->drops.empty());
}

TEST_F(CircleClientTest, AMembersLeaveSendsLeftOnceAndDropsItsMemberKey) {
  client->joined(keep(false));
  ready();
  client->tick();
  const std::string key = my_member_key();
  client->leave();
  ASSERT_FALSE(log->publishes.empty());
  // Left has no keep: it is for those connected now. Dropping the member key takes the stored
  // record away for those who come later.
  EXPECT_FALSE(log->publishes.back().keep);
  EXPECT_EQ(records::read_wrapped(log->publishes.back().text),
            (records::Record{records::Record::Left{"p-me"}}));
  EXPECT_EQ(log->drops, std::vector<std::string>{key});
  EXPECT_FALSE(client->in_pasture());
}

TEST_F(CircleClientTest, ALeaveWhilePausedStartsTheLinkForItsFarewellOnly) {
  client->joined(keep());
  // Being paired holds the link down just as a pause does, so leave has to start one, send the
  // farewell and stop it again.
  client->set_paired(true);
  ASSERT_FALSE(client->link_running());
  const std::size_t starts = log->starts.size();
  const std::string key = my_member_key();
  client->leave();
  ASSERT_EQ(log->starts.size(), starts + 1);
  ASSERT_FALSE(log->publishes.empty());
  EXPECT_EQ(records::read_wrapped(log->publishes.back().text),
            (records::Record{records::Record::Left{"p-me"}}));
  EXPECT_EQ(log->drops, std::vector<std::string>{key});
  EXPECT_EQ(log->stops.back(), std::chrono::nanoseconds(std::chrono::milliseconds(1500)));
  EXPECT_FALSE(client->link_running());
  EXPECT_FALSE(client->farewell_pending());
  EXPECT_FALSE(client->in_pasture());
}

TEST_F(CircleClientTest, AnUnsentFarewellKeepsItsLinkUntilWrittenAndIsWarnedOfAtExit) {
  for (const bool written : {true, false}) {
    client->joined(keep(true));
    ready();
    client->tick();
    // The fake link now reports that its writing isn't finished when it is stopped, so the client
    // holds on to it and asks again at the next tick.
    log->finishes = false;
    client->leave();
    EXPECT_FALSE(client->in_pasture());
    EXPECT_TRUE(client->farewell_pending());
    client->tick();
    EXPECT_TRUE(client->farewell_pending());
    grazeling_core::log::ScopedLogCapture capture;
    // In the first round the link finishes and the next tick lets it go, so shutting down warns of
    // nothing. In the second it never finishes, so shut_down gives up with a warning.
    log->finishes = written;
    if (written) {
      client->tick();
      EXPECT_FALSE(client->farewell_pending());
    }
    client->shut_down();
    EXPECT_FALSE(client->farewell_pending());
    EXPECT_EQ(capture.contains("a farewell to the pasture is still unsent at exit"), !written)
        << written;
    // Undoes the shut_down so that the second round can join with the same client.
    client->resume();
  }
}

TEST_F(CircleClientTest, TheStatusTextFollowsTheLink) {
  EXPECT_EQ(client->status_text(), "");
  client->joined(keep());
  EXPECT_EQ(client->status_text(), "Connecting…");
  ready();
  client->tick();
  EXPECT_EQ(client->status_text(), "Connected");
  // A problem after the link has been ready reads as Reconnecting, while a link that has not yet
  // reported reads as Connecting. A pause hides both.
  deliver(live::LinkEvent{live::LinkEvent::Status{{std::string("timed out"), {}, 0.0, false}}});
  client->tick();
  EXPECT_EQ(client->status_text(), "Reconnecting…");
  client->set_paused(true);
  EXPECT_EQ(client->status_text(), "Paused");
}

// Invitations --------------------------------------------------------------------------------

TEST_F(CircleClientTest, CreatingAPastureWaitsForItsFirstCodeBeforeSavingAndLinking) {
  // The keep exists at once but with an empty access value. Until the service answers with one,
  // there is nothing to save and no link to start.
  client->create();
  ASSERT_TRUE(client->in_pasture());
  EXPECT_TRUE(client->keep()->owner);
  EXPECT_TRUE(client->keep()->access.empty());
  EXPECT_TRUE(is_pasture_secret(client->keep()->secret));
  EXPECT_TRUE(client->keep()->me.starts_with("p-"));
  EXPECT_TRUE(store->saves.empty());
  EXPECT_TRUE(log->starts.empty());
  EXPECT_TRUE(client->request_in_flight());

  // The tick with nothing queued still returns what create pushed.
  auto events = client->tick();
  EXPECT_EQ(count<CircleEvent::Changed>(events), 1u);
  EXPECT_EQ(count<CircleEvent::RosterChanged>(events), 1u);

  service.answer(200, R"({"access":"acc-new"})");
  run_requests();
  // Finishing the request calls the wake callback, and the tick that follows takes in the answer.
  EXPECT_EQ(wakes, 1);
  events = client->tick();
  const auto codes = of<CircleEvent::InviteCode>(events);
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(codes[0].code.size(), 6u);
  EXPECT_FALSE(client->request_in_flight());
  EXPECT_EQ(client->keep()->access, "acc-new");
  EXPECT_EQ(store->value, circle_keep_json(*client->keep()));
  EXPECT_EQ(log->starts.size(), 1u);

  // Creating again while in the pasture only invites.
  const auto secret = client->keep()->secret;
  client->create();
  EXPECT_EQ(client->keep()->secret, secret);
  EXPECT_EQ(requests.size(), 1u);
}

TEST_F(CircleClientTest, AFailedFirstInvitationForgetsTheJustCreatedPasture) {
  client->create();
  // The pasture has no access value yet, so a refused first invitation removes it together with
  // its flock.
  service.answer(429);
  run_requests();
  const auto events = client->tick();
  const auto failed = of<CircleEvent::RequestFailed>(events);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].text, "Please try again in a minute.");
  EXPECT_FALSE(client->in_pasture());
  EXPECT_FALSE(client->flock_store().flock);
}

TEST_F(CircleClientTest, AFailedInvitationToAKnownPastureOnlyShowsTheMessage) {
  client->joined(keep(true));
  client->invite();
  service.answer(404);
  run_requests();
  const auto failed = of<CircleEvent::RequestFailed>(client->tick());
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].text, "Invalid, used or expired code.");
  EXPECT_TRUE(client->in_pasture());
}

TEST_F(CircleClientTest, OnlyTheOwnerInvitesAndASixthRowIsTheLast) {
  client->joined(keep(false));
  client->invite();
  EXPECT_TRUE(requests.empty());
  EXPECT_FALSE(client->request_in_flight());

  client->forget();
  client->joined(keep(true));
  ready();
  // Four members and myself make five rows, so one place is free and the invitation goes out.
  for (const char* id : {"p-1", "p-2", "p-3", "p-4"}) {
    receive(records::Record{records::Record::Member{other(id, kT0)}});
  }
  client->tick();
  ASSERT_EQ(client->roster().members.size(), 5u);
  client->invite();
  EXPECT_EQ(requests.size(), 1u);
  service.answer(200, R"({"access":"ignored"})");
  run_requests();
  client->tick();
  EXPECT_EQ(client->keep()->access, "acc");  // an established pasture keeps its access value

  // The sixth row fills the pasture. The refusal is made without a request and arrives as an
  // event.
  receive(records::Record{records::Record::Member{other("p-5", kT0)}});
  client->tick();
  client->invite();
  EXPECT_TRUE(requests.empty());
  const auto failed = of<CircleEvent::RequestFailed>(client->tick());
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].text, "A shared pasture holds six people at most");
}

TEST_F(CircleClientTest, CodesAreSixDigitsAndOneClaimRunsAtATime) {
  // Too short, too long, a space inside and a letter. Only white space around the code is trimmed.
  for (const char* bad : {"12345", "1234567", "123 456", "12a456"}) {
    EXPECT_EQ(client->join_with_code(bad), "Enter six digits") << bad;
  }
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(client->join_with_code("\t123456 "), std::nullopt);
  // A claim is already running, so this call reports no error and does nothing; the one body sent
  // holds the first code.
  EXPECT_EQ(client->join_with_code("654321"), std::nullopt);
  ASSERT_EQ(requests.size(), 1u);
  service.answer(200, R"({"secret":"6b29fc40-ca47-c067-b31d-00dd010662da","access":"acc-j"})");
  run_requests();
  EXPECT_EQ(service.bodies, std::vector<std::string>{R"({"action":"claim","code":"123456"})"});

  const auto events = client->tick();
  EXPECT_EQ(count<CircleEvent::Joined>(events), 1u);
  ASSERT_TRUE(client->in_pasture());
  EXPECT_FALSE(client->keep()->owner);
  EXPECT_EQ(client->keep()->access, "acc-j");
  EXPECT_EQ(client->keep()->me.size(), 14u);
  EXPECT_EQ(log->starts.size(), 1u);
}

TEST_F(CircleClientTest, ClaimsOfPairsAndOfOtherPasturesWhileInOne) {
  client->joined(keep());
  const struct {
    const char* name;
    const char* reply;
    std::optional<std::string> failure;
    bool pair;
  } cases[] = {
      {"the same pasture", R"({"secret":"6B29FC40-CA47-C067-B31D-00DD010662DA","access":"a"})",
       std::nullopt, false},
      {"another pasture", R"({"secret":"6B29FC40-CA47-C067-B31D-00DD010662DB","access":"a"})",
       "Leave your shared pasture first, then join the new one", false},
      {"a pair", R"({"secret":"6B29FC40-CA47-4C67-B31D-00DD010662DA","access":"a"})",
       std::nullopt, true},
  };
  // The reply for the same pasture has another access value, yet the keep stays as it was, with
  // acc. The second secret differs in its last digit and is refused. The third differs in the
  // third group and is handed out as a pair.
  for (const auto& c : cases) {
    client->tick();
    ASSERT_EQ(client->join_with_code("123456"), std::nullopt);
    service.answer(200, c.reply);
    run_requests();
    const auto events = client->tick();
    const auto failed = of<CircleEvent::RequestFailed>(events);
    EXPECT_EQ(failed.size(), c.failure ? 1u : 0u) << c.name;
    if (c.failure && !failed.empty()) {
      EXPECT_EQ(failed[0].text, *c.failure);
    }
    const auto pairs = of<CircleEvent::PairClaimed>(events);
    ASSERT_EQ(pairs.size(), c.pair ? 1u : 0u) << c.name;
    if (c.pair) {
      EXPECT_EQ(pairs[0].pairing.access, "a");
    }
    EXPECT_EQ(client->keep(), keep()) << c.name;
  }
}

TEST_F(CircleClientTest, ARequestThreadThatCannotStartShowsTheNetworkText) {
  refuse_thread = true;
  // The code itself is well formed, so no text is returned; the failure comes as an event and the
  // request slot is free again.
  EXPECT_EQ(client->join_with_code("123456"), std::nullopt);
  EXPECT_FALSE(client->request_in_flight());
  const auto failed = of<CircleEvent::RequestFailed>(client->tick());
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].text,
            "Couldn't reach the pairing service. Check your connection and try again.");
}

// The tick -----------------------------------------------------------------------------------

TEST_F(CircleClientTest, TwoReadyStatusesPublishMyRecordAndTheOwnersInfoOnce) {
  client->joined(keep(true));
  // Both statuses are taken in by one tick, and the second finds the link ready already, so it
  // sends nothing more.
  ready();
  ready();
  client->tick();
  EXPECT_EQ(published_with(my_member_key()).size(), 1u);
  const auto info = published_with("info");
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].keep->seconds, 2592000u);
  EXPECT_EQ(records::read_wrapped(info[0].text),
            (records::Record{records::Record::Info{"p-me", client->name() + "'s pasture", kT0}}));
  // The flock record goes out on the first connected tick.
  EXPECT_EQ(published_with("flock1").size(), 1u);
}

TEST_F(CircleClientTest, AStatusThatIsNotReadyFlushesThePulsesEvenWhileDisconnected) {
  client->joined(keep());
  const auto flock = client->flock_store().flock;
  // The second round repeats the status of a link already down, so the flush depends on the status
  // and not on a change of state.
  for (int i = 0; i < 2; ++i) {
    {
      std::lock_guard lock(flock->mutex);
      flock->outgoing.push_back({'F', 'P', 1});
    }
    deliver(live::LinkEvent{live::LinkEvent::Status{{std::string("lost"), {}, 0.0, false}}});
    client->tick();
    EXPECT_TRUE(flock->outgoing.empty()) << i;
  }
}

TEST_F(CircleClientTest, MemberRecordsReplaceWhenNotOlderAndNewMembersAreGreeted) {
  client->joined(keep());
  ready();
  receive(records::Record{records::Record::Member{other("p-b", kT0)}});
  client->tick();
  EXPECT_EQ(log->own_events, std::vector<PlayEventKind>{PlayEventKind::Hello});
  // An equal time replaces and an earlier one, even by a millisecond, does not. Both are taken in
  // by one tick in the order received, so the older can't win by coming last.
  CircleMember same_time = other("p-b", kT0);
  same_time.name = "Bea 2";
  receive(records::Record{records::Record::Member{same_time}});
  CircleMember earlier = other("p-b", kT0 - 0.001);
  earlier.name = "Old";
  receive(records::Record{records::Record::Member{earlier}});
  client->tick();
  EXPECT_EQ(client->members().at("p-b").name, "Bea 2");
  EXPECT_EQ(log->own_events.size(), 1u);
}

TEST_F(CircleClientTest, NudgesADayOldAreKeptAndAnOlderOneStaysBesideANewer) {
  member_b(false);
  // The day's limit is inclusive: 86400.5 seconds old is dropped on arrival, 86400 is kept.
  receive(records::Record{records::Record::Nudge{{"n-old", "p-b", "p-me", kT0 - 86400.5}}});
  receive(records::Record{records::Record::Nudge{{"n-day", "p-b", "p-me", kT0 - 86400}}});
  client->tick();
  EXPECT_EQ(client->nudges().size(), 1u);
  EXPECT_TRUE(client->nudges().contains("n-day"));
  receive(records::Record{records::Record::Nudge{{"n-new", "p-b", "p-me", kT0 - 10}}});
  receive(records::Record{records::Record::Nudge{{"n-mid", "p-b", "p-me", kT0 - 20}}});
  client->tick();
  // The newer replaced the day-old one; the older that came after it stays beside it.
  EXPECT_EQ(client->nudges().size(), 2u);
  EXPECT_TRUE(client->nudges().contains("n-new"));
  EXPECT_TRUE(client->nudges().contains("n-mid"));
}

TEST_F(CircleClientTest, InfoRecordsChangeTheTitleOnlyWhenItDiffers) {
  client->joined(keep());
  client->tick();
  receive(records::Record{records::Record::Info{"p-o", "Hill", kT0}});
  EXPECT_EQ(count<CircleEvent::Changed>(client->tick()), 1u);
  EXPECT_EQ(client->title(), "Hill");
  // A later time with the same title changes nothing to show, so not even a roster event is
  // pushed.
  receive(records::Record{records::Record::Info{"p-o", "Hill", kT0 + 1}});
  EXPECT_TRUE(client->tick().empty());
}

TEST_F(CircleClientTest, ALeftRecordRemovesAMemberAndItsNudgesOnly) {
  member_b(false);
  receive(records::Record{records::Record::Nudge{{"n1", "p-b", "p-me", kT0}}});
  client->tick();
  receive(records::Record{records::Record::Left{"p-stranger"}});
  EXPECT_TRUE(client->tick().empty());
  receive(records::Record{records::Record::Left{"p-b"}});
  client->tick();
  EXPECT_FALSE(client->members().contains("p-b"));
  EXPECT_TRUE(client->nudges().empty());
}

TEST_F(CircleClientTest, OnlyTheOwnerNamedByTheInfoRecordEndsThePasture) {
  client->joined(keep());
  // A Closed under my own id is passed over. The one from p-x has to wait, since no info has named
  // an owner, and it stays without effect when the info names p-o instead.
  receive(records::Record{records::Record::Closed{"p-me"}});
  receive(records::Record{records::Record::Closed{"p-x"}});  // before any info: waits
  client->tick();
  EXPECT_TRUE(client->in_pasture());
  receive(records::Record{records::Record::Info{"p-o", "Hill", kT0}});
  receive(records::Record{records::Record::Closed{"p-y"}});  // not the owner
  client->tick();
  EXPECT_TRUE(client->in_pasture());

  receive(records::Record{records::Record::Closed{"p-o"}});
  const auto notices = of<CircleEvent::Notice>(client->tick());
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, "This shared pasture has ended");
  EXPECT_FALSE(client->in_pasture());
  EXPECT_EQ(client->problem(), "This shared pasture has ended");
  EXPECT_EQ(store->value, std::nullopt);
}

TEST_F(CircleClientTest, AClosedThatCameBeforeTheInfoEndsThePastureWhenTheInfoNamesItsSender) {
  client->joined(keep());
  // Nobody is known as owner yet, so the sender is remembered. The info then names p-o, and the
  // pasture ends without a second Closed.
  receive(records::Record{records::Record::Closed{"p-o"}});
  client->tick();
  EXPECT_TRUE(client->in_pasture());
  receive(records::Record{records::Record::Info{"p-o", "Hill", kT0}});
  client->tick();
  EXPECT_FALSE(client->in_pasture());
}

TEST_F(CircleClientTest, FramesAreTheFlocksAndNeverRecords) {
  client->joined(keep());
  ready();
  client->tick();
  std::string text = records::write_record(records::Record{records::Record::Left{"p-b"}});
  // The three leading bytes mark a frame for the flock. Behind them is a valid Left for p-b, so
  // reading the payload as a record would remove that member.
  std::vector<std::uint8_t> frame{'F', 'P', 1};
  frame.insert(frame.end(), text.begin(), text.end());
  receive(records::Record{records::Record::Member{other("p-b", kT0)}});
  deliver(live::LinkEvent{live::LinkEvent::Payload{frame, kT0}});
  client->tick();
  EXPECT_TRUE(client->members().contains("p-b"));

  // A flock record of the room merges into the flock.
  sim::FlockRecord received;
  // 9 in the upper 32 bits and 3 in the lower give 38654705667, which outranks the stamp of a
  // flock that has just been joined, so the received mode is taken over.
  received.mode_stamp = (std::uint64_t{9} << 32) | 3;
  received.mode = 3;
  deliver(live::LinkEvent{live::LinkEvent::Payload{sim::write_flock_record(received), kT0}});
  client->tick();
  EXPECT_EQ(client->flock_store().flock->record.mode, 3);
}

TEST_F(CircleClientTest, MyEchoedEventsFeedTheClockSampleWithinItsLimits) {
  client->joined(keep());
  ready();
  client->tick();
  const auto flock = client->flock_store().flock;
  const auto echo = [&](double relay_time, double rtt) {
    // The client's clock stands at kT0 throughout, so with no latency the offset measured is
    // simply the relay time minus kT0.
    log->latency = rtt;
    deliver(live::LinkEvent{live::LinkEvent::Event{
        PlayEvent::make(PlayEventKind::Mood, "p-me", "p-me"), relay_time, true}});
    const auto events = client->tick();
    EXPECT_EQ(count<CircleEvent::Play>(events), 1u);
  };
  // A round trip of 3.0 is too long to be used, and no offset is set.
  echo(kT0 + 10, 3.0);
  EXPECT_FALSE(flock->clock_offset_valid);
  echo(kT0 + 10, 0.0);
  EXPECT_NEAR(flock->clock_offset, 10.0, 1e-6);
  // The first sample was taken whole. This one is 1.0 away, and only a fifth of that is added: 10
  // + 0.2 = 10.2.
  echo(kT0 + 11, 0.0);
  EXPECT_NEAR(flock->clock_offset, 10.2, 1e-6);
  // 11.7 is 1.5 away from 10.2, too far to smooth, so it is taken whole.
  echo(kT0 + 11.7, 0.0);
  EXPECT_NEAR(flock->clock_offset, 11.7, 1e-6);
  EXPECT_TRUE(client->roster().members.size() == 1u);  // my echoes never set a heard mood
}

}  // namespace
}  // namespace grazeling_net::circle
