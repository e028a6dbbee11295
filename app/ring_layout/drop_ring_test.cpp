/*
 * Checks the rings' springs, hit tests and press, release and cancel results against a fake scene
 * that records the calls made to it. A fixture holds a sheep and places one ring around it through
 * place_ring, so the layout comes from the real placement code. Many tests then spend a
 * zero-length step, because the first step only opens the ring and gives the springs their open
 * targets. After that they act on the current ring, or on the one close_ring put in the leaving
 * list, and compare targets, positions, result codes and recorded calls.
 */
#include "app/ring_layout/drop_ring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ring_layout/ring_placement.h"
#include "app/testing/fake_ring_scene.h"

namespace grazeling::ring_layout {
namespace {

constexpr double kPi = std::numbers::pi;
// As an area's origin this makes the area unusable to the placement, which then falls back to the
// natural ring without moving it.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::uint64_t kHeldId = 7;

// A sheep of half width 0 at view (500, 500): a natural ring of radius 64 centred on
// ring space (500, 500), as an unbounded area always gives.
struct Fixture {
  FakeRingScene scene;
  RingLayout layout;

  // A half width of 0 would give a radius of 38, which is raised to the minimum of 64. The flip
  // turns view y 500 into ring-space y 1000 - 500 = 500, so both spaces share the centre.
  explicit Fixture(bool press_mode = false, bool member = false, double slow = 1.0) {
    scene.hold_sheep({500.0f, 500.0f, 0.0f, 0.0f}, kHeldId, member);
    const RingSurroundings around{.area = {kInf, kInf, 0.0, 0.0}};
    const ToRingSpace flip = [](float x, float y) { return RingPoint{x, 1000.0 - y}; };
    EXPECT_TRUE(place_ring(layout, scene, press_mode, flip, 1.0, around, slow));
  }
  // Needs a current ring: the optional is not checked, so use it only before a close, commit or
  // dismissal.
  DropRing& ring() { return *layout.current; }
  // A ring-space point at `degrees` and `distance` from the ring centre.
  static RingPoint at(double degrees, double distance) {
    const double a = degrees * kPi / 180.0;
    return {500.0 + distance * std::cos(a), 500.0 + distance * std::sin(a)};
  }
};

// Returns a reference into the ring's own vector, so it must not outlive the ring. A slot that is
// not there throws, which fails the test at once.
const RingDrop& drop_of(const DropRing& ring, RingSlot slot) {
  for (const RingDrop& d : ring.group.drops) {
    if (d.slot == slot) return d;
  }
  throw std::runtime_error("no drop");
}

TEST(RingSlots, DefaultAnglesAndOrders) {
  EXPECT_DOUBLE_EQ(default_angle(0), -5.0 * kPi / 6.0);
  EXPECT_DOUBLE_EQ(default_angle(3), -kPi / 2.0);
  EXPECT_DOUBLE_EQ(default_angle(kCloudsSlot), kPi / 2.0);
  EXPECT_EQ(std::vector<RingSlot>(slot_order(false).begin(), slot_order(false).end()),
            (std::vector<RingSlot>{5, 1, 4, 3, 0, 2}));
  EXPECT_EQ(std::vector<RingSlot>(slot_order(true).begin(), slot_order(true).end()),
            (std::vector<RingSlot>{1, 4, 3, 0, 2}));
  // Only slot 1 is listed, so slot 4 has to come from the default table.
  const std::vector<SlotAngle> arc = {{1, 0.25}};
  EXPECT_DOUBLE_EQ(arranged_angle(arc, 1), 0.25);
  EXPECT_DOUBLE_EQ(arranged_angle(arc, 4), -kPi / 6.0) << "a missing slot keeps its default";
}

TEST(RingSprings, SettledThresholds) {
  struct Case {
    const char* name;
    double offset;
    double velocity;
    bool settled;
  };
  // The velocity limit is ten times epsilon, here 10 x 0.05 = 0.5, and both limits are exclusive.
  const Case cases[] = {
      {"just inside both limits", 0.0499, 0.499, true},
      {"offset at epsilon is not settled", 0.05, 0.0, false},
      {"velocity at ten epsilon is not settled", 0.0, 0.5, false},
      {"a negative offset counts by size", -0.0499, -0.499, true},
  };
  for (const Case& c : cases) {
    const RingSpring s{.position = 10.0 + c.offset, .velocity = c.velocity, .target = 10.0, .epsilon = 0.05};
    EXPECT_EQ(is_settled(s), c.settled) << c.name;
  }
  EXPECT_TRUE(all_settled({})) << "no drops";
}

TEST(RingSprings, FirstStepOnlyOpensTheRing) {
  Fixture f;
  // A copy, because stepping changes the ring in place.
  const DropRing before = f.ring();
  EXPECT_EQ(before.group.phase, kPhaseAppearing);
  // Half a second would move the springs visibly if the first step integrated it; the positions
  // below must still be 0.
  step_drops(f.layout, 0.5);
  const DropRing& ring = f.ring();
  EXPECT_TRUE(ring.started);
  EXPECT_EQ(ring.group.phase, kPhaseOpen);
  const RingDrop& clouds = drop_of(ring, kCloudsSlot);
  EXPECT_DOUBLE_EQ(clouds.x.position, 0.0) << "nothing moves on the first step";
  EXPECT_DOUBLE_EQ(clouds.y.position, 0.0);
  EXPECT_NEAR(clouds.y.target, -64.0, 1e-9) << "the clouds drop rests straight above, y down";
  EXPECT_NEAR(clouds.x.target, 0.0, 1e-9);
  EXPECT_DOUBLE_EQ(clouds.scale.target, 1.0);
  EXPECT_DOUBLE_EQ(clouds.opacity.target, 1.0);
  // The undamped angular frequency for a response time of 0.36 s, about 17.45 rad/s. Stiffness is
  // its square and damping is twice the ratio times it.
  const double w = 2.0 * kPi / 0.36;
  EXPECT_DOUBLE_EQ(clouds.x.stiffness, w * w);
  EXPECT_DOUBLE_EQ(clouds.x.damping, 2.0 * 0.7 * w);
}

TEST(RingSprings, RingDismissedBeforeItsFirstStepKeepsItsTargets) {
  Fixture f;
  // Closing before any step leaves started false, so the next step is this ring's first and must
  // not switch the phase back to open.
  close_ring(f.layout, kPhaseDismissed);
  ASSERT_FALSE(f.layout.current);
  ASSERT_EQ(f.layout.leaving.size(), 1u);
  DropRing& ring = f.layout.leaving[0];
  step_ring(ring, 0.016);
  EXPECT_TRUE(ring.started);
  EXPECT_EQ(ring.group.phase, kPhaseDismissed);
  for (const RingDrop& d : ring.group.drops) {
    // The sheep sits at the ring centre in this fixture, so collapsing onto it means a local
    // offset of 0.
    EXPECT_DOUBLE_EQ(d.x.target, 0.0);
    EXPECT_DOUBLE_EQ(d.scale.target, 0.0);
  }
}

TEST(RingSprings, ZeroStepSnapsSettledSpringsAndMovesNothingElse) {
  Fixture f;
  step_drops(f.layout, 0.0);  // opens
  // Index 1 is slot 1, since the own sheep's order begins 5, 1.
  RingDrop& drop = f.ring().group.drops[1];
  drop.scale.position = drop.scale.target - 0.001;  // settled: within 0.002
  const RingSpring x = drop.x;                      // far from its target
  step_drops(f.layout, 0.0);
  const RingDrop& after = f.ring().group.drops[1];
  EXPECT_DOUBLE_EQ(after.scale.position, after.scale.target);
  EXPECT_EQ(after.x, x);
}

// The integrator's result for one spring: n substeps of semi-implicit Euler.
RingSpring integrate(RingSpring s, int n, double h) {
  // Velocity is updated first and the new velocity moves the position. The order has to match the
  // code under test, as the results are compared to within a few units in the last place.
  for (int i = 0; i < n; ++i) {
    s.velocity += h * (-s.stiffness * (s.position - s.target) - s.damping * s.velocity);
    s.position += h * s.velocity;
  }
  return s;
}

TEST(RingSprings, LongFramesTakeAtMost240Substeps) {
  struct Case {
    double dt;
    int substeps;
  };
  // Substeps last 1/480 s until 240 of them are used up: 0.25 s takes 120. Beyond 0.5 s the count
  // stays at 240 and each substep grows, to 1/240 s for 1 s and 1/120 s for 2 s.
  for (const Case c : {Case{1.0, 240}, Case{0.25, 120}, Case{1.0 / 480.0, 1}, Case{2.0, 240}}) {
    Fixture f;
    step_drops(f.layout, 0.0);
    // Copied after the opening step, which sets the target and stiffness the integration needs.
    // Slot 1 has an x target of about 55.4, so its spring really moves.
    const RingSpring x = drop_of(f.ring(), 1).x;
    step_drops(f.layout, c.dt);
    const RingSpring want = integrate(x, c.substeps, c.dt / c.substeps);
    const RingSpring& got = drop_of(f.ring(), 1).x;
    EXPECT_DOUBLE_EQ(got.position, want.position) << c.dt;
    EXPECT_DOUBLE_EQ(got.velocity, want.velocity) << c.dt;
  }
}

TEST(RingSprings, OpenRingReachesItsDrops) {
  Fixture f;
  // Two seconds of frames, the first of which only opens the ring. That is long enough for the
  // springs to settle and be set to their targets, so the positions can be compared almost
  // exactly.
  for (int i = 0; i < 120; ++i) step_drops(f.layout, 1.0 / 60.0);
  const RingDrop& happy = drop_of(f.ring(), 1);
  EXPECT_DOUBLE_EQ(happy.x.position, 64.0 * std::cos(kPi / 6.0));
  EXPECT_DOUBLE_EQ(happy.y.position, -64.0 * std::sin(kPi / 6.0));
  EXPECT_TRUE(all_settled(f.ring().group.drops));
}

TEST(RingSprings, HoverSwellsTheDropAndPushesItsNeighbours) {
  Fixture f;
  step_drops(f.layout, 0.0);
  DropRing& ring = f.ring();
  ring.group.hover = 1;
  // Setting hover alone changes no spring; the targets are only worked out again here.
  retarget_springs(ring.group, kHoverResponse);
  const RingDrop& happy = drop_of(ring, 1);
  EXPECT_DOUBLE_EQ(happy.x.target, 1.05 * 64.0 * std::cos(kPi / 6.0));
  EXPECT_DOUBLE_EQ(happy.scale.target, 1.2);
  EXPECT_DOUBLE_EQ(happy.highlight.target, 1.0);
  EXPECT_DOUBLE_EQ(happy.label.target, 1.0);
  // The clouds drop lies 60 degrees counter-clockwise of it: pushed further that way.
  const double push = (1.0 - 1.0 / 2.25) * 0.19 * 64.0 / 64.0;
  // The push comes to about 0.1056 rad, or 6 degrees. It turns the clouds drop from 90 to about 96
  // degrees, so its target is near (-6.74, -63.64).
  const RingDrop& clouds = drop_of(ring, kCloudsSlot);
  EXPECT_NEAR(clouds.x.target, 64.0 * std::cos(kPi / 2.0 + push), 1e-9);
  EXPECT_NEAR(clouds.y.target, -64.0 * std::sin(kPi / 2.0 + push), 1e-9);
  EXPECT_DOUBLE_EQ(clouds.scale.target, 0.92);
  EXPECT_DOUBLE_EQ(clouds.label.target, 0.0);
  // Busy lies 60 degrees clockwise: pushed clockwise. Calm, 180 degrees away, stays.
  const RingDrop& busy = drop_of(ring, 4);
  EXPECT_NEAR(busy.y.target, -64.0 * std::sin(-kPi / 6.0 - push), 1e-9);
  const RingDrop& calm = drop_of(ring, 0);
  EXPECT_NEAR(calm.x.target, 64.0 * std::cos(-5.0 * kPi / 6.0), 1e-9);
}

TEST(RingSprings, ChosenCloudsDropRisesAndTheOthersCollapse) {
  Fixture f;
  step_drops(f.layout, 0.0);
  close_ring(f.layout, kCloudsSlot);
  const DropRing& ring = f.layout.leaving.at(0);
  EXPECT_EQ(ring.status, kRingLeaving);
  const RingDrop& clouds = drop_of(ring, kCloudsSlot);
  // Local y points down, so rising is negative: -67.2 for the swollen radius and 30 more gives
  // -97.2.
  EXPECT_NEAR(clouds.y.target, -1.05 * 64.0 - 30.0, 1e-9);
  EXPECT_DOUBLE_EQ(clouds.opacity.target, 0.0);
  const RingDrop& calm = drop_of(ring, 0);
  EXPECT_DOUBLE_EQ(calm.x.target, 0.0);
  EXPECT_DOUBLE_EQ(calm.y.target, 0.0);
  // Leaving springs use the close response of 0.26 s with ratio 0.88, not the open one.
  const double w = 2.0 * kPi / 0.26;
  EXPECT_DOUBLE_EQ(calm.x.damping, 2.0 * 0.88 * w);
}

TEST(RingSprings, LeavingRingGoesAfterItsTimeOrOnceSettled) {
  struct Case {
    double slow;
    int steps_kept;  // steps of 0.25 s after which the ring is still there
  };
  // The limit is 0.4 s times the slow factor. At factor 1 the ring survives 0.25 s and goes at 0.5
  // s; at factor 3 the limit is 1.2 s, so it survives 1.0 s and goes at 1.25 s.
  for (const Case c : {Case{1.0, 1}, Case{3.0, 4}}) {
    Fixture f(false, false, c.slow);
    step_drops(f.layout, 0.0);
    close_ring(f.layout, kPhaseDismissed);
    // Springs that never come to rest: only the time limit removes the ring.
    for (RingDrop& d : f.layout.leaving[0].group.drops) {
      // Without stiffness and damping no force acts, so the velocity of 100 lasts and the spring
      // cannot settle.
      d.x.stiffness = d.x.damping = 0.0;
      d.x.velocity = 100.0;
    }
    for (int i = 0; i < c.steps_kept; ++i) step_drops(f.layout, 0.25);
    EXPECT_EQ(f.layout.leaving.size(), 1u) << c.slow;
    step_drops(f.layout, 0.25);
    EXPECT_TRUE(f.layout.leaving.empty()) << c.slow;
  }

  Fixture f;
  step_drops(f.layout, 0.0);
  close_ring(f.layout, kPhaseDismissed);
  for (RingDrop& d : f.layout.leaving[0].group.drops) {
    // All six springs must rest for the ring to go early. The velocities are still 0, as the ring
    // has only been opened, so moving the positions is enough.
    for (RingSpring* s : {&d.x, &d.y, &d.scale, &d.opacity, &d.highlight, &d.label}) {
      s->position = s->target;
    }
  }
  step_drops(f.layout, 0.016);
  EXPECT_TRUE(f.layout.leaving.empty()) << "settled before its time";
}

// One row of the hit-test and result-code table: a ring (own or a member's, press or
// click mode), what the meadow answers to a pick, one action and its result.
struct DragCase {
  const char* name;
  bool member;
  bool press_mode;
  SceneTag pick;
  std::function<int(Fixture&)> action;
  int result;
  // The scene calls expected from the action, in order; empty means the meadow must not be
  // touched.
  std::vector<std::string> calls;
};

// The distance is measured from the ring centre, so 94 on a drop's own direction is 94 - 64 = 30
// px beyond its resting centre.
int distance_hit(Fixture& f, double degrees, double distance) {
  const RingPoint p = Fixture::at(degrees, distance);
  return slot_by_distance(f.ring(), p.x, p.y);
}

// At 200 px the point lies outside the drops' hit circles and beyond too_close (0.38 x 64 =
// 24.32), so direction alone decides.
int angle_hit(Fixture& f, double degrees) {
  const RingPoint p = Fixture::at(degrees, 200.0);
  return slot_by_angle(f.ring(), p.x, p.y);
}

int release_at(Fixture& f, RingPoint p) { return drag_release(f.layout, f.scene, p.x, p.y); }

// Packs both fields into one number: 1 is slot 1 armed, 11 is a press on another object, 10 a
// press on nothing and 20 an ignored press. Picking is allowed, so the scripted answer counts.
int press_at(Fixture& f, RingPoint p) {
  const RingPressResult r = ring_press(f.layout, f.scene, p.x, p.y, 0.0f, 0.0f, true);
  return r.code * 10 + r.value;
}

TEST(RingDrag, HitTestsAndResultCodes) {
  const SceneTag nothing{kTagNothing, 0};
  const SceneTag other_sheep{kTagSheep, 8};
  const SceneTag held_sheep{kTagSheep, kHeldId};
  // Some actions capture these points by reference, so the points must stay alive as long as the
  // table.
  const RingPoint clouds = Fixture::at(90.0, 64.0);
  const RingPoint happy = Fixture::at(30.0, 64.0);
  const RingPoint beside = Fixture::at(0.0, 150.0);
  // The angle rows use a member's ring because the clouds drop at 90 degrees would otherwise be
  // nearer: 65 degrees is 35 from slot 1 at 30, but only 25 from the clouds.
  const std::vector<DragCase> cases = {
      {"30 px from the clouds drop hits it", false, false, nothing,
       [](Fixture& f) { return distance_hit(f, 90.0, 94.0); }, kCloudsSlot, {}},
      {"30 px from a mood drop misses", false, false, nothing,
       [](Fixture& f) { return distance_hit(f, 30.0, 94.0); }, kNoSlot, {}},
      {"28 px from a mood drop hits it", false, false, nothing,
       [](Fixture& f) { return distance_hit(f, 30.0, 92.0); }, 1, {}},
      {"35 degrees off a drop beyond too_close points at it", true, false, nothing,
       [](Fixture& f) { return angle_hit(f, 65.0); }, 1, {}},
      {"37 degrees off every drop points at none", true, false, nothing,
       [](Fixture& f) { return angle_hit(f, 67.0); }, kNoSlot, {}},
      {"inside too_close no direction counts", false, false, nothing,
       [](Fixture& f) {
         // 0.3 x 64 = 19.2 px is inside too_close, and still 44.8 px short of the drop, so the
         // distance test cannot answer first.
         const RingPoint p = Fixture::at(30.0, 0.3 * 64.0);
         return slot_by_angle(f.ring(), p.x, p.y);
       },
       kNoSlot, {}},
      {"a member's ring has no clouds drop by distance", true, false, nothing,
       [&](Fixture& f) { return slot_by_distance(f.ring(), clouds.x, clouds.y); }, kNoSlot, {}},
      {"a member's ring has no clouds drop by angle", true, false, nothing,
       [](Fixture& f) { return angle_hit(f, 90.0); }, kNoSlot, {}},
      {"press-mode release at the natural centre keeps the ring", false, true, nothing,
       [](Fixture& f) { return release_at(f, {500.0, 500.0}); }, kReleaseTooClose, {}},
      {"then a click-mode release with nothing armed does nothing", false, true, nothing,
       [](Fixture& f) {
         // The first release keeps the ring and turns press mode off; only then does the second
         // one take the click-mode path.
         release_at(f, {500.0, 500.0});
         return f.layout.current && !f.ring().press_mode ? release_at(f, {500.0, 500.0}) : -1;
       },
       kReleaseNothing, {}},
      {"press-mode release away dismisses", true, true, nothing,
       [](Fixture& f) { return release_at(f, Fixture::at(90.0, 200.0)); }, kReleaseDismissed,
       {"clear_hold"}},
      {"press-mode release towards a mood drop chooses it", false, true, nothing,
       [](Fixture& f) { return release_at(f, Fixture::at(-85.0, 300.0)); }, 3, {"apply_choice 3"}},
      {"press-mode release on the clouds drop sends the sheep back", false, true, nothing,
       [&](Fixture& f) { return release_at(f, clouds); }, kCloudsSlot, {"send_back"}},
      {"a release without a ring does nothing", false, true, nothing,
       [](Fixture& f) {
         // Emptying the layout takes the ring away without touching the scene.
         f.layout = {};
         return release_at(f, {500.0, 500.0});
       },
       kReleaseNothing, {}},
      {"a click on a drop arms it", false, false, nothing,
       [&](Fixture& f) { return press_at(f, happy) * 100 + f.ring().armed * 10 + f.ring().group.hover; },
       1 * 100 + 10 + 1, {}},
      {"press and release on the same drop choose it", false, false, nothing,
       [&](Fixture& f) {
         press_at(f, happy);
         return release_at(f, happy);
       },
       1, {"apply_choice 1"}},
      {"press on a drop and release off it does nothing", false, false, nothing,
       [&](Fixture& f) {
         press_at(f, happy);
         // The ring stays current after this release, so its hover and armed slot can still be
         // read; -1 marks either of them left set.
         const int r = release_at(f, beside);
         return f.ring().group.hover == kNoSlot && f.ring().armed == kNoSlot ? r : -1;
       },
       kReleaseNothing, {}},
      {"a press in press mode is ignored", false, true, other_sheep,
       [&](Fixture& f) { return press_at(f, happy); }, kPressIgnored * 10, {}},
      {"a press beside the drops on another sheep", false, false, other_sheep,
       [&](Fixture& f) { return press_at(f, beside); }, kPressBeside * 10 + 1, {"clear_hold"}},
      {"a press beside the drops on empty meadow", false, false, nothing,
       [&](Fixture& f) { return press_at(f, beside); }, kPressBeside * 10 + 0, {"clear_hold"}},
      {"a press beside the drops on the held sheep", false, false, held_sheep,
       [&](Fixture& f) { return press_at(f, beside); }, kPressBeside * 10 + 0, {"clear_hold"}},
      {"a press beside the drops on a cloud", false, false, SceneTag{kTagCloud, kHeldId},
       [&](Fixture& f) { return press_at(f, beside); }, kPressBeside * 10 + 1, {"clear_hold"}},
  };
  for (const DragCase& c : cases) {
    // A new fixture for each row, because an action may consume the ring and adds to the scene's
    // call log.
    Fixture f(c.press_mode, c.member);
    f.scene.answer_pick(c.pick);
    step_drops(f.layout, 0.0);
    // The action runs here, so the call log must be compared after this line.
    EXPECT_EQ(c.action(f), c.result) << c.name;
    EXPECT_EQ(f.scene.calls, c.calls) << c.name;
  }
}

TEST(RingDrag, ChoicesAndDismissalsLeaveTowardsTheirPhase) {
  Fixture f;
  step_drops(f.layout, 0.0);
  const RingPoint happy = Fixture::at(30.0, 64.0);
  commit_slot(f.layout, f.scene, 1);
  EXPECT_FALSE(f.layout.current);
  ASSERT_EQ(f.layout.leaving.size(), 1u);
  EXPECT_EQ(f.layout.leaving[0].group.phase, 1);

  Fixture g;
  g.scene.answer_pick({kTagNothing, 0});
  // The point lies about 707 px from the ring centre, beside the drops. This ring was never
  // stepped, which shows that a dismissal does not depend on the opening step.
  ring_press(g.layout, g.scene, 0.0, 0.0, 0.0f, 0.0f, false);
  EXPECT_EQ(g.layout.leaving.at(0).group.phase, kPhaseDismissed);
  EXPECT_EQ(drag_release(g.layout, g.scene, happy.x, happy.y), kReleaseNothing) << "no ring left";
}

TEST(RingDrag, CancelDragRemovesEveryRingAtOnce) {
  Fixture f;
  step_drops(f.layout, 0.0);
  close_ring(f.layout, kPhaseDismissed);
  // A second sheep is held while the first ring is still leaving, so the cancel has one ring of
  // each kind to remove.
  f.scene.hold_sheep({300.0f, 300.0f, 10.0f, 10.0f});
  const RingSurroundings around{.area = {kInf, kInf, 0.0, 0.0}};
  ASSERT_TRUE(place_ring(f.layout, f.scene, true, [](float x, float y) { return RingPoint{x, y}; },
                         1.0, around, 1.0));
  ASSERT_EQ(f.layout.leaving.size(), 1u);
  cancel_drag(f.layout, f.scene);
  EXPECT_FALSE(f.layout.current);
  EXPECT_TRUE(f.layout.leaving.empty());
  // Closing and placing add no scene call, and the cancel must not clear the hold as a dismissal
  // does.
  EXPECT_EQ(f.scene.calls, std::vector<std::string>{"cancel_hold"});
}

}  // namespace
}  // namespace grazeling::ring_layout
