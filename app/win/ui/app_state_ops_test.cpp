/*
 * Runs the operations against a test world whose record sits in the cell, and judges them by a log
 * of link calls, by whether the links run and by the record's fields. Ages and delays are set
 * through the world's clocks, so limits can be met exactly. Operations that take the cell are
 * called outside world.with, because inside it the cell is borrowed and they do nothing; one test
 * relies on that.
 */
#include "app/win/ui/app_state_ops.h"

#include <gtest/gtest.h>

#include "app/testing/fake_kinfold.h"
#include "app/win/ui/app_shutdown.h"
#include "app/win/ui/link_adapters.h"
#include "core/lang/lang.h"

namespace grazeling::win::ui {
namespace {

using grazeling::testing::Log;

grazeling_net::circle::CircleClient& client(AppState& state) {
  // Unchecked cast: it holds only while the world puts a CircleLink into circle.
  return static_cast<CircleLink&>(*state.circle).controller();
}

class AppStateOpsTest : public ::testing::Test {
 protected:
  AppStateOpsTest() { grazeling_core::lang::choose_language({"en"}); }

  // A held pairing and a pasture, both links running.
  void pair_and_join() {
    world.with([](AppState& state) {
      state.duo->set_pairing(grazeling::testing::test_pairing());
      client(state).joined(grazeling::testing::test_keep());
    });
    // Drops the entries of the set-up, so a test compares only what its own calls caused.
    world.links.log->clear();
  }
  std::pair<bool, bool> running() {
    // Starts as false, false, and would stay so if the cell were empty or borrowed.
    std::pair<bool, bool> links;
    world.with([&](AppState& state) {
      links = {state.duo->link_running(), state.circle->link_running()};
    });
    return links;
  }
  Log& log() { return *world.links.log; }

  testing::KinfoldWorld world;
};

TEST_F(AppStateOpsTest, LockDisplayOffAndUnlockKeepTheLinksStoppedUntilTheDisplayIsOn) {
  pair_and_join();
  set_locked(true);
  EXPECT_EQ(running(), std::make_pair(false, false));
  EXPECT_EQ(log(), (Log{"pair stop no wait", "pasture publish", "pasture stop no wait"}))
      << "my pasture record says asleep before the link stops";
  // The two causes overlap: unlocking leaves the display off, so the links start again only when
  // the last cause is cleared.
  set_display_off(true);
  set_locked(false);
  EXPECT_EQ(running(), std::make_pair(false, false));
  set_display_off(false);
  EXPECT_EQ(running(), std::make_pair(true, true));
}

TEST_F(AppStateOpsTest, ResumeRestartsThePairOnlyWhenPairedAndUnlocked) {
  pair_and_join();
  suspend_links();
  EXPECT_EQ(log(), (Log{"pair stop 1000 ms", "pasture publish", "pasture stop 1000 ms"}));
  resume_links();
  EXPECT_EQ(running(), std::make_pair(true, true));

  // Resuming clears only the suspension, so the lock keeps both links down.
  set_locked(true);
  suspend_links();
  resume_links();
  EXPECT_EQ(running(), std::make_pair(false, false)) << "still locked";

  set_locked(false);
  unpair();
  suspend_links();
  resume_links();
  EXPECT_EQ(running(), std::make_pair(false, true)) << "no pairing, no pair link";
}

TEST_F(AppStateOpsTest, PresenceAwayAtOnceAndRepublishedWhenDue) {
  pair_and_join();
  // With the Pair flag set my record would say asleep and hide the change between Away and Active.
  world.with([](AppState& state) { state.circle->set_pause(PastureFlag::Pair, false); });
  const auto presence = [&] {
    grazeling_core::Presence p{};
    world.with([&](AppState& state) { p = client(state).last_published()->presence; });
    return p;
  };
  // One second past the 300 s limit.
  update_presence(301);
  EXPECT_EQ(presence(), grazeling_core::Presence::Away);
  update_presence(0);
  EXPECT_EQ(presence(), grazeling_core::Presence::Active) << "cleared at the next tick";
  log().clear();
  world.links.clock->advance(15);
  update_presence(0);
  EXPECT_EQ(log(), Log{}) << "not yet delivered, but only 15 s old";
  // 15 s and 6 s make 21 s, just over the limit of 20 s.
  world.links.clock->advance(6);
  update_presence(0);
  EXPECT_EQ(log(), Log{"pasture publish"}) << "undelivered for more than 20 s";
}

TEST_F(AppStateOpsTest, EmailCodesCountAndExpire) {
  // Sets the sent time back by age from the fake tick, which gives a code of a chosen age without
  // waiting.
  const auto store = [&](std::uint8_t wrong, std::uint64_t age) {
    world.with([&](AppState& state) {
      state.account.email_code = EmailCode{"me@kinfold.test", world.fake->now - age, wrong};
    });
  };
  store(4, 0);
  EXPECT_TRUE(email_code_valid("me@kinfold.test")) << "four wrong codes";
  EXPECT_FALSE(email_code_valid("you@kinfold.test")) << "another address";
  count_wrong_code();
  EXPECT_FALSE(email_code_valid("me@kinfold.test")) << "five wrong codes";
  // The limit itself is already too old: an age of exactly kCodeValidMs fails.
  store(0, kCodeValidMs);
  EXPECT_FALSE(email_code_valid("me@kinfold.test")) << "five minutes old";
  store(255, 0);
  count_wrong_code();
  EXPECT_EQ(world.account().email_code->wrong, 255) << "held at 255";
  world.with([](AppState& state) { state.account.email_code.reset(); });
  count_wrong_code();
  EXPECT_FALSE(world.account().email_code) << "nothing without a code";
}

TEST_F(AppStateOpsTest, ChecksAndSmallOperations) {
  EXPECT_TRUE(start_at_signin_due());
  world.settings->set("tip.startup", true);
  EXPECT_FALSE(start_at_signin_due()) << "the tip was seen";
  EXPECT_FALSE(pairing_offer_due());
  world.sign_in();
  world.with([](AppState& state) { state.duo->set_pairing(grazeling::testing::test_pairing()); });
  EXPECT_TRUE(pairing_offer_due());
  start_account_request({account::AccountAction::Sync{}});
  EXPECT_FALSE(pairing_offer_due()) << "a request in flight";

  EXPECT_EQ(join_with_code("12"), "Enter six digits");
  // The request kind is recorded although "12" was refused.
  world.with([](AppState& state) { EXPECT_EQ(state.circle_request, 1); });
  rename_me("Wren");
  EXPECT_EQ(world.settings->get("circle.name"), nlohmann::json("Wren"));
  world.with([](AppState& state) { EXPECT_EQ(state.circle->name(), "Wren"); });

  // Borrowed: nothing happens, and the checks answer false.
  world.with([](AppState&) {
    EXPECT_FALSE(pairing_offer_due());
    // The same "12" gave an error text above; no value here shows that the link was not asked.
    EXPECT_EQ(join_with_code("12"), std::nullopt);
  });
}

TEST_F(AppStateOpsTest, TheSessionsEndStopsThePairThenThePastureWithTheirWaits) {
  pair_and_join();
  class Steps final : public ShutdownSteps {
   public:
    explicit Steps(Log& log) : log_(log) {}
    void destroy_main_window() override {}
    void stop_host(AppState&) override { log_.push_back("host stop"); }
    void remove_tray(TrayIcon&) override { log_.push_back("remove tray"); }
    void close_mutex() override {}
    void release_text() override {}
    void uninitialise_com() override {}

   private:
    Log& log_;
  } steps(log());
  // Takes the state by reference rather than through the cell, so it works while the cell is
  // borrowed.
  world.with([&](AppState& state) { stop_links_and_host(state, steps); });
  EXPECT_EQ(log(), (Log{"pair stop 800 ms", "pasture publish", "pasture stop 1500 ms", "host stop",
                        "remove tray"}))
      << "my pasture record, asleep, leaves before its link stops";
  EXPECT_EQ(running(), std::make_pair(false, false));
}

}  // namespace
}  // namespace grazeling::win::ui
