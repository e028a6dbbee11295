/*
 * Runs the adapter against a real simulation instead of a fake. Each test builds its own small
 * meadow, brings about a hold through the simulation's pointer functions and then compares what
 * the adapter reports with the meadow's own fields. Two tests also place a ring through the
 * adapter, to show which holds open one and that a drag reaches the sheep. Picking needs time to
 * pass, so the helper that picks a sheep steps the simulation.
 */
#include "app/ring_layout/simulation_ring_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/ring_layout/drop_ring.h"
#include "app/ring_layout/ring_placement.h"
#include "core/simulation/pointer.h"
#include "core/simulation/step.h"
#include "core/simulation/testing/small_meadow.h"
#include "core/simulation/view_queries.h"

namespace grazeling::ring_layout {
namespace {

namespace sim = grazeling_core::simulation;
using grazeling_core::PlayEventKind;
using grazeling_core::Vec2;

constexpr std::size_t kOwn = 0;     // the meadow's own sheep
constexpr std::size_t kAmy = 1;     // the sheep of member "amy"
constexpr std::uint64_t kRipe = 901;
constexpr std::uint64_t kUnripe = 902;

// A 1920 x 1080 meadow with the ring attached: one own sheep, amy's sheep, a ripe cloud
// and an unripe one, the local member "me".
struct Meadow {
  sim::Simulation m = sim::testing::small_meadow();

  Meadow() {
    m.ring_attached = true;
    m.my_id = "me";
    m.member_names = {"amy", "me"};
    // The sheep must be added in this order, as kOwn and kAmy are indices into the list.
    sim::testing::add_sheep(m, sim::testing::ground_at(m, 0.3f, 0.75f));
    sim::testing::add_sheep(m, sim::testing::ground_at(m, 0.7f, 0.75f));
    m.sheep[kAmy].owner = "amy";
    m.clouds.push_back(cloud(kRipe, 400.0f, 150.0f, 1.0f));
    m.clouds.push_back(cloud(kUnripe, 1200.0f, 150.0f, 0.5f));
  }

  // A cloud of a single puff whose current, rest and goal radius are equal. Only id, place and
  // ripeness differ between the two clouds.
  static sim::Cloud cloud(std::uint64_t id, float x, float y, float ripeness) {
    sim::Cloud c;
    c.id = id;
    c.x = x;
    c.y = y;
    c.ripeness = ripeness;
    c.puffs.push_back(sim::Puff{.radius = 5.0f, .rest_radius = 5.0f, .goal_radius = 5.0f});
    return c;
  }

  // The middle of a sheep's body on screen.
  Vec2 body(std::size_t i) const {
    const sim::testing::OnScreen s = sim::testing::on_screen(m, m.sheep[i].pos);
    // The projected point is where the sheep stands, so the aim is raised by 0.45 of the scale at
    // that spot; y grows downwards here.
    return {s.point.x, s.point.y - 0.45f * s.k};
  }

  // Presses the sheep and keeps the button down until the meadow has picked it.
  void pick_up(std::size_t i) {
    const Vec2 p = body(i);
    sim::set_pointer(m, p);
    ASSERT_TRUE(sim::pointer_down(m, p.x, p.y));
    // Gives the pick at most 40 frames, about 0.67 s, and stops at the first frame that has it. A
    // failed ASSERT leaves only this helper, not the test that called it.
    for (int f = 0; f < 40 && !m.picked_sheep; ++f) sim::step(m, 1.0f / 60.0f);
    ASSERT_EQ(m.picked_sheep, m.sheep[i].id);
  }

  // Lets the button go where it was pressed, as the views do before a click-mode choice.
  void release(std::size_t i) {
    // The point is worked out again from where the sheep stands now, after the steps of pick_up.
    const Vec2 p = body(i);
    sim::pointer_up(m, p.x, p.y);
  }
};

TEST(SimulationRingScene, NothingHeld) {
  Meadow f;
  SimulationRingScene scene(f.m);
  // The id is compared too: a new adapter has let nothing go yet, so it reports 0.
  EXPECT_EQ(scene.held(), (SceneTag{kTagNothing, 0}));
  EXPECT_FALSE(scene.dragged_box());
  EXPECT_FALSE(scene.dragged_member());
}

TEST(SimulationRingScene, PickedSheepIsHeldWithItsBox) {
  Meadow f;
  f.pick_up(kOwn);
  SimulationRingScene scene(f.m);
  const std::uint64_t id = f.m.sheep[kOwn].id;
  EXPECT_EQ(scene.held(), (SceneTag{kTagSheep, id}));
  const std::optional<SceneBox> box = scene.dragged_box();
  ASSERT_TRUE(box);
  // The expected box comes from the same query the adapter uses, so this checks the change from
  // edges to centre and half size.
  const std::optional<sim::Box> bounds = sim::cloud_bounds(f.m, sim::HoverKind::Sheep, id);
  ASSERT_TRUE(bounds);
  EXPECT_FLOAT_EQ(box->centre_x, (bounds->left + bounds->right) / 2.0f);
  EXPECT_FLOAT_EQ(box->half_height, (bounds->bottom - bounds->top) / 2.0f);
  EXPECT_GE(box->half_width, 10.0f);
  EXPECT_FALSE(scene.dragged_member());

  scene.clear_hold();
  // The meadow has forgotten the sheep by now; the id comes from the adapter's own memory.
  EXPECT_EQ(scene.held(), (SceneTag{kTagNothing, id})) << "the id stays";
  EXPECT_FALSE(f.m.picked_sheep);
  EXPECT_FALSE(scene.dragged_box());
}

TEST(SimulationRingScene, PressBeforeThePickIsHeldWithoutAnId) {
  Meadow f;
  const Vec2 p = f.body(kOwn);
  // No step follows the press, so the meadow has had no time to turn it into a pick.
  sim::pointer_down(f.m, p.x, p.y);
  SimulationRingScene scene(f.m);
  EXPECT_EQ(scene.held().tag, kTagOther);
  EXPECT_FALSE(scene.dragged_box()) << "no ring before the pick";
}

TEST(SimulationRingScene, HeldCloudOpensNoRing) {
  Meadow f;
  ASSERT_TRUE(sim::pointer_down(f.m, 400.0f, 150.0f));
  SimulationRingScene scene(f.m);
  EXPECT_EQ(scene.held(), (SceneTag{kTagCloud, kRipe}));
  EXPECT_FALSE(scene.dragged_box());
  RingLayout layout;
  const RingSurroundings around{.area = {0.0, 0.0, 1920.0, 1080.0}};
  // The callback flips y from the view's downward axis to the upward one of the ring's placement,
  // for a view 1080 high.
  EXPECT_FALSE(place_ring(layout, scene, true, [](float x, float y) { return RingPoint{x, 1080.0 - y}; },
                          1.0, around, 1.0));
  EXPECT_FALSE(layout.current);
}

TEST(SimulationRingScene, SendBackTakesOnlyTheOwnSheep) {
  Meadow f;
  // Must precede the press: with my_id still "me" the press would carry amy's sheep instead of
  // picking it.
  f.m.my_id = "amy";  // amy's sheep is now the local member's sheep of the pasture
  f.pick_up(kAmy);
  SimulationRingScene scene(f.m);
  EXPECT_TRUE(scene.dragged_member());
  scene.send_back();
  EXPECT_EQ(scene.held(), (SceneTag{kTagSheep, f.m.sheep[kAmy].id})) << "a member's sheep stays held";
  EXPECT_FALSE(f.m.sheep[kAmy].leaving);

  // The counterpart in a fresh meadow: a sheep without an owner does go, and its hold ends.
  Meadow g;
  g.pick_up(kOwn);
  g.release(kOwn);
  SimulationRingScene own(g.m);
  own.send_back();
  // Only the tag is compared, because the id under kTagNothing depends on whether clear_hold ran
  // before.
  EXPECT_EQ(own.held().tag, kTagNothing);
  EXPECT_TRUE(g.m.sheep[kOwn].leaving);
}

TEST(SimulationRingScene, ChoiceGivesTheMoodAndEndsTheHold) {
  Meadow f;
  f.pick_up(kOwn);
  f.release(kOwn);
  SimulationRingScene scene(f.m);
  EXPECT_EQ(scene.held(), (SceneTag{kTagSheep, f.m.sheep[kOwn].id})) << "the pick outlasts the press";
  // Slot 3 is Tired, and the same number must arrive as the sheep's state code.
  scene.apply_choice(3);
  EXPECT_EQ(f.m.sheep[kOwn].state_code, 3);
  EXPECT_EQ(scene.held().tag, kTagNothing);
}

TEST(SimulationRingScene, CancelHandsACarriedSheepBackOnce) {
  Meadow f;
  const Vec2 p = f.body(kAmy);
  ASSERT_TRUE(sim::pointer_down(f.m, p.x, p.y));
  // A member's sheep is carried from the press itself, without the wait a pick needs.
  ASSERT_TRUE(f.m.carried);
  SimulationRingScene scene(f.m);
  EXPECT_EQ(scene.held().tag, kTagOther);
  scene.cancel_hold();
  // The second call finds nothing carried and must not queue another event.
  scene.cancel_hold();
  const auto cancels = std::ranges::count_if(f.m.pending_events, [](const grazeling_core::PlayEvent& e) {
    return e.kind == PlayEventKind::Cancel;
  });
  EXPECT_EQ(cancels, 1);
  // Pins the number of the event kind, so renumbering the enum fails here.
  EXPECT_EQ(static_cast<int>(PlayEventKind::Cancel), 8);
  EXPECT_FALSE(f.m.carried);
  EXPECT_FALSE(f.m.pointer_present);
  EXPECT_EQ(f.m.hover.kind, sim::HoverKind::Nothing) << "the pointer is idle";
  EXPECT_EQ(scene.held().tag, kTagNothing);
}

TEST(SimulationRingScene, CancelLetsAPullGo) {
  Meadow f;
  ASSERT_TRUE(sim::pointer_down(f.m, 400.0f, 150.0f));
  SimulationRingScene scene(f.m);
  scene.cancel_hold();
  EXPECT_FALSE(f.m.pull);
  // The tuft is not removed when the pull ends; it stays in the list and is on its way back.
  ASSERT_EQ(f.m.tufts.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<sim::TuftReturning>(f.m.tufts[0].state));
}

TEST(SimulationRingScene, PickTestsSheepFirstAndSkipsTheUnripeCloud) {
  Meadow f;
  // The ripe cloud drifts in front of the own sheep.
  const Vec2 own = f.body(kOwn);
  // Cloud and sheep now share one point, so only the order of the tests inside pick decides the
  // first case.
  f.m.clouds[0].x = own.x;
  f.m.clouds[0].y = own.y;
  f.m.clouds[0].puffs[0].radius = 20.0f;
  SimulationRingScene scene(f.m);
  struct Case {
    const char* name;
    Vec2 at;
    SceneTag want;
  };
  const Case cases[] = {
      {"a sheep under a ripe cloud", own, {kTagSheep, f.m.sheep[kOwn].id}},
      {"the ripe cloud above it", {own.x, own.y - 150.0f}, {kTagCloud, kRipe}},
      {"an unripe cloud", {1200.0f, 150.0f}, {kTagNothing, 0}},
      {"empty sky", {1700.0f, 60.0f}, {kTagNothing, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(scene.pick(c.at.x, c.at.y), c.want) << c.name;
}

TEST(SimulationRingScene, DragOntoADropOnTheRealMeadow) {
  Meadow f;
  f.pick_up(kOwn);
  SimulationRingScene scene(f.m);
  RingLayout layout;
  const auto flip = [](float x, float y) { return RingPoint{x, 1080.0 - y}; };
  const RingSurroundings around{.area = {0.0, 0.0, 1920.0, 1080.0}};
  ASSERT_TRUE(place_ring(layout, scene, true, flip, 1.0, around, 1.0));
  const double below_x = layout.current->natural_x;
  // Placement has y growing upwards, so taking 200 away lands below the ring's centre, where slot
  // 3 rests by default.
  const double below_y = layout.current->natural_y - 200.0;
  // Released straight below the sheep: towards Tired.
  f.release(kOwn);
  EXPECT_EQ(drag_release(layout, scene, below_x, below_y), 3);
  EXPECT_EQ(f.m.sheep[kOwn].state_code, 3);
  EXPECT_FALSE(f.m.picked_sheep);
  // The choice ended the hold, so placing again finds no sheep and leaves no current ring.
  EXPECT_FALSE(place_ring(layout, scene, false, flip, 1.0, around, 1.0));
  EXPECT_FALSE(layout.current);

  // Picked again, then the view closes: every ring goes and the meadow lets go.
  f.pick_up(kOwn);
  ASSERT_TRUE(place_ring(layout, scene, true, flip, 1.0, around, 1.0));
  cancel_drag(layout, scene);
  EXPECT_FALSE(layout.current);
  // Unlike an ordinary close, the cancel leaves no ring behind to fade out.
  EXPECT_TRUE(layout.leaving.empty());
  EXPECT_FALSE(f.m.picked_sheep);
  EXPECT_FALSE(f.m.held_sheep);
}

}  // namespace
}  // namespace grazeling::ring_layout
