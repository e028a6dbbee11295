/*
 * Checks the main window's logic by calling it with hand-built states, times and DIP points
 * instead of window messages. The first tests cover when a frame is due and how long it steps. The
 * MainWindowPointer fixture then drives a small meadow through moves, presses and releases; its
 * frames run through advance_view, which opens rings and hands mood choices over as pending
 * actions. The last tests cover new snapshots and texts. The poster, the app window and the closed
 * window's actions live outside the state, so the fixture clears them after each test.
 */
#include "app/win/ui/main_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/ring_layout/simulation_ring_scene.h"
#include "app/testing/fake_text_drawing.h"
#include "app/win/host/testing/counting_poster.h"
#include "app/win/ui/main_window_frame.h"
#include "core/simulation/pointer.h"
#include "core/simulation/step.h"
#include "core/simulation/testing/small_meadow.h"
#include "core/simulation/view_queries.h"

namespace grazeling::win::ui {
namespace {

namespace sim = grazeling_core::simulation;
using grazeling_core::Vec2;
using ring_layout::DropRing;

constexpr double kNow = 100.0;
// const rather than constexpr, because a constant expression may not hold a reinterpret_cast.
const host::WindowHandle kAppWindow = reinterpret_cast<host::WindowHandle>(0x51);

// A settled state with a view and nothing going on, its last frame at kNow.
MainWindowState quiet_state(std::uint8_t quality) {
  MainWindowState s;
  s.drawn_once = true;
  s.last_frame = kNow;
  // Ten seconds back is well past the two seconds for which an interaction keeps the active rate.
  s.last_interaction = kNow - 10.0;
  s.snapshot.quality = quality;
  // An empty view without surface or GPU: the deadline tests need only its presence.
  s.view.emplace();
  return s;
}

TEST(MainWindowDeadline, NoneWhileMinimisedAndAtOnceBeforeTheFirstFrame) {
  MainWindowState s = quiet_state(kQualityBalanced);
  EXPECT_FALSE(next_frame_deadline(s, kNow, true)) << "iconic";
  s.visible = false;
  EXPECT_FALSE(next_frame_deadline(s, kNow, false)) << "last WM_SIZE was a minimise";
  s.visible = true;
  s.drawn_once = false;
  EXPECT_EQ(next_frame_deadline(s, kNow, false), 0.0);
  s.drawn_once = true;
  s.view.reset();
  EXPECT_DOUBLE_EQ(*next_frame_deadline(s, kNow, false), kNow + 0.25) << "4 a second without a view";
}

TEST(MainWindowDeadline, QuietAndActiveRatesByQuality) {
  struct Case {
    std::uint8_t quality;
    double quiet, active;
  };
  // The last frame was at 100, so the power saver's quiet frame is due at 100 + 1/20 = 100.05 and
  // its active one at 100 + 1/30 = 100.033.
  for (const Case c : {Case{kQualityPowerSaver, 20, 30}, Case{kQualityBalanced, 30, 60},
                       Case{kQualitySmooth, 60, 60}}) {
    MainWindowState s = quiet_state(c.quality);
    EXPECT_DOUBLE_EQ(*next_frame_deadline(s, kNow, false), kNow + 1.0 / c.quiet) << int{c.quality};
    s.meadow_pressed = true;
    EXPECT_DOUBLE_EQ(*next_frame_deadline(s, kNow, false), kNow + 1.0 / c.active) << int{c.quality};
  }
}

TEST(MainWindowDeadline, EachBusyConditionAndTheFadeAskForTheActiveRate) {
  const double active = kNow + 1.0 / 60.0;
  const double quiet = kNow + 1.0 / 30.0;
  struct Case {
    const char* name;
    void (*make)(MainWindowState&);
    double want;
  };
  // Each case after the first changes one thing in a quiet balanced state. The wanted deadline is
  // 100.0167 when that asks for 60 frames a second and 100.0333 when it does not.
  const Case cases[] = {
      {"nothing going on", [](MainWindowState&) {}, quiet},
      {"a press on the meadow", [](MainWindowState& s) { s.meadow_pressed = true; }, active},
      {"a ring that has not started", [](MainWindowState& s) { s.rings.current.emplace(); }, active},
      {"a started ring at rest", [](MainWindowState& s) { s.rings.current.emplace().started = true; }, quiet},
      {"a started ring still moving",
       [](MainWindowState& s) {
         DropRing& ring = s.rings.current.emplace();
         ring.started = true;
         ring.group.drops.push_back(ring_layout::collapsed_drop(0, 0.0, 0.0));
         // Moving the target away to 50 with a tolerance of 0.01 leaves the drop unsettled, which
         // is what separates this case from a started ring at rest.
         ring.group.drops.back().x.target = 50.0;
         ring.group.drops.back().x.epsilon = 0.01;
       },
       active},
      {"a leaving ring", [](MainWindowState& s) { s.rings.leaving.emplace_back(); }, active},
      {"an interaction 1.9 s ago", [](MainWindowState& s) { s.last_interaction = kNow - 1.9; }, active},
      {"an interaction 2 s ago", [](MainWindowState& s) { s.last_interaction = kNow - 2.0; }, quiet},
      {"a meadow that moves",
       [](MainWindowState& s) {
         s.simulation = sim::testing::small_meadow();
         s.simulation->held_sheep = 7;
       },
       active},
      {"a settled meadow", [](MainWindowState& s) { s.simulation = sim::testing::small_meadow(); }, quiet},
      {"the fade's first 0.7 s",
       [](MainWindowState& s) {
         s.fade_active = true;
         // The deadline counts the fade as running for 0.7 s, while fade_alpha ends it after 0.6
         // s, so the active rate lasts a little past the last faded frame.
         s.fade_start = kNow - 0.69;
       },
       active},
      {"the fade after 0.7 s",
       [](MainWindowState& s) {
         s.fade_active = true;
         s.fade_start = kNow - 0.7;
       },
       quiet},
  };
  for (const auto& c : cases) {
    MainWindowState s = quiet_state(kQualityBalanced);
    c.make(s);
    EXPECT_DOUBLE_EQ(*next_frame_deadline(s, kNow, false), c.want) << c.name;
  }
}

TEST(MainWindowFrameClock, FirstStepIsASixtiethThenAtMostATenth) {
  MainWindowState s;
  // Without an earlier frame there is no difference to take: last_frame is still 0, and 50 - 0
  // would be a step of 50 s.
  EXPECT_DOUBLE_EQ(take_frame_step(s, 50.0), 1.0 / 60.0);
  EXPECT_TRUE(s.drawn_once);
  EXPECT_DOUBLE_EQ(take_frame_step(s, 50.02), 50.02 - 50.0);
  EXPECT_DOUBLE_EQ(take_frame_step(s, 60.0), 0.1) << "after a long pause";
  EXPECT_DOUBLE_EQ(take_frame_step(s, 59.0), 0.0) << "a clock that went back";
  // The clock is followed backwards too, so the next step is measured from 59 and does not stay at
  // zero until 60 is reached again.
  EXPECT_DOUBLE_EQ(s.last_frame, 59.0);
}

TEST(MainWindowFrameClock, FadeRunsOutAfterSixTenths) {
  MainWindowState s;
  EXPECT_FALSE(fade_alpha(s, 1.0)) << "no fade";
  s.fade_active = true;
  s.fade_start = 10.0;
  EXPECT_FLOAT_EQ(*fade_alpha(s, 10.0), 1.0f);
  EXPECT_FLOAT_EQ(*fade_alpha(s, 10.3), 0.5f);
  EXPECT_TRUE(s.fade_active);
  // Asking after the end also clears fade_active, so this call changes the state.
  EXPECT_FALSE(fade_alpha(s, 10.61));
  EXPECT_FALSE(s.fade_active);
}

// A main window over a 1920 x 1080 meadow drawn at 960 x 540 DIPs (two meadow pixels per DIP),
// with one own sheep, and a poster that records the UI's wake-ups.
class MainWindowPointer : public ::testing::Test {
 protected:
  void SetUp() override {
    set_ui_poster(poster_);
    set_app_window_cell(kAppWindow);
    state_.simulation = sim::testing::small_meadow();
    sim::Simulation& m = *state_.simulation;
    m.ring_attached = true;  // as make_view_simulation makes it
    sheep_ = sim::testing::add_sheep(m, sim::testing::ground_at(m, 0.4f, 0.6f));
    state_.text = text_;
  }
  void TearDown() override {
    set_ui_poster(nullptr);
    set_app_window_cell(std::nullopt);
    // end_main_window leaves its actions in a list outside the state; emptied here, they cannot
    // reach the next test.
    take(window_actions());
  }

  // The sheep's body in DIPs of the window.
  Vec2 sheep_dip() const {
    const sim::Simulation& m = *state_.simulation;
    const auto on = sim::testing::on_screen(m, m.sheep[sheep_].pos);
    // on_screen gives meadow pixels, two to a DIP. The point is lifted from the ground towards the
    // body: at k = 100 by 45 pixels, which is 22.5 DIPs.
    return {on.point.x / 2.0f, (on.point.y - 0.45f * on.k) / 2.0f};
  }
  int wakes() const { return static_cast<int>(poster_->posted().size()); }

  // Holds the sheep until the meadow picks it and its ring opens and settles.
  void open_ring() {
    const Vec2 p = sheep_dip();
    pointer_move(state_, client_, p.x, p.y, false, now_);
    pointer_press(state_, client_, p.x, p.y, now_);
    ASSERT_TRUE(state_.meadow_pressed);
    // Runs at most 120 frames of 1/60 s, two seconds in all, and ends early once the ring has
    // started and its drops rest, so that the tests aim at settled positions.
    for (int f = 0; f < 120 && !(state_.rings.current && state_.rings.current->started &&
                                 ring_layout::all_settled(state_.rings.current->group.drops));
         ++f) {
      now_ += 1.0 / 60.0;
      advance_view(state_, client_, 1.0 / 60.0);
    }
    // ASSERT_ macros need a void function and return from this helper alone; the calling test runs
    // on.
    ASSERT_TRUE(state_.rings.current);
    ASSERT_TRUE(state_.rings.current->press_mode);
  }

  // The resting centre of a slot's drop, DIPs of the window.
  Vec2 drop_dip(ring_layout::RingSlot slot) const {
    const DropRing& ring = *state_.rings.current;
    for (const auto& d : ring.group.drops) {
      if (d.slot != slot) continue;
      // The ring's centre counts upwards from the bottom of the window and a drop's offset
      // downwards. In a window 540 high, centre_y 300 and an offset of 40 give 540 - (300 - 40) =
      // 280, which is 40 below the centre at 240.
      return {static_cast<float>(ring.centre_x + d.x.target),
              static_cast<float>(client_.dips().height - (ring.centre_y - d.y.target))};
    }
    ADD_FAILURE() << "no drop for slot " << int{slot};
    return {};
  }

  std::shared_ptr<host::CountingPoster> poster_ = std::make_shared<host::CountingPoster>();
  std::shared_ptr<testing_support::FakeTextDrawing> text_ =
      std::make_shared<testing_support::FakeTextDrawing>();
  MainWindowState state_;
  ClientArea client_{{960, 540}, 1.0};
  std::size_t sheep_ = 0;
  double now_ = 10.0;
};

TEST_F(MainWindowPointer, APressInTheBarOffBothButtonsDoesNothing) {
  const DipRect bar = bar_rect(client_.dips());
  // The bar starts at (960 - 600) / 2 = 180 and the buttons sit towards its right end, so a point
  // 5 in from the corner hits neither.
  pointer_press(state_, client_, bar.x + 5, bar.y + 5, now_);
  EXPECT_FALSE(state_.meadow_pressed);
  EXPECT_FALSE(state_.button_pressed);
  EXPECT_FALSE(state_.kinfold_pressed);
  EXPECT_FALSE(sim::is_busy(*state_.simulation)) << "the meadow was not pressed";
  const PointerMove move = pointer_move(state_, client_, bar.x + 5, bar.y + 5, false, now_);
  EXPECT_FALSE(move.hand);
}

TEST_F(MainWindowPointer, ThePrimaryButtonHandsOverFiveOnlyWhenReleasedOnIt) {
  const DipRect button = primary_button(state_, client_.dips());
  EXPECT_EQ(button.width, std::ceil(7.0 * 15 + 32)) << "\"Back to Desktop\" measured";
  pointer_press(state_, client_, button.x + 2, button.y + 2, now_);
  EXPECT_TRUE(state_.button_pressed);
  // 40 to the left of the button is on the kinfold button, which spans button.x - 136 to button.x
  // - 8. A press that began on one button does not click the other.
  pointer_release(state_, client_, button.x - 40, button.y + 2, now_);
  EXPECT_FALSE(state_.button_pressed);
  EXPECT_TRUE(state_.pending_actions.empty()) << "released outside";
  EXPECT_EQ(wakes(), 0);

  pointer_press(state_, client_, button.x + 2, button.y + 2, now_);
  const PointerMove off = pointer_move(state_, client_, button.x - 40, button.y + 2, true, now_);
  EXPECT_FALSE(state_.button_hover) << "moving off while pressed shows the normal look";
  EXPECT_FALSE(off.hand) << "the pressed button keeps the cursor as it was";
  pointer_release(state_, client_, button.x + 2, button.y + 2, now_);
  EXPECT_EQ(state_.pending_actions, (std::vector<MainWindowAction>{kActionBackToDesktop}));
  EXPECT_EQ(wakes(), 1);
}

TEST_F(MainWindowPointer, TheKinfoldButtonHandsOverSix) {
  const DipRect kinfold = kinfold_rect(primary_button(state_, client_.dips()));
  EXPECT_TRUE(pointer_move(state_, client_, kinfold.x + 1, kinfold.y + 1, false, now_).hand);
  pointer_press(state_, client_, kinfold.x + 1, kinfold.y + 1, now_);
  EXPECT_TRUE(state_.kinfold_pressed);
  // The button is 128 wide, so 100 further in is still on it: the release need not be where the
  // press was.
  pointer_release(state_, client_, kinfold.x + 100, kinfold.y + 1, now_);
  EXPECT_EQ(state_.pending_actions, (std::vector<MainWindowAction>{kActionKinfold}));
}

TEST_F(MainWindowPointer, HoverOverASheepShowsTheHandAndAQuietSecondWakesTheUi) {
  const Vec2 p = sheep_dip();
  state_.last_interaction = now_ - 5.0;
  const PointerMove first = pointer_move(state_, client_, p.x, p.y, false, now_);
  EXPECT_TRUE(first.track_leave);
  EXPECT_TRUE(first.hand);
  EXPECT_TRUE(first.wake) << "more than a second since the last interaction";
  EXPECT_EQ(state_.last_interaction, now_);
  // Half a second later the interaction is recent, so no wake-up is asked for, and the leave
  // tracking asked for by the first move still holds.
  const PointerMove again = pointer_move(state_, client_, p.x, p.y, false, now_ + 0.5);
  EXPECT_FALSE(again.track_leave);
  EXPECT_FALSE(again.wake);

  // Over empty sky the interaction time stays.
  pointer_move(state_, client_, 480, 20, false, now_ + 3.0);
  EXPECT_EQ(state_.last_interaction, now_ + 0.5);
  // Leaving uses up the tracking; clearing leave_tracked lets the next move ask for it again.
  pointer_left(state_);
  EXPECT_FALSE(state_.simulation->pointer_present);
  EXPECT_FALSE(state_.leave_tracked);
}

TEST_F(MainWindowPointer, HoldingASheepOpensARingAndReleasingOnItKeepsItForAClick) {
  open_ring();
  const Vec2 p = sheep_dip();
  // The press-mode release goes to the meadow first, then to the ring, which stays open
  // because the pointer came back to the sheep.
  pointer_release(state_, client_, p.x, p.y, now_);
  EXPECT_FALSE(state_.meadow_pressed);
  EXPECT_FALSE(state_.simulation->held_sheep);
  ASSERT_TRUE(state_.rings.current);
  EXPECT_FALSE(state_.rings.current->press_mode);

  // Click mode: a press on a drop arms it without pressing the meadow (code 0)...
  const Vec2 happy = drop_dip(1);
  EXPECT_TRUE(pointer_move(state_, client_, happy.x, happy.y, false, now_).hand);
  EXPECT_EQ(state_.rings.current->group.hover, 1);
  pointer_press(state_, client_, happy.x, happy.y, now_);
  EXPECT_TRUE(state_.meadow_pressed);
  EXPECT_FALSE(state_.simulation->held_sheep);
  // ...and the release there gives the sheep that mood; the next frame hands it over.
  pointer_release(state_, client_, happy.x, happy.y, now_);
  EXPECT_FALSE(state_.rings.current);
  EXPECT_EQ(state_.simulation->sheep[sheep_].state_code, 1);
}

TEST_F(MainWindowPointer, TheMeadowsMoodChoicesAreHandedOverAndItsNudgesDropped) {
  state_.simulation->outgoing = {sim::MoodRequest{grazeling_core::Mood::Tired},
                                 sim::NudgeRequest{"amy"},
                                 sim::MoodRequest{grazeling_core::Mood::Calm}};
  state_.simulation->nudge_names = {"amy"};
  advance_view(state_, client_, 1.0 / 60.0);
  // Tired goes out as 3 and Calm as 0, in the order they were asked for; the nudge between them
  // leaves no gap.
  EXPECT_EQ(state_.pending_actions, (std::vector<MainWindowAction>{3, 0}));
  EXPECT_TRUE(state_.simulation->outgoing.empty());
  EXPECT_TRUE(state_.simulation->nudge_names.empty());
  EXPECT_EQ(wakes(), 2) << "one wake-up per action";
}

TEST_F(MainWindowPointer, APressBesideTheDropsDismissesTheRingAndPressesNothing) {
  open_ring();
  const Vec2 p = sheep_dip();
  // Releasing on the sheep ends press mode, so the next press is read as a click.
  pointer_release(state_, client_, p.x, p.y, now_);
  ASSERT_TRUE(state_.rings.current);
  pointer_press(state_, client_, 20, 20, now_);  // empty sky: code 1, nothing under it
  EXPECT_FALSE(state_.rings.current);
  EXPECT_FALSE(state_.meadow_pressed);
}

TEST_F(MainWindowPointer, APressWhileTheRingIsInPressModePressesTheMeadow) {
  open_ring();
  // The button came up outside the window: the ring still reads presses as a hold (code 2).
  state_.meadow_pressed = false;
  // In press mode this empty point presses the meadow, while in click mode the same point
  // dismisses the ring.
  pointer_press(state_, client_, 20, 20, now_);
  EXPECT_TRUE(state_.meadow_pressed);
}

TEST_F(MainWindowPointer, EscapeDismissesTheRingAndClosingCancelsTheHold) {
  open_ring();
  dismiss_ring(state_, now_ + 1.0);
  EXPECT_FALSE(state_.rings.current);
  // The ring moves to the leaving list to animate out; cancel_view_hold in the next test removes
  // it without that.
  EXPECT_EQ(state_.rings.leaving.size(), 1u);
  EXPECT_FALSE(state_.simulation->picked_sheep);
  EXPECT_EQ(state_.last_interaction, now_ + 1.0);

  // Actions not yet collected survive the close: they come first and kActionDestroyed last. The 2
  // is put in directly, so the one wake-up counted below belongs to the close.
  state_.pending_actions = {2};
  end_main_window(std::move(state_));
  EXPECT_EQ(take(window_actions()), (std::vector<MainWindowAction>{2, kActionDestroyed}));
  EXPECT_EQ(wakes(), 1);
}

TEST_F(MainWindowPointer, ClosingWhileASheepIsHeldEndsTheHoldAndRemovesTheRings) {
  open_ring();
  cancel_view_hold(state_);
  EXPECT_FALSE(state_.rings.current);
  EXPECT_TRUE(state_.rings.leaving.empty()) << "no ring animates out";
  EXPECT_FALSE(state_.simulation->picked_sheep);
  EXPECT_FALSE(state_.simulation->held_sheep);
  end_main_window(std::move(state_));
  EXPECT_EQ(take(window_actions()), (std::vector<MainWindowAction>{kActionDestroyed}));
}

TEST_F(MainWindowPointer, LosingTheCaptureEndsAMeadowPressButOnlyClearsAButtonPress) {
  open_ring();
  // The meadow press is released at the given point, so the sheep does not stay held when the
  // button's release goes to another window.
  capture_lost(state_, client_, 20, 20, now_);
  EXPECT_FALSE(state_.meadow_pressed);
  EXPECT_FALSE(state_.simulation->held_sheep) << "released at the cursor";

  state_.button_pressed = true;
  state_.kinfold_pressed = true;
  const DipRect button = primary_button(state_, client_.dips());
  // The cursor is on the primary button, where pointer_release would count a click; capture_lost
  // clears both flags and queues nothing.
  capture_lost(state_, client_, button.x + 1, button.y + 1, now_);
  EXPECT_FALSE(state_.button_pressed);
  EXPECT_FALSE(state_.kinfold_pressed);
  EXPECT_TRUE(state_.pending_actions.empty());
}

TEST(MainWindowSnapshot, AnotherSceneDropsTheViewAndAFirstSceneMakesAFrameDue) {
  auto gpu = std::shared_ptr<grazeling_render::GpuContext>();
  host::DesktopScene scene;
  scene.scene = grazeling_core::scene::scene_preset("golden");
  scene.width = 1920;
  scene.height = 1080;

  MainWindowState s;
  s.drawn_once = true;
  MainWindowSnapshot first;
  first.desktop_scene = scene;
  refresh_snapshot(s, first);
  // A cleared drawn_once makes the next deadline 0.0, so the new scene does not wait for the frame
  // rate.
  EXPECT_FALSE(s.drawn_once) << "a scene arrived";

  s.drawn_once = true;
  s.view.emplace().scene = scene;
  s.simulation = sim::testing::small_meadow();
  s.retry_at = 5.0;
  refresh_snapshot(s, first);
  EXPECT_TRUE(s.view) << "the same scene keeps the view";
  EXPECT_TRUE(s.drawn_once);

  MainWindowSnapshot resized = first;
  resized.desktop_scene->width = 2560;
  refresh_snapshot(s, resized);
  EXPECT_FALSE(s.view);
  EXPECT_FALSE(s.simulation);
  EXPECT_FALSE(s.drawn_once);
  // It was 5.0 before. Back at 0, it lets the new scene's view be made at once instead of after
  // the old scene's retry time.
  EXPECT_EQ(s.retry_at, 0.0);
  EXPECT_EQ(s.snapshot.desktop_scene->width, 2560.0f);
}

TEST(MainWindowFallback, LineByRetryProgressAndWaiting) {
  MainWindowState s;
  EXPECT_EQ(fallback_line(s), "Getting the meadow ready…");
  // 42.6 % shows as 42: the fraction is cut.
  s.snapshot.bake_progress = 0.426f;
  EXPECT_EQ(fallback_line(s), "Growing the meadow… 42%");
  // The progress is still set, so the retry line wins over it.
  s.retry_at = 3.0;
  EXPECT_EQ(fallback_line(s), "Retrying display. Update your graphics driver and restart Grazeling.");
}

TEST(MainWindowLabels, ButtonLabelFollowsPause) {
  MainWindowSnapshot snapshot;
  EXPECT_EQ(button_label(snapshot), "Back to Desktop");
  snapshot.paused = true;
  EXPECT_EQ(button_label(snapshot), "Resume on Desktop");
  MainWindowState s;
  EXPECT_EQ(primary_button(s, {1120, 630}).width, 142.0) << "no text system";
}

}  // namespace
}  // namespace grazeling::win::ui
