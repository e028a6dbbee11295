// Two shared-pasture clients in one room of the local test relay.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "core/lang/lang.h"
#include "core/simulation/flock_record.h"
#include "net/circle.h"
#include "net/relay_connection.h"
#include "net/seal.h"
#include "net/testing/memory_keyed_store.h"
#include "net/testing/relay_control.h"
#include "net/testing/test_relay.h"

namespace grazeling_net::circle {
namespace {

namespace sim = grazeling_core::simulation;
using testing::relay_control;

// The client is declared last and so destroyed first, while the store it was configured with is
// still held here.
struct Member {
  std::shared_ptr<testing::MemoryKeyedStore> store = std::make_shared<testing::MemoryKeyedStore>();
  std::unique_ptr<CircleClient> client;
};

Member member(const std::shared_ptr<sim::FixedClock>& clock, std::string name) {
  Member m;
  // The wake callback does nothing, because the test below ticks both clients in a loop and needs
  // no signal that work is waiting.
  CircleConfig config = circle_config(m.store, [] {});
  config.endpoint = testing::test_relay_endpoint();
  config.clock = clock;
  config.name = std::move(name);
  m.client = std::make_unique<CircleClient>(std::move(config));
  return m;
}

// The retained texts the relay received in the room, opened: (key, plaintext).
std::vector<std::pair<std::string, std::string>> kept_texts(const seal::RoomKeys& keys) {
  std::vector<std::pair<std::string, std::string>> out;
  const auto record = relay_control({{"op", "record"}, {"room", keys.room}})["record"];
  for (const auto& r : record) {
    if (r["event"] != "text") continue;
    const std::string text = r["text"];
    if (!text.starts_with("keep:")) continue;
    // A retained text reads keep:key:seconds:sealed. In "keep:info:2592000:..." the key starts at
    // 5, the colons are found at 9 and 17, and the sealed part starts at 18. A key holding a colon
    // would be cut short.
    const auto key_end = text.find(':', 5);
    const auto seconds_end = text.find(':', key_end + 1);
    const auto opened = seal::open_sealed(keys, text.substr(seconds_end + 1));
    // A text these keys can't open is left out, so it shows up later as a record that was not
    // found.
    if (!opened) continue;
    out.emplace_back(text.substr(5, key_end - 5), std::string(opened->begin(), opened->end()));
  }
  return out;
}

TEST(CircleRelay, TwoClientsKeepAndPublishTheirStateThroughTheRelay) {
  grazeling_core::lang::choose_language({"en"});
  const auto secret = *grazeling_core::parse_uuid("6b29fc40-ca47-c067-b31d-00dd010662da");
  const std::string room_text = circle_room_text(secret);
  const auto keys = seal::derive_room_keys(room_text);
  // A fresh room for this run: the relay keeps what earlier runs left in others.
  const std::string access =
      "access-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  relay_control({{"op", "room"}, {"room", keys.room}, {"access", access}});

  // Both clients share one clock that stands still, so their records carry the same time; only the
  // waiting below runs on real time.
  const auto clock = std::make_shared<sim::FixedClock>(1767139200.0);
  Member ana = member(clock, "Ana");
  Member bo = member(clock, "Bo");
  ana.client->joined(CircleKeep{secret, access, true, "p-ana"});
  bo.client->joined(CircleKeep{secret, access, false, "p-bo"});

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Bo's title is the one-way part: it comes from Ana's info record, because only she joins as
  // owner. The other conditions are checked on both sides.
  const auto met = [&] {
    return ana.client->delivered() && bo.client->delivered() &&
           ana.client->members().contains("p-bo") && bo.client->members().contains("p-ana") &&
           bo.client->title().has_value();
  };
  // Relay events reach a client's state in its tick, so both are ticked in turn until they have
  // met or 20 seconds are over.
  while (!met() && std::chrono::steady_clock::now() < deadline) {
    ana.client->tick();
    bo.client->tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(met()) << relay_control({{"op", "record"}, {"room", keys.room}}).dump();
  EXPECT_TRUE(ana.client->link_status().ready);
  EXPECT_EQ(ana.client->members().at("p-bo").name, "Bo");
  EXPECT_EQ(bo.client->members().at("p-ana").name, "Ana");
  EXPECT_EQ(bo.client->title(), "Ana's pasture");

  // What the relay keeps: both member records, the owner's info and the flock record.
  const auto kept = kept_texts(keys);
  // One passing text under the key is enough, so earlier publishes under the same key do no harm.
  const auto has = [&](const std::string& key, const auto& check) {
    return std::any_of(kept.begin(), kept.end(),
                       [&](const auto& k) { return k.first == key && check(k.second); });
  };
  for (const auto* c : {ana.client.get(), bo.client.get()}) {
    const std::string me = c->keep()->me;
    EXPECT_TRUE(has(keep_key('m', c->room_id() + "/m/" + me), [&](const std::string& text) {
      const auto r = records::read_wrapped(text);
      return r && std::get<records::Record::Member>(r->value).member.id == me;
    })) << me;
  }
  // The flock record is read from its own format, not as a wrapped record, and must equal what
  // Ana's client holds now.
  EXPECT_TRUE(has("flock1", [&](const std::string& text) {
    return sim::read_flock_record(std::string_view(text)) == ana.client->flock_store().flock->record;
  }));
  EXPECT_TRUE(has("info", [](const std::string& text) { return records::read_wrapped(text).has_value(); }));

  // Both links are told to stop before the wait, which gives the relay threads ten seconds to end.
  ana.client->shut_down();
  bo.client->shut_down();
  EXPECT_TRUE(live::await_relay_threads(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace grazeling_net::circle
