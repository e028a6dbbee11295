/*
 * Checks both passes on a small meadow with two members' sheep. Time moves only where a test
 * changes clock_override or scene_time, so jumps, dozing, waves and steps back can be compared
 * with worked-out moments. The tests of the first pass look at where a sheep goes and how it
 * sleeps; those of the second set up play through meet, apply_play_event or the fields themselves
 * and then animate it.
 */
#include "core/simulation/members_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/simulation/members.h"
#include "core/simulation/play_scene.h"
#include "core/simulation/testing/small_meadow.h"

namespace grazeling_core::simulation {
namespace {

using testing::add_sheep;
using testing::ground_at;
using testing::small_meadow;

constexpr double kForever = std::numeric_limits<double>::infinity();

// Members "ann" (sheep 0) and "bea" (sheep 1) with fresh rows at shared time 100 + scene time.
Simulation two_members() {
  Simulation m = small_meadow();
  m.clock_override = 100.0;
  for (const char* id : {"ann", "bea"}) {
    CircleMember row;
    row.id = id;
    row.updated = 100.0;
    m.roster.push_back(row);
  }
  m.sheep[add_sheep(m, ground_at(m, 0.4f, 0.75f))].owner = "ann";
  m.sheep[add_sheep(m, ground_at(m, 0.6f, 0.75f))].owner = "bea";
  m.member_names = {"ann", "bea"};
  return m;
}

TEST(MembersPass, AGapOfMoreThanThreeSecondsPutsSheepHome) {
  // The limit itself does not count: 3.0 s leaves the sheep in its meeting, 3.5 s ends the meeting
  // and puts it home.
  for (const auto& [gap, jumps] : {std::pair{3.0, false}, std::pair{3.5, true}}) {
    Simulation m = two_members();
    m.last_member_pass = 100.0;
    m.clock_override = 100.0 + gap;
    meet(m, 0, 1, false, false);
    m.sheep[1].attention_until = 5.0;
    const GroundPoint before = m.sheep[0].pos;
    members_pass(m, 0.0f);
    EXPECT_EQ(m.sheep[0].meeting.has_value(), !jumps) << gap;
    EXPECT_EQ(m.sheep[1].attention_until, jumps ? 0.0 : 5.0) << gap;
    const std::int64_t period = members::member_period("ann", Presence::Active, 100.0 + gap);
    const GroundPoint home = members::home_spot("ann", false, period, false);
    EXPECT_EQ(m.sheep[0].pos, jumps ? home : before) << gap;
    EXPECT_EQ(m.last_member_pass, 100.0 + gap);
  }
}

TEST(MembersPass, AnAsleepMemberDozesAtHome) {
  Simulation m = two_members();
  m.roster[0].updated = 100.0 - 1501.0;
  // At the spot of period -1 the distance is 0, below the 0.6 at which dozing may start; farther
  // off, ann's sheep would have to walk first.
  m.sheep[0].pos = members::home_spot("ann", false, -1, false);
  // Each pass covers 0.9 * 0.02 = 0.018 of what is left, so the result is 1 - 0.982^300, about
  // 0.996.
  for (int i = 0; i < 300; ++i) members_pass(m, 0.02f);
  EXPECT_GT(m.sheep[0].mood_look.sleepiness, 0.99f);
  EXPECT_EQ(m.sheep[0].state, SheepState::Idle);
  EXPECT_EQ(m.sheep[1].mood_look.sleepiness, 0.0f);
}

TEST(MembersPass, TheSheepWalksHomeWhenThePeriodTurns) {
  Simulation m = two_members();
  members_pass(m, 0.02f);
  const std::int64_t period = members::member_period("ann", Presence::Active, 100.0);
  EXPECT_EQ(m.sheep[0].period, period);
  // Only the state and the target change here; the pass itself does not move a walking sheep.
  EXPECT_EQ(m.sheep[0].state, SheepState::Walking);
  ASSERT_TRUE(m.sheep[0].target);
}

TEST(MeetingWave, RatesByTapCount) {
  Meeting visit;
  visit.arrive = 10.0;
  visit.role = 1.0f;
  // The rate is 2.5 * min(taps, 3) + 5.4, so seven taps wave no quicker than three.
  for (const auto& [taps, rate] : {std::pair{1, 7.9f}, std::pair{2, 10.4f}, std::pair{3, 12.9f}, std::pair{7, 12.9f}}) {
    // The first crest comes a quarter turn after the arrival.
    const double crest = 10.0 + 1.5707963 / rate;
    EXPECT_NEAR(meeting_wave(visit, taps, crest), 1.0f, 1e-5) << taps;
  }
  Meeting held = visit;
  held.held = true;
  EXPECT_NEAR(meeting_wave(held, 1, 10.0 + 1.5707963 / 2.7), 0.42f, 1e-5);
  EXPECT_EQ(meeting_wave(visit, 1, 9.0), 0.0f);  // before the arrival
}

TEST(MeetingAnimation, AGreetingFlashesOnceAtItsMiddle) {
  Simulation m = two_members();
  meet(m, 0, 1, true, false);
  // Copied, because the sheep's own meeting is gone by the time its moments are compared.
  const Meeting greeting = *m.sheep[0].meeting;
  int flashes = 0;
  double at = 0.0;
  // The 10 s bound makes a meeting that never ends fail the test and not hang it.
  while (m.sheep[0].meeting && m.scene_time < 10.0) {
    m.scene_time += 1.0 / 120.0;
    const bool before = m.greeting_flash.has_value();
    meeting_animation(m, 1.0f / 120.0f);
    if (!before && m.greeting_flash) {
      ++flashes;
      at = m.greeting_flash->at;
    }
  }
  EXPECT_EQ(flashes, 1);
  // The flash comes on the first step at or past that moment, hence a tolerance of one step.
  EXPECT_NEAR(at, greeting.arrive + 0.24, 1.0 / 120.0);
  EXPECT_NEAR(m.greeting_flash->point.x, greeting.to.x + 0.608f, 1e-4);
  // The meeting ended 0.96 s after its end and left the sheep attentive.
  EXPECT_FALSE(m.sheep[0].meeting);
  EXPECT_NEAR(m.sheep[0].attention_until, greeting.until + 0.96 + 1.6, 1.0 / 60.0);
}

TEST(MeetingAnimation, AfterItsEndTheVisitorAndGreetersStepBack) {
  struct Case {
    const char* name;
    bool greeting;
    float back_a;  // along x, away from the sheep it faced
    float back_b;
  };
  // The step back goes against the facing side: ann's sheep faces +x, so 0.12 takes it to a
  // smaller x, while bea's faces -x and moves to a larger one.
  const Case cases[] = {
      {"a visit: the visitor steps back, the visited stays", false, -0.26f, 0.0f},
      {"a greeting: both step back", true, -0.12f, 0.12f},
  };
  for (const Case& c : cases) {
    Simulation m = two_members();
    meet(m, 0, 1, c.greeting, false);
    const Meeting a = *m.sheep[0].meeting;
    const Meeting b = *m.sheep[1].meeting;
    // Until 0.3 s after the end both stand where they walked to.
    m.scene_time = a.until + 0.3;
    // One call is enough after a leap in time, as the position is worked out from scene_time and
    // not summed up.
    meeting_animation(m, 0.01f);
    EXPECT_NEAR(m.sheep[0].pos.x, a.to.x, 1e-4f) << c.name;
    EXPECT_NEAR(m.sheep[1].pos.x, b.to.x, 1e-4f) << c.name;
    // The step back is complete 0.65 s later, just before the meeting goes.
    m.scene_time = a.until + 0.95;
    meeting_animation(m, 0.01f);
    ASSERT_TRUE(m.sheep[0].meeting) << c.name;
    EXPECT_NEAR(m.sheep[0].pos.x, a.to.x + c.back_a, 1e-4f) << c.name;
    EXPECT_NEAR(m.sheep[0].pos.z, a.to.z, 1e-4f) << c.name;
    EXPECT_NEAR(m.sheep[1].pos.x, b.to.x + c.back_b, 1e-4f) << c.name;
    EXPECT_NEAR(m.sheep[1].pos.z, b.to.z, 1e-4f) << c.name;
  }
}

TEST(MeetingAnimation, AMeetingWhosePartnerIsGoneIsDropped) {
  // The second round keeps bea's sheep as the control: with it present, everything set below must
  // survive the same step.
  for (const bool removed : {true, false}) {
    Simulation m = two_members();
    meet(m, 0, 1, false, false);
    Sheep& ann = m.sheep[0];
    ann.content_until = m.scene_time + 5.0;
    ann.tapped_by = "bea";
    PlayEvent press;
    press.from = "bea";
    press.to = "ann";
    ann.play = press;
    // Fresh, so that the press is not ended as stale, which would hide the effect of the lost
    // partner.
    ann.play_moved_at = m.scene_time;
    ann.stroke_len = 2.0f;
    if (removed) m.sheep[1].leaving = true;  // on its way out: no longer the member's sheep
    m.scene_time += 0.01;
    meeting_animation(m, 0.01f);
    const Sheep& s = m.sheep[0];
    EXPECT_EQ(s.meeting.has_value(), !removed) << removed;
    EXPECT_EQ(s.partner.has_value(), !removed) << removed;
    EXPECT_EQ(s.play.has_value(), !removed) << removed;
    EXPECT_EQ(s.tapped_by.has_value(), !removed) << removed;
    EXPECT_EQ(s.content_until > 0.0, !removed) << removed;
    EXPECT_EQ(s.stroke_len, removed ? 0.0f : 2.0f) << removed;
  }
}

TEST(MeetingAnimation, AStalePressEndsAsIfReleased) {
  Simulation m = two_members();
  m.scene_time = 20.0;
  PlayEvent down;
  down.kind = PlayEventKind::Down;
  down.from = "ann";
  down.to = "bea";
  apply_play_event(m, down);
  meet(m, 0, 1, false, true);
  const double arrive = m.sheep[0].meeting->arrive;
  // 1.7 s without an update is just past the limit of 1.6 s.
  m.scene_time = 20.0 + 1.7;
  meeting_animation(m, 0.02f);
  EXPECT_FALSE(m.sheep[1].play);
  EXPECT_EQ(m.sheep[0].meeting->until, std::max(arrive + 0.45, m.scene_time + 0.08));
  EXPECT_NE(m.sheep[1].meeting->until, kForever);
}

TEST(MeetingAnimation, AStrokeSqueezesAndContents) {
  Simulation m = two_members();
  PlayEvent e;
  e.kind = PlayEventKind::Down;
  e.from = "ann";
  e.to = "bea";
  apply_play_event(m, e);
  m.sheep[1].play->stroking = true;
  // 0.045 + min(0.008 * 6, 0.044) = 0.089: six is past the length of 5.5 from which the sway grows
  // no more.
  m.sheep[1].stroke_len = 6.0f;
  // At rate 13, 1.2 s leave e^-15.6 of the way, far below the tolerance of 1e-4.
  for (int i = 0; i < 120; ++i) {
    m.scene_time += 0.01;
    m.sheep[1].play_moved_at = m.scene_time;
    meeting_animation(m, 0.01f);
  }
  EXPECT_NEAR(m.sheep[1].greet_sway.x, 0.089f, 1e-4);
  EXPECT_NEAR(m.sheep[1].greet_blend, 1.0f, 1e-4);
  // Once released and settled the pose clears, and the partner with it.
  m.sheep[1].play.reset();
  for (int i = 0; i < 300; ++i) {
    m.scene_time += 0.02;
    meeting_animation(m, 0.02f);
  }
  // Exactly zero: easing alone would leave a tiny rest, but the pose is snapped to zero once its
  // sum is down to 0.005.
  EXPECT_EQ(m.sheep[1].greet_blend, 0.0f);
  EXPECT_EQ(m.sheep[1].greet_sway, Vec2{});
}

}  // namespace
}  // namespace grazeling_core::simulation
