// Peers agree without talking: meadows of different sizes on one flock, and meadows on two
// flocks that exchange only their records and pulses, show the same slots, clouds and
// sheep at the same ground points at the same shared time, through a scripted minute of
// taps, casts and member changes.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/simulation/flock.h"
#include "core/simulation/flock_record.h"
#include "core/simulation/members.h"
#include "core/simulation/new_simulation.h"
#include "core/simulation/play_scene.h"
#include "core/simulation/pointer.h"
#include "core/simulation/projection.h"
#include "core/simulation/step.h"
#include "core/simulation/testing/digest.h"
#include "core/terrain.h"
#include "core/testing/fixed_random.h"

namespace grazeling_core::simulation {
namespace {

using grazeling_core::testing::FixedRandom;
using members::MemberTable;
using testing::Digest;

constexpr double kStart = 1.8e9;
constexpr float kDt = 1.0f / 60.0f;
constexpr std::size_t kCommonSlots = 18;  // what a 4:3 view lays out

CircleMember row(const std::string& id) {
  CircleMember r;
  r.id = id;
  r.name = id;
  r.updated = kStart + 1000.0;  // stays fresh through the minute
  return r;
}

// What every peer must agree on, per shared sheep: slot sheep by slot id, members' sheep
// by owner. The drop-in height depends on the view and is left out.
std::map<std::string, std::uint64_t> sheep_digests(const Simulation& m) {
  std::map<std::string, std::uint64_t> out;
  for (const Sheep& s : m.sheep) {
    std::string key;
    if (s.slot) {
      if (s.slot->id >= kCommonSlots && s.slot->id < kFirstPlacedId) continue;
      key = "slot " + std::to_string(s.slot->id);
    } else if (s.owner) {
      key = "member " + *s.owner;
    } else {
      key = "own " + std::to_string(s.id);  // a linked meadow keeps none
    }
    Digest d;
    d.add(s.pos);
    d.add(s.heading);
    d.add(s.state_code);
    d.add(s.leaving);
    d.add(s.meeting.has_value());
    if (s.meeting) d.add(*s.meeting);
    d.add(s.partner.has_value());
    d.add(s.mood_look.red);
    out[key] = d.value();
  }
  return out;
}

std::uint64_t layout_digest(const Simulation& m) {
  Digest d;
  for (std::size_t i = 0; i < kCommonSlots && i < m.slots.size(); ++i) d.add(m.slots[i]);
  for (const float lane : m.cloud_lanes) d.add(lane);
  for (const Cloud& c : m.clouds) {
    for (const Puff& p : c.puffs) d.add(p);
  }
  return d.value();
}

// Slot and member sheep everywhere; placed sheep where both views show them.
void expect_agree(const Simulation& a, const Simulation& b, double t, int& placed_in_both) {
  SCOPED_TRACE(::testing::Message() << "at " << t << " s");
  EXPECT_EQ(layout_digest(a), layout_digest(b));
  std::map<std::string, std::uint64_t> da = sheep_digests(a);
  std::map<std::string, std::uint64_t> db = sheep_digests(b);
  for (auto* d : {&da, &db}) {
    for (auto it = d->begin(); it != d->end();) {
      const bool placed = it->first.starts_with("slot ") && std::stoull(it->first.substr(5)) >= kFirstPlacedId;
      const bool in_other = (d == &da ? db : da).contains(it->first);
      if (placed && in_other && d == &da) ++placed_in_both;
      it = placed && !in_other ? d->erase(it) : std::next(it);
    }
  }
  EXPECT_EQ(da, db);
  EXPECT_GE(da.size(), kCommonSlots + 3);  // the common slots and the members' sheep
}

// The screen point at the middle of a sheep's body, or none off screen.
std::optional<Vec2> body_point(const Simulation& m, const Sheep& s) {
  const std::optional<Projection> q =
      project(m.look, m.viewport.x, terrain::point_on_terrain(s.pos.x, s.pos.z));
  if (!q) return std::nullopt;
  return Vec2{q->u * m.viewport.x, q->v * m.viewport.y - 0.45f * q->unit_pixels};
}

const Sheep* sheep_where(const Simulation& m, const std::function<bool(const Sheep&)>& pred) {
  for (const Sheep& s : m.sheep) {
    if (!s.leaving && !s.entrance && pred(s)) return &s;
  }
  return nullptr;
}

// One member's side: its flock, its meadows, its play scene and its member table.
struct Peer {
  Peer(std::string me, std::vector<Vec2> sizes, std::shared_ptr<FixedClock> clock, std::vector<std::uint8_t> id)
      : random(FixedRandom::then_stream(std::move(id), 3)), flock(new_flock("abc", std::nullopt, random)) {
    for (const Vec2 size : sizes) {
      meadows.push_back(new_simulation(size.x, size.y, scene::scene_preset("golden"), 5));
      meadows.back().clock = clock;
      meadows.back().random_source = &random;
      meadows.back().ring_attached = true;
    }
    for (Simulation& m : meadows) list.push_back(&m);
    table.my_id = std::move(me);
    table.flock = flock;
    set_rows({"A", "B", "C"});
  }
  void set_rows(const std::vector<std::string>& ids) {
    MemberTable next = table;
    next.rows.clear();
    for (const std::string& id : ids) next.rows.push_back(row(id));
    table.replace(std::move(next));
    seen.resize(meadows.size());
    for (std::size_t i = 0; i < meadows.size(); ++i) members::sync_members_if_changed(table, meadows[i], seen[i]);
    set_member_names(scene, std::set<std::string>(ids.begin(), ids.end()), list);
  }
  void step_all() {
    flush_play_events(scene, list);
    for (Simulation& m : meadows) step(m, kDt);
  }

  FixedRandom random;
  std::shared_ptr<Flock> flock;
  std::vector<Simulation> meadows;
  std::vector<Simulation*> list;
  PlayScene scene;
  MemberTable table;
  std::vector<std::optional<std::uint64_t>> seen;
};

// Taps member `to`'s sheep in the meadow, when it shows it.
void tap_member(Simulation& m, const std::string& to) {
  const Sheep* s = sheep_where(m, [&](const Sheep& x) { return x.owner == to; });
  ASSERT_TRUE(s);
  const std::optional<Vec2> p = body_point(m, *s);
  ASSERT_TRUE(p);
  ASSERT_TRUE(pointer_down(m, p->x, p->y));
  ASSERT_TRUE(m.carried);
  pointer_up(m, p->x, p->y);
}

// Taps a slot sheep of the common slots.
void tap_slot(Simulation& m) {
  const Sheep* s = sheep_where(m, [](const Sheep& x) { return x.slot && x.slot->id < 6; });
  ASSERT_TRUE(s);
  const std::optional<Vec2> p = body_point(m, *s);
  ASSERT_TRUE(p);
  ASSERT_TRUE(pointer_down(m, p->x, p->y));
  pointer_up(m, p->x, p->y);
}

// A pull on the first shared cloud in view, let go over the ground after `frames` frames.
class Cast {
 public:
  void start(Simulation& m) {
    const float s = scene_scale(m);
    for (const Cloud& c : m.clouds) {
      const Vec2 at{c.x + c.puffs[0].x * s, c.y + c.puffs[0].y * s};
      if (at.x < 200.0f || at.x > m.viewport.x - 200.0f) continue;
      ASSERT_TRUE(pointer_down(m, at.x, at.y));
      grab_ = at;
      frames_ = 0;
      return;
    }
    FAIL() << "no cloud in view";
  }
  // True on the frame the pull was let go.
  bool frame(Simulation& m) {
    if (!m.pull) return false;
    ++frames_;
    const Vec2 drop{0.45f * m.viewport.x, 0.78f * m.viewport.y};
    const float f = std::min(static_cast<float>(frames_) / 20.0f, 1.0f);
    set_pointer(m, Vec2{grab_.x + (drop.x - grab_.x) * f, grab_.y + (drop.y - grab_.y) * f});
    if (frames_ < 30) return false;
    pointer_up(m, drop.x, drop.y);
    return true;
  }

 private:
  Vec2 grab_;
  int frames_ = 0;
};

TEST(SharedMeadow, ThreeViewsOfOneFlockAgree) {
  auto clock = std::make_shared<FixedClock>(kStart);
  Peer peer("A", {{1920.0f, 1080.0f}, {1440.0f, 1080.0f}, {3840.0f, 1080.0f}}, clock, {7, 0, 0, 0});
  std::vector<Simulation>& ms = peer.meadows;
  Cast cast;
  int placed_in_both = 0;
  int casts = 0;
  for (int n = 0; n < 3600; ++n) {
    const double t = n * static_cast<double>(kDt);
    clock->advance(kDt);
    if (n == 240) tap_member(ms[0], "B");
    if (n == 330) tap_member(ms[1], "C");
    if (n == 420) tap_slot(ms[1]);
    // The casting view steps last: what its step writes into the flock (the pluck of a
    // torn tuft, the placed sheep) reaches every view in the same next step.
    if (n == 600 || n == 2000) cast.start(ms[2]);
    if (cast.frame(ms[2])) ++casts;
    if (n == 1200) peer.set_rows({"A", "B", "C", "D"});
    if (n == 1500) tap_member(ms[2], "D");
    if (n == 2400) peer.set_rows({"A", "B", "D"});
    if (::testing::Test::HasFatalFailure()) return;
    peer.step_all();
    if (n % 300 == 299) {
      for (std::size_t i = 1; i < ms.size(); ++i) expect_agree(ms[0], ms[i], t, placed_in_both);
    }
  }
  EXPECT_EQ(casts, 2);
  EXPECT_GT(placed_in_both, 0);
  // The remote views showed the cast falling; the casting view skipped its own echo.
  EXPECT_GE(ms[0].tuft_serial, 2u);
  // The departed member's sheep has risen away everywhere.
  for (const Simulation& m : ms) {
    EXPECT_FALSE(sheep_where(m, [](const Sheep& s) { return s.owner == "C"; }));
    EXPECT_TRUE(sheep_where(m, [](const Sheep& s) { return s.owner == "D"; }));
  }
}

// Hands what each flock's owner would send to the other: the record when due, and pulses.
void exchange(Flock& from, Flock& to, double now) {
  std::vector<std::vector<std::uint8_t>> frames;
  {
    const std::lock_guard lock(from.mutex);
    if (from.pending_send && *from.pending_send <= now) {
      frames.push_back(write_flock_record(from));
      from.pending_send.reset();
    }
    for (auto& f : from.outgoing) frames.push_back(std::move(f));
    from.outgoing.clear();
  }
  const std::lock_guard lock(to.mutex);
  for (const auto& f : frames) read_frame(to, f, now, now);
}

TEST(SharedMeadow, TwoFlocksThatExchangeRecordsAndPulsesAgree) {
  auto clock = std::make_shared<FixedClock>(kStart);
  Peer a("A", {{1920.0f, 1080.0f}}, clock, {7, 0, 0, 0});
  Peer b("B", {{1440.0f, 1080.0f}}, clock, {9, 0, 0, 0});
  for (Peer* p : {&a, &b}) {
    const std::lock_guard lock(p->flock->mutex);
    go_live(*p->flock, 0);
  }
  Simulation& ma = a.meadows[0];
  Simulation& mb = b.meadows[0];
  Cast cast;
  int placed_in_both = 0;
  bool greeted_a = false;
  bool greeted_b = false;
  for (int n = 0; n < 3600; ++n) {
    const double t = n * static_cast<double>(kDt);
    clock->advance(kDt);
    if (n == 240) tap_member(ma, "B");
    if (n == 300) tap_member(mb, "A");  // a tap back within 2.6 s: a greeting
    if (n == 500) tap_slot(mb);
    if (n == 700) cast.start(ma);
    cast.frame(ma);
    if (n == 1200) {
      a.set_rows({"A", "B", "D"});
      b.set_rows({"A", "B", "D"});
    }
    if (::testing::Test::HasFatalFailure()) return;
    // Each side's play events reach the other's meadows through the link.
    for (auto [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
      flush_play_events(from->scene, from->list);
      for (const PlayEvent& e : std::exchange(from->scene.outbox, {})) {
        deliver_play_event(to->scene, e, false, to->list, &to->table);
      }
    }
    exchange(*a.flock, *b.flock, clock->now());
    exchange(*b.flock, *a.flock, clock->now());
    step(ma, kDt);
    step(mb, kDt);
    greeted_a = greeted_a || ma.greeting_flash.has_value();
    greeted_b = greeted_b || mb.greeting_flash.has_value();
    if (n % 300 == 299) expect_agree(ma, mb, t, placed_in_both);
  }
  EXPECT_GT(placed_in_both, 0);
  {
    const std::lock_guard la(a.flock->mutex);
    const std::lock_guard lb(b.flock->mutex);
    EXPECT_EQ(a.flock->record, b.flock->record);
  }
  // B's tap back greeted A's sheep on both sides.
  EXPECT_TRUE(greeted_a);
  EXPECT_TRUE(greeted_b);
}

}  // namespace
}  // namespace grazeling_core::simulation
