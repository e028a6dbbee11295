/*
 * Drives a DuoController on one thread with no network: link starts, stops and publishes land in a
 * LinkLog, request bodies queue up until the test runs them, and the service's answers are
 * scripted. Calls such as set_pairing() act at once, while link events and request results wait in
 * the controller's inbox until tick() applies them and returns the gathered events. A test
 * therefore acts, delivers or runs requests, ticks and then checks. Controllers built from
 * config() share the fixture's store, log and clock, which is how one can pick up a pairing
 * another has stored.
 */
#include "net/duo.h"

#include <deque>

#include <gtest/gtest.h>

#include "core/lang/lang.h"
#include "core/simulation/flock.h"
#include "net/circle_names.h"
#include "net/records.h"
#include "net/testing/fake_room_link.h"
#include "net/testing/memory_keyed_store.h"
#include "net/testing/scripted_post.h"

namespace grazeling_net::duo {
namespace {

namespace sim = grazeling_core::simulation;
using grazeling_core::Presence;
using testing::LinkLog;
using testing::MemoryKeyedStore;

// The test clock starts here, and expiries and record stamps are written as offsets from it.
constexpr double kT0 = 1767139200.0;

// A pending pairing: the invite code makes complete() false, and the code runs out 300 s after
// kT0.
Pairing host_pairing(std::string code = "123456") {
  return Pairing{*grazeling_core::parse_uuid("6B29FC40-CA47-4067-B31D-00DD010662DA"), "acc", true,
                 std::move(code), kT0 + 300};
}
// The claiming side's pairing. It has no invite, so it counts as complete from the start, without
// any sighting of the partner.
Pairing claimed_pairing() {
  return Pairing{*grazeling_core::parse_uuid("7B29FC40-CA47-4067-B31D-00DD010662DA"), "acc2", false,
                 std::nullopt, std::nullopt};
}

// Picks the events that hold a T and keeps their order. It takes the list one tick returned, so
// events of earlier ticks are not in it.
template <typename T>
std::vector<T> of(const std::vector<DuoEvent>& events) {
  std::vector<T> out;
  for (const auto& e : events) {
    if (const auto* v = std::get_if<T>(&e.value)) out.push_back(*v);
  }
  return out;
}

class DuoTest : public ::testing::Test {
 protected:
  DuoTest() {
    grazeling_core::lang::choose_language({"en"});
    duo = std::make_unique<DuoController>(config());
  }

  DuoConfig config() {
    DuoConfig c = duo_config(live::RelayEndpoint{"relay.test", "/pair", "/v2", 443}, store,
                             [this] { ++wakes; });
    c.clock = clock;
    c.start_link = testing::recording_starter(log);
    c.post = service.post();
    // The body is queued and not run, yet a successful start is reported, so the request stays in
    // flight until run_requests() and a following tick.
    c.start_request = [this](std::function<void()> body) -> std::expected<void, std::string> {
      requests.push_back(std::move(body));
      return {};
    };
    return c;
  }

  // The sink is the one of the link started last, so a link must have been started first. The
  // event takes effect at the next tick.
  void deliver(live::LinkEvent event) { log->sink(std::move(event)); }
  void status(bool ready, std::set<std::string> peers = {}, std::optional<std::string> error = {}) {
    deliver(live::LinkEvent{live::LinkEvent::Status{{std::move(error), std::move(peers), 0.04, ready}}});
  }
  // Goes through the written record text, so the controller has to parse the bytes just as it
  // would for a payload from the relay.
  void partner_record(CircleMember m) {
    const std::string text = records::write_record(records::Record{records::Record::Member{m}});
    deliver(live::LinkEvent{
        live::LinkEvent::Payload{std::vector<std::uint8_t>(text.begin(), text.end()), kT0}});
  }
  CircleMember iris(double updated, std::string name = "Ira", Mood mood = Mood::Busy) {
    return CircleMember{"iris", std::move(name), mood, Presence::Active, "UTC", updated,
                        grazeling_core::Outfit{2, 1, true}, std::nullopt};
  }
  void answer(std::uint16_t status, std::string_view body = "") { service.answer(status, body); }
  // The list is emptied before the bodies run, so a body that starts another request appends to
  // the new list and does not disturb the loop.
  void run_requests() {
    for (auto& r : std::exchange(requests, {})) r();
  }
  // Counts publishes with a keep key beginning with "m", the kind used for member records;
  // publishes that are not kept don't count.
  std::size_t my_publishes() const {
    std::size_t n = 0;
    for (const auto& p : log->publishes) n += p.keep && p.keep->key.starts_with("m");
    return n;
  }
  // A host pairing whose partner has been seen.
  void complete_host() {
    duo->set_pairing(host_pairing());
    status(true, {"iris"});
    duo->tick();
  }

  std::shared_ptr<MemoryKeyedStore> store = std::make_shared<MemoryKeyedStore>();
  std::shared_ptr<sim::FixedClock> clock = std::make_shared<sim::FixedClock>(kT0);
  std::shared_ptr<LinkLog> log = std::make_shared<LinkLog>();
  testing::ScriptedPost service;
  std::vector<std::function<void()>> requests;
  int wakes = 0;
  // Declared last, so it is destroyed first, while the log, the queue and the counter its
  // callbacks use still exist.
  std::unique_ptr<DuoController> duo;
};

TEST_F(DuoTest, TheHostIsDaisyAndTheClaimerIris) {
  duo->set_pairing(host_pairing());
  EXPECT_EQ(duo->my_id(), "daisy");
  EXPECT_EQ(duo->partner_id(), "iris");
  EXPECT_EQ(duo->my_member_record()->name, "Daisy");
  ASSERT_EQ(log->starts.size(), 1u);
  EXPECT_EQ(log->starts[0].me, "daisy");
  EXPECT_EQ(log->starts[0].room, "duo/6B29FC40-CA47-4067-B31D-00DD010662DA");
  // The link's member test takes exactly the partner's id: my own id fails, and so does the
  // partner's with a trailing space.
  EXPECT_TRUE(log->starts[0].member_test("iris"));
  EXPECT_FALSE(log->starts[0].member_test("daisy"));
  EXPECT_FALSE(log->starts[0].member_test("iris "));

  duo->unpair();
  duo->set_pairing(claimed_pairing());
  EXPECT_EQ(duo->my_id(), "iris");
  EXPECT_EQ(duo->partner_id(), "daisy");
  EXPECT_EQ(duo->my_member_record()->name, "Iris");
}

TEST_F(DuoTest, ACompletePairingIsKeptAndAPendingOneReplaced) {
  duo->set_pairing(host_pairing("111111"));
  const auto first_flock = duo->flock_store().flock;
  EXPECT_TRUE(duo->set_pairing(claimed_pairing()));  // the held one was pending
  // A new pairing has a new secret and so a new room, which needs a flock of its own.
  EXPECT_NE(duo->flock_store().flock, first_flock);
  EXPECT_EQ(duo->my_id(), "iris");
  EXPECT_EQ(log->starts.size(), 2u);
  // Replacing the pending pairing stopped the first link and started a second. The refused pairing
  // below leaves the count of starts at 2.
  EXPECT_EQ(log->stops.size(), 1u);
  EXPECT_EQ(store->value, pairing::write_pairing(claimed_pairing()));

  EXPECT_FALSE(duo->set_pairing(host_pairing()));  // complete now: nothing changes
  EXPECT_EQ(duo->pairing(), claimed_pairing());
  EXPECT_EQ(log->starts.size(), 2u);
}

TEST_F(DuoTest, TheFirstSightingOfThePartnerCompletesTheStoredPairing) {
  duo->set_pairing(host_pairing());
  EXPECT_NE(store->value->find("\"invite\""), std::string::npos);
  EXPECT_TRUE(duo->partner().empty());
  // While the invite is pending the roster carries no flock, although the store has already opened
  // one.
  EXPECT_FALSE(duo->roster().flock);
  status(true, {"iris"});
  duo->tick();
  // Completion is saved, not just kept in memory: both the code and its expiry leave the stored
  // text.
  EXPECT_EQ(store->value->find("\"invite\""), std::string::npos);
  EXPECT_EQ(store->value->find("\"expires\""), std::string::npos);
  ASSERT_EQ(duo->partner().size(), 1u);
  EXPECT_EQ(duo->partner()[0].id, "iris");
  // No record has arrived yet, so the name is the default for the id.
  EXPECT_EQ(duo->partner()[0].name, "Iris");
  EXPECT_EQ(duo->partner()[0].presence, Presence::Active);
  EXPECT_EQ(duo->roster().flock, duo->flock_store().flock);
  EXPECT_EQ(duo->roster().members.size(), 2u);
}

TEST_F(DuoTest, ThePendingCodeLastsUntilItsExpiryAndNeverOnTheClaimingSide) {
  duo->set_pairing(host_pairing());
  EXPECT_EQ(duo->pending_code(), "123456");
  // The expiry is exclusive: at exactly kT0 + 300 the code is already gone.
  clock->set(kT0 + 300);
  EXPECT_EQ(duo->pending_code(), std::nullopt);
  duo->unpair();
  duo->set_pairing(claimed_pairing());
  EXPECT_EQ(duo->pending_code(), std::nullopt);
}

TEST_F(DuoTest, TheLinkRunsOnlyWithBothFlagsClear) {
  duo->set_pairing(claimed_pairing());
  duo->set_paused(true);
  EXPECT_FALSE(duo->link_running());
  // Setting a flag to the value it has must not start the link while the other flag still holds it
  // back.
  duo->set_asleep(false);  // unchanged
  EXPECT_FALSE(duo->link_running());
  duo->set_asleep(true);
  duo->set_paused(false);
  EXPECT_FALSE(duo->link_running());
  duo->set_asleep(false);
  EXPECT_TRUE(duo->link_running());
  // One start came from set_pairing() and one from clearing the last flag; the calls in between
  // started nothing.
  EXPECT_EQ(log->starts.size(), 2u);
}

TEST_F(DuoTest, AnUnchangedRefreshPushesNothingAndUnpairingTwiceChangesOnce) {
  duo->set_pairing(claimed_pairing());
  duo->tick();
  // The clock has not moved, so the refreshed roster equals the one already pushed.
  duo->refresh();
  EXPECT_TRUE(duo->tick().empty());
  duo->unpair();
  // The number of events a single unpair yields. The second controller unpairs twice and must
  // yield the same number.
  const std::size_t pushed = duo->tick().size();
  EXPECT_GT(pushed, 0u);

  DuoController twice(config());
  twice.set_pairing(claimed_pairing());
  twice.tick();
  twice.unpair();
  twice.unpair();  // the list already ends with Changed: nothing more
  const auto events = twice.tick();
  EXPECT_EQ(events.size(), pushed);
  EXPECT_TRUE(std::holds_alternative<DuoEvent::Changed>(events.back().value));
  EXPECT_EQ(store->value, std::nullopt);
  EXPECT_FALSE(duo->flock_store().flock);
}

TEST_F(DuoTest, ARefreshWithOnlyNewerStampsPushesNothingUntilTheStampsAgeAndAChangePushesAtOnce) {
  duo->set_pairing(claimed_pairing());
  duo->tick();
  // Ticks as it counts, so each call covers only the rosters pushed since the call before.
  const auto rosters = [&] {
    int n = 0;
    for (const auto& e : duo->tick()) n += std::holds_alternative<DuoEvent::RosterChanged>(e.value);
    return n;
  };
  clock->advance(5.0);
  duo->refresh();
  EXPECT_EQ(rosters(), 0) << "the same rows, stamped later";
  // The refresh after 5 s pushed nothing, so the age still counts from the first push: 5 + 600 =
  // 605 s, past kRosterRestampS.
  clock->advance(kRosterRestampS);
  duo->refresh();
  EXPECT_EQ(rosters(), 1) << "stamps as old as the restamp interval go out again";
  // Only 1 s after the last push the outfit alone has to cause the new roster.
  clock->advance(1.0);
  duo->set_outfit(grazeling_core::Outfit{.wool = 3, .flower = 1, .scarf = false});
  EXPECT_EQ(rosters(), 1) << "a new outfit is news at once";
}

TEST_F(DuoTest, AStoredPairingThatDoesNotReadLeavesTheControllerUnpaired) {
  // The secret is not a UUID, so the whole text is rejected.
  store->value = R"({"secret":"nope","access":"a","host":true})";
  duo->load_pairing();
  EXPECT_FALSE(duo->pairing());
  // An unreadable text is left as it stands: loading neither erases nor rewrites it.
  EXPECT_EQ(store->value, R"({"secret":"nope","access":"a","host":true})");
  EXPECT_TRUE(store->saves.empty());

  store->value = pairing::write_pairing(claimed_pairing());
  duo->load_pairing();
  EXPECT_EQ(duo->pairing(), claimed_pairing());
}

TEST_F(DuoTest, RebuildCarriesTheFlagsAndReentersTheStoredPairing) {
  duo->set_pairing(claimed_pairing());
  duo->set_paused(true);
  // The fresh controller holds no pairing of its own; rebuild() loads it from the store both
  // share. The pause is carried over first-hand from the old one, so the link stays down until it
  // is cleared.
  duo->rebuild(DuoController(config()));
  EXPECT_EQ(duo->pairing(), claimed_pairing());
  EXPECT_FALSE(duo->link_running());  // still paused
  duo->set_paused(false);
  EXPECT_TRUE(duo->link_running());
}

// The tick -----------------------------------------------------------------------------------

TEST_F(DuoTest, StaleStatusesChangeNothingAndTwoReadyOnesPublishOnce) {
  duo->set_pairing(claimed_pairing());
  // Keeps the first link's sink. Pausing and unpausing starts a second link, after which a status
  // sent through the old sink belongs to an ended link and must be ignored.
  const auto stale = log->sink;
  duo->set_paused(true);
  duo->set_paused(false);
  stale(live::LinkEvent{live::LinkEvent::Status{{std::nullopt, {"daisy"}, 0.0, true}}});
  duo->tick();
  EXPECT_FALSE(duo->link_status().ready);
  // Both statuses wait in the inbox for the same tick. The link becomes ready once, so my record
  // goes out once.
  status(true, {"daisy"});
  status(true, {"daisy"});
  duo->tick();
  EXPECT_EQ(my_publishes(), 1u);
  const auto record = records::read_wrapped(log->publishes[0].text);
  ASSERT_TRUE(record);
  EXPECT_EQ(std::get<records::Record::Member>(record->value).member.id, "iris");
  // The keep key is built from my own member path in the room, so a later record of mine has the
  // same key.
  EXPECT_EQ(log->publishes[0].keep->key,
            circle::keep_key('m', duo->room_id() + "/m/iris"));
  EXPECT_EQ(log->publishes[0].keep->seconds, 2592000u);
}

TEST_F(DuoTest, APartnersMoodShowsAtOnceAndMyEchoOnlyFeedsTheClock) {
  complete_host();
  PlayEvent mood = PlayEvent::make(PlayEventKind::Mood, "iris", "iris");
  mood.mood = Mood::Tired;
  // The last field says whether the event is my own echo. This one is the partner's, so the mood
  // shows without a new member record.
  deliver(live::LinkEvent{live::LinkEvent::Event{mood, kT0, false}});
  auto events = duo->tick();
  EXPECT_EQ(of<DuoEvent::Play>(events).size(), 1u);
  EXPECT_EQ(duo->partner()[0].mood, Mood::Tired);

  PlayEvent mine = PlayEvent::make(PlayEventKind::Mood, "daisy", "daisy");
  mine.mood = Mood::Happy;
  // With no latency to allow for, the offset is the event's time less the clock's: (kT0 + 2) - kT0
  // = 2.
  log->latency = 0.0;
  deliver(live::LinkEvent{live::LinkEvent::Event{mine, kT0 + 2, true}});
  events = duo->tick();
  ASSERT_EQ(of<DuoEvent::Play>(events).size(), 1u);
  EXPECT_TRUE(of<DuoEvent::Play>(events)[0].own);
  // The echo said Happy, but my mood is changed by set_mood() and not by what comes back from the
  // relay.
  EXPECT_EQ(duo->my_member_record()->mood, Mood::Calm);
  EXPECT_TRUE(duo->flock_store().flock->clock_offset_valid);
  EXPECT_NEAR(duo->flock_store().flock->clock_offset, 2.0, 1e-6);
}

TEST_F(DuoTest, PartnerRecordsReplaceWhenNotOlderAndOthersAreDropped) {
  complete_host();
  partner_record(iris(kT0, "Ira"));
  duo->tick();
  EXPECT_EQ(duo->partner()[0].name, "Ira");
  EXPECT_EQ(duo->partner()[0].mood, Mood::Busy);
  EXPECT_EQ(duo->partner()[0].outfit, (grazeling_core::Outfit{2, 1, true}));
  // An equal stamp replaces, so "Ira 2" wins over "Ira". The next record is 1 s older and is
  // dropped. The last is the newest of all but bears my own id, so it is dropped as well.
  partner_record(iris(kT0, "Ira 2"));
  partner_record(iris(kT0 - 1, "Old"));
  CircleMember stranger = iris(kT0 + 5, "Mallory");
  stranger.id = "daisy";
  partner_record(stranger);
  duo->tick();
  EXPECT_EQ(duo->partner()[0].name, "Ira 2");
}

TEST_F(DuoTest, StatusLines) {
  EXPECT_EQ(duo->status_text(), "Connecting…");
  duo->set_pairing(host_pairing());
  // status_text() reads the link's current status directly, so no tick is needed after setting it.
  log->status = {std::nullopt, {}, 0.0, true};
  EXPECT_EQ(duo->status_text(), "Connected, waiting for your partner");
  // Latency is in seconds and shown in whole milliseconds: 0.0424 s gives 42.
  log->status = {std::nullopt, {"iris"}, 0.0424, true};
  EXPECT_EQ(duo->status_text(), "Live · 42 ms");
  // A latency that is not a number must still give a readable line, so it shows as 0.
  log->status.latency = std::nan("");
  EXPECT_EQ(duo->status_text(), "Live · 0 ms");
  status(true, {"iris"});
  duo->tick();  // complete now
  // The same empty room reads differently now: before completion the host was waiting for a
  // partner, afterwards the known partner is offline.
  log->status = {std::nullopt, {}, 0.0, true};
  EXPECT_EQ(duo->status_text(), "Partner offline · asleep");
  log->status = {std::string("timed out"), {}, 0.0, false};
  EXPECT_EQ(duo->status_text(), "Reconnecting…");
  duo->set_paused(true);
  EXPECT_EQ(duo->status_text(), "Paused");
}

TEST_F(DuoTest, PairingResultsAreAnnouncedOnlyWhenKept) {
  duo->start_pair();
  duo->start_pair();  // in flight: dropped
  ASSERT_EQ(requests.size(), 1u);
  // The host made its own secret for this request, so this fixed one cannot match it.
  answer(200, R"({"secret":"6B29FC40-CA47-4067-B31D-00DD010662DA","access":"acc"})");
  run_requests();
  // The service must send back the secret it was given; this one did not.
  auto events = duo->tick();
  ASSERT_EQ(of<DuoEvent::RequestFailed>(events).size(), 1u);
  EXPECT_EQ(of<DuoEvent::RequestFailed>(events)[0].text, "Pairing is temporarily unavailable.");
  EXPECT_FALSE(duo->pairing());

  duo->request_pairing("654321");
  // The claiming side has no secret beforehand and takes the one in the answer. The answer is
  // scripted before run_requests() because the body posts when it runs.
  answer(200, R"({"secret":"7B29FC40-CA47-4067-B31D-00DD010662DA","access":"acc2"})");
  run_requests();
  events = duo->tick();
  const auto paired = of<DuoEvent::Paired>(events);
  ASSERT_EQ(paired.size(), 1u);
  EXPECT_EQ(paired[0].code, std::nullopt);
  EXPECT_EQ(duo->pairing(), claimed_pairing());

  // The mend: a complete pairing is held, so a second result is dropped and not announced.
  duo->request_pairing("111222");
  answer(200, R"({"secret":"8B29FC40-CA47-4067-B31D-00DD010662DA","access":"acc3"})");
  run_requests();
  events = duo->tick();
  EXPECT_TRUE(of<DuoEvent::Paired>(events).empty());
  EXPECT_EQ(duo->pairing(), claimed_pairing());
}

TEST_F(DuoTest, AFailedRequestLeavesThePairingAsItWas) {
  duo->set_pairing(claimed_pairing());
  duo->tick();
  duo->request_pairing("123456");
  // A refused code turns into a message for the UI; the held pairing is not touched.
  answer(404);
  run_requests();
  const auto failed = of<DuoEvent::RequestFailed>(duo->tick());
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].text, "Invalid, used or expired code.");
  EXPECT_EQ(duo->pairing(), claimed_pairing());
  // A failure has to clear the flag too, or every later request would be dropped as already in
  // flight.
  EXPECT_FALSE(duo->request_in_flight());
}

TEST_F(DuoTest, SuspendAndExitWaitTheirTimes) {
  duo->set_pairing(claimed_pairing());
  duo->suspend();
  ASSERT_EQ(log->stops.size(), 1u);
  // The recorded stop carries the wait it was given: kSuspendWait here, the shorter kExitWait on
  // leaving.
  EXPECT_EQ(log->stops[0], std::chrono::nanoseconds(std::chrono::seconds(1)));
  duo->resume();
  EXPECT_TRUE(duo->link_running());
  duo->stop_for_exit();
  // The second stop belongs to the link that resume() started.
  ASSERT_EQ(log->stops.size(), 2u);
  EXPECT_EQ(log->stops[1], std::chrono::nanoseconds(std::chrono::milliseconds(800)));
}

}  // namespace
}  // namespace grazeling_net::duo
