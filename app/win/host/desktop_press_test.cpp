/*
 * Drives the press tracking and the raw mouse decision with made-up cursor positions and times, so
 * no real pointer or desktop is involved. Each press test feeds a sequence of steps into one
 * DesktopPress through the Press helper and checks the state and the guest step after them. The
 * probes are a fake whose answers the test sets and whose calls it counts, which shows when the
 * system would have been asked.
 */
#include "app/win/host/desktop_press.h"

#include <gtest/gtest.h>

#include <vector>

namespace grazeling::win::host {
namespace {

using Kind = GuestStep::Kind;

// The counters let a test prove that a probe was not called, which the returned state alone would
// not show.
class FakeProbes final : public PressProbes {
 public:
  bool desktop_under_point(ScreenPoint) override {
    ++desktop_tests;
    return on_desktop;
  }
  bool drag_image_visible() override {
    ++image_looks;
    return drag_image;
  }
  DragDistance drag_distance() override { return distance; }

  bool on_desktop = true;
  bool drag_image = false;
  DragDistance distance{4, 4};
  int desktop_tests = 0;
  int image_looks = 0;
};

// One icon from 100 to 150 on both axes: the presses at (110, 110) start on it, those at (400,
// 400) off it.
const std::vector<ScreenRect> kIcons = {{100, 100, 150, 150}};

// Holds the state between steps, so consecutive calls to down() are one held press until up().
struct Press {
  DesktopPress press;
  FakeProbes probes;
  GuestStep down(ScreenPoint at, double t = 0.0, bool busy = false) {
    return step_desktop_press(press, true, at, t, busy, kIcons, probes);
  }
  GuestStep up(ScreenPoint at) {
    return step_desktop_press(press, false, at, 1.0, false, kIcons, probes);
  }
};

TEST(DesktopPress, AnIconPressBecomesAFileDragOnlyBeyondTheDragDistance) {
  struct Case {
    const char* name;
    ScreenPoint to;
    PressState state;
    Kind kind;
  };
  const Case cases[] = {
      {"3 px right stays a press", {113, 110}, PressState::Pressed, Kind::None},
      {"3 px down stays a press", {110, 113}, PressState::Pressed, Kind::None},
      {"4 px right drags the file", {114, 110}, PressState::FileDrag, Kind::Begin},
      {"4 px up drags the file", {110, 106}, PressState::FileDrag, Kind::Begin},
  };
  // A fresh Press for each case keeps the moves independent. From (110, 110) with a distance of 4,
  // x = 113 is 3 away and stays a press, while y = 106 is 4 away and begins the drag.
  for (const Case& c : cases) {
    Press p;
    p.down({110, 110});
    ASSERT_EQ(p.press.state, PressState::Pressed) << c.name;
    EXPECT_TRUE(p.press.over_icon) << c.name;
    GuestStep step = p.down(c.to);
    EXPECT_EQ(p.press.state, c.state) << c.name;
    EXPECT_EQ(step.kind, c.kind) << c.name;
    if (c.kind == Kind::Begin) {
      EXPECT_EQ(step.start, (ScreenPoint{110, 110})) << c.name;
      EXPECT_EQ(step.at, c.to) << c.name;
    }
  }
}

TEST(DesktopPress, SmallSystemDragDistancesCountAsTwo) {
  EXPECT_EQ(effective_drag_distance(1, 2).x, 2);
  EXPECT_EQ(effective_drag_distance(1, 2).y, 2);
  EXPECT_EQ(effective_drag_distance(3, 10).x, 3);
  EXPECT_EQ(effective_drag_distance(3, 10).y, 10);
}

TEST(DesktopPress, APressWhileAScreenIsBusyIsElsewhereHoweverFarItMoves) {
  Press p;
  p.down({110, 110}, 0.0, true);
  EXPECT_EQ(p.press.state, PressState::Elsewhere);
  // The press began on the icon and ends up 500 px away, yet Elsewhere is left only by the
  // release: later steps pass busy as false and still change nothing.
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(p.down({110 + 100 * i, 110}, 0.1 * i).kind, Kind::None);
  }
  EXPECT_EQ(p.press.state, PressState::Elsewhere);
  EXPECT_EQ(p.probes.image_looks, 0);
  EXPECT_EQ(p.up({600, 110}).kind, Kind::None);
  EXPECT_EQ(p.press.state, PressState::Idle);
}

TEST(DesktopPress, AnIconPressNotOnTheDesktopIsAPlainPress) {
  Press p;
  p.probes.on_desktop = false;
  p.down({110, 110});
  EXPECT_FALSE(p.press.over_icon);
  // The 20 px move would begin a file drag had the press counted as on the icon; here it leads to
  // Dragging, which waits for the drag image.
  p.down({130, 110});
  EXPECT_EQ(p.press.state, PressState::Dragging);
}

TEST(DesktopPress, ADragOffTheIconsLooksForTheDragImageEveryFiftyMilliseconds) {
  Press p;
  p.down({400, 400});
  EXPECT_FALSE(p.press.over_icon);
  EXPECT_EQ(p.probes.desktop_tests, 0);  // off the icons no desktop test is needed
  // The step that enters Dragging returns before any look, so the count is still 0 here.
  p.down({420, 400}, 1.0);
  EXPECT_EQ(p.press.state, PressState::Dragging);
  EXPECT_EQ(p.probes.image_looks, 0);
  p.down({430, 400}, 1.0);  // forced first look
  EXPECT_EQ(p.probes.image_looks, 1);
  p.down({430, 400}, 1.04);
  EXPECT_EQ(p.probes.image_looks, 1);
  // 1.04 is 0.04 s after the last look and too early; 1.05 is 0.05 s after it, and the limit
  // itself already allows a look.
  p.down({430, 400}, 1.05);
  EXPECT_EQ(p.probes.image_looks, 2);
  EXPECT_EQ(p.press.state, PressState::Dragging);
  EXPECT_EQ(p.up({430, 400}).kind, Kind::None);  // released without a drag image
  EXPECT_EQ(p.press.state, PressState::Idle);
}

TEST(DesktopPress, TheDragImageTurnsADragIntoAFileDragThatMovesAndIsReleased) {
  Press p;
  p.down({400, 400});
  p.down({420, 400}, 1.0);
  p.probes.drag_image = true;
  // The step that finds the image already returns Move at the current cursor. There is no Begin on
  // this path, so `start` stays at its default.
  GuestStep found = p.down({425, 400}, 1.0);
  EXPECT_EQ(p.press.state, PressState::FileDrag);
  EXPECT_EQ(found, (GuestStep{Kind::Move, {}, {425, 400}}));
  EXPECT_EQ(p.down({440, 410}, 1.1), (GuestStep{Kind::Move, {}, {440, 410}}));
  EXPECT_EQ(p.up({450, 410}), (GuestStep{Kind::Release, {}, {450, 410}}));
  EXPECT_EQ(p.press.state, PressState::Idle);
}

TEST(DesktopPress, SwappedButtonsFollowTheRightButton) {
  EXPECT_EQ(primary_button_key(false), 0x01);  // VK_LBUTTON
  EXPECT_EQ(primary_button_key(true), 0x02);   // VK_RBUTTON
}

TEST(RawMouse, RegistersAfterTheRestAndRemovesWhenNothingIsDrawn) {
  struct Case {
    const char* name;
    bool drawn, interactive, registered;
    double t;
    RawMouseAction action;
  };
  const Case cases[] = {
      {"still for 0.6 s over a drawn desktop registers", true, true, false, 10.6,
       RawMouseAction::Register},
      {"still for 0.5 s waits", true, true, false, 10.5, RawMouseAction::Keep},
      {"already registered stays", true, true, true, 12.0, RawMouseAction::Keep},
      {"nothing drawn removes", false, true, true, 12.0, RawMouseAction::Remove},
      {"interaction off removes", true, false, true, 12.0, RawMouseAction::Remove},
      {"nothing drawn and not registered keeps", false, true, false, 12.0, RawMouseAction::Keep},
  };
  for (const Case& c : cases) {
    // The pointer last moved at 10.0 in each case, so t = 10.5 is a rest of exactly 0.5 s, which
    // is not yet more than the limit, and 10.6 is past it.
    EXPECT_EQ(raw_mouse_action(c.drawn, c.interactive, c.registered, c.t, 10.0), c.action)
        << c.name;
  }
}

}  // namespace
}  // namespace grazeling::win::host
