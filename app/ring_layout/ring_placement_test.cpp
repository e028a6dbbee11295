/*
 * Checks ring placement from outside, by holding a fake sheep, calling `place_ring` and measuring
 * the `DropRing` left in the layout. The expected positions are worked out again here with literal
 * numbers (1.05 of the radius, drop radii 28.8 and 25.2, the 0.38 in `too_close`), so a change to
 * those values in the placement code has to be repeated in these tests. Sheep are given in view
 * pixels with y down, rings come back in ring space with y up, and label centres are offsets from
 * the ring centre with y down again. `arrangement_cost` is tested directly on hand-made drop
 * lists, and `ring_slow_factor` through a fake environment.
 */
#include "app/ring_layout/ring_placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>

#include "app/ring_layout/ring_slow_factor.h"
#include "app/testing/fake_environment.h"
#include "app/testing/fake_ring_scene.h"

namespace grazeling::ring_layout {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kViewHeight = 1080.0;

// The infinite x and y mark the area as unbounded, so the zero width and height play no part.
const RingRect kUnbounded{kInf, kInf, 0.0, 0.0};
const RingRect kScreen{0.0, 0.0, 1920.0, 1080.0};
// A bar along the bottom of the screen, ring space (y up).
const RingRect kBar{0.0, 0.0, 1920.0, 64.0};

// View y grows downward and ring y upward: a sheep at view y 200 lies at ring y 880, and one at
// view y 1070 is only 10 above the bottom edge.
RingPoint flip(float x, float y) { return {x, kViewHeight - y}; }

// One size for every slot keeps the expected label boxes easy to work out by hand.
LabelSize fixed_label(RingSlot) { return {60.0, 16.0}; }

RingSurroundings around(RingRect area, std::vector<RingRect> obstacles = {}) {
  return RingSurroundings{std::move(obstacles), fixed_label, area};
}

// Places a ring around a sheep at view (x, y) of half width hw and returns it.
DropRing place_at(double x, double y, double hw, const RingSurroundings& s, bool member = false) {
  // Scene and layout are new on each call, so no earlier ring can be kept and `place_ring` has to
  // make one.
  FakeRingScene scene;
  scene.hold_sheep({static_cast<float>(x), static_cast<float>(y), static_cast<float>(hw),
                    static_cast<float>(hw)},
                   7, member);
  RingLayout layout;
  EXPECT_TRUE(place_ring(layout, scene, true, flip, 1.0, s, 1.0));
  // Returned by value, because the layout that owns the ring ends with this function.
  return *layout.current;
}

// A factor of 1.0 gives the drop's place on the ring and 1.05 a point five percent further out,
// where the tests measure clearance. The sine is added because ring space has y up.
RingPoint drop_centre(const DropRing& ring, const SlotAngle& d, double factor) {
  return {ring.centre_x + factor * ring.radius * std::cos(d.angle),
          ring.centre_y + factor * ring.radius * std::sin(d.angle)};
}

TEST(RingPlacement, NaturalRadiusFollowsTheSheepsWidth) {
  struct Case {
    double half_width;
    double radius;
  };
  // The three pairs agree with 50 + 0.7 times the half width, held at 64 or more: 0 would give 50
  // and is raised to 64, 30 gives 71 and 60 gives 92.
  for (const Case c : {Case{0.0, 64.0}, Case{30.0, 71.0}, Case{60.0, 92.0}}) {
    EXPECT_DOUBLE_EQ(natural_ring_radius(c.half_width), c.radius) << c.half_width;
    // The same radius must come out of a real placement; with no area and no obstacles, nothing
    // pushes the ring away from its natural size.
    EXPECT_DOUBLE_EQ(place_at(500.0, 500.0, c.half_width, around(kUnbounded)).radius, c.radius);
  }
}

TEST(RingPlacement, UnboundedAreaGivesTheNaturalRingWithRadialLabels) {
  const DropRing ring = place_at(300.0, 200.0, 0.0, around(kUnbounded));
  EXPECT_DOUBLE_EQ(ring.centre_x, 300.0);
  EXPECT_DOUBLE_EQ(ring.centre_y, kViewHeight - 200.0);
  EXPECT_TRUE(ring.full_ring);
  EXPECT_DOUBLE_EQ(ring.spacing, kPi / 3.0);
  ASSERT_EQ(ring.label_centres.size(), 6u);
  // Radial: 1.05 r + drop radius + 12 out, nudged 34 sideways off the vertical, 4 along it.
  const LabelCentre clouds = ring.label_centres[0];
  EXPECT_EQ(clouds.slot, kCloudsSlot);
  EXPECT_NEAR(clouds.x, 0.0, 1e-9);
  // Works out to -(67.2 + 28.8 + 12) - 4 = -112. It is negative because label offsets have y down
  // and this label sits above the centre.
  EXPECT_NEAR(clouds.y, -(1.05 * 64.0 + 28.8 + 12.0) - 4.0, 1e-9);
  const LabelCentre happy = ring.label_centres[1];
  EXPECT_EQ(happy.slot, 1);
  const double lr = 1.05 * 64.0 + 25.2 + 12.0;
  // With lr = 104.4 the label lies at x = 90.4 + 34 = 124.4 and y = -52.2. At 30 degrees the
  // cosine is large enough for the sideways nudge, while the sine is too small for the vertical
  // one.
  EXPECT_NEAR(happy.x, lr * std::cos(kPi / 6.0) + 34.0, 1e-9);
  EXPECT_NEAR(happy.y, -lr * std::sin(kPi / 6.0), 1e-9);
  // The box is the measured text plus padding, 22 across and 10 down, so a 60 x 16 label takes up
  // 82 x 26.
  EXPECT_EQ(ring.label_boxes[1].width, 60.0 + 22.0);
  EXPECT_EQ(ring.label_boxes[1].height, 16.0 + 10.0);
}

TEST(RingPlacement, SheepMidScreenGetsTheNaturalRing) {
  const DropRing ring = place_at(960.0, 540.0, 20.0, around(kScreen));
  const double r = natural_ring_radius(20.0);
  EXPECT_DOUBLE_EQ(ring.centre_x, 960.0);
  EXPECT_DOUBLE_EQ(ring.centre_y, 540.0);
  EXPECT_DOUBLE_EQ(ring.radius, r);
  EXPECT_DOUBLE_EQ(ring.spacing, kPi / 3.0);
  EXPECT_TRUE(ring.full_ring);
  for (const SlotAngle& d : ring.arrangement) EXPECT_DOUBLE_EQ(d.angle, default_angle(d.slot));
  // With the ring centred on the sheep every drop is one radius away, so the radius itself sets
  // this distance. `NothingFitsGivesTheClampedNaturalRing` covers the case where a drop is nearer.
  EXPECT_DOUBLE_EQ(ring.too_close, 0.38 * r);
  // New drops start collapsed on the sheep, the ring not yet stepped.
  for (const RingDrop& d : ring.group.drops) {
    EXPECT_DOUBLE_EQ(d.x.position, 0.0);
    EXPECT_DOUBLE_EQ(d.scale.position, 0.0);
  }
  EXPECT_EQ(ring.group.phase, kPhaseAppearing);
  EXPECT_FALSE(ring.started);
  EXPECT_TRUE(ring.press_mode);
  // Every label of a mid-screen ring passes the first pass: clear of the sheep's box.
  for (std::size_t i = 0; i < ring.label_centres.size(); ++i) {
    const LabelCentre c = ring.label_centres[i];
    const LabelBox b = ring.label_boxes[i];
    // Two boxes are apart as soon as they are separated on one axis, so one of the four conditions
    // is enough. The sheep's box reaches 20 to each side and 15 up and down from the ring centre.
    const bool left_of = c.x + b.width / 2.0 <= -20.0;
    const bool right_of = c.x - b.width / 2.0 >= 20.0;
    const bool above = c.y + b.height / 2.0 <= -15.0;
    const bool below = c.y - b.height / 2.0 >= 15.0;
    EXPECT_TRUE(left_of || right_of || above || below) << int(c.slot);
  }
}

TEST(RingPlacement, MembersSheepGetsFiveDropsAndNoCloudsLabel) {
  const DropRing ring = place_at(960.0, 540.0, 20.0, around(kScreen), true);
  // The comparison includes the order, so reordering the slots fails here even when the same five
  // are present.
  EXPECT_EQ(ring.slots, (std::vector<RingSlot>{1, 4, 3, 0, 2}));
  EXPECT_EQ(ring.group.drops.size(), 5u);
  EXPECT_EQ(ring.arrangement.size(), 5u);
  for (const LabelBox& b : ring.label_boxes) EXPECT_NE(b.slot, kCloudsSlot);
  EXPECT_EQ(ring.label_boxes.size(), 5u);
}

TEST(RingPlacement, SheepAtTheBottomEdgeGetsARingThatClearsIt) {
  const DropRing ring = place_at(960.0, 1070.0, 20.0, around(kScreen));
  // The sheep is at ring y 10, too low for a full ring around it, so either the centre moves up or
  // the drops form an arc.
  EXPECT_TRUE(ring.centre_y > 10.0 || !ring.full_ring);
  for (const SlotAngle& d : ring.arrangement) {
    EXPECT_GE(drop_centre(ring, d, 1.05).y, 28.8) << int(d.slot);
  }
}

TEST(RingPlacement, NothingFitsGivesTheClampedNaturalRing) {
  // The whole screen is covered: no drop is ever clear.
  const DropRing ring = place_at(50.0, kViewHeight - 50.0, 0.0, around(kScreen, {kScreen}));
  // Room needed on each side of the centre: 67.2 + 28.8 + 6 = 102. The sheep at (50, 50) is nearer
  // to both edges than that, so the centre moves to (102, 102).
  const double margin = 1.05 * 64.0 + 28.8 + 6.0;
  EXPECT_DOUBLE_EQ(ring.centre_x, margin);
  EXPECT_DOUBLE_EQ(ring.centre_y, margin);
  EXPECT_DOUBLE_EQ(ring.radius, 64.0);
  EXPECT_TRUE(ring.full_ring);
  double dmin = kInf;
  for (const SlotAngle& d : ring.arrangement) {
    EXPECT_DOUBLE_EQ(d.angle, default_angle(d.slot));
    const RingPoint p = drop_centre(ring, d, 1.0);
    dmin = std::min(dmin, std::hypot(p.x - 50.0, p.y - 50.0));
  }
  // The centre has moved but the sheep has not, so one drop now rests close to it. The drop at 210
  // degrees is at about (46.6, 70), some 20.3 from the sheep, which lowers the distance from 24.3
  // to about 7.7.
  EXPECT_DOUBLE_EQ(ring.too_close, 0.38 * std::min(64.0, dmin));
  EXPECT_LT(ring.too_close, 0.38 * 64.0);

  // An area too small to hold the ring leaves the centre on the sheep.
  const DropRing tiny = place_at(50.0, kViewHeight - 50.0, 0.0, around({0.0, 0.0, 100.0, 100.0}));
  // The ring needs 2 x 102 = 204 in each direction and the area has 100, so no clamped centre
  // exists. The centre stays on the sheep, and all drops are again a full radius away.
  EXPECT_DOUBLE_EQ(tiny.centre_x, 50.0);
  EXPECT_DOUBLE_EQ(tiny.centre_y, 50.0);
  EXPECT_DOUBLE_EQ(tiny.too_close, 0.38 * 64.0);
}

TEST(RingPlacement, FallbackKeepsAboveABarBelowTheRoom) {
  // A bar along the bottom shrinks the room from below; the whole screen stays blocked
  // by a second obstacle so that the search finds nothing.
  const RingRect blocker{0.0, 64.0, 1920.0, 1016.0};
  const DropRing ring = place_at(960.0, kViewHeight - 10.0, 0.0, around(kScreen, {kBar, blocker}));
  // The bar's top edge takes the place of the screen's bottom edge: 64 + 102 = 166, although the
  // sheep is at ring y 10.
  EXPECT_NEAR(ring.centre_y, 64.0 + 1.05 * 64.0 + 28.8 + 6.0, 1e-9);
  EXPECT_DOUBLE_EQ(ring.centre_x, 960.0);
}

TEST(RingPlacement, HeldSheepKeepsTheRingAndTheReleaseDismissesIt) {
  FakeRingScene scene;
  scene.hold_sheep({960.0f, 540.0f, 20.0f, 20.0f});
  RingLayout layout;
  const RingSurroundings s = around(kScreen);
  ASSERT_TRUE(place_ring(layout, scene, false, flip, 1.0, s, 1.0));
  // A copy, so that the later calls can be compared with the ring as it was first placed.
  const DropRing first = *layout.current;
  scene.hold_sheep({100.0f, 100.0f, 20.0f, 20.0f});  // the sheep moved while held
  for (int i = 0; i < 3; ++i) {
    // False means that no new ring was made, not that there is none: the current ring must stay
    // equal in every field, even though the sheep has moved.
    EXPECT_FALSE(place_ring(layout, scene, false, flip, 1.0, s, 1.0));
    ASSERT_TRUE(layout.current);
    EXPECT_EQ(*layout.current, first);
  }
  EXPECT_TRUE(layout.leaving.empty());
  scene.release();
  // Releasing also returns false, but moves the ring from `current` to `leaving`, where it stays
  // in its dismissed phase. The next call must not add it a second time.
  EXPECT_FALSE(place_ring(layout, scene, false, flip, 1.0, s, 1.0));
  EXPECT_FALSE(layout.current);
  ASSERT_EQ(layout.leaving.size(), 1u);
  EXPECT_EQ(layout.leaving[0].group.phase, kPhaseDismissed);
  EXPECT_EQ(layout.leaving[0].status, kRingLeaving);
  EXPECT_FALSE(place_ring(layout, scene, false, flip, 1.0, s, 1.0)) << "nothing held, no ring";
  EXPECT_EQ(layout.leaving.size(), 1u);
}

TEST(RingPlacement, ScaleAndSlowReachTheRing) {
  FakeRingScene scene;
  scene.hold_sheep({960.0f, 540.0f, 20.0f, 20.0f});
  RingLayout layout;
  ASSERT_TRUE(place_ring(layout, scene, false, flip, 2.0, around(kScreen), 3.0));
  // The scale is applied before the radius is chosen: a half width of 20 at scale 2 is treated as
  // 40, which is not the same as doubling the radius.
  EXPECT_DOUBLE_EQ(layout.current->natural_radius, natural_ring_radius(40.0));
  EXPECT_DOUBLE_EQ(layout.current->group.slow, 3.0);
  EXPECT_FALSE(layout.current->press_mode);
}

TEST(RingSlowFactor, ReadsTheVariable) {
  struct Case {
    const char* name;
    std::optional<std::string> value;
    double factor;
  };
  // Values below 1 give 1, and so does text that is not entirely a finite number: "3x" must not be
  // read as 3.
  const Case cases[] = {
      {"unset", std::nullopt, 1.0},
      {"below 1", "0.5", 1.0},
      {"three", "3", 3.0},
      {"a fraction", "2.5", 2.5},
      {"a word", "slow", 1.0},
      {"a number with a tail", "3x", 1.0},
      {"empty", "", 1.0},
      {"infinity", "inf", 1.0},
      {"not a number", "nan", 1.0},
  };
  for (const Case& c : cases) {
    env::FakeEnvironment environment;
    // The unset case leaves the variable out of the environment altogether, which is different
    // from setting it to some text.
    if (c.value) environment.set(std::string(kRingSlowVariable), *c.value);
    EXPECT_DOUBLE_EQ(ring_slow_factor(environment), c.factor) << c.name;
  }
}

// The clamped radial label: where a label that passes no test goes.
RingPoint clamped_radial(const DropRing& ring, const SlotAngle& d, const LabelBox& box) {
  // The clouds drop is larger than the others, so its label starts further out.
  const double rho = d.slot == kCloudsSlot ? 28.8 : 25.2;
  const double lr = 1.05 * ring.radius + rho + 12.0;
  const double ca = std::cos(d.angle);
  const double sa = std::sin(d.angle);
  // The nudges depend on direction: 34 sideways once the cosine passes 0.5 in size, 4 up or down
  // once the sine passes 0.9. A drop straight up gets only the vertical one.
  RingPoint p{lr * ca + (std::abs(ca) > 0.5 ? (ca > 0.0 ? 34.0 : -34.0) : 0.0),
              -lr * sa + (std::abs(sa) > 0.9 ? -4.0 * sa : 0.0)};
  // Left and top edges of the screen as offsets from the ring centre, with y down like the labels.
  // For a centre at (102, 540) they are -102 and -540, so a box 82 wide can have its centre no
  // further left than -61.
  const double ax = kScreen.x - ring.centre_x;
  const double ay = ring.centre_y - (kScreen.y + kScreen.height);
  p.x = std::clamp(p.x, ax + box.width / 2.0, ax + kScreen.width - box.width / 2.0);
  p.y = std::clamp(p.y, ay + box.height / 2.0, ay + kScreen.height - box.height / 2.0);
  return p;
}

bool inside_grown(const RingRect& o, RingPoint p) {
  // Lower edges count as inside and upper edges as outside. For the bar, whose top is at 64, a
  // drop centre at y 92.8 is just clear.
  return o.x - 28.8 <= p.x && p.x < o.x + o.width + 28.8 && o.y - 28.8 <= p.y &&
         p.y < o.y + o.height + 28.8;
}

TEST(RingPlacement, SweepOfSheepPositions) {
  // A fixed seed makes the engine yield the same sequence on every run, so a failure can be
  // repeated.
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> across(0.0, 1920.0);
  std::uniform_real_distribution<double> down(0.0, 1080.0);
  std::uniform_real_distribution<double> width(0.0, 70.0);
  int searched = 0;
  int arcs = 0;
  for (const bool with_bar : {false, true}) {
    const std::vector<RingRect> obstacles =
        with_bar ? std::vector<RingRect>{kBar} : std::vector<RingRect>{};
    const RingSurroundings s = around(kScreen, obstacles);
    for (int i = 0; i < 150; ++i) {
      const double x = across(random);
      const double y = down(random);
      const double hw = width(random);
      const DropRing ring = place_at(x, y, hw, s);
      const RingPoint n{x, kViewHeight - y};
      bool clear = true;
      for (const SlotAngle& d : ring.arrangement) {
        const RingPoint p = drop_centre(ring, d, 1.05);
        clear = clear && p.x >= 28.8 && p.x < 1920.0 - 28.8 && p.y >= 28.8 && p.y < 1080.0 - 28.8;
        for (const RingRect& o : obstacles) clear = clear && !inside_grown(o, p);
      }
      // The ring does not say how it was found, so the outcome is judged by its drops: if all are
      // clear at 1.05 of the radius, some candidate passed, and that includes a natural ring that
      // simply fitted.
      if (clear) {
        ++searched;
        if (!ring.full_ring) {
          ++arcs;
          std::vector<double> angles;
          for (const SlotAngle& d : ring.arrangement) angles.push_back(d.angle);
          // The arrangement is in slot order, so the angles are sorted first to make neighbours on
          // the arc adjacent. The open side of the arc, between the last and the first, is not
          // compared.
          std::ranges::sort(angles);
          for (std::size_t k = 1; k < angles.size(); ++k) {
            // This is the straight distance between neighbouring drop centres, not the length
            // along the arc. At radius 64 a gap of 62 needs about 57.9 degrees, and the natural 60
            // degrees gives exactly 64.
            const double gap = 2.0 * ring.radius * std::sin((angles[k] - angles[k - 1]) / 2.0);
            EXPECT_GE(gap, 62.0 - 1e-9) << x << "," << y;
          }
        }
      } else {
        // Nothing passed: the natural ring at its natural radius, moved into the room.
        EXPECT_TRUE(ring.full_ring);
        EXPECT_DOUBLE_EQ(ring.radius, natural_ring_radius(hw));
        double dmin = kInf;
        for (const SlotAngle& d : ring.arrangement) {
          EXPECT_DOUBLE_EQ(d.angle, default_angle(d.slot));
          const RingPoint p = drop_centre(ring, d, 1.0);
          dmin = std::min(dmin, std::hypot(p.x - n.x, p.y - n.y));
        }
        EXPECT_DOUBLE_EQ(ring.too_close, 0.38 * std::min(ring.radius, dmin));
      }
      for (std::size_t k = 0; k < ring.label_centres.size(); ++k) {
        const LabelCentre c = ring.label_centres[k];
        const LabelBox b = ring.label_boxes[k];
        // Label offsets become ring-space edges here: x is added to the centre, but y is
        // subtracted because the two run in opposite directions.
        const double left = ring.centre_x + c.x - b.width / 2.0;
        const double top = ring.centre_y - c.y + b.height / 2.0;  // ring space, y up
        const bool in_area = left >= 0.0 && left + b.width <= 1920.0 && top <= 1080.0 &&
                             top - b.height >= 0.0;
        if (in_area) continue;
        // Centres, boxes and drops share one order, so index k refers to the same slot in all
        // three.
        const RingPoint fallback = clamped_radial(ring, ring.arrangement[k], b);
        EXPECT_DOUBLE_EQ(c.x, fallback.x) << "a label outside the area passed no test";
        EXPECT_DOUBLE_EQ(c.y, fallback.y);
      }
    }
  }
  // The sweep reaches every outcome of the search.
  EXPECT_GT(searched, 0);
  // Without at least one arc, the check on neighbouring gaps above would never have run.
  EXPECT_GT(arcs, 0);
}

TEST(RingArrangementCost, CountsOcclusionsAndCrowding) {
  RingSearch search;
  // Only the natural centre is set, since the expected costs depend on nothing else in the search.
  search.natural = {0.0, 0.0};
  // Two drops on one ray from the sheep: the far one is hidden behind the near one.
  const std::vector<SlotAngle> list = {{1, 0.0}, {2, 0.0}};
  const double same = arrangement_cost(search, list, {0.0, 0.0}, 100.0, 0.0);
  // Same position: neither hides the other; both directions coincide, one gap of 0 (20
  // degrees short) and one of 360.
  EXPECT_DOUBLE_EQ(same, 1.5 * 20.0 + 100.0);
  const double shifted = arrangement_cost(search, list, {50.0, 0.0}, 100.0, 25.0);
  // The total is 230: the extra 25 is added as it is, crowding costs 30, moving the centre by 50
  // costs half of that, and both drops now lie 150 from the sheep.
  EXPECT_DOUBLE_EQ(shifted, 25.0 + 1.5 * 20.0 + 0.5 * 50.0 + 150.0);
  const std::vector<SlotAngle> apart = {{1, 0.0}, {2, kPi / 2.0}};
  // The directions are 90 and 270 degrees apart, both well over 20, so only the mean distance
  // remains.
  EXPECT_DOUBLE_EQ(arrangement_cost(search, apart, {0.0, 0.0}, 100.0, 0.0), 100.0);
  const std::vector<SlotAngle> behind = {{1, 0.0}, {2, 0.0}, {3, kPi}};
  // Centre (60, 0), radius 40: drops at (100, 0), (100, 0) and (20, 0); (20, 0) lies on
  // the way to both others.
  const double occluded = arrangement_cost(search, behind, {60.0, 0.0}, 40.0, 0.0);
  // Two hidden drops cost 40 each. All three directions coincide, leaving two gaps of 0 and a
  // shortfall of 40 degrees, which costs 60. With 30 for the moved centre and a mean distance of
  // 73.3, the total is about 243.3.
  EXPECT_DOUBLE_EQ(occluded, 40.0 * 2 + 1.5 * 40.0 + 0.5 * 60.0 + (100.0 + 100.0 + 20.0) / 3.0);
}

}  // namespace
}  // namespace grazeling::ring_layout
