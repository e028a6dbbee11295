// Up to six people share one pasture through the local pairing service and test relay, each
// with a meadow of its own.
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "core/lang/lang.h"
#include "core/simulation/members.h"
#include "core/simulation/play_scene.h"
#include "core/simulation/testing/small_meadow.h"
#include "net/circle.h"
#include "net/relay_connection.h"
#include "net/seal.h"
#include "net/testing/memory_keyed_store.h"
#include "net/testing/relay_control.h"
#include "net/testing/test_relay.h"
#include "net/testing/service_post.h"

namespace grazeling_net::circle {
namespace {

namespace sim = grazeling_core::simulation;
using sim::kNoSheep;
using sim::sheep_of_member;
using testing::relay_control;

struct Person {
  std::unique_ptr<CircleClient> client;
  sim::Simulation meadow = sim::testing::small_meadow();
  sim::members::MemberTable table;  // the roster as the meadow last got it
  sim::PlayScene scene;
  std::vector<CircleEvent> events;  // everything its ticks returned

  const std::string& me() const { return client->keep()->me; }
  template <typename T>
  std::vector<T> seen() const {
    std::vector<T> out;
    for (const auto& e : events) {
      if (const auto* v = std::get_if<T>(&e.value)) out.push_back(*v);
    }
    return out;
  }
  bool shows(const std::string& id) const { return sheep_of_member(meadow, id) != kNoSheep; }
};

class SharedPasture : public ::testing::Test {
 protected:
  SharedPasture() {
    grazeling_core::lang::choose_language({"en"});
    scope = "/pair/circle" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  ~SharedPasture() override {
    for (auto& p : people) p->client->shut_down();
    // Stopped links end their farewells on their own; the process must not end under them.
    EXPECT_TRUE(live::await_relay_threads(std::chrono::seconds(10)));
  }

  Person& add(std::string name) {
    auto p = std::make_unique<Person>();
    CircleConfig config = circle_config(std::make_shared<testing::MemoryKeyedStore>(), [] {});
    config.endpoint = testing::test_relay_endpoint(scope);
    config.clock = clock;
    config.name = std::move(name);
    config.post = testing::service_post();
    p->client = std::make_unique<CircleClient>(std::move(config));
    people.push_back(std::move(p));
    return *people.back();
  }

  // Ticks everyone and hands each roster to its meadow until `done` holds or 20 s pass.
  bool pump(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      for (auto& p : people) {
        for (auto& e : p->client->tick()) {
          if (const auto* r = std::get_if<CircleEvent::RosterChanged>(&e.value)) {
            sim::members::MemberTable table;
            table.rows = r->roster.members;
            table.nudges = r->roster.nudges;
            table.my_id = r->roster.me;
            table.flock = r->roster.flock;
            p->table.replace(std::move(table));
            sim::members::sync_members(p->meadow, p->table);
          } else if (const auto* play = std::get_if<CircleEvent::Play>(&e.value)) {
            sim::Simulation* const meadows[] = {&p->meadow};
            sim::deliver_play_event(p->scene, play->event, play->own, meadows, &p->table);
          }
          p->events.push_back(std::move(e));
        }
      }
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::string next_code(Person& owner) {
    const std::size_t before = owner.seen<CircleEvent::InviteCode>().size();
    owner.client->invite();
    EXPECT_TRUE(pump([&] { return owner.seen<CircleEvent::InviteCode>().size() > before; }));
    return owner.seen<CircleEvent::InviteCode>().back().code;
  }

  void join(Person& owner, Person& newcomer) {
    ASSERT_EQ(newcomer.client->join_with_code(next_code(owner)), std::nullopt);
    ASSERT_TRUE(pump([&] { return !newcomer.seen<CircleEvent::Joined>().empty(); }));
  }

  // Everyone in the pasture lists and shows everyone else.
  bool all_meet() {
    for (const auto& p : people) {
      if (!p->client->in_pasture()) continue;
      for (const auto& q : people) {
        if (!q->client->in_pasture()) continue;
        const bool listed = p.get() == q.get() || p->client->members().contains(q->me());
        if (!listed || !p->shows(q->me())) return false;
      }
    }
    return true;
  }

  // Who lists and shows whom, for failure messages.
  std::string state() const {
    std::string out;
    for (const auto& p : people) {
      if (!p->client->in_pasture()) continue;
      out += p->me() + " (" + (p->client->link_status().ready ? "ready" : "not ready") + " " +
             p->client->link_status().last_error.value_or("-") + "):";
      for (const auto& q : people) {
        if (!q->client->in_pasture()) continue;
        out += " " + q->me() + (p->client->members().contains(q->me()) ? "+" : "-") +
               (p->shows(q->me()) ? "s" : "_");
      }
      out += "\n";
    }
    return out;
  }

  std::string scope;
  std::shared_ptr<sim::FixedClock> clock = std::make_shared<sim::FixedClock>(1767139200.0);
  std::vector<std::unique_ptr<Person>> people;
};

TEST_F(SharedPasture, SixPeopleShareOneMeadowThroughARestartUntilTheOwnerEndsIt) {
  Person& owner = add("Ana");
  owner.client->create();
  ASSERT_TRUE(pump([&] { return !owner.seen<CircleEvent::InviteCode>().empty(); }))
      << owner.seen<CircleEvent::RequestFailed>().size();
  ASSERT_FALSE(owner.client->keep()->access.empty());

  Person& bo = add("Bo");
  join(owner, bo);
  Person& cy = add("Cy");
  join(owner, cy);
  ASSERT_TRUE(pump([&] { return all_meet(); })) << state();

  // A nudge to a member who is online taps its sheep in that member's meadow.
  ASSERT_TRUE(pump([&] { return bo.client->online().contains(cy.me()); }));
  bo.client->nudge(cy.me());
  const auto tapped = [&] {
    const std::size_t sheep = sheep_of_member(cy.meadow, cy.me());
    return sheep != kNoSheep && cy.meadow.sheep[sheep].tapped_by == bo.me();
  };
  ASSERT_TRUE(pump(tapped));

  // The relay restarts: what it acknowledged is still there for the next joiner.
  const std::string room = owner.client->room_id();
  relay_control({{"op", "restart"}, {"room", room}, {"down_s", 0.5}});
  Person& di = add("Di");
  join(owner, di);
  Person& ed = add("Ed");
  join(owner, ed);
  ASSERT_TRUE(pump([&] { return all_meet(); })) << state();
  EXPECT_EQ(di.client->title(), "Ana's pasture");

  // A member who leaves disappears everywhere (its id is taken first: leaving forgets it).
  const std::string ed_id = ed.me();
  ed.client->leave();
  ASSERT_TRUE(pump([&] {
    for (const auto* p : {&owner, &bo, &cy, &di}) {
      if (p->client->members().contains(ed_id) || p->shows(ed_id)) return false;
    }
    return true;
  }));

  // Six is the most.
  Person& fay = add("Fay");
  join(owner, fay);
  Person& gus = add("Gus");
  join(owner, gus);
  ASSERT_TRUE(pump([&] { return owner.client->roster().members.size() == 6; }));
  owner.client->invite();
  ASSERT_TRUE(pump([&] { return !owner.seen<CircleEvent::RequestFailed>().empty(); }));
  EXPECT_EQ(owner.seen<CircleEvent::RequestFailed>().back().text,
            "A shared pasture holds six people at most");

  // The owner ends it for everyone.
  owner.client->leave();
  ASSERT_TRUE(pump([&] {
    for (const auto* p : {&bo, &cy, &di, &fay, &gus}) {
      if (p->client->in_pasture()) return false;
    }
    return true;
  }));
  for (const auto* p : {&bo, &cy, &di, &fay, &gus}) {
    ASSERT_FALSE(p->seen<CircleEvent::Notice>().empty());
    EXPECT_EQ(p->seen<CircleEvent::Notice>().back().text, "This shared pasture has ended");
  }
}

// Whether anyone still in the pasture lists or shows `id`.
bool anyone_lists(const std::vector<std::unique_ptr<Person>>& people, const std::string& id) {
  for (const auto& p : people) {
    if (!p->client->in_pasture()) continue;
    if (p->client->members().contains(id) || p->shows(id)) return true;
  }
  return false;
}

TEST_F(SharedPasture, AFarewellReachesTheOthersWhetherPausedRefusedOrReconnecting) {
  Person& owner = add("Ana");
  owner.client->create();
  ASSERT_TRUE(pump([&] { return !owner.seen<CircleEvent::InviteCode>().empty(); }));
  Person& bo = add("Bo");
  join(owner, bo);
  Person& cy = add("Cy");
  join(owner, cy);
  Person& di = add("Di");
  join(owner, di);
  Person& ed = add("Ed");
  join(owner, ed);
  ASSERT_TRUE(pump([&] { return all_meet(); })) << state();
  const std::string room = owner.client->room_id();
  const auto keys = seal::derive_room_keys(circle_room_text(owner.client->keep()->secret));

  // Paused (as while paired): the leave starts the link for its farewell.
  const std::string bo_id = bo.me();
  bo.client->set_paused(true);
  ASSERT_FALSE(bo.client->link_running());
  bo.client->leave();
  EXPECT_FALSE(bo.client->in_pasture());
  EXPECT_FALSE(bo.client->link_running());
  ASSERT_TRUE(pump([&] { return !anyone_lists(people, bo_id); })) << state();

  // Refused for longer than the leave waits: the farewell is kept and goes out once the relay
  // takes connections again.
  const std::string cy_id = cy.me();
  cy.client->set_paused(true);
  relay_control({{"op", "fault"}, {"room", room}, {"fault", "refuse401"}});
  cy.client->leave();
  EXPECT_FALSE(cy.client->in_pasture());
  EXPECT_TRUE(cy.client->farewell_pending());
  EXPECT_TRUE(owner.client->members().contains(cy_id));
  relay_control({{"op", "fault"}, {"room", room}, {"fault", nullptr}});
  ASSERT_TRUE(pump([&] { return !anyone_lists(people, cy_id) && !cy.client->farewell_pending(); }))
      << state();

  // Reconnecting: the relay restarts under the link. The others reconnect on the same
  // schedule and "left" is not kept, so what is checked is that the relay received it and
  // forgot the member's record.
  const std::string di_id = di.me();
  const std::string di_key = keep_key('m', room + "/m/" + di_id);
  const std::size_t before = relay_control({{"op", "record"}, {"room", room}})["record"].size();
  relay_control({{"op", "restart"}, {"room", room}, {"down_s", 0.5}});
  ASSERT_TRUE(pump([&] { return !di.client->link_status().ready; }));
  di.client->leave();
  const auto farewell_received = [&] {
    const auto record = relay_control({{"op", "record"}, {"room", room}})["record"];
    bool left = false;
    bool dropped = false;
    for (std::size_t i = before; i < record.size(); ++i) {
      if (record[i]["event"] != "text") continue;
      const std::string text = record[i]["text"];
      dropped = dropped || text == "drop:" + di_key;
      const auto opened = seal::open_sealed(keys, text.substr(text.find(':') + 1));
      if (!opened) continue;
      const auto r = records::read_wrapped(std::span<const std::uint8_t>(*opened));
      left = left || (r && *r == records::Record{records::Record::Left{di_id}});
    }
    return left && dropped;
  };
  ASSERT_TRUE(pump([&] { return farewell_received() && !di.client->farewell_pending(); }));

  // The owner leaves while reconnecting: the kept "closed" ends the pasture for everyone.
  relay_control({{"op", "restart"}, {"room", room}, {"down_s", 0.5}});
  ASSERT_TRUE(pump([&] { return !owner.client->link_status().ready; }));
  owner.client->leave();
  ASSERT_TRUE(pump([&] { return !ed.client->in_pasture() && !owner.client->farewell_pending(); }));
  ASSERT_FALSE(ed.seen<CircleEvent::Notice>().empty());
  EXPECT_EQ(ed.seen<CircleEvent::Notice>().back().text, "This shared pasture has ended");
}

}  // namespace
}  // namespace grazeling_net::circle
