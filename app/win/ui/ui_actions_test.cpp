/*
 * Runs the shared actions against fakes that write each call to a log, then compares the log, the
 * stored settings and the number of passes asked for.
 */
#include "app/win/ui/ui_actions.h"

#include <gtest/gtest.h>

#include "app/win/ui/testing/ui_fakes.h"

namespace grazeling::win::ui {
namespace {

using testing::Log;

class UiActionsTest : public testing::UiFixture {};

// Mood 0 equals the pasture's starting mood, so the pasture is missing from the first log; mood 3
// differs and reaches both.
TEST_F(UiActionsTest, TheMoodAlreadySetReachesOnlyThePair) {
  pair->running = true;
  set_my_mood(0);  // calm, as both links start
  EXPECT_EQ(log, (Log{"pair mood 0 (link told, mood event, publish)", "pair refresh"}));
  EXPECT_EQ(settings->get("circle.mood"), nlohmann::json("calm"));
  EXPECT_EQ(passes_asked(), 1u);

  log.clear();
  set_my_mood(3);
  EXPECT_EQ(log, (Log{"pair mood 3 (link told, mood event, publish)", "pair refresh",
                      "pasture mood 3"}));
  EXPECT_EQ(settings->get("circle.mood"), nlohmann::json("tired"));
}

TEST_F(UiActionsTest, AnUnknownMoodIsStoredAsCalm) {
  set_my_mood(4);
  // The first call moves the pasture to mood 4, so the fall back to calm is a change there and
  // shows up as the last log entry.
  set_my_mood(9);
  EXPECT_EQ(settings->get("circle.mood"), nlohmann::json("calm"));
  EXPECT_EQ(log.back(), "pasture mood 0");
}

// The outer call holds the record, so the nested attempts to take it are refused and leave neither
// a log entry nor a setting.
TEST_F(UiActionsTest, WithTheRecordInUseOnlyThePassIsAskedFor) {
  with_state([&](AppState&) {
    set_my_mood(2);
    nudge_member("b");
    open_main_window();
  });
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(settings->get("circle.mood").has_value());
}

TEST_F(UiActionsTest, NudgesGoOutOnlyWhileThePastureFeedsTheMeadow) {
  nudge_member("b");
  with_state([](AppState& s) { s.active_link = 2; });
  nudge_member("b");
  EXPECT_EQ(log, Log{"pasture nudge b"});
  // The nudge that was not sent asked for a pass as well.
  EXPECT_EQ(passes_asked(), 2u);
}

TEST_F(UiActionsTest, OpeningTheWindowHandsItASnapshotAndTellsTheHost) {
  settings->set("paused", true);
  open_main_window();
  EXPECT_EQ(log, (Log{"main window open", "host MainWindowShown"}));
}

}  // namespace
}  // namespace grazeling::win::ui
