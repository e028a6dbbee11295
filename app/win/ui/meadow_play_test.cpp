/*
 * Checks the play scene against a main view's meadow placed directly in the window's cell, with no
 * window made. Events are queued in meadows and taken out, and names are applied and read back,
 * both with the cell free and while it is in use.
 */
#include "app/win/ui/meadow_play.h"

#include <gtest/gtest.h>

#include "app/win/ui/main_window_state.h"
#include "core/simulation/testing/small_meadow.h"

namespace grazeling::win::ui {
namespace {

namespace sim = grazeling_core::simulation;
using grazeling_core::PlayEvent;
using grazeling_core::PlayEventKind;

class MeadowPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scene lives as long as the thread, so names or events from an earlier test would still
    // be in it.
    play_scene() = {};
    main_window_cell().with([](std::optional<MainWindowState>& s) {
      s.emplace();
      s->simulation = sim::testing::small_meadow();
    });
  }
  void TearDown() override {
    main_window_cell().with([](std::optional<MainWindowState>& s) { s.reset(); });
    play_scene() = {};
  }
  template <class F>
  void with_view(F&& f) {
    // The cell stays in use while f runs. The second test relies on this; the others make their
    // meadow_play calls outside.
    main_window_cell().with([&](std::optional<MainWindowState>& s) { f(*s->simulation); });
  }
};

TEST_F(MeadowPlayTest, TheViewsEventsLeaveAndItTakesTheMemberNames) {
  apply_meadow_names({}, {"a", "b"});
  with_view([](sim::Simulation& m) {
    EXPECT_EQ(m.member_names, (std::set<std::string>{"a", "b"}));
    m.pending_events.push_back(PlayEvent::make(PlayEventKind::Tap, "me", "a"));
  });
  const auto events = take_meadow_play({});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].to, "a");
  EXPECT_TRUE(take_meadow_play({}).empty());
  with_view([](sim::Simulation& m) { EXPECT_TRUE(m.pending_events.empty()); });
}

TEST_F(MeadowPlayTest, NothingIsTouchedWhileTheWindowsStateIsInUse) {
  with_view([](sim::Simulation& m) {
    m.pending_events.push_back(PlayEvent::make(PlayEventKind::Tap, "me", "a"));
    apply_meadow_names({}, {"a"});
    EXPECT_TRUE(take_meadow_play({}).empty());
    // `own` is false here, so the event isn't passed over as an echo; the view is left out because
    // its state is in use.
    deliver_meadow_play({}, {PlayEvent::make(PlayEventKind::Tap, "a", "me"), 1.0, false}, {});
    EXPECT_TRUE(m.member_names.empty());
  });
  // The scene keeps the names although no meadow could take them, and the next take brings the
  // view up to date.
  EXPECT_EQ(play_scene().member_names, (std::set<std::string>{"a"}));
  EXPECT_EQ(take_meadow_play({}).size(), 1u) << "the view's event waited for the next pass";
}

TEST_F(MeadowPlayTest, TheScreensMeadowsComeFirstAndShareTheView) {
  sim::Simulation screen = sim::testing::small_meadow();
  screen.pending_events.push_back(PlayEvent::make(PlayEventKind::Tap, "me", "s"));
  with_view([](sim::Simulation& m) {
    m.pending_events.push_back(PlayEvent::make(PlayEventKind::Tap, "me", "v"));
  });
  const auto events = take_meadow_play({&screen});
  ASSERT_EQ(events.size(), 2u);
  // The view's meadow is appended after the screens' meadows, so its event comes out second.
  EXPECT_EQ(events[0].to, "s");
  EXPECT_EQ(events[1].to, "v");
  apply_meadow_names({&screen}, {"s"});
  EXPECT_EQ(screen.member_names, (std::set<std::string>{"s"}));
  with_view([](sim::Simulation& m) { EXPECT_EQ(m.member_names, (std::set<std::string>{"s"})); });
}

}  // namespace
}  // namespace grazeling::win::ui
