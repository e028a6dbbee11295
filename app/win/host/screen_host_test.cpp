/*
 * Drives the pointer operations of a Screen, and the retries for its compositor, against fakes of
 * the window tree, the system calls and the ring window, so no real window is needed.
 * PointerFixture wires the fakes into one FrameContext and the tests call the operations directly.
 * Times are passed in as plain seconds, so deadlines are crossed without waiting. The fakes count
 * or record their calls, and the order of those calls is part of what is checked. Tests that need
 * a ring hover a sheep, press it, set picked_sheep by hand and then release or place the ring.
 */
#include "app/win/host/screen_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/settings/settings_store.h"
#include "app/win/host/proxy.h"
#include "app/win/host/testing/fake_ring_window.h"
#include "app/win/host/testing/fake_screen_system.h"
#include "core/log_capture.h"
#include "core/simulation/pointer.h"
#include "core/simulation/testing/small_meadow.h"
#include "core/simulation/view_queries.h"

namespace grazeling::win::host {
namespace {

namespace sim = grazeling_core::simulation;

// A 1920 x 1080 screen at 100 % on the small meadow, revealed and interactive, on a desktop
// whose icons host is a window of the tree.
struct PointerFixture {
  // Declared before `system`, which is constructed from it.
  FakeTree tree;
  testing::FakeScreenSystem system{tree};
  testing::FakeRingWindow ring_window;
  settings::SettingsStore prefs;
  DesktopAttachment attachment;
  FrameContext context;
  // Last, so it is destroyed first and its proxy window goes while the fakes still exist.
  Screen screen;

  // The context points at members of this same object, so a copied fixture would still refer to
  // the first one. context.ring_window stays null; a test that wants a ring sets it.
  PointerFixture() {
    attachment.icons_host = tree.add("Progman");
    attachment.progman = attachment.icons_host;
    attachment.parent = attachment.icons_host;
    context.system = &system;
    context.tree = &tree;
    context.attachment = &attachment;
    context.prefs = &prefs;
    screen.monitor.monitor = {0, 0, 1920, 1080};
    // Ends 40 pixels above the monitor's bottom, which ring_area has to leave free.
    screen.monitor.work = {0, 0, 1920, 1040};
    screen.logical_width = 1920.0f;
    screen.logical_height = 1080.0f;
    screen.simulation = sim::testing::small_meadow();
    // update_hover returns at once unless both this flag and `revealed` are set.
    screen.interactive = true;
    screen.revealed = true;
  }

  // An own sheep standing on the ground; the screen point at its middle.
  ScreenPoint sheep_point() {
    // Each call adds one more sheep, so a test calls this once and keeps the point.
    const grazeling_core::GroundPoint ground = sim::testing::ground_at(screen.simulation, 0.5f, 0.75f);
    const std::size_t i = sim::testing::add_sheep(screen.simulation, ground);
    const std::optional<sim::Box> box =
        sim::cloud_bounds(screen.simulation, sim::HoverKind::Sheep, screen.simulation.sheep[i].id);
    // With scale 1 and the monitor at the origin, logical coordinates serve as screen points
    // unchanged; the cast drops the fraction.
    return {static_cast<std::int32_t>((box->left + box->right) / 2),
            static_cast<std::int32_t>((box->top + box->bottom) / 2)};
  }
};

TEST(MeadowSurface, ACompositorThatFailedIsBuiltAgainOnTheBackOffAndLoggedOnce) {
  grazeling_core::log::ScopedLogCapture capture;
  PointerFixture f;  // its system builds windows but never a compositor
  // Succeeds although the compositor fails: the window alone counts as usable. The failure at 1.0
  // puts the next attempt at 6.0.
  ASSERT_TRUE(ensure_surface(f.screen, f.context, 1.0));
  EXPECT_EQ(f.system.compositors, 1);
  // The window stays; each frame asks again.
  for (const double now : {1.5, 3.0, 5.9}) EXPECT_TRUE(ensure_surface(f.screen, f.context, now));
  EXPECT_EQ(f.system.compositors, 1) << "not before 5 s have passed";
  // Exactly 5 s after the first attempt, so the limit itself already allows a retry. This failure
  // moves the next one to 11.0.
  EXPECT_TRUE(ensure_surface(f.screen, f.context, 6.0));
  EXPECT_EQ(f.system.compositors, 2);
  // Called directly, it keeps to the same back-off as through ensure_surface.
  ensure_compositor(f.screen, f.context, 11.0);
  EXPECT_EQ(f.system.compositors, 3);
  // Three attempts failed by now, yet one line is expected, because the failure is remembered
  // until a compositor is built.
  const std::vector<std::string> lines = capture.lines();
  EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& line) {
              return line.find("the meadow's compositor") != std::string::npos;
            }),
            1)
      << "logged once while it keeps failing";
}

TEST(ScreenPointer, AnIconIsNeverDesktopAndTheOpenDesktopIsAskedAbout) {
  PointerFixture f;
  const std::vector<ScreenRect> icons = {{100, 100, 200, 200}};
  f.context.icon_rects = icons;
  // Inside the icon's rectangle, so test_desktop answers without asking the system.
  update_hover(f.screen, f.context, 150, 150, 10.0);
  EXPECT_FALSE(f.screen.over_desktop);
  EXPECT_EQ(f.system.desktop_tests, 0) << "an icon needs no window test";
  EXPECT_FALSE(f.screen.simulation.pointer_present);

  update_hover(f.screen, f.context, 500, 300, 11.0);
  EXPECT_TRUE(f.screen.over_desktop);
  EXPECT_EQ(f.system.desktop_tests, 1);
  EXPECT_TRUE(f.screen.simulation.pointer_present);
  // Scale 1 and origin 0 leave the numbers unchanged.
  EXPECT_EQ(f.screen.simulation.pointer, (grazeling_core::Vec2{500.0f, 300.0f}));
  EXPECT_EQ(f.screen.cursor, (ScreenPoint{500, 300}));

  // The cursor stays inside the monitor, so the system is asked again and its new answer takes the
  // pointer away.
  f.system.desktop = false;  // another program's window
  update_hover(f.screen, f.context, 600, 300, 12.0);
  EXPECT_FALSE(f.screen.over_desktop);
  EXPECT_FALSE(f.screen.simulation.pointer_present);

  // Leaving the monitor while over the desktop clears it.
  f.system.desktop = true;
  update_hover(f.screen, f.context, 600, 300, 13.0);
  // Beyond the right edge at 1920. over_desktop is still true from the call before, so the branch
  // for leaving the monitor clears it.
  update_hover(f.screen, f.context, 2500, 300, 14.0);
  EXPECT_FALSE(f.screen.over_desktop);
  EXPECT_FALSE(f.screen.simulation.pointer_present);
  // One test each for the points at 11.0, 12.0 and 13.0; neither the icon nor the point off the
  // monitor adds one.
  EXPECT_EQ(f.system.desktop_tests, 3);
}

TEST(ScreenPointer, ARestingCursorIsTestedAgainAtMostEvery150Ms) {
  PointerFixture f;
  update_hover(f.screen, f.context, 500, 300, 10.0);
  ASSERT_EQ(f.system.desktop_tests, 1);
  // 0.1 s after the last test, so the earlier answer is used again.
  test_hover(f.screen, f.context, 10.1);
  EXPECT_EQ(f.system.desktop_tests, 1);
  // A gap of 0.15 s is enough, and the interval now starts again from 10.15.
  test_hover(f.screen, f.context, 10.15);
  EXPECT_EQ(f.system.desktop_tests, 2);
  // Only 0.05 s after the test at 10.15.
  test_hover(f.screen, f.context, 10.2);
  EXPECT_EQ(f.system.desktop_tests, 2);
  f.system.desktop = false;
  // 0.16 s after the last test, so this is the third one and it sees the changed answer.
  test_hover(f.screen, f.context, 10.31);
  EXPECT_FALSE(f.screen.over_desktop);
  EXPECT_FALSE(f.screen.simulation.pointer_present) << "the pointer follows the test";

  // Moving cursors are tested on every update.
  update_hover(f.screen, f.context, 501, 300, 10.32);
  update_hover(f.screen, f.context, 502, 300, 10.33);
  // Three tests up to 10.31 and one for each of the two moves, though these are just 0.01 s apart.
  EXPECT_EQ(f.system.desktop_tests, 5);
}

TEST(ScreenPointer, ActivityKeepsTheActiveRateFor3Then2Then1Point5Seconds) {
  PointerFixture f;
  update_hover(f.screen, f.context, 500, 300, 10.0);
  EXPECT_DOUBLE_EQ(f.screen.active_until, 11.5) << "hovering the desktop";
  // The context has no ring window, so the release below finds no ring and keeps its own 3 s
  // deadline.
  press_down(f.screen, f.context, {500, 300}, 20.0);
  EXPECT_DOUBLE_EQ(f.screen.active_until, 23.0) << "a press";
  EXPECT_TRUE(f.screen.button_held);
  press_move(f.screen, {520, 310}, 21.0);
  EXPECT_DOUBLE_EQ(f.screen.active_until, 24.0);
  EXPECT_EQ(f.screen.simulation.pointer, (grazeling_core::Vec2{520.0f, 310.0f}));
  press_up(f.screen, f.context, {520, 310}, 22.0);
  EXPECT_DOUBLE_EQ(f.screen.active_until, 25.0) << "a release";
  EXPECT_FALSE(f.screen.button_held);
  // No ring is open here; cancel_ring still forgets the cursor and sets the 2 s deadline.
  cancel_ring(f.screen, f.context, 30.0);
  EXPECT_DOUBLE_EQ(f.screen.active_until, 32.0) << "a closed ring";
  EXPECT_FALSE(f.screen.cursor.has_value());
  // The arrow comes from ring_closed; the press, move and release before it do not set the cursor
  // on this path.
  EXPECT_GE(f.system.arrows, 1);
}

TEST(ScreenPointer, TheProxyCoversTheHoveredSheepAndMovesOnlyWhenItsPlaceChanges) {
  PointerFixture f;
  const ScreenPoint at = f.sheep_point();
  update_hover(f.screen, f.context, at.x, at.y, 10.0);
  ASSERT_EQ(f.screen.simulation.hover.kind, sim::HoverKind::Sheep);
  EXPECT_EQ(f.screen.proxy.state, ProxyState::Shown);
  EXPECT_EQ(f.system.proxy_owner, f.attachment.icons_host);
  // The proxy window is not made until the first hover that needs it, and is then shown.
  EXPECT_EQ(f.system.calls, (std::vector<std::string>{"create_proxy", "show_proxy"}));
  const ScreenRect shown = f.system.shown_at;
  EXPECT_LT(shown.left, at.x);
  EXPECT_GT(shown.right, at.x);

  // One pixel to the side is still the same sheep with the same bounds, so the rectangle to cover
  // is unchanged.
  update_hover(f.screen, f.context, at.x + 1, at.y, 10.1);
  EXPECT_EQ(f.system.calls.size(), 2u) << "the same box makes no window call";

  // Without an attachment the proxy goes.
  f.context.attachment = nullptr;
  // Called directly, because the hover has not changed and only the attachment is gone.
  place_input_proxy(f.screen, f.context, 10.2);
  EXPECT_EQ(f.screen.proxy.state, ProxyState::Absent);
  // The window itself is released, not just hidden, so the next placement has to make a new one.
  EXPECT_FALSE(f.screen.proxy.window);

  // Off the sheep a shown proxy is hidden.
  f.context.attachment = &f.attachment;
  place_input_proxy(f.screen, f.context, 10.3);
  ASSERT_EQ(f.screen.proxy.state, ProxyState::Shown);
  // Open desktop away from the sheep: the pointer is present but hovers nothing. The proxy is
  // hidden and its window kept, unlike the case without an attachment.
  update_hover(f.screen, f.context, 10, 10, 10.4);
  EXPECT_EQ(f.screen.proxy.state, ProxyState::Hidden);
  EXPECT_EQ(f.system.calls.back(), "hide_proxy");
}

TEST(ScreenPointer, EndingAnInteractionDuringAHoldLetsGoAndHidesTheProxy) {
  PointerFixture f;
  const ScreenPoint at = f.sheep_point();
  update_hover(f.screen, f.context, at.x, at.y, 10.0);
  ASSERT_EQ(f.screen.proxy.state, ProxyState::Shown);
  press_down(f.screen, f.context, at, 10.1);
  ASSERT_TRUE(f.screen.simulation.held_sheep.has_value());
  ASSERT_TRUE(meadow_busy(f.screen.simulation));
  // Set by hand, since without a ring window no ring can be placed; it leads end_interaction to
  // its null check for that window.
  f.screen.ring_shown = true;

  end_interaction(f.screen, f.context);
  EXPECT_FALSE(meadow_busy(f.screen.simulation));
  EXPECT_FALSE(f.screen.simulation.pointer_present);
  EXPECT_EQ(f.screen.simulation.hover.kind, sim::HoverKind::Nothing);
  EXPECT_FALSE(f.screen.button_held);
  EXPECT_FALSE(f.screen.over_desktop);
  EXPECT_FALSE(f.screen.cursor.has_value());
  EXPECT_EQ(f.screen.proxy.state, ProxyState::Hidden);
  EXPECT_EQ(f.system.calls.back(), "hide_proxy");
  EXPECT_FALSE(f.screen.ring_shown);
  EXPECT_TRUE(f.ring_window.calls.empty()) << "no ring window in the context";

  // Nothing is held any more and no ring is left, so ring_shown alone has to be enough to hide the
  // window. Input is switched off before hiding.
  f.screen.ring_shown = true;
  f.context.ring_window = &f.ring_window;
  end_interaction(f.screen, f.context);
  EXPECT_EQ(f.ring_window.calls, (std::vector<std::string>{"set_interactive false", "hide"}));
}

TEST(ScreenPointer, AReleasedHoldOpensARingAndAReleaseOnTheSheepHandsThePointerToTheRing) {
  PointerFixture f;
  f.context.ring_window = &f.ring_window;
  // Without this flag the meadow gets no ring, as the test of a ring that cannot be shown relies
  // on.
  f.screen.simulation.ring_attached = true;
  const ScreenPoint at = f.sheep_point();
  update_hover(f.screen, f.context, at.x, at.y, 10.0);
  ASSERT_EQ(f.screen.proxy.state, ProxyState::Shown);
  press_down(f.screen, f.context, at, 10.1);
  ASSERT_TRUE(f.screen.simulation.held_sheep.has_value());
  // No simulation step runs in this test, so the pick that a long hold would bring is set
  // directly.
  f.screen.simulation.picked_sheep = f.screen.simulation.held_sheep;  // held long enough

  // No frame has placed a ring yet, so press_up places it in press mode and then judges the
  // release at the sheep's own point as too close to choose a drop.
  press_up(f.screen, f.context, at, 20.0);
  ASSERT_TRUE(f.screen.ring.current.has_value());
  EXPECT_TRUE(f.screen.ring_shown);
  EXPECT_EQ(f.ring_window.config.owner, f.attachment.icons_host);
  EXPECT_EQ(f.ring_window.config.rect, f.screen.monitor.monitor);
  EXPECT_EQ(f.ring_window.config.view_height, 1080.0);
  // The first interactive call comes from place_screen_ring, where ring_press_armed is false; the
  // second comes from press_up once the ring stays open.
  EXPECT_EQ(f.ring_window.calls, (std::vector<std::string>{"ensure_window", "set_interactive false",
                                                            "set_interactive true"}))
      << "click-through while held, then the ring takes the pointer after a release on the sheep";
  EXPECT_EQ(f.screen.proxy.state, ProxyState::Hidden);

  // A press while the ring is open closes it instead of pressing the meadow.
  press_down(f.screen, f.context, {at.x + 300, at.y}, 30.0);
  EXPECT_FALSE(f.screen.ring.current.has_value());
  // The closed ring is kept in `leaving` so that it can still be drawn.
  EXPECT_EQ(f.screen.ring.leaving.size(), 1u);
  EXPECT_FALSE(f.screen.button_held);
  // 30 + 2, not 30 + 3: cancel_ring overwrites the deadline that press_down had set first.
  EXPECT_DOUBLE_EQ(f.screen.active_until, 32.0);
  EXPECT_EQ(f.ring_window.calls.back(), "set_interactive false");
}

// The screen point where a drop of the ring rests.
ScreenPoint drop_point(const Screen& screen, std::size_t index) {
  const ring_layout::DropRing& ring = *screen.ring.current;
  const double a = ring.arrangement.at(index).angle;
  const double x = ring.centre_x + ring.radius * std::cos(a);
  const double y = ring.centre_y + ring.radius * std::sin(a);
  return {static_cast<std::int32_t>(std::lround(x)),
          static_cast<std::int32_t>(std::lround(screen.logical_height - y))};
}

TEST(ScreenPointer, AClickOnADropOfAnOpenRingChoosesIt) {
  PointerFixture f;
  f.context.ring_window = &f.ring_window;
  f.screen.simulation.ring_attached = true;
  const ScreenPoint at = f.sheep_point();
  update_hover(f.screen, f.context, at.x, at.y, 10.0);
  press_down(f.screen, f.context, at, 10.1);
  f.screen.simulation.picked_sheep = f.screen.simulation.held_sheep;
  press_up(f.screen, f.context, at, 10.2);
  ASSERT_TRUE(f.screen.ring.current.has_value());
  // The release turned the press-mode ring into a click ring, which is what ring_pointer requires
  // for its Move, Down and Outside phases.
  ASSERT_FALSE(f.screen.ring.current->press_mode) << "a release on the sheep leaves the ring open";
  ASSERT_TRUE(takes_ring_pointer(f.screen));

  const ScreenPoint drop = drop_point(f.screen, 0);
  ring_pointer(f.screen, f.context, RingPhase::Move, drop, 11.0);
  EXPECT_EQ(f.screen.ring.current->group.hover, f.screen.ring.current->arrangement[0].slot);
  EXPECT_DOUBLE_EQ(f.screen.active_until, 13.0);
  // A press on a drop returns before any flag or window call, so the ring stays open until the
  // release.
  ring_pointer(f.screen, f.context, RingPhase::Down, drop, 11.1);
  ASSERT_TRUE(f.screen.ring.current.has_value()) << "the release decides";
  // Arming is for presses beside the drops that go on to the meadow.
  EXPECT_FALSE(f.screen.ring_press_armed);
  // Emptied so that the comparison below sees the calls of the release alone.
  f.ring_window.calls.clear();
  ring_pointer(f.screen, f.context, RingPhase::Up, drop, 11.2);
  EXPECT_FALSE(f.screen.ring.current.has_value());
  EXPECT_EQ(f.screen.ring.leaving.size(), 1u);
  EXPECT_EQ(f.ring_window.calls, (std::vector<std::string>{"set_interactive false"}));
  EXPECT_FALSE(meadow_busy(f.screen.simulation)) << "the choice ended the hold";

  // A click outside with no open ring changes nothing.
  ring_pointer(f.screen, f.context, RingPhase::Outside, drop, 12.0);
  EXPECT_EQ(f.screen.ring.leaving.size(), 1u);
}

TEST(ScreenPointer, ARingThatCannotBeShownLeavesTheHoldGoingWithoutARing) {
  // The two cases fail at different steps: the first in place_screen_ring, when the window is
  // asked for, the second later in follow_ring_window, when the rings are drawn. Both end in
  // ring_unavailable, so the same checks hold for both.
  struct Case {
    const char* name;
    std::uint32_t ensure_error;
    bool renders;
  } cases[] = {{"the window cannot be made", 1400, true}, {"the window cannot draw", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    grazeling_core::log::ScopedLogCapture logs;
    PointerFixture f;
    f.context.ring_window = &f.ring_window;
    f.ring_window.ensure_error = c.ensure_error;
    f.ring_window.render_result = c.renders;
    sim::Simulation& meadow = f.screen.simulation;
    meadow.ring_attached = true;
    const ScreenPoint at = f.sheep_point();
    update_hover(f.screen, f.context, at.x, at.y, 10.0);
    press_down(f.screen, f.context, at, 10.1);
    ASSERT_TRUE(meadow.held_sheep.has_value());
    // Copied so that the hold and the flock can be compared with it later, after held_sheep has
    // been cleared.
    const std::uint64_t sheep = *meadow.held_sheep;
    meadow.picked_sheep = sheep;  // held long enough
    // The frame places the ring while the button is held, then shows it.
    place_screen_ring(f.screen, f.context, true, 10.6);
    // In the first case ring_shown was never set and this returns at once; in the second the
    // failed render happens here.
    follow_ring_window(f.screen, f.context);
    EXPECT_TRUE(logs.contains("could not display desktop menu, releasing input"));
    EXPECT_FALSE(f.screen.ring.current.has_value());
    EXPECT_TRUE(f.screen.ring.leaving.empty());
    EXPECT_FALSE(f.screen.ring_shown);
    EXPECT_FALSE(meadow.ring_attached) << "no ring can render";
    EXPECT_FALSE(meadow.picked_sheep.has_value());
    EXPECT_EQ(meadow.held_sheep, sheep) << "the hold goes on";
    // ring_unavailable leaves the button alone, so the release further down is still handled as
    // the end of this press.
    EXPECT_TRUE(f.screen.button_held);
    EXPECT_EQ(f.ring_window.interactive, false);

    // No ring is tried again; the release lets the sheep go where it is.
    f.ring_window.calls.clear();
    place_screen_ring(f.screen, f.context, true, 10.7);
    // The streamed front() is evaluated only when the check fails, so the empty list is not read.
    EXPECT_TRUE(f.ring_window.calls.empty()) << f.ring_window.calls.front();
    press_move(f.screen, {at.x + 40, at.y}, 10.8);
    press_up(f.screen, f.context, {at.x + 40, at.y}, 10.9);
    EXPECT_FALSE(meadow.held_sheep.has_value());
    EXPECT_FALSE(f.screen.ring.current.has_value());
    // Counted by id, so a sheep that was lost or doubled would both show.
    EXPECT_EQ(std::ranges::count(meadow.sheep, sheep, &sim::Sheep::id), 1) << "the sheep stays";
  }
}

TEST(ScreenPointer, NothingHappensWhileTheScreenIsStoppedOrNotInteractive) {
  PointerFixture f;
  // Stopped but interactive here, running but not interactive below, so each call meets just one
  // of the two conditions.
  f.screen.run_state = run_state::Stopped{};
  update_hover(f.screen, f.context, 500, 300, 10.0);
  f.screen.run_state = run_state::Running{30, 60};
  f.screen.interactive = false;
  update_hover(f.screen, f.context, 500, 300, 10.0);
  EXPECT_EQ(f.system.desktop_tests, 0);
  // The early return comes before the cursor is stored, so even the position is not remembered.
  EXPECT_FALSE(f.screen.cursor.has_value());
}

TEST(ScreenPointer, GuestPointsAreStoredForTheLogicalSize) {
  PointerFixture f;
  const grazeling_core::Vec2 point{960.0f, 800.0f};
  sim::add_guests(f.screen.simulation, {point});
  // Makes sure the guest was taken in, so that an empty list cannot be mistaken for a failure to
  // save.
  ASSERT_EQ(grazeling_core::guests::active_guest_points(f.screen.simulation.guests).size(), 1u);
  save_guest_points(f.screen, f.prefs);
  EXPECT_EQ(f.prefs.files(1920.0f, 1080.0f), (std::vector<settings::Point>{{960.0f, 800.0f}}));
  // The sizes appear as whole numbers in the key, without a decimal part.
  EXPECT_EQ(settings::files_key(1920.0f, 1080.0f), "files.1920x1080");
}

TEST(ScreenPointer, RingSpaceAndTheRingsArea) {
  PointerFixture f;
  // At scale 2 the logical size is half the monitor's pixels, while the monitor and work
  // rectangles stay in pixels.
  f.screen.scale = 2.0f;
  f.screen.logical_width = 960.0f;
  f.screen.logical_height = 540.0f;
  // y is 540 - 40 = 500, and x is unchanged.
  EXPECT_EQ(to_ring_space(f.screen, 10.0f, 40.0f), (ring_layout::RingPoint{10.0, 500.0}));
  // The taskbar's 40 pixels (20 units) stay free; 6 units inset on each side.
  EXPECT_EQ(ring_area(f.screen), (ring_layout::RingRect{6.0, 26.0, 948.0, 508.0}));
  // An empty rectangle has right equal to left, which makes ring_area fall back to the monitor: y
  // becomes 540 - 540 + 6 = 6 and the height 540 - 12 = 528.
  f.screen.monitor.work = {};
  EXPECT_EQ(ring_area(f.screen), (ring_layout::RingRect{6.0, 6.0, 948.0, 528.0})) << "the whole monitor";
  EXPECT_EQ(ring_label_size(f.ring_window, 0).width, 60.0);
  // Without a ring window no ring is placed.
  place_screen_ring(f.screen, f.context, true, 1.0);
  // The fixture's context has no ring window, so place_screen_ring returns before it touches the
  // screen.
  EXPECT_FALSE(f.screen.ring.current.has_value());
  EXPECT_FALSE(f.screen.ring_shown);
}

}  // namespace
}  // namespace grazeling::win::host
