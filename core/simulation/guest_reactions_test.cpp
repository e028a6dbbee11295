/*
 * Checks each kind of guest reaction on a small meadow with hand-placed sheep and clouds.
 * Distances are set just inside and just outside each limit, so a changed constant shows up as a
 * failure. Many tests also compare the random generator before and after, because an extra or
 * missing draw would alter all later behaviour even when the visible result is the same. Where
 * chance decides, the seed is either searched for or replayed beside the run to know the outcome
 * in advance.
 */
#include "core/simulation/guest_reactions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/simulation/testing/small_meadow.h"
#include "core/simulation/view_queries.h"

namespace grazeling_core::simulation {
namespace {

using testing::add_sheep;
using testing::ground_at;
using testing::guest_point_covering;
using testing::on_screen;
using testing::small_meadow;

// Target and press are at full, which the reactions treat as an active guest; on_rested ignores a
// guest that fails that check.
guests::Guest resting_guest(std::uint64_t id, Vec2 point, GroundPoint ground) {
  guests::Guest g;
  g.id = id;
  g.point = point;
  g.ground = ground;
  g.target = 1.0f;
  g.press = 1.0f;
  return g;
}

TEST(Landed, SheepUnderTheGuestStepAsideAwayFromIt) {
  struct Case {
    const char* name;
    float u;       // where the sheep stands
    float side;    // where it shows relative to the guest's point
    bool moves;
  };
  const Case cases[] = {
      {"shown right of the guest: pushed right", 0.5f, 1.0f, true},
      {"shown left of the guest: pushed left", 0.5f, -1.0f, true},
      {"pushed off the screen: stays and does not look", 0.965f, 1.0f, false},
  };
  for (const Case& c : cases) {
    Simulation m = small_meadow();
    const std::size_t i = add_sheep(m, ground_at(m, c.u, 0.7f));
    const GroundPoint start = m.sheep[i].pos;
    // The guest's ground point is deliberately unrelated to its screen point. In the second case
    // the sheep stands to the right of that ground point yet must go left, so the push has to come
    // from where the guest shows on screen.
    const guests::Guest g =
        resting_guest(1, guest_point_covering(m, start, 0.5f, c.side), ground_at(m, 0.4f, 0.75f));
    m.guests.list.push_back(g);
    const std::uint64_t rng = m.rng;
    react_to_guest(m, guests::Landed{g});
    const Sheep& s = m.sheep[i];
    // Stepping aside draws no random number, and neither does staying put.
    EXPECT_EQ(m.rng, rng) << c.name;
    if (!c.moves) {
      EXPECT_EQ(s.state, SheepState::Idle) << c.name;
      EXPECT_FALSE(s.target) << c.name;
      continue;
    }
    ASSERT_EQ(s.state, SheepState::SteppingAside) << c.name;
    ASSERT_TRUE(s.target) << c.name;
    // 1.2 * (1 - 0.5) * side * 1.3 along x.
    EXPECT_NEAR(s.target->x - start.x, 0.78f * c.side, 2e-3f) << c.name;
    // Exact equality holds because z is taken over unchanged; only x is shifted.
    EXPECT_EQ(s.target->z, start.z) << c.name;
  }
}

TEST(Landed, NearbyIdleSheepLookAtTheLanding) {
  Simulation m = small_meadow();
  m.scene_time = 7.0;
  const GroundPoint p = ground_at(m, 0.5f, 0.7f);
  // 8.9 and 9.1 lie on either side of the look distance of 9. The two sheep 2 units away are
  // within it, so only their state or age can keep them from looking.
  const std::size_t near = add_sheep(m, {p.x - 8.9f, p.z});
  const std::size_t far = add_sheep(m, {p.x + 9.1f, p.z});
  const std::size_t busy = add_sheep(m, {p.x + 2.0f, p.z});
  const std::size_t unborn = add_sheep(m, {p.x - 2.0f, p.z});
  m.sheep[busy].state = SheepState::Walking;
  m.sheep[unborn].born = 0.5f;
  // The guest itself landed far above the sheep on screen: nobody is under it.
  const guests::Guest g = resting_guest(1, {960.0f, 500.0f}, p);
  m.guests.list.push_back(g);
  react_to_guest(m, guests::Landed{g});
  EXPECT_EQ(m.sheep[near].state, SheepState::Looking);
  // The landing is 8.9 units to the right, and 8.9 / 3 is clamped to 1.
  EXPECT_EQ(m.sheep[near].look_dir, 1.0f);
  EXPECT_EQ(m.sheep[near].look_since, 7.0);
  EXPECT_GE(m.sheep[near].timer, 1.5f);
  EXPECT_LT(m.sheep[near].timer, 3.0f);
  EXPECT_EQ(m.sheep[far].state, SheepState::Idle);
  EXPECT_EQ(m.sheep[busy].state, SheepState::Walking);
  EXPECT_EQ(m.sheep[unborn].state, SheepState::Idle);
}

class Rested : public ::testing::Test {
 protected:
  // Places sheep at distances 2, 3, about 4.1 and 19 from the guest, so the order of service is
  // fixed and the last is beyond the reach of 18. The guest point must lie over ground, since the
  // projection is used without a check.
  Rested() {
    guest_point = {960.0f, 700.0f};
    const std::optional<guests::Footprint> f = guests::project_guest(m.guests, guest_point.x, guest_point.y);
    guest = resting_guest(5, guest_point, f->ground);
    m.guests.list.push_back(guest);
    const GroundPoint g = guest.ground;
    add_sheep(m, {g.x - 2.0f, g.z});        // nearest, left of the guest
    add_sheep(m, {g.x + 3.0f, g.z});        // next, right of it
    add_sheep(m, {g.x + 1.0f, g.z - 4.0f}); // third
    add_sheep(m, {g.x - 19.0f, g.z});       // out of reach
  }

  Simulation m = small_meadow();
  Vec2 guest_point;
  guests::Guest guest;
};

TEST_F(Rested, OneOrTwoWalkUpBesideTheGuest) {
  int singles = 0;
  int pairs = 0;
  // Enough seeds to see both outcomes; the last two checks fail if either never occurs.
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    Simulation run = m;
    run.rng = seed;
    std::uint64_t rng = seed;
    // Repeats the reaction's first draw on a copy of the seed, which tells how many sheep must
    // walk in this run.
    const bool two = next_random(rng) < 0.45f;
    react_to_guest(run, guests::Rested{guest});
    std::vector<float> sides;
    for (std::size_t i = 0; i < run.sheep.size(); ++i) {
      const Sheep& s = run.sheep[i];
      if (s.state != SheepState::Walking) {
        EXPECT_FALSE(s.target);
        continue;
      }
      EXPECT_EQ(s.follows_guest, 5u);
      ASSERT_TRUE(s.target);
      // The side is judged on screen because the spots are laid out in pixels.
      sides.push_back(on_screen(run, *s.target).point.x < guest_point.x ? -1.0f : 1.0f);
      EXPECT_LT(i, 2u) << "only the nearest sheep are served";
    }
    ASSERT_EQ(sides.size(), two ? 2u : 1u) << seed;
    (two ? pairs : singles)++;
    // Sides are collected in sheep order, and sheep 0 is the nearest. The second sheep stands to
    // the right and finds that side free, so the two never compete.
    EXPECT_EQ(sides[0], -1.0f);  // the nearest sheep keeps to its own side
    if (two) {
      EXPECT_EQ(sides[1], 1.0f);
    }
  }
  EXPECT_GT(singles, 0);
  EXPECT_GT(pairs, 0);
}

TEST_F(Rested, TheSpotBesideLiesBeyondTheFootprint) {
  // Any seed would do: the nearest sheep is served whether one or two are asked.
  m.rng = 1;
  react_to_guest(m, guests::Rested{guest});
  const Sheep& s = m.sheep[0];
  ASSERT_TRUE(s.target);
  const testing::OnScreen spot = on_screen(m, *s.target);
  // 68 pixels plus 0.68 of a world unit (at the ground below the guest) to the side, 30
  // pixels below the guest's point.
  const float k = on_screen(m, ground_at(m, guest_point.x / 1920.0f, (guest_point.y + 30.0f) / 1080.0f)).k;
  EXPECT_NEAR(spot.point.y, guest_point.y + 30.0f, 0.5f);
  // The nearest sheep stands left of the guest, so its spot is to the left and the difference is
  // positive.
  EXPECT_NEAR(guest_point.x - spot.point.x, 68.0f + 0.68f * k, 0.5f);
}

TEST_F(Rested, NothingForAGuestThatIsGone) {
  struct Case {
    const char* name;
    void (*change)(Simulation&);
  };
  // The event still carries the guest as it was at rest; only the list changes. The first case
  // leaves no guest with that id, the second leaves one that no longer counts as active.
  const Case cases[] = {
      {"removed", [](Simulation& m) { m.guests.list.clear(); }},
      {"lifted to 0.5", [](Simulation& m) { m.guests.list[0].target = 0.5f; }},
  };
  for (const Case& c : cases) {
    Simulation run = m;
    c.change(run);
    const std::uint64_t rng = run.rng;
    react_to_guest(run, guests::Rested{guest});
    EXPECT_EQ(run.rng, rng) << c.name;  // not even a draw
    for (const Sheep& s : run.sheep) EXPECT_EQ(s.state, SheepState::Idle) << c.name;
  }
}

TEST(RestedNearTheBottom, AServedSheepThatFindsNoSpotStillUsesItsTurn) {
  // A guest low on the screen: the spots beside it lie at depth about 10.8, outside the
  // band. The nearest sheep stands deeper (about 11.8) and may not walk nearer than 0.3
  // in front of itself; the next one stands level with the spots and could.
  Simulation m = small_meadow();
  // The reaction adds 30 pixels to the guest's height on screen, so this puts the spots exactly at
  // 0.9 of the screen height, level with the second sheep.
  const Vec2 point{960.0f, 0.9f * 1080.0f - 30.0f};
  const GroundPoint g = ground_at(m, 0.5f, 0.9f);
  const guests::Guest guest = resting_guest(5, point, g);
  m.guests.list.push_back(guest);
  const std::size_t deep = add_sheep(m, ground_at(m, 0.5f, 0.85f));
  const std::size_t level = add_sheep(m, ground_at(m, 0.62f, 0.9f));
  // The test only means something if the sheep that finds no spot is the one served first.
  ASSERT_LT(distance(m.sheep[deep].pos, g), distance(m.sheep[level].pos, g));

  // Tries seeds until the first draw falls on the wanted side of 0.45, then runs the reaction on a
  // fresh copy of the meadow. The probe is a separate copy, so the run itself starts from the
  // untouched seed.
  const auto run_with_first_draw = [&](bool below) {
    for (std::uint64_t seed = 1;; ++seed) {
      std::uint64_t probe = seed;
      if ((next_random(probe) < 0.45f) != below) continue;
      Simulation run = m;
      run.rng = seed;
      react_to_guest(run, guests::Rested{guest});
      return run;
    }
  };
  // Two served: the nearest finds no spot, the next walks up on its own side.
  const Simulation two = run_with_first_draw(true);
  EXPECT_EQ(two.sheep[deep].state, SheepState::Idle);
  EXPECT_EQ(two.sheep[level].state, SheepState::Walking);
  EXPECT_EQ(two.sheep[level].follows_guest, 5u);
  // One served: the nearest uses the turn even though it stays, and nobody walks.
  const Simulation one = run_with_first_draw(false);
  EXPECT_EQ(one.sheep[deep].state, SheepState::Idle);
  EXPECT_EQ(one.sheep[level].state, SheepState::Idle);
  EXPECT_FALSE(one.sheep[level].target);
}

TEST_F(Rested, SheepAlreadyFollowingOrBusyAreNotAsked) {
  // Leaves sheep 2 as the only candidate: 0 and 3 follow another guest, and 1 is fleeing. Whatever
  // the draw says, the number served is capped at one, so the seed does not matter.
  for (Sheep& s : m.sheep) s.follows_guest = 9;
  m.sheep[1].follows_guest.reset();
  m.sheep[1].state = SheepState::Fleeing;
  m.sheep[2].follows_guest.reset();
  m.rng = 3;
  react_to_guest(m, guests::Rested{guest});
  EXPECT_EQ(m.sheep[0].state, SheepState::Idle);
  EXPECT_EQ(m.sheep[1].state, SheepState::Fleeing);
  EXPECT_EQ(m.sheep[2].state, SheepState::Walking);
  EXPECT_EQ(m.sheep[2].follows_guest, 5u);
}

TEST(Pressed, IdleSheepWithinSixLook) {
  Simulation m = small_meadow();
  m.scene_time = 4.0;
  const GroundPoint p = ground_at(m, 0.5f, 0.7f);
  // 5.9 and 6.1 lie on either side of the limit of 6, and the walking sheep is well inside it, so
  // only its state keeps it from looking.
  const std::size_t near = add_sheep(m, {p.x + 5.9f, p.z});
  const std::size_t far = add_sheep(m, {p.x - 6.1f, p.z});
  const std::size_t walking = add_sheep(m, {p.x + 1.0f, p.z});
  m.sheep[walking].state = SheepState::Walking;
  react_to_guest(m, guests::Pressed{p});
  EXPECT_EQ(m.sheep[near].state, SheepState::Looking);
  // The press is 5.9 units to the left of the sheep, beyond the 3 units that give a full look.
  EXPECT_EQ(m.sheep[near].look_dir, -1.0f);
  EXPECT_EQ(m.sheep[near].look_since, 4.0);
  EXPECT_GE(m.sheep[near].timer, 1.2f);
  EXPECT_LT(m.sheep[near].timer, 2.4f);
  EXPECT_EQ(m.sheep[far].state, SheepState::Idle);
  EXPECT_EQ(m.sheep[walking].state, SheepState::Walking);
}

TEST(Sweep, ShakesCloudsNearThePoint) {
  Simulation m = small_meadow();  // s = 10.8: the reach is 367.2 pixels
  const float s = 10.8f;
  Cloud through;
  through.id = 2;
  through.x = 600.0f;
  through.puffs.assign(3, Puff{.radius = 5.0f});
  Cloud half = through;
  half.id = 3;
  // Half the reach away, so it gets half the push: 4.5 instead of 9.
  half.x = 600.0f + 17.0f * s;
  Cloud beyond = through;
  beyond.id = 4;
  // Just past the reach of 34 * s, so neither the push nor the puffs may change.
  beyond.x = 600.0f - 34.05f * s;
  m.clouds = {through, half, beyond};
  react_to_guest(m, guests::Sweep{1.0f, {600.0f, 400.0f}, {1.0f, 0.0f}});
  // Exact because the cloud is right at the point: the falloff is 1 and the push is 1 * 1 * 9.
  EXPECT_EQ(m.clouds[0].push, 9.0f);
  EXPECT_NEAR(m.clouds[1].push, 4.5f, 1e-4f);
  EXPECT_EQ(m.clouds[2].push, 0.0f);
  for (const Puff& p : m.clouds[0].puffs) {
    EXPECT_LE(std::fabs(p.radius_speed), 3.5f);
  }
  // Each puff has its own draw, so the cloud changes shape instead of swelling as a whole.
  EXPECT_NE(m.clouds[0].puffs[0].radius_speed, m.clouds[0].puffs[1].radius_speed);
  for (const Puff& p : m.clouds[2].puffs) EXPECT_EQ(p.radius_speed, 0.0f);
}

TEST(Sweep, StartlesSheepUnderIt) {
  Simulation m = small_meadow();
  const GroundPoint p = ground_at(m, 0.5f, 0.7f);
  const std::size_t idle = add_sheep(m, p);
  // Close enough to be startled too; it is there to show that a walking sheep is jolted but keeps
  // walking.
  const std::size_t walking = add_sheep(m, {p.x + 0.5f, p.z});
  const std::size_t far = add_sheep(m, ground_at(m, 0.9f, 0.7f));
  m.sheep[walking].state = SheepState::Walking;
  const Vec2 at = on_screen(m, p).point;
  react_to_guest(m, guests::Sweep{0.5f, at, {-0.8f, 0.6f}});
  for (const std::size_t i : {idle, walking}) {
    // The sign of the kick is random, so only its size is checked: 1.6 to 2.6 times the strength
    // of 0.5, or 0.8 to 1.3.
    const float kick = std::fabs(m.sheep[i].squash_speed);
    EXPECT_GE(kick, 1.6f * 0.5f) << i;
    EXPECT_LE(kick, 2.6f * 0.5f) << i;
  }
  EXPECT_EQ(m.sheep[idle].state, SheepState::Looking);
  EXPECT_EQ(m.sheep[idle].look_dir, -1.0f);  // clamp(1.5 * -0.8)
  EXPECT_GE(m.sheep[idle].timer, 1.0f);
  EXPECT_LT(m.sheep[idle].timer, 2.0f);
  EXPECT_EQ(m.sheep[walking].state, SheepState::Walking);
  EXPECT_EQ(m.sheep[far].squash_speed, 0.0f);
  EXPECT_EQ(m.sheep[far].state, SheepState::Idle);
}

TEST(SkyDrop, WobblesOnlyTheCloudUnderIt) {
  Simulation m = small_meadow();
  Cloud c;
  c.id = 2;
  c.x = 500.0f;
  c.y = 200.0f;
  c.puffs.assign(4, Puff{.radius = 5.0f});
  m.clouds = {c};
  const std::size_t i = add_sheep(m, ground_at(m, 0.5f, 0.7f));
  const testing::OnScreen sheep = on_screen(m, m.sheep[i].pos);
  struct Case {
    const char* name;
    Vec2 at;
    bool wobbles;
  };
  const Case cases[] = {
      {"on the cloud", {505.0f, 195.0f}, true},
      {"on empty sky", {1500.0f, 100.0f}, false},
      {"on a sheep", {sheep.point.x, sheep.point.y - 0.45f * sheep.k}, false},
  };
  // Each case starts from the same untouched meadow, so a wobble cannot carry over into the next
  // one.
  for (const Case& k : cases) {
    Simulation run = m;
    react_to_guest(run, guests::SkyDrop{k.at});
    const std::vector<Puff>& puffs = run.clouds[0].puffs;
    const bool changed = std::any_of(puffs.begin(), puffs.end(), [](const Puff& p) { return p.radius_speed != 0.0f; });
    EXPECT_EQ(changed, k.wobbles) << k.name;
    for (const Puff& p : puffs) EXPECT_LE(std::fabs(p.radius_speed), 4.0f) << k.name;
    // Only wobbling puffs draw random numbers, so a drop that misses the cloud must leave the
    // generator as it was.
    EXPECT_EQ(run.rng != m.rng, k.wobbles) << k.name;
  }
}

TEST(SkyDrop, ASheepInFrontOfARipeCloudTakesTheDrop) {
  // The cloud above lies far from the sheep, so the case above cannot tell a sheep from
  // empty sky; here a ripe cloud covers the very point the sheep is picked at.
  Simulation m = small_meadow();
  const std::size_t i = add_sheep(m, ground_at(m, 0.5f, 0.7f));
  const testing::OnScreen sheep = on_screen(m, m.sheep[i].pos);
  // Raised by 0.45 of a ground unit from the sheep's ground point, at the scale of that depth, so
  // that the point falls on its body.
  const Vec2 at{sheep.point.x, sheep.point.y - 0.45f * sheep.k};
  Cloud c;
  c.id = 2;
  c.x = at.x;
  c.y = at.y;
  c.puffs.assign(3, Puff{.radius = 5.0f});
  m.clouds = {c};
  // Makes sure that the sheep wins the pick even though the cloud is centred on the same point.
  ASSERT_EQ(pick_at(m, at.x, at.y), (Hover{HoverKind::Sheep, m.sheep[i].id}));

  Simulation with_sheep = m;
  react_to_guest(with_sheep, guests::SkyDrop{at});
  for (const Puff& p : with_sheep.clouds[0].puffs) EXPECT_EQ(p.radius_speed, 0.0f);
  EXPECT_EQ(with_sheep.rng, m.rng);

  // The same drop with the sheep removed does shake the cloud, which proves that the sheep was
  // what held it off and not a cloud out of place.
  Simulation without = m;
  without.sheep.clear();
  react_to_guest(without, guests::SkyDrop{at});
  EXPECT_NE(without.rng, m.rng);
  EXPECT_TRUE(std::any_of(without.clouds[0].puffs.begin(), without.clouds[0].puffs.end(),
                          [](const Puff& p) { return p.radius_speed != 0.0f; }));
}

}  // namespace
}  // namespace grazeling_core::simulation
