/*
 * Checks the resting and frame-rate policy with hand-built records, so no test here needs a real
 * window or a clock. The first tests pin the single steps: the grid share, the window filter, the
 * size limit, the rates and the state chosen from them. The evaluation tests then pass whole
 * inputs and screens to decide_coverage and compare the verdict, with needs_window_scan asked
 * first where it matters whether the covering list is read. Time is a plain number in the inputs,
 * so the expected re-check times are simple sums.
 */
#include "app/win/host/coverage.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

namespace grazeling::win::host {
namespace {

using settings::Quality;

// Differs from process 5 of plain_window, so that the plain window counts as another program's.
constexpr std::uint32_t kOwnProcess = 77;

// Takes ambient before active, as run_state::Running does and the reverse of FrameRates: the rates
// {60, 30} show up as running(30, 60).
RunState running(std::uint32_t ambient, std::uint32_t active) {
  return run_state::Running{ambient, active};
}

// Covers the desktop as it stands at a minimum size of 120. Tests change only the property they
// are about, so a different answer comes from that change.
WindowRecord plain_window() {
  WindowRecord w;
  w.visible = true;
  w.process_id = 5;
  w.class_name = u"Notepad";
  w.rect = ScreenRect{0, 0, 800, 600};
  return w;
}

TEST(Coverage, GridMarksCellsWhoseCentreIsCovered) {
  // 40 columns of 100 pixels, 25 rows of 100 pixels.
  const ScreenRect area{0, 0, 4000, 2500};
  struct Case {
    const char* name;
    ScreenRect window;
    int marked;
  };
  // The first column has its centre at x = 50. A right edge at 40 misses it; one at 50 marks it in
  // all 25 rows. A centre that lies exactly on an edge belongs to the window on its left, so the
  // window from 50 to 100 marks nothing, and two windows meeting there never leave a gap.
  const Case cases[] = {
      {"to 40 px marks no column", {0, 0, 40, 2500}, 0},
      {"to 50 px marks the first column", {0, 0, 50, 2500}, 25},
      {"from 50 to 100 px marks none", {50, 0, 100, 2500}, 0},
      {"outside the area marks nothing", {-500, -500, -1, 2500}, 0},
      {"clipped to the area covers all", {-100, -100, 5000, 5000}, 1000},
      {"one cell", {0, 0, 100, 100}, 1},
  };
  for (const Case& c : cases) {
    const std::array windows{c.window};
    EXPECT_FLOAT_EQ(coverage_of(area, windows), c.marked / 1000.0f) << c.name;
  }
  // The second window lies inside the first. Adding the shares would give 0.5 + 0.25, while
  // marking cells gives 20 of 40 columns.
  const std::array overlapping{ScreenRect{0, 0, 2000, 2500}, ScreenRect{1000, 0, 2000, 2500}};
  EXPECT_FLOAT_EQ(coverage_of(area, overlapping), 0.5f) << "overlaps count once";
}

TEST(Coverage, StateByShareOfCells) {
  // Active comes first here: 60 active, 30 ambient.
  const FrameRates rates{60, 30, false};
  const ScreenRect area{0, 0, 4000, 2500};
  // 24 full rows and 25 or 10 cells of the last.
  const std::array stop{ScreenRect{0, 0, 4000, 2400}, ScreenRect{0, 2400, 2500, 2500}};
  // 21 full rows give 840 cells and 20 cells of the next row make 860 of 1000, exactly
  // kTrickleCoverage. The stop windows likewise reach 960 + 25 = 985, exactly kStopCoverage.
  const std::array trickle{ScreenRect{0, 0, 4000, 2100}, ScreenRect{0, 2100, 2000, 2200}};
  EXPECT_FLOAT_EQ(coverage_of(area, stop), 0.985f);
  EXPECT_FLOAT_EQ(coverage_of(area, trickle), 0.86f);
  // Both limits are inclusive: a share equal to the limit already takes the slower state, while
  // 0.859 still runs at full rates.
  EXPECT_EQ(pace_for(coverage_of(area, stop), false, rates), RunState{run_state::Stopped{}});
  EXPECT_EQ(pace_for(coverage_of(area, trickle), false, rates), RunState{run_state::Trickle{}});
  EXPECT_EQ(pace_for(0.859f, false, rates), running(30, 60));
  EXPECT_EQ(pace_for(std::nullopt, false, rates), running(30, 60));
  // A rest for all screens wins over the coverage, whether none was computed or nothing is
  // covered.
  EXPECT_EQ(pace_for(std::nullopt, true, rates), RunState{run_state::Stopped{}});
  EXPECT_EQ(pace_for(0.0f, true, rates), RunState{run_state::Stopped{}});
}

TEST(Coverage, AreaIsTheWorkAreaUnlessEmpty) {
  const ScreenRect monitor{0, 0, 1920, 1080};
  EXPECT_EQ(coverage_area(monitor, {0, 0, 1920, 1040}), (ScreenRect{0, 0, 1920, 1040}));
  // Right does not exceed left, so this work area counts as empty and the monitor stands in for
  // it.
  EXPECT_EQ(coverage_area(monitor, {0, 0, 0, 0}), monitor);
}

TEST(Coverage, WindowsThatNeverCover) {
  const std::int32_t min = 120;
  // The unchanged window has to cover, otherwise the cases that expect false would prove nothing.
  ASSERT_TRUE(covers_desktop(plain_window(), min, kOwnProcess));
  struct Case {
    const char* name;
    // A plain function pointer is enough: the lambdas capture nothing, and kOwnProcess is a
    // namespace constant that needs no capture.
    void (*change)(WindowRecord&);
    bool covers;
  };
  const Case cases[] = {
      {"hidden", [](WindowRecord& w) { w.visible = false; }, false},
      {"minimised", [](WindowRecord& w) { w.minimised = true; }, false},
      {"tool window", [](WindowRecord& w) { w.tool_window = true; }, false},
      {"taskbar", [](WindowRecord& w) { w.class_name = u"Shell_TrayWnd"; }, false},
      {"second taskbar", [](WindowRecord& w) { w.class_name = u"Shell_SecondaryTrayWnd"; }, false},
      {"desktop", [](WindowRecord& w) { w.class_name = u"Progman"; }, false},
      {"wallpaper worker", [](WindowRecord& w) { w.class_name = u"WorkerW"; }, false},
      {"tray overflow", [](WindowRecord& w) { w.class_name = u"NotifyIconOverflowWindow"; }, false},
      {"cloaked", [](WindowRecord& w) { w.cloaked = true; }, false},
      {"our own", [](WindowRecord& w) { w.process_id = kOwnProcess; }, false},
      {"no rectangle", [](WindowRecord& w) { w.rect.reset(); }, false},
      {"exactly the minimum wide", [](WindowRecord& w) { w.rect = ScreenRect{0, 0, 120, 600}; }, false},
      {"one more than the minimum", [](WindowRecord& w) { w.rect = ScreenRect{0, 0, 121, 121}; }, true},
      {"layered, attributes unreadable", [](WindowRecord& w) { w.layered = true; }, false},
      {"layered, alpha 241",
       [](WindowRecord& w) {
         w.layered = true;
         // Alpha counts only when uses_alpha is set: 241 falls below kOpaqueAlpha, 242 reaches it,
         // and the unused 0 further down is ignored.
         w.layered_look = LayeredLook{false, true, 241};
       },
       false},
      {"layered, alpha 242",
       [](WindowRecord& w) {
         w.layered = true;
         w.layered_look = LayeredLook{false, true, 242};
       },
       true},
      {"layered, alpha unused",
       [](WindowRecord& w) {
         w.layered = true;
         w.layered_look = LayeredLook{false, false, 0};
       },
       true},
      {"colour-keyed",
       [](WindowRecord& w) {
         w.layered = true;
         // A colour key rules the window out by itself, since it can leave holes whatever the
         // alpha.
         w.layered_look = LayeredLook{true, false, 255};
       },
       false},
      {"click-through",
       [](WindowRecord& w) {
         w.layered = true;
         w.click_through = true;
         // The default look is opaque and has no colour key, so only the click-through style can
         // be the reason for the refusal.
         w.layered_look = LayeredLook{};
       },
       false},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so that no change carries over to the next.
    WindowRecord w = plain_window();
    c.change(w);
    EXPECT_EQ(covers_desktop(w, min, kOwnProcess), c.covers) << c.name;
  }
}

TEST(Coverage, MinimumSizeFollowsTheLargestScale) {
  const std::array mixed{96.0f, 192.0f};
  // The largest scale counts: 192 / 96 = 2, and 2 × 120 = 240. The 72 dpi screen below would give
  // 0.75, which is raised to 1, and an empty list also falls back to 1.
  EXPECT_EQ(min_cover_size(mixed), 240);
  const std::array small{72.0f};
  EXPECT_EQ(min_cover_size(small), 120) << "scale is at least 1";
  EXPECT_EQ(min_cover_size({}), 120);
  WindowRecord w = plain_window();
  // As wide as the limit and much higher, yet refused: the height does not make up for the width,
  // and the size must exceed the limit.
  w.rect = ScreenRect{0, 0, 240, 1000};
  EXPECT_FALSE(covers_desktop(w, min_cover_size(mixed), kOwnProcess));
  w.rect = ScreenRect{0, 0, 241, 241};
  EXPECT_TRUE(covers_desktop(w, min_cover_size(mixed), kOwnProcess));
  EXPECT_EQ(saturate_i32(std::numeric_limits<float>::quiet_NaN()), 0);
  // This is the largest float below 2^31, and it is already expected to give the integer maximum,
  // where a plain cast would keep 2147483520. For NaN and 1e30 a plain cast would be undefined.
  EXPECT_EQ(saturate_i32(2147483520.0f), 2147483647);
  EXPECT_EQ(saturate_i32(1e30f), 2147483647);
}

TEST(Coverage, RatesByQualityAndPower) {
  struct Case {
    const char* name;
    Quality quality;
    PowerReading power;
    bool energy_saver;
    FrameRates rates;
  };
  // Rates read active, ambient, saver_rates; power reads on_battery, battery_saver,
  // remote_session. Battery alone lowers the ambient rate of Smooth from 60 to 30 and leaves
  // Balanced as it is. A remote session, battery saver or the energy saver setting brings the
  // Saver rates even though the quality asks for more.
  const Case cases[] = {
      {"saver", Quality::Saver, {}, false, {30, 20, true}},
      {"balanced", Quality::Balanced, {}, false, {60, 30, false}},
      {"smooth", Quality::Smooth, {}, false, {60, 60, false}},
      {"smooth on battery", Quality::Smooth, {true, false, false}, false, {60, 30, false}},
      {"balanced on battery", Quality::Balanced, {true, false, false}, false, {60, 30, false}},
      {"remote session", Quality::Smooth, {false, false, true}, false, {30, 20, true}},
      {"battery saver", Quality::Balanced, {true, true, false}, false, {30, 20, true}},
      {"energy saver", Quality::Smooth, {}, true, {30, 20, true}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(frame_rates(c.quality, c.power, c.energy_saver), c.rates) << c.name;
  EXPECT_TRUE(fullscreen_from_notification_state(3));
  EXPECT_TRUE(fullscreen_from_notification_state(4));
  EXPECT_FALSE(fullscreen_from_notification_state(5));
  // A failed query counts as no full-screen program, so it cannot bring the drawing to rest.
  EXPECT_FALSE(fullscreen_from_notification_state(std::nullopt));
}

// The work area keeps the 100-pixel cells of the grid tests, so a window 2000 pixels wide and 2500
// high covers exactly half of it.
CoverageScreen screen(RunState pace = running(30, 60)) {
  CoverageScreen s;
  s.monitor = {0, 0, 4000, 2540};
  s.work_area = {0, 0, 4000, 2500};
  s.run_state = pace;
  return s;
}

// Hooks and raw mouse start out installed, because a verdict can only ask to remove what is there.
// Everything else keeps its default: Balanced quality, mains power, interaction on, not paused.
CoverageInputs inputs_at(double now) {
  CoverageInputs in;
  in.now = now;
  in.hooks_installed = true;
  in.raw_mouse_registered = true;
  return in;
}

TEST(CoverageEvaluation, PausingStopsEveryScreenAndClearsTheRecheck) {
  CoverageInputs in = inputs_at(10.0);
  in.paused = true;
  in.foreground_hooked = true;
  const std::vector screens{screen(), screen(RunState{run_state::Trickle{}})};
  // The pause decides for all screens without any window, which is why an empty covering list can
  // be passed below.
  ASSERT_FALSE(needs_window_scan(in, screens.size()));
  const CoverageVerdict v = decide_coverage(in, screens, {});
  for (const ScreenVerdict& s : v.screens) {
    EXPECT_EQ(s.run_state, RunState{run_state::Stopped{}});
    // Neither screen was stopped before, and going from Trickle to Stopped counts as a change just
    // like going from Running.
    EXPECT_TRUE(s.changed && s.stopped_now && s.end_interaction);
  }
  EXPECT_FALSE(v.drawn);
  EXPECT_FALSE(v.recheck_periodic);
  EXPECT_TRUE(v.remove_raw_mouse && v.reset_press && v.refresh);
  EXPECT_EQ(v.hook, CoverageVerdict::Hook::Remove);
  EXPECT_FALSE(v.attach_check_at);

  // Unpausing resumes at once; the first frame steps by the default step.
  in.paused = false;
  // decide_coverage only reads the screens, and its caller has to store the new state. This screen
  // stands for one whose stop was stored.
  const std::vector stopped{screen(RunState{run_state::Stopped{}})};
  const CoverageVerdict resumed = decide_coverage(in, stopped, {});
  EXPECT_EQ(resumed.screens[0].run_state, running(30, 60));
  EXPECT_TRUE(resumed.screens[0].restarted);
  // 10.0 plus kRecheckPeriodicS of 1.0; the attach check follows at 10.0 plus kAttachCheckS of
  // 2.0.
  EXPECT_EQ(resumed.recheck_periodic, 11.0);
  EXPECT_EQ(resumed.attach_check_at, 12.0);
}

TEST(CoverageEvaluation, FullScreenProgramStopsAndRechecksEvery2point1s) {
  CoverageInputs in = inputs_at(3.0);
  in.fullscreen_app = true;
  const std::vector screens{screen()};
  EXPECT_FALSE(needs_window_scan(in, screens.size()));
  const CoverageVerdict v = decide_coverage(in, screens, {});
  EXPECT_EQ(v.screens[0].run_state, RunState{run_state::Stopped{}});
  ASSERT_TRUE(v.recheck_periodic);
  // 3.0 plus kRecheckFullscreenS of 2.1. That exceeds the 2.0 seconds of kFullscreenQueryS, so a
  // query made now is due again by the re-check.
  EXPECT_DOUBLE_EQ(*v.recheck_periodic, 5.1);
}

TEST(CoverageEvaluation, CoveredScreensAndUnchangedStates) {
  CoverageInputs in = inputs_at(1.0);
  in.attach_check_pending = true;
  const std::vector screens{screen(), screen(RunState{run_state::Stopped{}})};
  ASSERT_TRUE(needs_window_scan(in, screens.size()));
  // Both screens share the same work area, so this one window covers them both.
  const std::array maximised{ScreenRect{0, 0, 4000, 2500}};
  const CoverageVerdict covered = decide_coverage(in, screens, maximised);
  EXPECT_EQ(covered.screens[0].run_state, RunState{run_state::Stopped{}});
  EXPECT_TRUE(covered.screens[0].changed);
  EXPECT_FALSE(covered.screens[1].changed) << "stopped stays stopped";
  EXPECT_FALSE(covered.drawn);
  EXPECT_TRUE(covered.refresh);

  // Half is well below kTrickleCoverage, so the screen keeps its state and rates, and with nothing
  // changed no refresh is asked for.
  const std::array half{ScreenRect{0, 0, 2000, 2500}};
  const std::vector drawn_screens{screen()};
  const CoverageVerdict same = decide_coverage(in, drawn_screens, half);
  EXPECT_FALSE(same.screens[0].changed);
  EXPECT_FALSE(same.refresh);
  EXPECT_FALSE(same.remove_raw_mouse);
  EXPECT_FALSE(same.attach_check_at) << "a check is already pending";
  // The hooks are installed but the foreground one is not yet set, so the verdict asks for it
  // while the screen is drawn.
  EXPECT_EQ(same.hook, CoverageVerdict::Hook::HookForeground);

  // Saver gives 30 active and 20 ambient. The screen still holds 60 and 30, so it stays Running
  // and yet counts as changed.
  in.quality = Quality::Saver;
  const CoverageVerdict slower = decide_coverage(in, drawn_screens, half);
  EXPECT_EQ(slower.screens[0].run_state, running(20, 30));
  EXPECT_TRUE(slower.screens[0].changed) << "new rates count as a change";
  EXPECT_FALSE(slower.screens[0].stopped_now);
}

TEST(CoverageEvaluation, InteractionOffEndsEveryScreensStroke) {
  CoverageInputs in = inputs_at(1.0);
  in.interactive = false;
  const std::vector screens{screen(), screen()};
  // No window covers and nothing rests, so the preference alone ends the interaction. The screens
  // still hold it as on, and interactive_now carries the new value for the caller to store.
  const CoverageVerdict v = decide_coverage(in, screens, {});
  for (const ScreenVerdict& s : v.screens) {
    EXPECT_TRUE(s.end_interaction);
    EXPECT_FALSE(s.interactive_now);
  }
  EXPECT_TRUE(v.remove_raw_mouse && v.reset_press);
}

TEST(CoverageEvaluation, NoScreens) {
  // An empty screen list is valid input. With nothing to draw, a foreground hook that is still set
  // has to go, and no further re-check is planned.
  CoverageInputs in = inputs_at(1.0);
  in.foreground_hooked = true;
  const CoverageVerdict v = decide_coverage(in, {}, {});
  EXPECT_TRUE(v.screens.empty());
  EXPECT_FALSE(v.recheck_periodic);
  EXPECT_FALSE(v.refresh);
  EXPECT_EQ(v.hook, CoverageVerdict::Hook::Remove);
}

TEST(CoverageEvaluation, RechecksAndHookTargets) {
  EXPECT_EQ(earlier_recheck(std::nullopt, 2.0), 2.0);
  EXPECT_EQ(earlier_recheck(1.5, 2.0), 1.5) << "a burst does not postpone the re-check";
  EXPECT_EQ(earlier_recheck(2.5, 2.0), 2.0);
  // Process 0 and our own are refused even when nothing is hooked. Another process is refused only
  // while it is the hooked one: 9 after 9 stays, 9 after 8 moves.
  EXPECT_FALSE(retarget_wanted(0, kOwnProcess, std::nullopt));
  EXPECT_FALSE(retarget_wanted(kOwnProcess, kOwnProcess, std::nullopt));
  EXPECT_FALSE(retarget_wanted(9, kOwnProcess, 9u));
  EXPECT_TRUE(retarget_wanted(9, kOwnProcess, 8u));
  EXPECT_TRUE(retarget_wanted(9, kOwnProcess, std::nullopt));
}

}  // namespace
}  // namespace grazeling::win::host
