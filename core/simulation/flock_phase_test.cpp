/*
 * Checks how a meadow follows its shared flock: the slot layout, the flock phase and the paths
 * derived from shared time. The Linked fixture joins one meadow to the flock and runs a first
 * step, so its tests start with 24 sheep already laid out. A test then edits the flock under its
 * lock or queues an event with pulse(), runs phase() and reads the outcome off the meadow. Each
 * such lock ends before phase() is called, because phase() takes it again. The last two tests call
 * the path functions directly with fixed times and need no flock.
 */
#include "core/simulation/flock_phase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <variant>

#include "core/simulation/flock_record.h"
#include "core/simulation/members.h"
#include "core/simulation/shared.h"
#include "core/simulation/shared_now.h"
#include "core/simulation/step.h"
#include "core/simulation/testing/flock_fixture.h"
#include "core/simulation/testing/small_meadow.h"

namespace grazeling_core::simulation {
namespace {

using testing::FlockTest;
using testing::small_meadow;

constexpr double kNow = 1.0e9;  // the small meadow's wall clock

// The count grows with the aspect, yet slot i is identical in each layout that has it, so peers
// with different windows agree on the sheep they share. The 18 slots of the 4:3 view are the first
// 18 of both larger layouts.
TEST_F(FlockTest, SlotCountsFollowTheAspectAndAgree) {
  const std::vector<FlockSlot> wide = slot_layout(f, 16.0f / 9.0f);
  const std::vector<FlockSlot> classic = slot_layout(f, 4.0f / 3.0f);
  const std::vector<FlockSlot> ultra = slot_layout(f, 32.0f / 9.0f);
  EXPECT_EQ(wide.size(), 24u);
  EXPECT_EQ(classic.size(), 18u);
  EXPECT_EQ(ultra.size(), 49u);
  for (std::size_t i = 0; i < 18; ++i) {
    EXPECT_EQ(wide[i], classic[i]) << i;
    EXPECT_EQ(ultra[i], classic[i]) << i;
  }
  EXPECT_EQ(wide[0].roam, 1.22f);
  EXPECT_EQ(wide[0].id, 0u);
  for (const FlockSlot& s : ultra) {
    EXPECT_GE(s.roam, 0.25f);
    EXPECT_LE(s.roam, 1.22f);
    EXPECT_LT(s.centre.z, -12.0f);
    // Among the 49 slots this expects flags on ids 3, 8, 12, 21, 34 and 47; the remainder rule
    // supplies 8, 21, 34 and 47.
    EXPECT_EQ(s.flag, s.id == 3 || s.id == 12 || s.id % 13 == 8) << s.id;
  }
  // A new clear stamp lays out a new flock.
  f.record.clear_stamp = testing::stamp(3);
  EXPECT_NE(slot_layout(f, 16.0f / 9.0f)[1], wide[1]);
}

// An aspect that is not a number falls back to one slot, and an infinite one stops at 56, the
// number of slot ids a flock record can carry (0 to 55). A meadow of 0 by 0 has to get through a
// whole step with that single slot.
TEST_F(FlockTest, AMeadowWithoutAreaLinkedToAFlockStepsWithOneSlot) {
  EXPECT_EQ(slot_layout(f, std::numeric_limits<float>::quiet_NaN()).size(), 1u);
  EXPECT_EQ(slot_layout(f, std::numeric_limits<float>::infinity()).size(), 56u);
  Simulation m = new_simulation(0.0f, 0.0f, scene::scene_preset("golden"), 1);
  m.clock = std::make_shared<FixedClock>(kNow);
  m.random_source = &random;
  members::MemberTable table;
  table.flock = flock;
  members::sync_members(m, table);
  step(m, 0.02f);
  EXPECT_EQ(m.slots.size(), 1u);
}

class Linked : public FlockTest {
 protected:
  // The initializer of m runs before this body, so the meadow is complete when the flock is
  // attached. The flock has to be attached before the step, or the step would have nothing to lay
  // out. The random source belongs to the base fixture and therefore outlives m.
  Linked() {
    members::MemberTable table;
    table.flock = flock;
    members::sync_members(m, table);
    m.random_source = &random;
    step(m, 0.02f);  // the first step lays the flock out
  }
  // The flock phase alone, as the step runs it.
  void phase() {
    // flock_phase expects a current shared_time and a held lock, so both are prepared here on each
    // call.
    m.shared_time = shared_now(m);
    const std::lock_guard lock(f.mutex);
    flock_phase(m, f);
  }
  // Puts an event straight into the incoming queue, as if a peer had sent it. The sequence number
  // is raised before it is stored, so successive events carry rising numbers, and age moves the
  // event's time back from kNow. A new nonce keeps two pulses of equal content distinct.
  void pulse(PulseKind kind, std::uint64_t key, std::int64_t detail, std::optional<Cast> cast = std::nullopt,
             double age = 0.0, std::uint64_t generation = 0) {
    const std::lock_guard lock(f.mutex);
    Pulse p;
    p.kind = kind;
    p.key = key;
    p.detail = detail;
    p.cast = cast;
    p.generation = generation;
    p.nonce = new_uuid_v4(random);
    f.pulse_seq += 1;
    f.incoming.push_back(PulseEvent{f.pulse_seq, kNow - age, p});
  }
  // Finds a sheep by slot id, since its index in m.sheep need not equal that id. When no sheep has
  // the slot the result is m.sheep.size(), which must not be used as an index.
  std::size_t slot_sheep(std::uint64_t id) const {
    for (std::size_t i = 0; i < m.sheep.size(); ++i) {
      if (m.sheep[i].slot && m.sheep[i].slot->id == id) return i;
    }
    return m.sheep.size();
  }
  Simulation m = small_meadow();
};

TEST_F(Linked, TheFirstStepLaysOutSlotsCloudsAndSheep) {
  EXPECT_TRUE(m.flock_synced);
  EXPECT_EQ(m.slots.size(), 24u);
  ASSERT_EQ(m.clouds.size(), 16u);
  ASSERT_EQ(m.cloud_lanes.size(), 16u);
  for (std::size_t k = 0; k < 16; ++k) {
    // Each cloud stays inside its own band of 32.5 units, clear of the band's edges: cloud 0 lies
    // between 5.85 and 26.65, cloud 15 between 493.35 and 514.15.
    EXPECT_GE(m.cloud_lanes[k], (0.18f + k) * 32.5f);
    EXPECT_LE(m.cloud_lanes[k], (0.82f + k) * 32.5f);
  }
  ASSERT_EQ(m.sheep.size(), 24u);
  for (const Sheep& s : m.sheep) {
    ASSERT_TRUE(s.slot);
    ASSERT_TRUE(s.entrance);
    // Not live yet: the drop waits for the 1.5 s settle time.
    EXPECT_GE(*s.entrance, m.settle_until + 0.24);
  }
  EXPECT_EQ(m.settle_until, 1.5);
  EXPECT_GT(m.busy_until, m.settle_until);
  // The clouds are the flock's: another meadow of another size builds the same ones.
  Simulation other = new_simulation(1440.0f, 1080.0f, scene::scene_preset("golden"), 99);
  other.clock = m.clock;
  other.flock = flock;
  step(other, 0.02f);
  ASSERT_EQ(other.clouds.size(), 16u);
  for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(other.clouds[k].puffs, m.clouds[k].puffs) << k;
  EXPECT_EQ(other.cloud_lanes, m.cloud_lanes);
}

TEST_F(Linked, PulsesArePlayedOnce) {
  const std::size_t i = slot_sheep(5);
  ASSERT_LT(i, m.sheep.size());
  // The first step left this sheep waiting to drop in; without its entrance it counts as already
  // standing in the meadow when the hop arrives.
  m.sheep[i].entrance.reset();
  struct Case {
    const char* name;
    double age;
    std::uint64_t generation;
    bool hops;
  };
  const Case cases[] = {
      {"a fresh hop", 0.5, 0, true},
      {"two seconds old", 2.0, 0, false},
      {"of another generation", 0.0, testing::stamp(9), false},
  };
  for (const Case& c : cases) {
    m.sheep[i].hop_speed = 0.0f;
    pulse(PulseKind::Hop, 5, 0, std::nullopt, c.age, c.generation);
    phase();
    EXPECT_EQ(m.sheep[i].hop_speed, c.hops ? 1.1f : 0.0f) << c.name;
    // The speed is zeroed before the second phase, so a replay of the same pulse would show up as
    // 1.1 again.
    m.sheep[i].hop_speed = 0.0f;
    phase();
    EXPECT_EQ(m.sheep[i].hop_speed, 0.0f) << c.name << ": played again";
  }
  // A pluck takes effect like the pointer's own.
  const float before = m.clouds[2].puffs[0].goal_radius;
  pulse(PulseKind::Pluck, 2, 0);
  phase();
  EXPECT_LT(m.clouds[2].puffs[0].goal_radius, before);
}

TEST_F(Linked, CastsFallAsRemoteTufts) {
  const Cast cast{Uuid{1}, {0.0f, -20.0f}, {0.1f, 0.2f}, 3.0f, 1.0f};
  pulse(PulseKind::Cast, 3, 0, cast);
  phase();
  ASSERT_EQ(m.tufts.size(), 1u);
  const Tuft& t = m.tufts[0];
  EXPECT_TRUE(t.remote);
  EXPECT_EQ(t.cloud, m.clouds[3].id);
  // The start point is given in units of the viewport's height, with x measured from the middle:
  // 960 + 108 gives 1068, and 0.2 * 1080 gives 216.
  EXPECT_EQ(t.pos, (Vec2{960.0f + 0.1f * 1080.0f, 0.2f * 1080.0f}));
  // The meadow's own cast, one off the placing area and one for no cloud are skipped.
  m.own_cast_token = Uuid{2};
  // All three are queued before one phase, so the unchanged count covers them together. The first
  // carries the meadow's own token, and the second lands at z -5, nearer than the area's edge at
  // -6.
  pulse(PulseKind::Cast, 3, 0, Cast{Uuid{2}, {0.0f, -20.0f}, {0.1f, 0.2f}, 3.0f, 1.0f});
  pulse(PulseKind::Cast, 3, 0, Cast{Uuid{3}, {0.0f, -5.0f}, {0.1f, 0.2f}, 3.0f, 1.0f});
  // This is the cast that was accepted above with only the key changed: 16 clouds have keys 0 to
  // 15, so 16 names none.
  pulse(PulseKind::Cast, 16, 0, cast);
  phase();
  EXPECT_EQ(m.tufts.size(), 1u);
}

TEST_F(Linked, MergedChangesRebuildTheSharedSheep) {
  const std::size_t i = slot_sheep(6);
  {
    const std::lock_guard lock(f.mutex);
    set_entry(f, 6, 1, false);  // happy
    set_entry(f, 7, kNoSheepState, true);
  }
  phase();
  EXPECT_EQ(m.sheep[i].hop_speed, 1.25f);
  EXPECT_EQ(m.sheep[i].extra_hops, 2);
  EXPECT_EQ(m.sheep[i].state_code, 1);
  EXPECT_TRUE(m.sheep[slot_sheep(7)].leaving);
  // Happy again: no second hop.
  m.sheep[i].hop_speed = 0.0f;
  {
    const std::lock_guard lock(f.mutex);
    // Writing the same state again still gives the entry a newer stamp, so this shows that the hop
    // follows a change of state and not a change of stamp.
    set_entry(f, 6, 1, false);
  }
  phase();
  EXPECT_EQ(m.sheep[i].hop_speed, 0.0f);
  // A placed sheep in view appears, one behind the camera does not.
  {
    const std::lock_guard lock(f.mutex);
    // Both points lie inside the placing area and enter the record. Only the meadow's view decides
    // that one of them gets no sheep.
    ASSERT_TRUE(place_sheep(f, 0.0f, -20.0f));
    ASSERT_TRUE(place_sheep(f, 150.0f, -7.0f));
  }
  phase();
  int placed = 0;
  for (const Sheep& s : m.sheep) placed += s.slot && s.slot->id >= kFirstPlacedId ? 1 : 0;
  EXPECT_EQ(placed, 1);
}

TEST_F(Linked, GoingLiveResyncsAndDropsThePull) {
  m.pull = 1;
  m.tufts.push_back(Tuft{});
  // Moves the scene clock on from the first step, so that the new settle time of 10.0 can be told
  // from the old 1.5.
  m.scene_time = 10.0;
  {
    const std::lock_guard lock(f.mutex);
    go_live(f, 0);
  }
  phase();
  EXPECT_FALSE(m.pull);
  EXPECT_TRUE(m.tufts.empty());
  EXPECT_EQ(m.settle_until, 10.0);
  for (const Sheep& s : m.sheep) {
    ASSERT_TRUE(s.entrance);
    EXPECT_GE(*s.entrance, 10.24);
  }
}

TEST(FlockPath, TheSameItemTimeAndStateGiveTheSameWalk) {
  FlockSlot item{.id = 0, .centre = {2.0f, -20.0f}, .seed = 77, .offset = 0.4f, .roam = 1.0f, .flag = false};
  // Tired: standing at the centre, facing 3 * offset.
  const shared::PathSample tired = shared::flock_path_at(item, 500.0, 3);
  EXPECT_EQ(tired.pos, item.centre);
  EXPECT_FALSE(tired.moving);
  EXPECT_FLOAT_EQ(std::atan2(tired.dir.y, tired.dir.x), 1.2f);
  // Calm legs last 8 * offset + 12 s; each starts where the last ended.
  const double leg = 8.0 * 0.4f + 12.0;
  // With offset 0.4 a leg lasts 15.2 s and leg n starts at (n - 0.4) * 15.2, so the first boundary
  // tested is 9.12 s. Sampling a microsecond either side shows that the sheep does not jump there.
  for (int n = 1; n < 5; ++n) {
    const double start = (n - 0.4f) * leg;
    const shared::PathSample end = shared::flock_path_at(item, start - 1e-6, 0);
    const shared::PathSample begin = shared::flock_path_at(item, start + 1e-6, 0);
    EXPECT_NEAR(end.pos.x, begin.pos.x, 1e-3) << n;
    EXPECT_NEAR(end.pos.z, begin.pos.z, 1e-3) << n;
    EXPECT_LE(std::fabs(begin.pos.z - item.centre.z), 1.0f + 1e-4f);
  }
  // A leg shorter than 0.6 s of walking still takes 0.6 s.
  item.roam = 0.05f;
  const double start = (3 - 0.4f) * leg;
  const shared::PathSample a = shared::flock_path_at(item, start, 0);
  const shared::PathSample mid = shared::flock_path_at(item, start + 0.3, 0);
  const shared::PathSample done = shared::flock_path_at(item, start + 0.61, 0);
  EXPECT_TRUE(mid.moving);
  EXPECT_FALSE(done.moving);
  // Here dir is the whole displacement of the leg and not a unit vector, so 0.3 s into a walk of
  // 0.6 s the sheep has covered half of it.
  EXPECT_NEAR(mid.pos.x, a.pos.x + 0.5f * mid.dir.x, 1e-5);
  // Busy: a new goal every 2.5 s at 1.2 units per second.
  EXPECT_NE(shared::flock_path_at(item, 100.0, 4).pos, shared::flock_path_at(item, 102.5, 4).pos);
}

TEST(CachedHomeSpot, RecomputesOnlyForANewPresenceOrPeriod) {
  Simulation m = small_meadow();
  const GroundPoint marker{9.0f, -9.0f};
  // The marker is planted in the cache and is no computed spot, so getting it back proves that the
  // matching presence and period were served from the cache.
  m.member_paths["ann"] = MemberPathEntry{0, 41, marker};
  EXPECT_EQ(shared::cached_home_spot(m, "ann", 0, 41), marker);
  EXPECT_EQ(shared::cached_home_spot(m, "ann", 1, 41), members::home_spot("ann", true, 41, false));
  EXPECT_EQ(shared::cached_home_spot(m, "ann", 1, 42), members::home_spot("ann", true, 42, false));
  // The recomputed spot replaces the entry under its new period, so one member keeps one entry.
  EXPECT_EQ(m.member_paths.at("ann").period, 42);
  EXPECT_EQ(shared::cached_home_spot(m, "ann", 2, -1), members::home_spot("ann", false, -1, false));
}

}  // namespace
}  // namespace grazeling_core::simulation
