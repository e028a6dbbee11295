/*
 * Tests the offer's decisions with scripted steps that count their calls, and with a settings
 * store on a file in a temporary folder. Each test picks a state, makes the offer, then checks the
 * counts and whether the tip was marked.
 */
#include "app/win/ui/start_at_signin.h"

#include <gtest/gtest.h>

#include "app/settings/settings_store.h"
#include "core/testing/temp_folder.h"

namespace grazeling::win::ui {
namespace {

// Answers the offer from its fields. The counts add up over all offers made with the same object.
struct Steps : SigninOfferSteps {
  std::optional<std::string> value;
  std::optional<std::string> value_after_ask;  // what the user turned on meanwhile
  bool answer = false;
  int reads = 0, asks = 0, turned_on = 0;
  std::optional<std::string> read_run_value() override {
    ++reads;
    // The later value shows once ask() has run, so the offer's first read sees value and its
    // second sees value_after_ask.
    return asks > 0 && value_after_ask ? value_after_ask : value;
  }
  bool ask() override {
    ++asks;
    return answer;
  }
  void turn_on() override { ++turned_on; }
};

class StartAtSigninTest : public ::testing::Test {
 protected:
  grazeling_core::testing::TempFolder folder;
  // Declared after folder because its path comes from it; it is also destroyed first, while the
  // folder still exists.
  std::shared_ptr<settings::SettingsStore> store = settings::load_settings_from(
      folder.path() / "settings.json", settings::platform_settings_files());
  bool marked() const { return store->tip_seen(kStartupTip); }
  // The defaults describe a state in which even an automatic call may ask, so a test names just
  // what differs.
  SigninOfferState state(bool quitting = false, bool scene = true) {
    return {*store, quitting, scene};
  }
};

TEST_F(StartAtSigninTest, RunValueText) {
  EXPECT_EQ(run_value_text("C:\\Apps\\Grazeling\\grazeling.exe"),
            "\"C:\\Apps\\Grazeling\\grazeling.exe\" --login");
  // The terminating zero counts: 0 units take 2 * (0 + 1) = 2 bytes, and 10 units take 22.
  EXPECT_EQ(run_value_bytes(0), 2u);
  EXPECT_EQ(run_value_bytes(10), 22u);
  EXPECT_FALSE(run_value_present(std::nullopt));
  EXPECT_FALSE(run_value_present(std::string()));
  EXPECT_TRUE(run_value_present(std::string("x")));
}

TEST_F(StartAtSigninTest, NoStateOrSeenTipOrQuittingDoesNothing) {
  Steps steps;
  offer_start_at_signin(std::nullopt, true, steps);
  EXPECT_EQ(steps.reads + steps.asks, 0);

  // Forcing the offer does not override quitting, and the tip stays unmarked for the next run.
  offer_start_at_signin(state(true), true, steps);
  EXPECT_EQ(steps.asks, 0);
  EXPECT_FALSE(marked());

  store->set(settings::tip_key(kStartupTip), true);
  offer_start_at_signin(state(), true, steps);
  EXPECT_EQ(steps.reads + steps.asks, 0);
}

TEST_F(StartAtSigninTest, AnAutomaticCallWaitsWhilePausedOrWithoutAScene) {
  Steps steps;
  offer_start_at_signin(state(false, false), false, steps);
  EXPECT_EQ(steps.asks, 0);
  EXPECT_FALSE(marked());

  store->set("paused", true);
  offer_start_at_signin(state(), false, steps);
  EXPECT_EQ(steps.asks, 0);
  EXPECT_FALSE(marked());

  // A forced call makes the offer, paused and without a scene alike.
  offer_start_at_signin(state(false, false), true, steps);
  // The two calls above added nothing, so this is the first question.
  EXPECT_EQ(steps.asks, 1);
  EXPECT_TRUE(marked());
}

TEST_F(StartAtSigninTest, APresentValueOnlyMarks) {
  Steps steps;
  steps.value = "\"C:\\g.exe\" --login";
  offer_start_at_signin(state(), false, steps);
  EXPECT_TRUE(marked());
  // The first read finds the value, so the offer ends after the mark and before the question.
  EXPECT_EQ(steps.asks, 0);
}

TEST_F(StartAtSigninTest, AnEmptyValueCountsAsAbsent) {
  Steps steps;
  steps.value = "";
  offer_start_at_signin(state(), false, steps);
  EXPECT_EQ(steps.asks, 1);
}

TEST_F(StartAtSigninTest, NotNowMarksAndTheOfferIsNotMadeAgain) {
  Steps steps;
  offer_start_at_signin(state(), true, steps);
  EXPECT_EQ(steps.asks, 1);
  EXPECT_EQ(steps.turned_on, 0);
  EXPECT_TRUE(marked());
  // Marked in the file, so a fresh read of it still knows.
  auto again = settings::load_settings_from(*store->path(), settings::platform_settings_files());
  EXPECT_TRUE(again->tip_seen(kStartupTip));
  offer_start_at_signin(state(), true, steps);
  EXPECT_EQ(steps.asks, 1);
  // Deleting the tip brings the offer back.
  store->remove(settings::tip_key(kStartupTip));
  offer_start_at_signin(state(), true, steps);
  EXPECT_EQ(steps.asks, 2);
}

TEST_F(StartAtSigninTest, AgreeingTurnsOnOnlyWhenStillAbsent) {
  Steps steps;
  steps.answer = true;
  offer_start_at_signin(state(), true, steps);
  EXPECT_EQ(steps.turned_on, 1);

  // Without this the second offer would stop at the tip check and never read the value.
  store->remove(settings::tip_key(kStartupTip));
  Steps meanwhile;
  meanwhile.answer = true;
  meanwhile.value_after_ask = "\"C:\\g.exe\" --login";
  offer_start_at_signin(state(), true, meanwhile);
  EXPECT_EQ(meanwhile.asks, 1);
  // The user agreed, but the second read finds the value already there.
  EXPECT_EQ(meanwhile.turned_on, 0);
}

}  // namespace
}  // namespace grazeling::win::ui
