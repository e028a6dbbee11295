/*
 * Drives pointer gestures on small hand-built meadows and checks the meadow's state and the pulses
 * left in the linked flock. The pull tests grab a cloud's middle puff, move beyond the tear reach
 * and release, so a tuft goes from tugged to carried to falling or returning. The press tests put
 * one sheep on the ground and click on or near it. Without a flock the meadow changes its own
 * clouds and sheep; with one it sends pulses and waits for them to come back in a later step. Most
 * tests call the pointer functions directly, and those that need time to pass use `play`.
 */
#include "core/simulation/pointer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <variant>

#include "core/simulation/flock.h"
#include "core/simulation/testing/gestures.h"
#include "core/simulation/testing/small_meadow.h"
#include "core/simulation/view_queries.h"
#include "core/testing/fixed_random.h"

namespace grazeling_core::simulation {
namespace {

using testing::Act;
using testing::add_sheep;
using testing::Gesture;
using testing::ground_at;
using testing::on_screen;
using testing::play;
using testing::small_meadow;

constexpr float kCloudX = 960.0f;
constexpr float kCloudY = 170.0f;  // pixels

// A still, ripe cloud of `puffs` puffs of radius 4.5 in a row, each giving a tuft of size 2.7.
Cloud row_cloud(Simulation& m, std::size_t puffs) {
  // The id is drawn from the meadow's own counter, so that the hover and a returning tuft can
  // refer to this cloud by id.
  Cloud c;
  c.id = ++m.next_id;
  c.x = kCloudX;
  c.y = kCloudY;
  c.size = 30.0f;
  for (std::size_t i = 0; i < puffs; ++i) {
    // Centres the row on the cloud: seven puffs sit at x = -9, -6, ... 9 with index 3 at 0, while
    // ten puffs have no puff at 0 and index 5 sits at 1.5.
    const float x = 3.0f * (static_cast<float>(i) - static_cast<float>(puffs - 1) / 2.0f);
    c.puffs.push_back({.x = x, .y = -3.0f, .radius = 4.5f, .rest_radius = 4.5f, .goal_radius = 4.5f});
  }
  return c;
}

// The middle puff's centre on screen: where a press grabs it.
Vec2 grab_point(const Simulation& m) {
  // Needs a cloud at index 0 with at least one puff. Puff offsets are in cloud units, hence the
  // scale to pixels.
  const Cloud& c = m.clouds[0];
  const Puff& p = c.puffs[c.puffs.size() / 2];
  const float s = scene_scale(m);
  return {c.x + p.x * s, c.y + p.y * s};
}

// Counts what is still queued in `incoming`. It takes the flock's mutex itself, so the tests call
// it before they take that lock.
int pulses_of(Flock& flock, PulseKind kind) {
  const std::lock_guard lock(flock.mutex);
  int n = 0;
  for (const PulseEvent& e : flock.incoming) n += e.pulse.kind == kind ? 1 : 0;
  return n;
}

// Links the meadow to `flock` as if the flock's layout had already been taken in, so that
// the step keeps the test's own clouds and adds no slot sheep.
void link_synced(Simulation& m, const std::shared_ptr<Flock>& flock, RandomSource& random) {
  m.flock = flock;
  m.random_source = &random;
  m.flock_synced = true;
  const std::lock_guard lock(flock->mutex);
  // The counters are copied under the lock as one consistent set. Were one of them behind the
  // flock's, the next step would see a change to take in and could replace the cloud the test has
  // set up.
  m.seen_clear_stamp = flock->record.clear_stamp;
  m.seen_revision = flock->revision;
  m.seen_live_count = flock->live_count;
  m.seen_pause_count = flock->pause_count;
  // Pulses up to this number count as already played; a pulse sent by the test gets a higher one
  // and is still picked up.
  m.seen_pulse = flock->pulse_seq;
}

// A meadow with one cloud of seven puffs, so the grabbed puff has index 3. The flock exists in
// each test but stays unconnected until `link` is called.
class Pull : public ::testing::Test {
 protected:
  Pull() {
    m.clouds.push_back(row_cloud(m, 7));
    grab = grab_point(m);
  }
  void link() { link_synced(m, flock, random); }
  // Uses `at`, so a missing tuft throws and fails the test instead of reading past the end.
  const Tuft& tuft() const { return m.tufts.at(0); }

  Simulation m = small_meadow();
  // Must be declared before `flock`, whose initializer uses it: members are initialised in
  // declaration order.
  grazeling_core::testing::FixedRandom random = grazeling_core::testing::FixedRandom::then_stream({7, 0, 0, 0});
  std::shared_ptr<Flock> flock = new_flock("abc", std::nullopt, random);
  Vec2 grab;
};

TEST_F(Pull, PressOnARipeCloudStartsATuggedTuft) {
  // A start value other than zero shows that the tuft takes the current serial, 4, and that the
  // counter then moves on to 5.
  m.tuft_serial = 4;
  ASSERT_TRUE(pointer_down(m, grab.x, grab.y));
  ASSERT_EQ(m.tufts.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<TuftTugged>(tuft().state));
  EXPECT_EQ(tuft().serial, 4u);
  EXPECT_EQ(m.tuft_serial, 5u);
  EXPECT_EQ(m.pull, 4u);
  EXPECT_EQ(tuft().puff, 3u);
  EXPECT_EQ(tuft().size, 2.7f);
  EXPECT_EQ(m.hover, (Hover{HoverKind::Cloud, m.clouds[0].id}));
  EXPECT_FALSE(tuft().merge);
  // A second press while pulling is refused and leaves the pull alone.
  EXPECT_FALSE(pointer_down(m, grab.x + 20.0f, grab.y));
  EXPECT_EQ(m.tufts.size(), 1u);
  EXPECT_EQ(m.pull, 4u);
}

TEST(PullTear, BeyondTheReachOfItsSize) {
  // 2.4 * 2.7 + 3.5 cloud units: 99.8 pixels in a view 1000 pixels high.
  static const Simulation tall = [] {
    // Built once and copied for each distance. The default clouds and sheep are removed so that
    // the row cloud has index 0 and nothing else can take the press.
    Simulation m = new_simulation(1600.0f, 1000.0f, scene::scene_preset("golden"), 1);
    m.clouds.clear();
    m.sheep.clear();
    return m;
  }();
  // The reach is 2.4 * 2.7 + 3.5 = 9.98 units, at 10 pixels a unit here, so the two distances lie
  // 0.1 pixel to either side of it.
  for (const auto& [distance, torn] : {std::pair{99.7f, false}, std::pair{99.9f, true}}) {
    Simulation m = tall;
    m.clouds.push_back(row_cloud(m, 7));
    const Vec2 g = grab_point(m);
    ASSERT_TRUE(pointer_down(m, g.x, g.y));
    // Taken after the press, so the comparison below covers the tear test alone: a tug within
    // reach must leave the cloud untouched.
    const Cloud before = m.clouds[0];
    update_pull(m, 0, 0, g.x, g.y + distance);
    EXPECT_EQ(std::holds_alternative<TuftCarried>(m.tufts[0].state), torn) << distance;
    EXPECT_EQ(m.tufts[0].merge, torn) << distance;
    if (!torn) {
      EXPECT_EQ(m.clouds[0], before);
      continue;
    }
    // The grabbed puff shrinks, and every puff is kicked.
    const float r = 4.5f;
    // The area lost is 0.8 of the tuft's: 20.25 - 0.8 * 7.29 = 14.418, so the radius goal drops
    // from 4.5 to about 3.80.
    EXPECT_EQ(m.clouds[0].puffs[3].goal_radius, std::sqrt(r * r - 0.8f * 2.7f * 2.7f));
    for (std::size_t i = 0; i < 7; ++i) EXPECT_NE(m.clouds[0].puffs[i].radius_speed, 0.0f) << i;
  }
}

TEST_F(Pull, ReleaseFallsOrReturns) {
  const float s = scene_scale(m);
  const float w = m.viewport.x;
  const float h = m.viewport.y;
  struct Case {
    const char* name;
    Vec2 release;
    bool sky_only;  // a camera so high that no ground lies within reach
    bool falls;
  };
  // The second and third cases differ by one pixel of height. Their sideways offset of 150 pixels
  // is already beyond the tear reach, so only the height rule separates falling from returning.
  const Case cases[] = {
      {"well below the cloud over the ground", {900.0f, 0.7f * h}, false, true},
      {"exactly six units below the grab point", {grab.x + 150.0f, grab.y + 6.0f * s}, false, false},
      {"just over six units below", {grab.x + 150.0f, grab.y + 6.0f * s + 1.0f}, false, true},
      {"one pixel beyond the right edge", {w + 1.0f, 0.7f * h}, false, false},
      {"on the right edge", {w, 0.7f * h}, false, true},
      {"with no ground in reach", {900.0f, 0.7f * h}, true, false},
  };
  for (const Case& c : cases) {
    Simulation t = m;
    // Changed on the copy only, so the later cases keep the normal camera.
    if (c.sky_only) t.look.eye.y += 400.0f;
    ASSERT_TRUE(pointer_down(t, grab.x, grab.y)) << c.name;
    // No move comes between press and release, so `pointer_up` has to apply the tear test at the
    // release point itself before it decides where the tuft goes.
    pointer_up(t, c.release.x, c.release.y);
    EXPECT_FALSE(t.pull) << c.name;
    ASSERT_EQ(t.tufts.size(), 1u) << c.name;
    EXPECT_EQ(std::holds_alternative<TuftFalling>(t.tufts[0].state), c.falls) << c.name;
    EXPECT_EQ(std::holds_alternative<TuftReturning>(t.tufts[0].state), !c.falls) << c.name;
  }
  // At x / width = 1 the search starts at u = 0.94.
  Simulation edge = m;
  // The release at the right edge counts as over the ground, but its landing point is looked up a
  // little further inside the view.
  pointer_down(edge, grab.x, grab.y);
  pointer_up(edge, w, 0.7f * h);
  EXPECT_EQ(std::get<TuftFalling>(edge.tufts[0].state).ground,
            *scene::screen_to_ground(edge.look, 0.94f, 0.7f));
}

TEST_F(Pull, CancelSendsATornTuftBack) {
  pointer_down(m, grab.x, grab.y);
  // 300 pixels is well beyond the reach, so the tuft is already carried when the pointer is lost.
  // It must head back to the cloud's id, not fall where it was.
  update_pull(m, 0, 0, grab.x, grab.y + 300.0f);
  pointer_cancel(m);
  EXPECT_FALSE(m.pull);
  EXPECT_FALSE(m.pointer_present);
  EXPECT_EQ(std::get<TuftReturning>(tuft().state).cloud, m.clouds[0].id);
}

TEST_F(Pull, AGestureFromCloudToSheep) {
  const Gesture script[] = {
      {0.0, Act::Move, grab},
      {0.1, Act::Down, grab},
      {0.2, Act::Move, {grab.x, grab.y + 60.0f}},
      {0.3, Act::Move, {grab.x - 100.0f, 500.0f}},
      {0.4, Act::Move, {grab.x - 200.0f, 760.0f}},
      {0.8, Act::Up, {grab.x - 200.0f, 760.0f}},
  };
  // Stops 0.05 s after the release, while the tuft is still in the air and no sheep exists yet.
  play(m, script, 0.85);
  // Torn on the way down by the step's own tear test; the grabbed puff shrinks.
  ASSERT_EQ(m.tufts.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<TuftFalling>(tuft().state));
  EXPECT_LT(m.clouds[0].puffs[3].goal_radius, 4.5f);
  EXPECT_TRUE(m.sheep.empty());
  // Runs on without input until the tuft has landed and turned into a sheep.
  play(m, {}, 3.0);
  EXPECT_TRUE(m.tufts.empty());
  ASSERT_EQ(m.sheep.size(), 1u);
  EXPECT_FALSE(m.sheep[0].owner);
  // The sheep must stand under the release point, with no owner, since no flock or member took
  // part.
  const GroundPoint landing = ground_at(m, (grab.x - 200.0f) / m.viewport.x, 760.0f / m.viewport.y);
  EXPECT_EQ(m.sheep[0].pos, landing);
}

TEST_F(Pull, WithAFlockTheFlockDecides) {
  link();
  // Taken before the press: neither the press nor the tear may change a linked meadow's cloud
  // directly.
  const Cloud before = m.clouds[0];
  pointer_down(m, grab.x, grab.y);
  update_pull(m, 0, 0, grab.x, grab.y + 300.0f);
  // One pluck pulse and no local change: the pluck comes back through the pulse loop.
  EXPECT_EQ(pulses_of(*flock, PulseKind::Pluck), 1);
  EXPECT_EQ(m.clouds[0], before);
  {
    const std::lock_guard lock(flock->mutex);
    // The detail of a pluck is the index of the grabbed puff, the middle one of seven.
    EXPECT_EQ(flock->incoming.back().pulse.detail, 3);
  }
  pointer_up(m, 900.0f, 0.7f * m.viewport.y);
  ASSERT_TRUE(std::holds_alternative<TuftFalling>(tuft().state));
  EXPECT_EQ(pulses_of(*flock, PulseKind::Cast), 1);
  {
    const std::lock_guard lock(flock->mutex);
    const std::optional<Cast>& cast = flock->incoming.back().pulse.cast;
    ASSERT_TRUE(cast);
    // The meadow remembers the id of its own cast, so it can tell that cast from others when the
    // pulse comes back.
    EXPECT_EQ(m.own_cast_token, cast->id);
    EXPECT_EQ(cast->radius, 2.7f);
    const Vec3 p = std::get<TuftFalling>(tuft().state).ground;
    // A cast carries only x and z of the landing point; the height is left out.
    EXPECT_EQ(cast->point, (std::array<float, 2>{p.x, p.z}));
  }
  play(m, {}, 3.0);
  // The landing is the flock's: a placed entry, whose sheep comes back as a shared one.
  std::uint64_t placed = 0;
  {
    const std::lock_guard lock(flock->mutex);
    ASSERT_EQ(flock->record.entries.size(), 1u);
    placed = flock->record.entries.begin()->first;
  }
  // Entries made by a cast take ids from `kFirstPlacedId` upwards, which sets them apart from the
  // other slots.
  EXPECT_GE(placed, kFirstPlacedId);
  ASSERT_EQ(m.sheep.size(), 1u);
  ASSERT_TRUE(m.sheep[0].slot);
  EXPECT_EQ(m.sheep[0].slot->id, placed);
  // The pluck came back through the pulse loop.
  EXPECT_LT(m.clouds[0].puffs[3].goal_radius, 4.5f);
}

TEST_F(Pull, AReturningTuftMergesOnlyWithoutAFlock) {
  struct Case {
    const char* name;
    std::size_t puffs;
    bool linked;
    std::size_t after;
    bool grown;
  };
  // Eleven puffs are the limit: below it a merging tuft becomes a puff of its own, at the limit it
  // enlarges an existing one.
  const Case cases[] = {
      {"ten puffs gain an eleventh", 10, false, 11, false},
      {"eleven puffs grow the nearest", 11, false, 11, true},
      {"a linked meadow leaves the cloud to the flock", 10, true, 10, false},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh meadow because the number of puffs differs; the fixture's cloud
    // always has seven.
    Simulation t = small_meadow();
    t.clouds.push_back(row_cloud(t, c.puffs));
    if (c.linked) link_synced(t, flock, random);
    const Vec2 g = grab_point(t);
    const Gesture script[] = {
        {0.0, Act::Down, g},
        // Torn off and carried to the right, away from the puff it came from.
        {0.05, Act::Move, {g.x + 100.0f, g.y + 300.0f}},
        {0.3, Act::Up, {g.x + 100.0f, g.y + 30.0f}},  // too high to fall
    };
    // Four seconds leave time for the tuft to fly back and merge after the release at 0.3 s.
    play(t, script, 4.0);
    EXPECT_TRUE(t.tufts.empty()) << c.name;
    EXPECT_EQ(t.clouds[0].puffs.size(), c.after) << c.name;
    bool grown = false;
    // The added eleventh puff is checked as well, so in the first case its own rest radius must
    // not exceed 4.5 either.
    for (const Puff& p : t.clouds[0].puffs) grown = grown || p.rest_radius > 4.5f;
    EXPECT_EQ(grown, c.grown) << c.name;
  }
}

// A meadow with a single sheep at index `i`. Tests copy `m` freely, as the index and the sheep's
// id stay valid in the copy.
class Press : public ::testing::Test {
 protected:
  Press() {
    m.random_source = &random;
    at = ground_at(m, 0.5f, 0.72f);
    i = add_sheep(m, at);
    point = on_screen(m, at).point;
    // Moves the point up from where the sheep touches the ground onto its body; `k` scales the
    // shift with the sheep's distance.
    point.y -= 0.45f * on_screen(m, at).k;
  }
  Simulation m = small_meadow();
  grazeling_core::testing::FixedRandom random = grazeling_core::testing::FixedRandom::then_stream({7, 0, 0, 0});
  GroundPoint at;
  std::size_t i = 0;
  Vec2 point;
};

// A press close to the sheep under the hover still counts as a press on it: 5 pixels beside its
// box is taken, 7 is not. The hover must be set first, as it names the sheep that gets this
// margin.
TEST_F(Press, BesideTheHoveredSheep) {
  set_pointer(m, point);
  ASSERT_EQ(m.hover, (Hover{HoverKind::Sheep, m.sheep[i].id}));
  const Box box = *cloud_bounds(m, HoverKind::Sheep, m.sheep[i].id);
  const float y = (box.top + box.bottom) / 2.0f;
  Simulation beside = m;
  EXPECT_TRUE(pointer_down(beside, box.right + 5.0f, y));
  EXPECT_EQ(beside.held_sheep, m.sheep[i].id);
  Simulation off = m;
  EXPECT_FALSE(pointer_down(off, box.right + 7.0f, y));
  EXPECT_FALSE(off.held_sheep);
  // A refused press still leaves the pointer marked as being over the view.
  EXPECT_TRUE(off.pointer_present);
}

TEST_F(Press, ATapHopsOnlyWithTheRing) {
  struct Case {
    const char* name;
    bool ring;
    bool linked;
    bool slot;       // a shared flock sheep
    bool member;     // the local member's own sheep in a pasture
    float hop_speed;
    int hop_pulses;
    std::int64_t detail;
  };
  // Without the ring only the member's own sheep reacts, already at the press and with speed 1.2.
  // With the ring the tap makes it hop at 1.1, and a pulse goes out only if a flock is linked and
  // the sheep is known to it.
  const Case cases[] = {
      {"no ring: an own sheep stays still", false, false, false, false, 0.0f, 0, 0},
      {"no ring: the member's sheep hops at the press", false, true, false, true, 1.2f, 0, 0},
      {"ring: an own sheep hops", true, false, false, false, 1.1f, 0, 0},
      {"ring and flock: a slot sheep hops and pulses", true, true, true, false, 1.1f, 1, 0},
      {"ring and flock: the member's sheep pulses its name", true, true, false, true, 1.1f, 1, 1},
  };
  for (const Case& c : cases) {
    Simulation t = m;
    grazeling_core::testing::FixedRandom r = grazeling_core::testing::FixedRandom::then_stream({7, 0, 0, 0});
    // A new flock for each case, so that the pulse count starts from zero.
    const std::shared_ptr<Flock> f = new_flock("abc", std::nullopt, r);
    t.ring_attached = c.ring;
    if (c.linked) t.flock = f;
    if (c.slot) t.sheep[i].slot = FlockSlot{.id = 12};
    if (c.member) {
      t.my_id = "me";
      t.sheep[i].owner = "me";
    }
    EXPECT_TRUE(pointer_down(t, point.x, point.y)) << c.name;
    pointer_up(t, point.x, point.y);
    EXPECT_EQ(t.sheep[i].hop_speed, c.hop_speed) << c.name;
    EXPECT_FALSE(t.held_sheep) << c.name;
    EXPECT_EQ(pulses_of(*f, PulseKind::Hop), c.hop_pulses) << c.name;
    // Calling `back` on an empty queue is undefined, so cases without a pulse must stop here.
    if (c.hop_pulses == 0) continue;
    const std::lock_guard lock(f->mutex);
    const Pulse& p = f->incoming.back().pulse;
    EXPECT_EQ(p.detail, c.detail) << c.name;
    // Detail tells how to read the key: 1 means a hash of the member's name, 0 means a slot id,
    // here 12.
    EXPECT_EQ(p.key, c.member ? name_hash("me") : 12u) << c.name;
  }
}

TEST_F(Press, ASheepOfAMemberThisMeadowCannotHoldIsVisitedAndNudged) {
  m.my_id = "me";
  m.sheep[i].owner = "ann";  // "ann" is not among the known members: no hold
  const std::size_t mine = add_sheep(m, ground_at(m, 0.3f, 0.75f));
  m.sheep[mine].owner = "me";
  EXPECT_TRUE(pointer_down(m, point.x, point.y));
  EXPECT_FALSE(m.carried);
  EXPECT_EQ(m.nudge_names, std::vector<std::string>{"ann"});
  // The local member's sheep sets out to meet the pressed one, and the name of the pressed sheep's
  // owner is queued as a nudge.
  ASSERT_TRUE(m.sheep[mine].meeting);
  EXPECT_EQ(m.sheep[mine].meeting->role, 1.0f);
  EXPECT_EQ(m.sheep[mine].partner, "ann");
  // Without a local member a press only nudges.
  Simulation alone = small_meadow();
  const std::size_t j = add_sheep(alone, at);
  alone.sheep[j].owner = "ann";
  EXPECT_TRUE(pointer_down(alone, point.x, point.y));
  EXPECT_EQ(alone.nudge_names, std::vector<std::string>{"ann"});
  EXPECT_FALSE(alone.sheep[j].meeting);
}

// Setting the same point again at time 6 keeps the stamp of 5, so a resting pointer keeps ageing.
// Leaving the view counts as a change and is stamped.
TEST(SetPointer, ChangesAreStampedOnlyWhenThePointerMoves) {
  Simulation m = small_meadow();
  m.scene_time = 5.0;
  set_pointer(m, Vec2{10.0f, 20.0f});
  EXPECT_EQ(m.pointer_changed_at, 5.0);
  m.scene_time = 6.0;
  set_pointer(m, Vec2{10.0f, 20.0f});
  EXPECT_EQ(m.pointer_changed_at, 5.0);
  set_pointer(m, std::nullopt);
  EXPECT_EQ(m.pointer_changed_at, 6.0);
  EXPECT_FALSE(m.pointer_present);
  EXPECT_EQ(m.hover, Hover{});
}

TEST(GuestForwarders, OnlyWithoutAFlock) {
  Simulation m = small_meadow();
  const std::vector<Vec2> icons{{900.0f, 800.0f}};
  // Copied before any guest is added, so both meadows start equal and differ only in the flock
  // link.
  Simulation linked = m;
  linked.flock = new_flock("abc", std::nullopt);
  add_guests(linked, icons);
  EXPECT_TRUE(linked.guests.list.empty());
  add_guests(m, icons);
  EXPECT_EQ(m.guests.list.size(), 1u);
}

}  // namespace
}  // namespace grazeling_core::simulation
