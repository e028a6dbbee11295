// Two pair controllers pair through the local pairing service and share their sheep live
// through the test relay.
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "core/lang/lang.h"
#include "core/simulation/flock.h"
#include "core/simulation/pulse.h"
#include "core/simulation/members.h"
#include "core/simulation/play_scene.h"
#include "core/simulation/testing/small_meadow.h"
#include "net/duo.h"
#include "net/relay_connection.h"
#include "net/seal.h"
#include "net/testing/memory_keyed_store.h"
#include "net/testing/relay_control.h"
#include "net/testing/test_relay.h"
#include "net/testing/service_post.h"

namespace grazeling_net::duo {
namespace {

namespace sim = grazeling_core::simulation;
using testing::relay_control;

// One player's whole world: the controller, its stored pairing and the meadow its events are
// played into. The store is held here and not only in the controller, so a controller rebuilt from
// config() finds the same pairing again.
struct Side {
  std::shared_ptr<testing::MemoryKeyedStore> store = std::make_shared<testing::MemoryKeyedStore>();
  std::unique_ptr<DuoController> duo;
  std::vector<DuoEvent> events;
  sim::Simulation meadow = sim::testing::small_meadow();
  sim::members::MemberTable table;
  sim::PlayScene scene;
  // Copies out, in order of arrival, the gathered events that hold a T. The list is never cleared,
  // so a wait for "not empty" stays true once it has been met.
  template <typename T>
  std::vector<T> seen() const {
    std::vector<T> out;
    for (const auto& e : events) {
      if (const auto* v = std::get_if<T>(&e.value)) out.push_back(*v);
    }
    return out;
  }
};

class PairThroughServices : public ::testing::Test {
 protected:
  PairThroughServices() {
    grazeling_core::lang::choose_language({"en"});
    // The clock count gives each test run its own path on the relay, which keeps its rooms apart
    // from those of earlier runs.
    scope = "/pair/duo" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  }

  // Replaces just the clock and the post. The link starter and the request starter stay the
  // defaults of duo_config, so real links and request threads run here, and results arrive only
  // through later ticks.
  DuoConfig config(Side& side, std::string version) {
    DuoConfig c = duo_config(testing::test_relay_endpoint(scope, std::move(version)), side.store,
                             [] {});
    c.clock = clock;
    c.post = testing::service_post();
    return c;
  }

  // Ticks both controllers on the test's thread, plays their events into each side's meadow and
  // then asks done. The condition is asked before the deadline is looked at, so one met in the
  // last round still counts. The 20 s are measured on the steady clock because the shared test
  // clock stands still.
  bool pump(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      for (Side* s : {&host, &guest}) {
        for (auto& e : s->duo->tick()) {
          if (const auto* r = std::get_if<DuoEvent::RosterChanged>(&e.value)) {
            sim::members::MemberTable table;
            table.rows = r->roster.members;
            table.my_id = r->roster.me;
            table.flock = r->roster.flock;
            // The table has to be replaced before the sync, which is handed s->table and would
            // otherwise place sheep from the previous roster.
            s->table.replace(std::move(table));
            sim::members::sync_members(s->meadow, s->table);
          } else if (const auto* play = std::get_if<DuoEvent::Play>(&e.value)) {
            sim::Simulation* const meadows[] = {&s->meadow};
            sim::deliver_play_event(s->scene, play->event, play->own, meadows, &s->table);
          }
          // The move comes last because r and play point into e.
          s->events.push_back(std::move(e));
        }
      }
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::string scope;
  // Both sides read the same standing clock, so their stamps agree and no roster goes out merely
  // because kRosterRestampS has passed.
  std::shared_ptr<sim::FixedClock> clock = std::make_shared<sim::FixedClock>(1767139200.0);
  Side host;
  Side guest;
};

TEST_F(PairThroughServices, TwoControllersPairMeetAndShareTheirSheepLive) {
  host.duo = std::make_unique<DuoController>(config(host, "/v2"));
  guest.duo = std::make_unique<DuoController>(config(guest, "/v2"));
  guest.duo->set_outfit(grazeling_core::Outfit{3, 2, true});

  host.duo->start_pair();
  // If the wait fails, the message shows the text of the host's first failed request, if there was
  // one.
  ASSERT_TRUE(pump([&] { return !host.seen<DuoEvent::Paired>().empty(); }))
      << (host.seen<DuoEvent::RequestFailed>().empty() ? ""
                                                         : host.seen<DuoEvent::RequestFailed>()[0].text);
  const auto code = host.seen<DuoEvent::Paired>()[0].code;
  ASSERT_TRUE(code);
  EXPECT_EQ(host.duo->pending_code(), code);
  guest.duo->request_pairing(*code);
  ASSERT_TRUE(pump([&] { return !guest.seen<DuoEvent::Paired>().empty(); }));
  EXPECT_EQ(guest.duo->my_id(), "iris");
  // The room is named after the shared secret, so equal names show that the guest received the
  // secret the host made.
  EXPECT_EQ(host.duo->room_id(), guest.duo->room_id());

  // They meet: online, each other's record, the line with a latency.
  ASSERT_TRUE(pump([&] {
    // A sighting alone can already fill partner(), so the host also waits for an outfit. The guest
    // set one before pairing, and it travels in the guest's member record.
    return host.duo->online().contains("iris") && guest.duo->online().contains("daisy") &&
           !host.duo->partner().empty() && host.duo->partner()[0].outfit &&
           !guest.duo->partner().empty();
  }));
  EXPECT_EQ(host.duo->partner()[0].outfit, (grazeling_core::Outfit{3, 2, true}));
  // Only the start is compared, as the measured latency differs from run to run.
  EXPECT_TRUE(host.duo->status_text().starts_with("Live · ")) << host.duo->status_text();
  EXPECT_EQ(host.duo->pending_code(), std::nullopt);  // complete now
  // The invite must leave the stored text too, or a later load would bring back a pending pairing.
  EXPECT_EQ(host.store->value->find("invite"), std::string::npos);
  // Each meadow shows both sheep.
  EXPECT_NE(sim::sheep_of_member(host.meadow, "iris"), sim::kNoSheep);
  EXPECT_NE(sim::sheep_of_member(host.meadow, "daisy"), sim::kNoSheep);
  EXPECT_NE(sim::sheep_of_member(guest.meadow, "daisy"), sim::kNoSheep);

  // A mood, a play event and a flock pulse cross.
  guest.duo->set_mood(grazeling_core::Mood::Tired);
  guest.duo->send_event(PlayEvent::make(PlayEventKind::Down, "iris", "daisy"));
  // The pulse is written only after the guest's flock has gone live; pumping lets that happen.
  ASSERT_TRUE(pump([&] { return guest.duo->flock_store().flock->live; }));
  {
    auto& flock = *guest.duo->flock_store().flock;
    // The flock is shared, so its frame is written under its mutex. The braces release the lock
    // before the next pump.
    std::lock_guard lock(flock.mutex);
    // The 3 is the key that hopped looks for among the host's incoming pulses.
    sim::write_pulse_frame(flock, sim::PulseKind::Hop, 3, 0, std::nullopt, clock->now());
  }
  const auto hopped = [&] {
    auto& flock = *host.duo->flock_store().flock;
    std::lock_guard lock(flock.mutex);
    for (const auto& p : flock.incoming) {
      if (p.pulse.kind == sim::PulseKind::Hop && p.pulse.key == 3) return true;
    }
    return false;
  };
  // The press reaches the host's meadow: its own sheep is being petted by the partner.
  const auto petted = [&] {
    // The index is looked up afresh on each call, since a roster sync may change the meadow's
    // sheep. kNoSheep has to be ruled out before it is used as an index.
    const std::size_t daisy = sim::sheep_of_member(host.meadow, "daisy");
    return daisy != sim::kNoSheep && host.meadow.sheep[daisy].play &&
           host.meadow.sheep[daisy].play->from == "iris";
  };
  // partner()[0] relies on the earlier wait, which ended only when the host's list had a row.
  ASSERT_TRUE(pump([&] {
    return host.duo->partner()[0].mood == grazeling_core::Mood::Tired && petted() && hopped();
  }));

  // Rebuilt for the account relay: the flags stay and the room is entered on "/v3".
  host.duo->set_asleep(true);
  // The asleep flag is carried into the rebuilt controller, so it loads the stored pairing but
  // starts no link. Clearing the flag below is what enters the room.
  host.duo->rebuild(DuoController(config(host, "/v3")));
  EXPECT_FALSE(host.duo->link_running());
  host.duo->set_asleep(false);
  // The guest stays on "/v2" throughout, so this also shows that the two paths lead into one room.
  ASSERT_TRUE(pump([&] { return host.duo->online().contains("iris"); }));
  const std::string room = host.duo->room_id();
  // Asks the relay anew on each call, so a polling caller sees entries added since the last one.
  const auto record = [&] { return relay_control({{"op", "record"}, {"room", room}})["record"]; };
  bool v3 = false;
  for (const auto& r : record()) v3 = v3 || (r["event"] == "upgrade" && r["target"] == "/v3");
  EXPECT_TRUE(v3);

  // Leaving for good: within 800 ms, and the relay hears the goodbye.
  const auto start = std::chrono::steady_clock::now();
  guest.duo->stop_for_exit();
  // Allows 100 ms on top of the 800 ms of kExitWait for the call's own overhead.
  EXPECT_LE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  // The relay's record holds sealed text. The test derives the room's keys from the same "duo/"
  // name and secret to read it, and skips text that does not open.
  const auto keys = seal::derive_room_keys("duo/" + grazeling_core::uuid_text(guest.duo->pairing()->secret));
  const auto bye = [&] {
    for (const auto& r : record()) {
      if (r["event"] != "text") continue;
      const auto opened = seal::open_sealed(keys, r["text"].get<std::string>());
      if (opened && std::string(opened->begin(), opened->end()).find("\"bye\"") != std::string::npos) {
        return true;
      }
    }
    return false;
  };
  // Polled, because the goodbye may show up in the relay's record a little after stop_for_exit()
  // has returned.
  EXPECT_TRUE(pump(bye));
  host.duo->stop_for_exit();
  // stop_for_exit() waits only a bounded time, so a relay thread may outlive it; the test gives
  // such threads up to 10 s to end.
  EXPECT_TRUE(live::await_relay_threads(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace grazeling_net::duo
