/*
 * Checks the adapters over the real controller and client, with the network, the stores and the
 * clock replaced. Both objects write to one shared log, so a test can count the links started and
 * stopped, the moods sent and the records published. Time moves only when a test sets the clock,
 * which makes the expiry of a code exact. The tests look at both sides of a call: what the adapter
 * answers and what reached the log.
 */
#include "app/win/ui/link_adapters.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/simulation/clock.h"
#include "core/uuid.h"
#include "net/circle_names.h"
#include "net/testing/fake_room_link.h"
#include "net/testing/memory_keyed_store.h"

namespace grazeling::win::ui {
namespace {

constexpr double kT0 = 1767139200.0;

// The log and the clock are shared pointers given to each object built here, so a test can read
// and change them after the object has been moved into an adapter.
struct Links {
  std::shared_ptr<grazeling_net::testing::LinkLog> log =
      std::make_shared<grazeling_net::testing::LinkLog>();
  std::shared_ptr<grazeling_core::simulation::FixedClock> clock =
      std::make_shared<grazeling_core::simulation::FixedClock>(kT0);
  // Reports that a request was started but drops the work, so the request never runs and no
  // network is touched.
  auto no_requests() {
    return [](std::function<void()>) -> std::expected<void, std::string> { return {}; };
  }
  // Each call builds a new controller with an empty store of its own, on the shared log and clock.
  // The waker does nothing, as the tests look at the results directly.
  grazeling_net::duo::DuoController duo() {
    auto c = grazeling_net::duo::duo_config({"relay.test", "/pair", "/v2", 443},
                                            std::make_shared<grazeling_net::testing::MemoryKeyedStore>(),
                                            [] {});
    c.clock = clock;
    c.start_link = grazeling_net::testing::recording_starter(log);
    c.start_request = no_requests();
    return grazeling_net::duo::DuoController(std::move(c));
  }
  std::unique_ptr<grazeling_net::circle::CircleClient> circle() {
    auto c = grazeling_net::circle::circle_config(
        std::make_shared<grazeling_net::testing::MemoryKeyedStore>(), [] {});
    c.endpoint = {"relay.test", "/pair", "/v2", 443};
    c.clock = clock;
    c.start_link = grazeling_net::testing::recording_starter(log);
    c.start_request = no_requests();
    return std::make_unique<grazeling_net::circle::CircleClient>(std::move(c));
  }
};

TEST(LinkAdaptersTest, ThePairLinkReadsAndDrivesTheController) {
  Links links;
  DuoLink pair(links.duo(), grazeling_core::Mood::Calm);
  EXPECT_FALSE(pair.has_pairing());
  EXPECT_FALSE(pair.invite_code());

  // The code expires 300 after the start of the clock, and nothing has been moved yet, so both
  // calls still offer it.
  pair.set_pairing({*grazeling_core::parse_uuid("6B29FC40-CA47-4067-B31D-00DD010662DA"), "acc",
                    true, "123456", kT0 + 300});
  EXPECT_TRUE(pair.has_pairing());
  EXPECT_EQ(pair.invite_code(), "123456");
  EXPECT_EQ(pair.partner_text(), "123456");
  // One past the expiry at 300. The invite is still part of the pairing, but the controller no
  // longer counts it as pending.
  links.clock->set(kT0 + 301);
  EXPECT_EQ(pair.invite_code(), "123456");
  EXPECT_FALSE(pair.partner_text()) << "an expired code is no longer offered";

  // The adapter has no call to start the link, so the test reaches through to the controller.
  pair.controller().start_link();
  ASSERT_TRUE(pair.link_running());
  pair.set_mood(grazeling_core::Mood::Tired);
  EXPECT_EQ(pair.mood(), grazeling_core::Mood::Tired);
  // A single entry shows that the mood went out once, and 3 is the number Tired is sent as. The
  // same call also logs one event of my own.
  EXPECT_EQ(links.log->moods, std::vector<std::uint8_t>{3});
  ASSERT_EQ(links.log->own_events.size(), 1u);
  EXPECT_EQ(links.log->own_events[0], grazeling_core::PlayEventKind::Mood);

  pair.stop_link(kPairStopWait);
  ASSERT_EQ(links.log->stops.size(), 1u);
  // The wait arrives in nanoseconds with its length unchanged.
  EXPECT_EQ(links.log->stops[0], std::chrono::nanoseconds(kPairStopWait));
}

TEST(LinkAdaptersTest, ThePastureLinkTellsFlagChangesAndKeepsItsMood) {
  Links links;
  CircleLink pasture(links.circle(), grazeling_core::Mood::Calm);
  EXPECT_FALSE(pasture.in_pasture());
  EXPECT_FALSE(pasture.my_id());
  EXPECT_TRUE(pasture.set_pause(PastureFlag::Pair, true));
  // Asking for the state already held has to report no change.
  EXPECT_FALSE(pasture.set_pause(PastureFlag::Pair, true));
  EXPECT_TRUE(pasture.pause(PastureFlag::Pair));
  EXPECT_TRUE(pasture.any_pause());
  EXPECT_TRUE(pasture.set_pause(PastureFlag::Pair, false));
  EXPECT_FALSE(pasture.any_pause());

  // No pasture has been joined here, so name and mood must be taken without a membership.
  pasture.set_me("Ada", "Europe/Paris", grazeling_core::Mood::Happy);
  EXPECT_EQ(pasture.name(), "Ada");
  EXPECT_EQ(pasture.mood(), grazeling_core::Mood::Happy);
}

TEST(LinkAdaptersTest, HoldingThePastureForThePairAndANewOutfitEachPublishMyRecordOnce) {
  Links links;
  CircleLink pasture(links.circle(), grazeling_core::Mood::Calm);
  // Joining also starts the link, so the test needs no separate start.
  pasture.controller().joined(grazeling_net::circle::CircleKeep{
      *grazeling_core::parse_uuid("6B29FC40-CA47-4067-B31D-00DD010662DA"), "acc", false, "p-me"});
  ASSERT_TRUE(pasture.link_running());
  // The key of my own member record. Counting by it leaves out whatever else is published.
  const std::string mine =
      grazeling_net::circle::keep_key('m', pasture.controller().room_id() + "/m/p-me");
  const auto my_records = [&] {
    return std::ranges::count_if(links.log->publishes,
                                 [&](const auto& p) { return p.keep && p.keep->key == mine; });
  };
  // Counted after joining, which may publish and start links itself. The checks below look at the
  // increase only.
  const auto records = my_records();
  const auto starts = links.log->starts.size();

  set_pasture_hold(pasture, true);
  EXPECT_EQ(my_records(), records + 1) << "published asleep, once";
  EXPECT_EQ(links.log->stops.size(), 1u);
  EXPECT_FALSE(pasture.link_running());
  set_pasture_hold(pasture, true);
  EXPECT_EQ(links.log->stops.size(), 1u) << "an unchanged hold does nothing";

  set_pasture_hold(pasture, false);
  EXPECT_EQ(links.log->starts.size(), starts + 1);
  ASSERT_TRUE(pasture.link_running());

  // Counted afresh, because releasing the hold starts the link again and may publish my record.
  const auto before_look = my_records();
  pasture.set_outfit(grazeling_core::Outfit{.wool = 2, .flower = 4, .scarf = true});
  EXPECT_EQ(my_records(), before_look + 1);
  // The adapter keeps no copy of the outfit, so the roster is where it shows.
  EXPECT_EQ(pasture.roster().my_outfit, (grazeling_core::Outfit{.wool = 2, .flower = 4, .scarf = true}));
}

}  // namespace
}  // namespace grazeling::win::ui
