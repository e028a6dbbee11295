/*
 * Checks what a meadow derives from member ids and rows: colours, home spots, detours and periods,
 * then how sync_members turns a table into sheep, visits, drops and rebuilt meadows, and last what
 * a picked sheep does with a mood. The tables are built by hand with rows stamped against the
 * meadow's clock. Several tests sync twice, since those effects show only in the change from one
 * table to the next. Flocks draw from a fixed random stream, so the results repeat.
 */
#include "core/simulation/members.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <set>

#include "core/member_path.h"
#include "core/simulation/flock.h"
#include "core/simulation/member_palette.h"
#include "core/simulation/play_scene.h"
#include "core/simulation/testing/small_meadow.h"
#include "core/testing/fixed_random.h"

namespace grazeling_core::simulation::members {
namespace {

using testing::add_sheep;
using testing::ground_at;
using testing::small_meadow;

constexpr double kNow = 1.0e9;  // the small meadow's wall clock

// A row is fresh unless told otherwise; one updated more than 1500 s before kNow counts as asleep
// whatever its presence says.
CircleMember row(std::string id, Presence presence = Presence::Active, double updated = kNow) {
  CircleMember r;
  r.id = std::move(id);
  r.presence = presence;
  r.updated = updated;
  return r;
}

MemberTable table_of(std::vector<CircleMember> rows, std::optional<std::string> me = std::nullopt) {
  MemberTable t;
  t.rows = std::move(rows);
  t.my_id = std::move(me);
  return t;
}

float gap(GroundPoint a, GroundPoint b) { return distance(a, b); }

TEST(MemberColours, SixDifferentThenRepeats) {
  // Given out of order: sorted, gus comes seventh and is the one that has to share a colour.
  const std::vector<std::string> ids{"gus", "ann", "fay", "bea", "cid", "dot", "eve"};
  const std::map<std::string, Vec3> colours = member_colours(ids);
  ASSERT_EQ(colours.size(), 7u);
  // The first six in ascending order differ; the seventh repeats one of them.
  std::set<std::size_t> used;
  const auto index_of = [](Vec3 c) {
    for (std::size_t i = 0; i < kMemberPalette.size(); ++i) {
      if (kMemberPalette[i] == c) return i;
    }
    return kMemberPalette.size();
  };
  for (const char* id : {"ann", "bea", "cid", "dot", "eve", "fay"}) used.insert(index_of(colours.at(id)));
  EXPECT_EQ(used.size(), 6u);
  EXPECT_LT(index_of(colours.at("gus")), kMemberPalette.size());
  // Order of the input does not matter; the hash decides the first member's colour.
  EXPECT_EQ(member_colours({"eve", "dot", "cid", "bea", "ann", "fay", "gus"}), colours);
  EXPECT_EQ(member_colours({"ann"}).at("ann"), kMemberPalette[mix(salted_hash("ann", 3)) % 6]);
}

TEST(HomeSpot, ThePairRestsNearTheMiddleAndAwayFarOff) {
  struct Case {
    const char* id;
    bool far;
    GroundPoint base;
    float spread;
  };
  // The pair's near bases lie 2.64 apart and each spread is 0.72, so even at the worst the two
  // rest 2.64 - 1.44 = 1.2 apart.
  const Case cases[] = {
      {"iris", false, {1.32f, -14.8f}, 0.72f},
      {"daisy", false, {-1.32f, -14.8f}, 0.72f},
      {"iris", true, hashed_spot("iris", true), 4.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(home_spot(c.id, c.far, -1, true), c.base) << c.id << c.far;
    for (std::int64_t period = 0; period < 40; ++period) {
      const GroundPoint p = home_spot(c.id, c.far, period, true);
      EXPECT_LE(gap(p, c.base), c.spread * 1.0001f) << c.id << " " << period;
      EXPECT_TRUE(is_seen_everywhere(p));
    }
  }
  const GroundPoint far = hashed_spot("iris", true);
  EXPECT_GE(-far.z, 26.0f);
  EXPECT_LE(-far.z, 38.0f);
  // Unlinked, the pair's sheep use their hashed spot like anyone else.
  EXPECT_EQ(home_spot("iris", false, -1, false), hashed_spot("iris", false));
  // Every peer computes the same spot from the id alone.
  EXPECT_EQ(home_spot("ann", false, 12345, true), home_spot("ann", false, 12345, true));
}

TEST(DetourTarget, PassesTheNearestMembersSheepInTheWay) {
  // The walker stands at z -20 and heads for -12. list[3] at -18 is the nearest on the way but has
  // no owner, so it does not count.
  std::vector<Sheep> list(4);
  list[0].pos = {0.0f, -20.0f};
  list[1].pos = {0.0f, -17.0f};  // on the straight path (c = 0)
  list[1].owner = "ann";
  list[2].pos = {0.0f, -15.0f};  // farther along the path
  list[2].owner = "bea";
  list[3].pos = {0.0f, -18.0f};  // nearer, but the meadow's own sheep
  const GroundPoint target{0.0f, -12.0f};
  // Direction (0, 1), normal (-1, 0): c = 0 counts as the positive side.
  EXPECT_EQ(detour_target(list, 0, target), (GroundPoint{1.35f, -17.0f}));
  list[1].pos.x = 0.5f;  // c = -0.5: passed on the side of the path, the other way
  // The path at x 0 runs to the left of the sheep at 0.5, so it is passed on that side, at 0.5 -
  // 1.35 = -0.85.
  EXPECT_EQ(detour_target(list, 0, target), (GroundPoint{0.5f - 1.35f, -17.0f}));
  // A sheep on its way out no longer blocks, which makes bea's at -15 the nearest.
  list[1].leaving = true;
  EXPECT_EQ(detour_target(list, 0, target), (GroundPoint{1.35f, -15.0f}));
  EXPECT_EQ(detour_target(list, 0, {0.0f, -19.8f}), (GroundPoint{0.0f, -19.8f}));  // within 0.3
}

TEST(SyncMembers, EveryRowGetsASheep) {
  Simulation m = small_meadow();
  add_sheep(m, ground_at(m, 0.5f, 0.8f));  // the meadow's own sheep
  // New sheep are appended in row order after the meadow's own, which the indices 1 to 3 below
  // rely on.
  sync_members(m, table_of({row("ann"), row("bea", Presence::Away), row("cid", Presence::Active, kNow - 1501.0)}));
  ASSERT_EQ(m.sheep.size(), 4u);
  const std::map<std::string, Vec3> colours = member_colours({"ann", "bea", "cid"});
  for (std::size_t i = 1; i < 4; ++i) {
    const Sheep& s = m.sheep[i];
    ASSERT_TRUE(s.owner);
    EXPECT_EQ(s.appearance, colours.at(*s.owner));
    EXPECT_FALSE(s.entrance);  // no flock: it fades in
    EXPECT_EQ(s.born, 0.0f);
  }
  const Sheep& ann = m.sheep[1];
  const Sheep& bea = m.sheep[2];
  const Sheep& cid = m.sheep[3];
  EXPECT_EQ(ann.period, member_period("ann", Presence::Active, kNow));
  EXPECT_EQ(ann.pos, home_spot("ann", false, *ann.period, false));
  EXPECT_EQ(bea.pos, home_spot("bea", true, *bea.period, false));
  // A row 1501 s old: asleep, at the near spot without spread.
  EXPECT_EQ(cid.period, -1);
  EXPECT_EQ(cid.mood_look.sleepiness, 1.0f);
  EXPECT_EQ(cid.pos, hashed_spot("cid", false));
  EXPECT_EQ(ann.mood_look.sleepiness, 0.0f);

  // An empty roster sends every member's sheep away; the meadow's own sheep stays.
  sync_members(m, table_of({}));
  // Leaving is only a flag at this point: the sheep are still in the list, so all four indices
  // stay valid.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(m.sheep[i].leaving, i != 0) << i;
}

TEST(SyncMembers, PeriodsTurnOverEvery34Or55Seconds) {
  for (const auto& [presence, length] : {std::pair{Presence::Active, 34.0}, std::pair{Presence::Away, 55.0}}) {
    int changes = 0;
    std::int64_t last = member_period("ann", presence, kNow);
    // The first turn may fall anywhere within a period, yet ten lengths hold ten turns; steps of
    // 0.5 s are far too short to skip one.
    for (double t = kNow; t < kNow + 10 * length; t += 0.5) {
      const std::int64_t p = member_period("ann", presence, t);
      if (p != last) ++changes;
      last = p;
    }
    EXPECT_EQ(changes, 10);
  }
  EXPECT_EQ(member_period("ann", Presence::Asleep, kNow), -1);
}

TEST(SyncMembers, OncePerTableGeneration) {
  Simulation m = small_meadow();
  MemberTable table;
  // replace counts from the table's own 0 to 1 and ignores the generation of what it is given.
  table.replace(table_of({row("ann")}));
  EXPECT_EQ(table.generation, 1u);
  std::optional<std::uint64_t> seen;
  sync_members_if_changed(table, m, seen);
  ASSERT_EQ(m.sheep.size(), 1u);
  // Emptying the list shows whether a sync ran, as that would bring ann's sheep back.
  m.sheep.clear();
  sync_members_if_changed(table, m, seen);
  EXPECT_TRUE(m.sheep.empty());
  table.replace(table_of({row("ann")}));
  sync_members_if_changed(table, m, seen);
  EXPECT_EQ(m.sheep.size(), 1u);
  EXPECT_EQ(seen, 2u);
}

TEST(SyncMembers, FreshNudgesSendTheNudgersSheepOver) {
  struct Case {
    const char* name;
    double age;
    bool seen_before;
    bool visits;
  };
  const Case cases[] = {
      {"a fresh nudge", 10.0, false, true},
      {"older than 120 s", 121.0, false, false},
      {"seen before", 10.0, true, false},
  };
  for (const Case& c : cases) {
    Simulation m = small_meadow();
    MemberTable t = table_of({row("ann"), row("bea")});
    // The first sync makes both sheep, so that the nudge added afterwards finds a sheep to send
    // and one to visit.
    sync_members(m, t);
    if (c.seen_before) m.nudges_seen.insert("n1");
    t.nudges.push_back(CircleNudge{"n1", "ann", "bea", kNow - c.age});
    sync_members(m, t);
    EXPECT_EQ(m.sheep[0].meeting.has_value(), c.visits) << c.name;
    // A nudge that is too old is marked as seen too, though it causes no visit.
    EXPECT_TRUE(m.nudges_seen.contains("n1")) << c.name;
    if (c.visits) {
      EXPECT_EQ(m.sheep[0].meeting->role, 1.0f) << c.name;
    }
  }
}

TEST(SyncMembers, ThePartnerSleepsAndDropsIn) {
  Simulation m = small_meadow();
  sync_members(m, table_of({row("iris"), row("daisy", Presence::Away)}, "iris"));
  // The reference is used only until the next sync, which may grow the list and move the sheep;
  // after that m.sheep[1] is looked up again.
  Sheep& daisy = m.sheep[1];
  EXPECT_EQ(daisy.hop, 0.0f);  // away on arrival: no drop
  // The first appearance as active drops in from above; the own id never does.
  EXPECT_EQ(m.sheep[0].hop, 0.0f);
  sync_members(m, table_of({row("iris"), row("daisy")}, "iris"));
  const Vec3 p = terrain::point_on_terrain(m.sheep[1].pos.x, m.sheep[1].pos.z);
  const float depth = dot(p - m.look.eye, m.look.forward);
  // World units per pixel at the sheep's depth, at most 1. For a width of 1000, depth 10 and
  // tangent 0.5 it is 1 / 100; with a height of 600 the drop then starts 0.52 * 600 * 0.01 = 3.12
  // up.
  const float upp = 1.0f / std::max(m.viewport.x / (2.0f * depth * m.look.tan_half_fov_x), 1.0f);
  EXPECT_EQ(m.sheep[1].hop, 0.52f * m.viewport.y * upp);
  EXPECT_EQ(m.sheep[1].hop_speed, -1.5f);
  EXPECT_EQ(m.sheep[1].state, SheepState::Looking);
  m.sheep[1].meeting = Meeting{};
  sync_members(m, table_of({row("iris"), row("daisy", Presence::Asleep)}, "iris"));
  EXPECT_FALSE(m.sheep[1].meeting);
  EXPECT_EQ(m.sheep[1].hop_speed, 0.0f);
  EXPECT_EQ(m.sheep[1].state, SheepState::Idle);
}

TEST(SyncMembers, ANewFlockLinkRebuildsTheMeadow) {
  Simulation m = small_meadow();
  add_sheep(m, ground_at(m, 0.5f, 0.8f));
  // The tuft, the own sheep and the path for "x" are old contents whose absence afterwards shows
  // that the meadow was rebuilt.
  m.tufts.push_back(Tuft{});
  m.member_paths["x"] = {};
  grazeling_core::testing::FixedRandom random = grazeling_core::testing::FixedRandom::then_stream({7, 0, 0, 0});
  MemberTable t = table_of({row("ann")});
  t.flock = new_flock("abc", std::nullopt, random);
  sync_members(m, t);
  EXPECT_TRUE(m.tufts.empty());
  ASSERT_EQ(m.sheep.size(), 1u);  // only the member's, dropping in
  ASSERT_TRUE(m.sheep[0].entrance);
  EXPECT_EQ(m.settle_until, m.scene_time + 1.5);  // the flock never went live
  EXPECT_GT(m.busy_until, *m.sheep[0].entrance);
  EXPECT_FALSE(m.member_paths.contains("x"));
  // The link goes away again: a meadow of its own, with clouds and sheep.
  t.flock.reset();
  // ann's row is still in the table, so the member's sheep is among those counted below.
  sync_members(m, t);
  EXPECT_FALSE(m.clouds.empty());
  EXPECT_GT(m.sheep.size(), 5u);
}

class SheepAction : public ::testing::Test {
 protected:
  SheepAction() {
    // Indices are kept and not references, since adding the second sheep may move the first.
    own = add_sheep(m, ground_at(m, 0.5f, 0.75f));
    member = add_sheep(m, ground_at(m, 0.3f, 0.75f));
    m.sheep[member].owner = "ann";
    m.clock_override = 50.0;
  }
  void pick(std::size_t i) { m.picked_sheep = m.sheep[i].id; }
  Simulation m = small_meadow();
  std::size_t own = 0;
  std::size_t member = 0;
};

TEST_F(SheepAction, MoodsShowOnThePickedSheep) {
  struct Case {
    Mood mood;
    SheepState state;
    float hop_speed;
  };
  const Case cases[] = {{Mood::Calm, SheepState::Idle, 0.0f},
                        {Mood::Happy, SheepState::Looking, 1.25f},
                        {Mood::Missing, SheepState::Looking, 0.0f},
                        {Mood::Tired, SheepState::Idle, 0.0f},
                        {Mood::Busy, SheepState::SteppingAside, 0.0f}};
  for (const Case& c : cases) {
    // A copy for each mood, so that no case sees the state, hop or cleared pick of the one before.
    Simulation t = m;
    t.picked_sheep = t.sheep[own].id;
    apply_sheep_action(t, c.mood);
    const Sheep& s = t.sheep[own];
    EXPECT_FALSE(t.picked_sheep);
    EXPECT_EQ(s.state, c.state) << static_cast<int>(c.mood);
    EXPECT_EQ(s.hop_speed, c.hop_speed);
    EXPECT_EQ(s.squash, 0.9f);
    EXPECT_EQ(s.state_code, static_cast<std::uint8_t>(c.mood));
    EXPECT_TRUE(t.outgoing.empty());
    if (c.mood == Mood::Missing) {
      EXPECT_EQ(s.missed_at, 50.0);
      EXPECT_EQ(t.busy_until, t.scene_time + 2.6);
    }
    if (c.mood == Mood::Busy) {
      EXPECT_TRUE(s.target);
    }
  }
}

TEST_F(SheepAction, AMembersSheepAsksTheApplication) {
  pick(member);
  apply_sheep_action(m, Mood::Happy);
  ASSERT_EQ(m.outgoing.size(), 1u);
  EXPECT_EQ(std::get<MoodRequest>(m.outgoing[0]).mood, Mood::Happy);
  // The code stays unset: a member's sheep takes its mood colour from the roster row, while the
  // hop below shows at once.
  EXPECT_EQ(m.sheep[member].state_code, kNoStateCode);
  EXPECT_EQ(m.sheep[member].hop_speed, 1.25f);
}

TEST_F(SheepAction, BusyWithNoGoalInViewOnlySquashes) {
  // Far off to the side, where stepping aside finds no goal, so Busy comes down to the squash
  // alone.
  m.sheep[own].pos = {-200.0f, -20.0f};
  pick(own);
  apply_sheep_action(m, Mood::Busy);
  EXPECT_FALSE(m.sheep[own].target);
  EXPECT_EQ(m.sheep[own].state, SheepState::Idle);
  EXPECT_EQ(m.sheep[own].squash, 0.9f);
}

TEST_F(SheepAction, OwnSheepGoBackToTheCloudsAndWriteTheFlock) {
  grazeling_core::testing::FixedRandom random = grazeling_core::testing::FixedRandom::then_stream({7, 0, 0, 0});
  m.flock = new_flock("abc", std::nullopt, random);
  // The slot ties the sheep to entry 4 of the flock record, where both the mood and the departure
  // are written.
  m.sheep[own].slot = FlockSlot{.id = 4};
  pick(own);
  apply_sheep_action(m, Mood::Tired);
  {
    // The braces release the lock before send_picked_back writes to the same record; a std::mutex
    // must not be locked again by the thread that holds it.
    const std::lock_guard lock(m.flock->mutex);
    EXPECT_EQ(m.flock->record.entries.at(4).state, 3);
  }
  pick(member);
  send_picked_back(m);
  EXPECT_TRUE(selected_is_member(m));
  EXPECT_FALSE(m.sheep[member].leaving);
  pick(own);
  EXPECT_FALSE(selected_is_member(m));
  send_picked_back(m);
  EXPECT_FALSE(m.picked_sheep);
  EXPECT_TRUE(m.sheep[own].leaving);
  const std::lock_guard lock(m.flock->mutex);
  // The entry is kept and marked, not erased; at() would throw if it were missing.
  EXPECT_TRUE(m.flock->record.entries.at(4).gone);
}

}  // namespace
}  // namespace grazeling_core::simulation::members
