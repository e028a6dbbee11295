#include "core/simulation/play_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/simulation/hold.h"
#include "core/simulation/pointer.h"
#include "core/simulation/testing/small_meadow.h"
#include "core/simulation/view_queries.h"
#include "core/testing/fixed_random.h"

namespace grazeling_core::simulation {
namespace {

using grazeling_core::testing::FixedRandom;
using testing::add_sheep;
using testing::ground_at;
using testing::on_screen;
using testing::small_meadow;

constexpr double kT0 = 8.0;  // scene time presses begin at
constexpr double kForever = std::numeric_limits<double>::infinity();

// Sheep 0, 1 and 2 belong to members "A", "B" and "C", from left to right.
Simulation pasture(std::optional<std::string> me, FixedRandom& random) {
  Simulation m = small_meadow();
  m.random_source = &random;
  m.my_id = std::move(me);
  m.member_names = {"A", "B", "C"};
  const float us[] = {0.3f, 0.55f, 0.8f};
  const char* owners[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) m.sheep[add_sheep(m, ground_at(m, us[i], 0.72f))].owner = owners[i];
  m.scene_time = kT0;
  return m;
}

// Where a press on sheep `i` lands, and one held-sheep width there.
Vec2 press_point(const Simulation& m, std::size_t i) {
  const auto s = on_screen(m, m.sheep[i].pos);
  return {s.point.x, s.point.y - 0.45f * s.k};
}

std::vector<PlayEventKind> kinds(const std::vector<PlayEvent>& events) {
  std::vector<PlayEventKind> out;
  for (const PlayEvent& e : events) out.push_back(e.kind);
  return out;
}

// An event of the press `token` from `from` on `to`'s sheep.
PlayEvent event(PlayEventKind kind, const std::string& from, const std::string& to, std::uint8_t token) {
  PlayEvent e;
  e.kind = kind;
  e.from = from;
  e.to = to;
  e.token = Uuid{token};
  return e;
}

class Holds : public ::testing::Test {
 protected:
  // A presses B's sheep in its meadow.
  void press() {
    origin = press_point(m, 1);
    ASSERT_TRUE(pointer_down(m, origin.x, origin.y));
    ASSERT_TRUE(m.carried);
    scale = m.carried->scale;
  }
  Vec2 at(float dx, float dy) const { return {origin.x + dx * scale, origin.y + dy * scale}; }

  FixedRandom random = FixedRandom::then_stream({});
  Simulation m = pasture("A", random);
  Vec2 origin;
  float scale = 0.0f;
};

TEST_F(Holds, TheReleaseMakesATapOrARub) {
  struct Drag {
    double after;
    float dx, dy;  // held-sheep widths
  };
  struct Case {
    const char* name;
    std::vector<Drag> drags;
    double release_after;
    Vec2 release;  // widths from the origin
    PlayEventKind kind;
    bool stroking;
  };
  const Case cases[] = {
      {"released after 0.31 s", {}, 0.31, {0.0f, 0.0f}, PlayEventKind::Tap, false},
      {"released after 0.32 s", {}, 0.32, {0.0f, 0.0f}, PlayEventKind::Rub, false},
      {"0.14 widths sideways strokes at once", {{0.05, 0.14f, 0.0f}}, 0.1, {0.14f, 0.0f}, PlayEventKind::Rub, true},
      {"0.13 widths sideways does not", {}, 0.1, {0.13f, 0.0f}, PlayEventKind::Tap, false},
      {"a vertical drag never strokes", {{0.05, 0.2f, 0.3f}, {0.1, 0.0f, 3.0f}}, 0.2, {0.0f, 3.0f},
       PlayEventKind::Tap, false},
  };
  for (const Case& c : cases) {
    m = pasture("A", random);
    press();
    for (const Drag& d : c.drags) {
      m.scene_time = kT0 + d.after;
      const Vec2 p = at(d.dx, d.dy);
      pointer_drag(m, p.x, p.y);
    }
    m.scene_time = kT0 + c.release_after;
    const Vec2 r = at(c.release.x, c.release.y);
    pointer_up(m, r.x, r.y);
    EXPECT_FALSE(m.carried) << c.name;
    ASSERT_GE(m.pending_events.size(), 2u) << c.name;
    const PlayEvent& last = m.pending_events.back();
    EXPECT_EQ(last.kind, c.kind) << c.name;
    EXPECT_EQ(last.stroking, c.stroking) << c.name;
    EXPECT_EQ(last.token, m.pending_events.front().token) << c.name;
    const float force = c.stroking ? 0.0f : std::min(std::max(static_cast<float>(c.release_after) - 0.16f, 0.0f) / 1.4f, 1.0f);
    EXPECT_FLOAT_EQ(last.force, force) << c.name;
    if (c.kind == PlayEventKind::Tap) {
      EXPECT_EQ(last.tap_id, uuid_simple_lower(last.token).substr(0, 20)) << c.name;
    }
  }
}

TEST_F(Holds, MovesAreSentAtMostEveryFiftiethMovingAndEveryFifthResting) {
  press();
  std::vector<double> moving;
  std::vector<double> resting;
  for (int n = 1; n <= 60; ++n) {
    m.scene_time = kT0 + n / 60.0;
    const std::size_t before = m.pending_events.size();
    if (n <= 30) {
      const Vec2 p = at(0.01f * static_cast<float>(n), 0.0f);
      pointer_drag(m, p.x, p.y);
    } else {
      end_hold(m, std::nullopt, false);
    }
    if (m.pending_events.size() > before) (n <= 30 ? moving : resting).push_back(m.scene_time);
  }
  ASSERT_GE(moving.size(), 8u);
  for (std::size_t i = 1; i < moving.size(); ++i) {
    EXPECT_GE(moving[i] - moving[i - 1], 0.05);
    EXPECT_LT(moving[i] - moving[i - 1], 0.05 + 1.0 / 60.0 + 1e-9);
  }
  ASSERT_GE(resting.size(), 2u);
  for (std::size_t i = 1; i < resting.size(); ++i) {
    EXPECT_GE(resting[i] - resting[i - 1], 0.19);
    EXPECT_LT(resting[i] - resting[i - 1], 0.19 + 1.0 / 60.0 + 1e-9);
  }
  for (std::size_t i = 1; i < m.pending_events.size(); ++i) {
    EXPECT_EQ(m.pending_events[i].kind, PlayEventKind::Move);
  }
}

TEST_F(Holds, TapIntervals) {
  // Each tap: a press on member `to`'s sheep at `at`, released 0.1 s later.
  struct Tap {
    std::size_t sheep;
    double at;
    std::optional<double> interval;
  };
  const Tap taps[] = {
      {1, 0.0, std::nullopt},  // the first tap
      {1, 1.0, 1.0},           // a second one on the same sheep
      {1, 5.0, 2.0},           // four seconds later: at most 2
      {2, 5.5, std::nullopt},  // another member's sheep
      {1, 6.0, std::nullopt},  // back to the first: the last tap went elsewhere
  };
  for (const Tap& t : taps) {
    m.scene_time = kT0 + t.at;
    const Vec2 p = press_point(m, t.sheep);
    ASSERT_TRUE(pointer_down(m, p.x, p.y)) << t.at;
    m.scene_time += 0.1;
    pointer_up(m, p.x, p.y);
    ASSERT_EQ(m.pending_events.back().kind, PlayEventKind::Tap) << t.at;
    if (t.interval) {
      EXPECT_NEAR(*m.pending_events.back().interval, *t.interval, 1e-9) << t.at;
    } else {
      EXPECT_FALSE(m.pending_events.back().interval) << t.at;
    }
    // The taps make A's sheep walk over; put it back so that every press finds its sheep.
    for (Sheep& s : m.sheep) s.meeting.reset();
  }
}

TEST_F(Holds, ACancelQueuesOneCancelWithTheHoldsToken) {
  press();
  m.scene_time += 0.5;
  pointer_cancel(m);
  EXPECT_FALSE(m.carried);
  ASSERT_EQ(kinds(m.pending_events), (std::vector{PlayEventKind::Down, PlayEventKind::Cancel}));
  EXPECT_EQ(m.pending_events[1].token, m.pending_events[0].token);
  EXPECT_FALSE(m.pointer_present);
}

TEST_F(Holds, TheOwnerRescuesItsSheepFromADrag) {
  // B drags A's sheep in A's meadow; A presses its own sheep.
  PlayEvent drag = event(PlayEventKind::Down, "B", "A", 4);
  apply_play_event(m, drag);
  drag.kind = PlayEventKind::Move;
  drag.force = 0.5f;
  apply_play_event(m, drag);
  ASSERT_TRUE(m.sheep[0].play);
  const Vec2 p = press_point(m, 0);
  EXPECT_TRUE(pointer_down(m, p.x, p.y));
  ASSERT_EQ(m.pending_events.size(), 1u);
  const PlayEvent& rescue = m.pending_events[0];
  EXPECT_EQ(rescue.kind, PlayEventKind::Rescue);
  EXPECT_EQ(rescue.to, "B");
  EXPECT_EQ(rescue.token, drag.token);
  EXPECT_FALSE(m.sheep[0].play);  // applied at once: the sender's own event
  EXPECT_FALSE(m.held_sheep);
}

// Three meadows: two screens of member A and member B's peer meadow.
class Scene : public ::testing::Test {
 protected:
  // Every event A's meadows made reaches B's meadow, as the link would carry it.
  void flush_a() {
    flush_play_events(scene_a, local);
    for (const PlayEvent& e : std::exchange(scene_a.outbox, {})) apply_play_event(b1, e);
  }
  void tap(Simulation& m, std::size_t sheep) {
    const Vec2 p = press_point(m, sheep);
    ASSERT_TRUE(pointer_down(m, p.x, p.y));
    m.scene_time += 0.1;
    pointer_up(m, p.x, p.y);
  }
  void set_time(double t) {
    for (Simulation* m : {&a1, &a2, &b1, &z}) m->scene_time = t;
  }

  FixedRandom random = FixedRandom::then_stream({});
  Simulation a1 = pasture("A", random);
  Simulation a2 = pasture("A", random);
  Simulation b1 = pasture("B", random);
  Simulation z = pasture(std::nullopt, random);  // a local meadow without a member id
  PlayScene scene_a{.outbox = {}, .member_names = {"A", "B", "C"}};
  std::vector<Simulation*> local{&a1, &a2, &z};
};

TEST_F(Scene, ATapBringsThePressersSheepOnAVisit) {
  tap(a1, 1);
  set_time(kT0 + 0.1);
  flush_a();
  for (Simulation* m : {&a1, &a2, &b1}) {
    ASSERT_TRUE(m->sheep[0].meeting);
    EXPECT_EQ(m->sheep[0].meeting->role, 1.0f);
    EXPECT_EQ(m->sheep[0].partner, "B");
    EXPECT_EQ(m->sheep[1].meeting->role, -1.0f);
    EXPECT_EQ(m->sheep[1].tapped_by, "A");
    EXPECT_EQ(m->sheep[1].tap_count, 1);
  }
  // The meadow without a member id only passes events on.
  EXPECT_FALSE(z.sheep[0].meeting);
  EXPECT_TRUE(a1.pending_events.empty());
}

TEST_F(Scene, ATapBackGreets) {
  tap(a1, 1);
  set_time(kT0 + 0.1);
  flush_a();
  // B taps A's sheep back in its own meadow; it carries B's sheep's memory of A's tap.
  b1.scene_time = kT0 + 1.0;
  for (Sheep& s : b1.sheep) s.meeting.reset();
  tap(b1, 0);
  const PlayEvent back = b1.pending_events.back();
  ASSERT_EQ(back.kind, PlayEventKind::Tap);
  EXPECT_EQ(back.reply, a1.sheep[1].tapped_id);
  struct Case {
    const char* name;
    double after;  // seconds after A's tap
    bool with_reply;
    bool greeting;
  };
  const Case cases[] = {
      {"within 2.6 s", 2.0, false, true},
      {"after 2.6 s", 3.0, false, false},
      {"after 2.6 s with the reply", 3.0, true, true},
  };
  for (const Case& c : cases) {
    Simulation m = a2;
    m.scene_time = kT0 + 0.1 + c.after;
    PlayEvent e = event(PlayEventKind::Down, "B", "A", 9);
    apply_play_event(m, e);
    e.kind = PlayEventKind::Tap;
    if (c.with_reply) e.reply = back.reply;
    apply_play_event(m, e);
    ASSERT_TRUE(m.sheep[1].meeting) << c.name;
    EXPECT_EQ(m.sheep[1].meeting->role, c.greeting ? 0.5f : 1.0f) << c.name;
    EXPECT_EQ(m.sheep[1].meeting->greeter, c.greeting) << c.name;
    EXPECT_EQ(m.sheep[0].meeting->role, c.greeting ? 0.5f : -1.0f) << c.name;
    // A greeting consumes the memory of the tap.
    EXPECT_EQ(m.sheep[1].tapped_by.has_value(), !c.greeting) << c.name;
  }
}

TEST_F(Scene, QuickTapsCountUpToFive) {
  struct Tap {
    const char* from;
    double interval;
    int count;
  };
  const Tap taps[] = {{"A", 1.0, 1}, {"A", 0.3, 2}, {"A", 0.3, 3}, {"A", 0.3, 4},
                      {"A", 0.3, 5}, {"A", 0.3, 5}, {"C", 0.3, 1}, {"C", 0.48, 1}};
  std::uint8_t token = 1;
  for (const Tap& t : taps) {
    PlayEvent e = event(PlayEventKind::Down, t.from, "B", token++);
    apply_play_event(z, e);
    e.kind = PlayEventKind::Tap;
    e.interval = t.interval;
    apply_play_event(z, e);
    EXPECT_EQ(z.sheep[1].tap_count, t.count) << t.from << " " << t.interval;
  }
}

TEST_F(Scene, AHeldPressKeepsThePressersSheepUntilRelease) {
  PlayEvent e = event(PlayEventKind::Down, "A", "B", 3);
  apply_play_event(z, e);
  EXPECT_EQ(z.sheep[1].attention_until, kT0 + 1.4);
  e.kind = PlayEventKind::Move;
  z.scene_time = kT0 + 0.2;
  apply_play_event(z, e);
  EXPECT_FALSE(z.sheep[0].meeting);  // still a quick press
  z.scene_time = kT0 + 0.4;
  apply_play_event(z, e);
  ASSERT_TRUE(z.sheep[0].meeting);
  EXPECT_EQ(z.sheep[0].meeting->until, kForever);
  EXPECT_EQ(z.sheep[1].meeting->until, kForever);
  const double arrive = z.sheep[0].meeting->arrive;
  for (const double release : {kT0 + 0.5, kT0 + 9.0}) {
    Simulation m = z;
    m.scene_time = release;
    PlayEvent rub = e;
    rub.kind = PlayEventKind::Rub;
    apply_play_event(m, rub);
    EXPECT_FALSE(m.sheep[1].play);
    EXPECT_EQ(m.sheep[0].meeting->until, std::max(arrive + 0.45, release + 0.08)) << release;
    EXPECT_EQ(m.sheep[1].meeting->until, std::max(arrive + 0.45, release + 0.08)) << release;
  }
}

TEST_F(Scene, StrokesLeaveTheSheepContent) {
  struct Case {
    std::vector<float> xs;  // the stroke's sideways positions
    double content_s;
  };
  const Case cases[] = {{{1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 0.0f}, 1.05}, {{1.0f}, 0.57}};
  for (const Case& c : cases) {
    Simulation m = z;
    PlayEvent e = event(PlayEventKind::Down, "A", "B", 5);
    apply_play_event(m, e);
    e.kind = PlayEventKind::Move;
    e.stroking = true;
    for (const float x : c.xs) {
      e.x = x;
      apply_play_event(m, e);
    }
    e.kind = PlayEventKind::Rub;
    m.scene_time = kT0 + 0.5;
    apply_play_event(m, e);
    EXPECT_NEAR(m.sheep[1].content_until, kT0 + 0.5 + c.content_s, 1e-6);
    EXPECT_FALSE(m.sheep[0].meeting);
  }
}

TEST_F(Scene, StaleOrForeignPressesChangeNothing) {
  apply_play_event(z, event(PlayEventKind::Down, "A", "B", 5));
  const Simulation before = z;
  apply_play_event(z, event(PlayEventKind::Tap, "A", "B", 6));  // another press's token
  apply_play_event(z, event(PlayEventKind::Tap, "C", "B", 5));  // another sender
  apply_play_event(z, event(PlayEventKind::Tap, "A", "D", 5));  // no such sheep
  EXPECT_EQ(z.sheep[1].play, before.sheep[1].play);
  EXPECT_FALSE(z.sheep[0].meeting);
  // A cancel without a meeting only clears the play.
  apply_play_event(z, event(PlayEventKind::Cancel, "A", "B", 5));
  EXPECT_FALSE(z.sheep[1].play);
  EXPECT_FALSE(z.sheep[0].meeting);
}

TEST_F(Scene, AVisitAgainProlongsTheVisitInProgress) {
  meet(z, 0, 1, false, false);  // A visits B
  const Meeting first = *z.sheep[0].meeting;
  struct Case {
    const char* name;
    double at;  // seconds after the arrival
    bool held;
    double until;  // seconds after the arrival; infinite when held open
  };
  const Case cases[] = {
      {"soon after the arrival: at least 1.02 s past it", 0.1, false, 1.02},
      {"late in the visit: 0.58 s from now", 0.8, false, 0.8 + 0.58},
      {"held: open until released", 0.8, true, kForever},
  };
  for (const Case& c : cases) {
    Simulation m = z;
    m.scene_time = first.arrive + c.at;
    meet(m, 0, 1, false, c.held);
    for (std::size_t i : {0u, 1u}) {
      const Meeting& got = *m.sheep[i].meeting;
      EXPECT_EQ(got.held, c.held) << c.name << " " << i;
      if (c.held) {
        EXPECT_EQ(got.until, kForever) << c.name << " " << i;
      } else {
        EXPECT_NEAR(got.until, first.arrive + c.until, 1e-9) << c.name << " " << i;
      }
      // Nothing else changes: the walk is the same.
      EXPECT_EQ(got.start, first.start) << c.name << " " << i;
      EXPECT_EQ(got.arrive, first.arrive) << c.name << " " << i;
    }
  }
  // Once the visit is over, visiting again starts a new one.
  Simulation later = z;
  later.scene_time = first.until + 0.01;
  meet(later, 0, 1, false, false);
  EXPECT_GT(later.sheep[0].meeting->start, first.until);
}

TEST_F(Scene, ANewMeetingFreesThirdParties) {
  meet(z, 2, 1, false, false);  // C visits B
  ASSERT_TRUE(z.sheep[2].meeting);
  meet(z, 0, 1, true, false);  // A greets B
  EXPECT_FALSE(z.sheep[2].meeting);
  EXPECT_FALSE(z.sheep[2].partner);
  EXPECT_EQ(z.sheep[1].partner, "A");
  // Greeting geometry: A stands 0.608 left of the middle, B as far right.
  const float mid = (z.sheep[0].pos.x + z.sheep[1].pos.x) / 2.0f;
  EXPECT_FLOAT_EQ(z.sheep[0].meeting->to.x, mid - 0.608f);
  EXPECT_FLOAT_EQ(z.sheep[1].meeting->to.x, mid + 0.608f);
  EXPECT_EQ(z.sheep[0].meeting->arrive, z.sheep[1].meeting->arrive);
  EXPECT_EQ(z.sheep[0].meeting->until, z.sheep[0].meeting->arrive + 1.28);
}

TEST_F(Scene, ADepartedMemberIsForgottenEverywhere) {
  for (Simulation* m : local) {
    apply_play_event(*m, event(PlayEventKind::Down, "C", "B", 2));
    meet(*m, 2, 0, false, true);
  }
  set_member_names(scene_a, {"A", "B"}, local);
  for (Simulation* m : local) {
    EXPECT_EQ(m->member_names, (std::set<std::string>{"A", "B"}));
    EXPECT_FALSE(m->sheep[1].play);
    EXPECT_FALSE(m->sheep[2].meeting);
    EXPECT_FALSE(m->sheep[0].meeting);
    EXPECT_FALSE(m->sheep[0].partner);
  }
  // Events for the departed member are no longer taken.
  queue_play_event(a1, event(PlayEventKind::Ball, "A", "C", 1));
  EXPECT_TRUE(a1.pending_events.empty());
}

TEST_F(Scene, DeliveredEventsSyncAMeadowThatLacksTheSender) {
  members::MemberTable roster;
  for (const char* id : {"A", "B", "D"}) {
    CircleMember r;
    r.id = id;
    r.updated = 1.0e9;
    roster.rows.push_back(r);
  }
  roster.my_id = "A";
  a1.member_names.insert("D");
  a2.member_names.insert("D");
  const PlayEvent ball = event(PlayEventKind::Ball, "D", "A", 1);
  // Skipped events and an empty list do nothing.
  deliver_play_event(scene_a, ball, true, local, &roster);
  EXPECT_EQ(sheep_of_member(a1, "D"), kNoSheep);
  deliver_play_event(scene_a, ball, false, {}, &roster);
  std::vector<Simulation*> screens{&a1, &a2};
  deliver_play_event(scene_a, ball, false, screens, &roster);
  for (Simulation* m : screens) {
    const std::size_t d = sheep_of_member(*m, "D");
    ASSERT_NE(d, kNoSheep);
    ASSERT_TRUE(m->sheep[d].meeting);  // the ball: D's sheep visits A's
    EXPECT_EQ(m->sheep[d].meeting->role, 1.0f);
    EXPECT_TRUE(m->sheep[2].leaving);  // C has no row in this roster
  }
  // Without a roster a missing sender's event does nothing.
  Simulation other = pasture("A", random);
  std::vector<Simulation*> one{&other};
  deliver_play_event(scene_a, ball, false, one, nullptr);
  EXPECT_EQ(sheep_of_member(other, "D"), kNoSheep);
}

TEST_F(Scene, MoodEvents) {
  // A happy member's sheep at rest hops once more; in play it does not.
  PlayEvent happy = event(PlayEventKind::Mood, "A", "A", 1);
  happy.mood = Mood::Happy;
  Simulation resting = z;
  apply_play_event(resting, happy);
  EXPECT_EQ(resting.sheep[0].hop_speed, 1.7f);
  EXPECT_EQ(resting.sheep[0].extra_hops, 1);
  Simulation playing = z;
  playing.sheep[0].content_until = kT0 + 1.0;
  apply_play_event(playing, happy);
  EXPECT_EQ(playing.sheep[0].hop_speed, 0.0f);

  // The heart of a missed member keeps the meadow busy while it shows.
  Simulation m = z;
  m.clock_override = 100.0;
  for (Sheep& s : m.sheep) s.squash = 1.0f;
  ASSERT_FALSE(is_busy(m));
  PlayEvent missing = event(PlayEventKind::Mood, "A", "A", 1);
  missing.mood = Mood::Missing;
  apply_play_event(m, missing);
  EXPECT_EQ(m.sheep[0].missed_at, 100.0 + kT0);
  m.scene_time = kT0 + 2.5;
  EXPECT_TRUE(is_busy(m));
  m.scene_time = kT0 + 2.7;
  EXPECT_FALSE(is_busy(m));
}

TEST(PlayQueue, AFullQueueDropsItsOldestMoveElseItsOldestEvent) {
  struct Case {
    const char* name;
    std::vector<PlayEventKind> full;  // repeated to the bound
    PlayEventKind dropped;
  };
  const Case cases[] = {
      {"a press and its moves lose a move", {PlayEventKind::Down, PlayEventKind::Move}, PlayEventKind::Move},
      {"no moves: the oldest goes", {PlayEventKind::Down, PlayEventKind::Tap}, PlayEventKind::Down},
  };
  for (const Case& c : cases) {
    std::vector<PlayEvent> queue;
    for (std::size_t i = 0; i < kPlayQueueBound; ++i) {
      keep_play_event(queue, event(c.full[i % c.full.size()], "A", "B", static_cast<std::uint8_t>(i)));
    }
    ASSERT_EQ(queue.size(), kPlayQueueBound) << c.name;
    std::vector<PlayEvent> before = queue;
    keep_play_event(queue, event(PlayEventKind::Rub, "A", "B", 200));
    ASSERT_EQ(queue.size(), kPlayQueueBound) << c.name;
    EXPECT_EQ(queue.back().kind, PlayEventKind::Rub) << c.name;
    const auto gone = std::ranges::find(before, c.dropped, &PlayEvent::kind);
    before.erase(gone);
    before.push_back(queue.back());
    EXPECT_EQ(queue, before) << c.name;
  }
}

}  // namespace
}  // namespace grazeling_core::simulation
