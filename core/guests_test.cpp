/*
 * Checks the guest functions through their public interface on a meadow built by the real
 * simulation setup. Tests place points on the screen, advance time with update_guests where
 * needed, and compare the state, the events and the shader rows. Several expected values come from
 * the same projection and random functions as the code, so they follow the scene instead of being
 * fixed numbers. Table-driven cases work on a copy of the fixture's guests, so one case cannot
 * influence the next.
 */
#include "core/guests.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/simulation/new_simulation.h"
#include "core/simulation/projection.h"
#include "core/simulation/random.h"
#include "core/terrain.h"

namespace grazeling_core::guests {
namespace {

// A 1920 x 1080 golden meadow: ground from about 0.5 of the height down, depth about 15.6
// at 0.7 (inside the 14..64 band for a guest there) and about 13 at 0.8 (outside it).
class GuestsTest : public ::testing::Test {
 protected:
  GuestsTest() {
    // Just the guests are kept from the new simulation, since the functions under test need no
    // more than the camera, viewport and random state held there.
    guests = simulation::new_simulation(1920.0f, 1080.0f, scene::scene_preset("golden"), 3).guests;
  }

  // 756 is 0.7 of the height and 864 is 0.8, one on each side of the band's near edge; 100 lies
  // well above the horizon.
  static constexpr Vec2 kInBand{960.0f, 756.0f};
  static constexpr Vec2 kOutOfBand{900.0f, 864.0f};
  static constexpr Vec2 kSky{960.0f, 100.0f};

  std::vector<GuestEvent> events() { return take_events(guests); }

  Guests guests;
};

TEST_F(GuestsTest, FootprintsOfGroundAndSky) {
  const std::optional<Footprint> near = project_guest(guests, kOutOfBand.x, kOutOfBand.y);
  const std::optional<Footprint> band = project_guest(guests, kInBand.x, kInBand.y);
  ASSERT_TRUE(near && band);
  EXPECT_FALSE(near->in_band);
  EXPECT_TRUE(band->in_band);
  // 48 pixels on the ground, never below 0.3 units; the length towards the viewer at least
  // the radius and at most 12.
  for (const Footprint& f : {*near, *band}) {
    EXPECT_GE(f.radius, 0.3f);
    EXPECT_GE(f.extent, f.radius);
    EXPECT_LE(f.extent, 12.0f);
    // The centre lies below the point on screen, so nearer the viewer.
    EXPECT_GT(f.centre.z, scene::screen_to_ground(guests.look, 0.5f, 0.6f)->z);
  }
  EXPECT_FALSE(project_guest(guests, kSky.x, kSky.y));
}

TEST_F(GuestsTest, AddGuestsKeepsTheLastSixteenOnGround) {
  std::vector<Vec2> points;
  // The x values run from 60 to 1770, inside the 1920 pixels, so nothing but the two sky points
  // can be skipped.
  for (int i = 0; i < 20; ++i) points.push_back({60.0f + 90.0f * i, 760.0f});
  points[7] = kSky;   // among the last 16, over the sky: skipped
  points[2] = kSky;   // among the first 4: never looked at
  add_guests(guests, points);
  // Of 20 points the first 4 are dropped, and one of the remaining 16 lies over the sky.
  ASSERT_EQ(guests.list.size(), 15u);
  std::size_t next = 4;
  for (std::size_t i = 0; i < guests.list.size(); ++i, ++next) {
    // Steps over the sky point while the ids keep counting: list[3] has id 4 but comes from
    // points[8].
    if (next == 7) ++next;
    EXPECT_EQ(guests.list[i].id, i + 1);
    EXPECT_EQ(guests.list[i].point, points[next]);
    EXPECT_EQ(guests.list[i].press, 1.0f);
    EXPECT_EQ(guests.list[i].target, 1.0f);
    EXPECT_EQ(guests.list[i].countdown, -1.0f);
  }
  // Restoring icons is silent, so the sheep do not react to it as to a landing.
  EXPECT_TRUE(guests.events.empty());
  EXPECT_EQ(active_guest_points(guests).size(), 15u);
}

TEST_F(GuestsTest, PressLiftsAnIconWithinEightyPixelsElsePokes) {
  struct Case {
    const char* name;
    float dx;
    bool lifts;
  };
  // The two distances sit on either side of the strict limit, and exactly 80 must not lift.
  const Case cases[] = {
      {"79 pixels away lifts the icon", 79.0f, true},
      {"80 pixels away pokes the grass", 80.0f, false},
  };
  for (const Case& c : cases) {
    Guests g = guests;
    add_guests(g, {kInBand});
    // A copy, because a poke appends to the list and could move the guest that a reference pointed
    // to.
    const Guest icon = g.list[0];
    guest_at_point(g, kInBand.x + c.dx, kInBand.y);
    const std::vector<GuestEvent> ev = take_events(g);
    // Lifting and poking both raise one Pressed; what differs is whose contact point it carries.
    ASSERT_EQ(ev.size(), 1u) << c.name;
    const auto* pressed = std::get_if<Pressed>(&ev[0]);
    ASSERT_NE(pressed, nullptr) << c.name;
    if (c.lifts) {
      ASSERT_EQ(g.list.size(), 1u) << c.name;
      EXPECT_EQ(g.list[0].target, 0.0f) << c.name;
      EXPECT_EQ(pressed->point, icon.ground) << c.name;
    } else {
      ASSERT_EQ(g.list.size(), 2u) << c.name;
      EXPECT_EQ(g.list[0].target, 1.0f) << c.name;
      const Guest& poke = g.list[1];
      EXPECT_EQ(poke.id, 2u);
      EXPECT_EQ(poke.target, 0.0f);
      EXPECT_EQ(poke.press, 0.0f);
      EXPECT_EQ(poke.press_speed, 3.6f);
      EXPECT_EQ(pressed->point, poke.ground) << c.name;
    }
    ASSERT_TRUE(g.cursor) << c.name;
    EXPECT_FALSE(g.cursor->grounded);
    EXPECT_EQ(g.cursor->point, (Vec2{kInBand.x + c.dx, kInBand.y}));
    // Starting past the sweep interval lets a flick right after the press count.
    EXPECT_EQ(g.cursor->since_sweep, 10.0f);
  }
}

// Without ground there is nothing to poke, yet the track has to start so that a drag from the sky
// onto the meadow is followed.
TEST_F(GuestsTest, PressOnTheSkyAddsNothingButStartsTheTrack) {
  guest_at_point(guests, kSky.x, kSky.y);
  EXPECT_TRUE(guests.list.empty());
  EXPECT_TRUE(guests.events.empty());
  EXPECT_TRUE(guests.cursor);
}

TEST_F(GuestsTest, DropSpeedFollowsTheCursor) {
  struct Case {
    const char* name;
    std::optional<float> view_heights_per_s;
    float press_speed;
  };
  // The expected speed is min(v, 1.5) * 4 + 2, so 0.5 gives 4 and 2.0 is cut to 1.5 and gives 8.
  const Case cases[] = {
      {"no cursor tracked", std::nullopt, 2.0f},
      {"a resting cursor", 0.0f, 2.0f},
      {"half a view height per second", 0.5f, 4.0f},
      {"two view heights per second, capped at 1.5", 2.0f, 8.0f},
  };
  for (const Case& c : cases) {
    Guests g = guests;
    if (c.view_heights_per_s) {
      track_cursor(g, kInBand.x, kInBand.y);
      // Set by hand because track_cursor stores a position only, and velocity would otherwise need
      // an update to build up.
      g.cursor->velocity = {0.0f, *c.view_heights_per_s * 1080.0f};
    }
    drop_guest(g, kInBand);
    ASSERT_EQ(g.list.size(), 1u) << c.name;
    // No update has run since the drop, so this is the bare impact speed before the spring acts on
    // it.
    EXPECT_FLOAT_EQ(g.list[0].press_speed, c.press_speed) << c.name;
    EXPECT_FALSE(g.cursor) << c.name;
  }
}

TEST_F(GuestsTest, LandingRaisesLandedAndThrowsPetals) {
  // Replays the draws on a copy of the random state: the first sets the countdown, the second the
  // number of petals. If drop_guest drew them in another order, the checks below would fail.
  std::uint64_t rng = guests.rng;
  const float u = simulation::next_random(rng);
  const float petals = std::floor(5.0f * simulation::next_random(rng)) + 7.0f;
  drop_guest(guests, kInBand);
  ASSERT_EQ(guests.list.size(), 1u);
  const Guest& g = guests.list[0];
  // Exact equality holds because the same draw goes through the same arithmetic.
  EXPECT_EQ(g.countdown, 3.5f + 3.0f * u);
  EXPECT_EQ(g.wobble, 1.0f);
  EXPECT_EQ(g.target, 1.0f);
  EXPECT_EQ(g.press, 0.0f);
  const std::vector<GuestEvent> ev = events();
  ASSERT_EQ(ev.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<Landed>(ev[0]));
  EXPECT_EQ(std::get<Landed>(ev[0]).guest.id, g.id);
  EXPECT_EQ(static_cast<float>(guests.petals.size()), petals);
  // floor(5u) is 0 to 4, plus 7. The fixture's guests must have spray on, or there would be none.
  EXPECT_GE(guests.petals.size(), 7u);
  EXPECT_LE(guests.petals.size(), 11u);
  for (const Petal& p : guests.petals) {
    EXPECT_LT(p.variety, 4u);
    EXPECT_GE(p.life, 1.3f);
    EXPECT_LE(p.life, 2.0f);
    EXPECT_LT(p.velocity.y, 0.0f);  // thrown upwards
  }
}

TEST_F(GuestsTest, DropWithoutGroundIsASkyDrop) {
  // The screen point whose ground depth first passes `wanted`, for a camera raised to
  // `eye_height` above the ground below it.
  const auto point_with_depth = [&](float eye_height, bool (*wanted)(float)) {
    Guests g = guests;
    // The raised copy of the camera brings ground beyond 120 units into view, and the one close to
    // the terrain brings ground nearer than 2.5.
    g.look.eye.y = terrain::terrain_height(g.look.eye.x, g.look.eye.z) + eye_height;
    // Goes down from mid-screen in half-pixel steps, from far ground to near, and stops at the
    // first depth that fits.
    for (float y = 540.0f; y < 1080.0f; y += 0.5f) {
      const std::optional<Vec3> p = scene::screen_to_ground(g.look, 0.5f, y / 1080.0f);
      if (p && wanted(dot(*p - g.look.eye, g.look.forward))) return std::make_pair(g, Vec2{960.0f, y});
    }
    ADD_FAILURE() << "no such point for an eye at " << eye_height;
    return std::make_pair(g, Vec2{});
  };
  // Three ways to have no usable ground: none at all, too far and too near. The limits themselves
  // count as outside.
  const std::pair<Guests, Vec2> cases[] = {
      {guests, kSky},
      point_with_depth(30.0f, [](float d) { return d >= 120.0f; }),
      point_with_depth(0.05f, [](float d) { return d <= 2.5f; }),
  };
  // Copies each pair, so the guests can be changed while the table stays as it was.
  for (auto [g, point] : cases) {
    track_cursor(g, point.x, point.y);
    drop_guest(g, point);
    EXPECT_TRUE(g.list.empty());
    EXPECT_FALSE(g.cursor);
    const std::vector<GuestEvent> ev = take_events(g);
    ASSERT_EQ(ev.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<SkyDrop>(ev[0]));
    EXPECT_EQ(std::get<SkyDrop>(ev[0]).point, point);
  }
  // Released away from the desktop: only the cursor track ends.
  track_cursor(guests, kInBand.x, kInBand.y);
  // An absent point ends the track but must not be taken for a drop on the sky, so no event may
  // appear.
  drop_guest(guests, std::nullopt);
  EXPECT_FALSE(guests.cursor);
  EXPECT_TRUE(guests.events.empty());
}

// The limit counts active guests, not list entries, so the seventeenth landing makes one guest
// leave instead of being refused.
TEST_F(GuestsTest, SeventeenthLandingLiftsTheOldest) {
  std::vector<Vec2> points;
  for (int i = 0; i < 17; ++i) points.push_back({100.0f + 100.0f * i, i % 2 ? 760.0f : 820.0f});
  for (const Vec2 p : points) drop_guest(guests, p);
  // Still 17, because the lifted guest leaves the list in update_guests, which has not run here.
  ASSERT_EQ(guests.list.size(), 17u);
  EXPECT_EQ(guests.list[0].target, 0.0f);
  const std::vector<Vec2> active = active_guest_points(guests);
  ASSERT_EQ(active.size(), 16u);
  // The shift by one shows that it was the first landing that gave way, with the order of the
  // others unchanged.
  for (std::size_t i = 0; i < active.size(); ++i) EXPECT_EQ(active[i], points[i + 1]);
}

TEST_F(GuestsTest, RestedOnlyInTheBand) {
  drop_guest(guests, kInBand);
  drop_guest(guests, kOutOfBand);
  // Clears the two Landed events, so the loop starts from an empty queue.
  events();
  ASSERT_EQ(guests.list[1].countdown, -1.0f);
  std::vector<std::pair<float, std::uint64_t>> rested;
  float t = 0.0f;
  // 1000 steps of 0.01 s make 10 s, well past the longest countdown of 6.5 s, so a second Rested
  // would show up.
  for (int i = 0; i < 1000; ++i) {
    update_guests(guests, 0.01f);
    t += 0.01f;
    for (const GuestEvent& e : events()) {
      if (const auto* r = std::get_if<Rested>(&e)) rested.emplace_back(t, r->guest.id);
    }
  }
  ASSERT_EQ(rested.size(), 1u);
  EXPECT_EQ(rested[0].second, 1u);
  EXPECT_GE(rested[0].first, 3.5f);
  // 6.5 s plus room for the step that crosses zero and for rounding in the summed time.
  EXPECT_LE(rested[0].first, 6.52f);
  // Landed guests settle at a press of 1.
  for (const Guest& g : guests.list) EXPECT_NEAR(g.press, 1.0f, 1e-3f);
}

TEST_F(GuestsTest, LiftedGuestSpringsOutAndGoes) {
  add_guests(guests, {kInBand});
  guest_at_point(guests, kInBand.x, kInBand.y);
  // guest_at_point has started a cursor track, which plays no part in this test.
  end_cursor_track(guests);
  int steps = 0;
  // The step limit ends the test with a failure instead of hanging if the guest never settles.
  while (!guests.list.empty() && steps < 2000) {
    update_guests(guests, 1.0f / 60.0f);
    ++steps;
  }
  EXPECT_TRUE(guests.list.empty());
  // More than 30 steps is over half a second, so the guest has to spring out visibly and not
  // vanish on the next step.
  EXPECT_GT(steps, 30);
}

TEST_F(GuestsTest, FlickRaisesOneSweep) {
  struct Case {
    const char* name;
    float view_heights_per_s;
    std::optional<float> strength;
  };
  const Case cases[] = {
      {"1.5 view heights per second", 1.5f, 1.5f / 3.08f},
      {"1.3 view heights per second is no flick", 1.3f, std::nullopt},
      {"4 view heights per second is capped at 1", 4.0f, 1.0f},
  };
  for (const Case& c : cases) {
    Guests g = guests;
    Vec2 at{200.0f, 700.0f};
    track_cursor(g, at.x, at.y);
    // Puts the cursor on the ground at rest, so the first movement is measured from a known point.
    update_guests(g, 0.1f);
    std::vector<Sweep> sweeps;
    // Three moves of 0.1 s each stay inside the 0.9 s interval. At 4 view heights per second they
    // are 432 pixels each and end at x = 1496, still on the screen.
    for (int i = 0; i < 3; ++i) {
      // At dt 0.1 the velocity smoothing (12 dt, capped at 1) takes the raw speed at once.
      at.x += c.view_heights_per_s * 1080.0f * 0.1f;
      track_cursor(g, at.x, at.y);
      update_guests(g, 0.1f);
      for (const GuestEvent& e : take_events(g)) {
        if (const auto* s = std::get_if<Sweep>(&e)) sweeps.push_back(*s);
      }
    }
    if (!c.strength) {
      EXPECT_TRUE(sweeps.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(sweeps.size(), 1u) << c.name;  // the next flicks fall within 0.9 s
    // 1.5 gives about 0.49, while 4 / 3.08 is above 1 and is capped.
    EXPECT_FLOAT_EQ(sweeps[0].strength, *c.strength) << c.name;
    EXPECT_FLOAT_EQ(sweeps[0].direction.x, 1.0f) << c.name;
    EXPECT_EQ(sweeps[0].direction.y, 0.0f) << c.name;
    EXPECT_EQ(sweeps[0].point.y, 700.0f) << c.name;
  }
}

TEST_F(GuestsTest, TrailKeepsFourMarksForLittleOverASecond) {
  Vec2 at{300.0f, 760.0f};
  track_cursor(guests, at.x, at.y);
  // Steps of 0.12 s exceed the trail interval, so each later move can lay a mark. This first one
  // lays none, because a direction needs an earlier ground position.
  update_guests(guests, 0.12f);
  std::vector<GroundPoint> centres;
  for (int i = 0; i < 6; ++i) {
    // 100 pixels in 0.12 s is about 0.77 view heights per second, which leans by about 0.85 and so
    // passes the 0.18 needed for a mark.
    at.x += 100.0f;
    track_cursor(guests, at.x, at.y);
    update_guests(guests, 0.12f);
    ASSERT_TRUE(guests.cursor->grounded);
    centres.push_back(guests.cursor->centre);
  }
  ASSERT_EQ(guests.trail.size(), 4u);
  // Six marks were laid and four are kept, so the first mark left belongs to the third move.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(guests.trail[i].centre, centres[i + 2]);
  EXPECT_GT(guests.trail.back().lean.x, 0.0f);  // moving right on screen and on the ground

  // Without a track no new mark can be laid while the old ones age.
  end_cursor_track(guests);
  const float newest_age = guests.trail.back().age;
  // Brings the newest mark to 1.09 s, just below the limit of 1.1. The one before it is 0.12 s
  // older and goes; the next 0.02 s removes the newest.
  update_guests(guests, 1.09f - newest_age);
  EXPECT_EQ(guests.trail.size(), 1u);
  update_guests(guests, 0.02f);
  EXPECT_TRUE(guests.trail.empty());
}

TEST_F(GuestsTest, CoverIsAnEllipseBelowThePoint) {
  const GroundPoint ground{1.0f, -15.0f};
  // The expected positions come from the same projection as the code, so the cases hold whatever
  // the terrain height is at this spot.
  const auto q = simulation::project(guests.look, 1920.0f,
                                     terrain::point_on_terrain(ground.x, ground.z));
  ASSERT_TRUE(q);
  const float sx = q->u * 1920.0f;
  const float sy = q->v * 1080.0f;
  const float k = q->unit_pixels;
  struct Case {
    const char* name;
    Vec2 point;
    float value;
    float side;
  };
  // The ground stays put and the guest's point moves around it. A point to the left puts the
  // ground on its right and gives side +1, and equal x counts as right.
  const Case cases[] = {
      {"centre of the ellipse", {sx, sy - 17.0f - 0.5f * k}, 0.0f, 1.0f},
      {"on the rim to the right", {sx - (0.6f * k + 60.0f), sy - 17.0f - 0.5f * k}, 1.0f, 1.0f},
      {"on the rim to the left", {sx + (0.6f * k + 60.0f), sy - 17.0f - 0.5f * k}, 1.0f, -1.0f},
      {"on the rim below", {sx, sy - 17.0f - 0.5f * k - (0.5f * k + 58.0f)}, 1.0f, 1.0f},
      {"far away", {sx + 10.0f * (0.6f * k + 60.0f), sy - 17.0f - 0.5f * k}, 10.0f, -1.0f},
  };
  for (const Case& c : cases) {
    Guest g;
    g.point = c.point;
    const std::optional<Cover> cover = guest_cover(guests, ground.x, ground.z, g);
    ASSERT_TRUE(cover) << c.name;
    EXPECT_NEAR(cover->value, c.value, 2e-3f) << c.name;
    EXPECT_EQ(cover->side, c.side) << c.name;
  }
  // Behind the camera there is no cover.
  Guest any;
  // Here z lies behind the camera, so there is no screen position to measure from.
  EXPECT_FALSE(guest_cover(guests, 0.0f, 5.0f, any));

  Guest icon;
  // 40 pixels above the ground point lies inside the ellipse at any depth: the offset |23 - 0.5k|
  // is always less than the half height 0.5k + 58.
  icon.point = {sx, sy - 40.0f};
  icon.target = 1.0f;
  guests.list.push_back(icon);
  EXPECT_TRUE(is_ground_covered(guests, ground.x, ground.z));
  EXPECT_FALSE(is_ground_covered(guests, ground.x + 20.0f, ground.z));
  // The limit is strict, so a target of exactly one half is no longer active.
  guests.list.back().target = 0.5f;  // lifted: no longer covers
  EXPECT_FALSE(is_ground_covered(guests, ground.x, ground.z));
}

// The values are powers of two or copied through unchanged where rows are compared exactly, so
// reciprocals such as 1 / 0.25 = 4 have no rounding error.
TEST_F(GuestsTest, PressListOfThirtyGuestsCursorAndTrail) {
  for (int i = 0; i < 30; ++i) {
    Guest g;
    g.id = static_cast<std::uint64_t>(i + 1);
    g.centre = {static_cast<float>(i), -20.0f};
    g.radius = 0.5f;
    g.extent = 2.0f;
    g.press = 1.25f;
    g.phase = 0.5f;
    g.wobble = 0.25f;
    g.target = 1.0f;
    guests.list.push_back(g);
  }
  CursorTrack cursor;
  cursor.grounded = true;
  cursor.centre = {-3.0f, -14.0f};
  cursor.footprint = {0.25f, 0.5f};
  cursor.lean = {0.3f, -0.2f};
  guests.cursor = cursor;
  for (int i = 0; i < 4; ++i) {
    guests.trail.push_back(TrailMark{{10.0f + i, -30.0f}, 1.0f, 4.0f, {0.5f, 0.1f}, 0.0f});
  }
  shader_types::FrameUniforms frame{};
  press_list(guests, frame);
  // One cursor row and four trail rows leave 19 for guests, out of 30.
  EXPECT_EQ(frame.pressCount, (Vec4{24.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(frame.press[0], (Vec4{-3.0f, -14.0f, 4.0f, 2.0f}));
  EXPECT_EQ(frame.pressLook[0], (Vec4{0.28f, 0.0f, 0.0f, 0.2f}));
  EXPECT_EQ(frame.pressLean[0], (Vec4{0.3f, -0.2f, 0.0f, 0.0f}));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(frame.press[1 + i], (Vec4{10.0f + i, -30.0f, 1.0f, 0.25f}));
    EXPECT_EQ(frame.pressLook[1 + i], Vec4{});
    EXPECT_EQ(frame.pressLean[1 + i], (Vec4{0.5f, 0.1f, 0.0f, 0.0f}));  // age 0: e^0 cos 0
  }
  for (int row = 5; row < 24; ++row) {
    // Row 5 holds guest 29 and row 23 holds guest 11, so guests 0 to 10 found no room.
    const float newest = 29.0f - static_cast<float>(row - 5);
    EXPECT_EQ(frame.press[row], (Vec4{newest, -20.0f, 2.0f, 0.5f}));
    // The press of 1.25 passes through as it is, while the last value is worked out from a press
    // clamped to 1.
    EXPECT_EQ(frame.pressLook[row], (Vec4{1.25f, 0.5f, 0.25f, 0.34f}));
    EXPECT_EQ(frame.pressLean[row], Vec4{});
  }

  // Fewer rows leave the rows beyond the count as they were.
  guests.list.clear();
  guests.trail.clear();
  // The track still exists, but off the ground it must not take a row, so the mark moves up to row
  // 0.
  guests.cursor->grounded = false;
  guests.trail.push_back(TrailMark{{1.0f, -9.0f}, 2.0f, 2.0f, {1.0f, 0.0f}, 0.2f});
  press_list(guests, frame);
  EXPECT_EQ(frame.pressCount.x, 1.0f);
  EXPECT_EQ(frame.press[0], (Vec4{1.0f, -9.0f, 0.5f, 0.5f}));
  // At age 0.2 the exponents are 3.2 * 0.2 = 0.64 and 7.5 * 0.2 = 1.5, which leaves about 0.037 of
  // the lean.
  EXPECT_NEAR(frame.pressLean[0].x, std::exp(-0.64f) * std::cos(1.5f), 1e-6f);
  // This is the second mark's old neighbour from the first call. A reader of the frame has to stop
  // at pressCount.
  EXPECT_EQ(frame.press[1], (Vec4{10.0f, -30.0f, 1.0f, 0.25f}));
}

TEST_F(GuestsTest, BusyWhileAnythingMoves) {
  struct Case {
    const char* name;
    void (*change)(Guests&);
    bool busy;
  };
  const Case cases[] = {
      {"nothing at all", [](Guests&) {}, false},
      {"a resting icon", [](Guests& g) { add_guests(g, {kInBand}); }, false},
      {"a cursor track", [](Guests& g) { track_cursor(g, 1.0f, 1.0f); }, true},
      {"a trail mark", [](Guests& g) { g.trail.push_back({}); }, true},
      {"a petal", [](Guests& g) { g.petals.push_back({}); }, true},
      {"a springing icon",
       [](Guests& g) {
         add_guests(g, {kInBand});
         // Negative on purpose: a guest springing back is as busy as one pressing down.
         g.list[0].press_speed = -0.031f;
       },
       true},
      {"an icon wobbling at 0.031",
       [](Guests& g) {
         add_guests(g, {kInBand});
         g.list[0].wobble = 0.031f;
       },
       true},
      {"an icon wobbling at 0.03",
       [](Guests& g) {
         add_guests(g, {kInBand});
         // Equal to the limit, which has to be exceeded, so this guest counts as still.
         g.list[0].wobble = 0.03f;
       },
       false},
  };
  for (const Case& c : cases) {
    Guests g = guests;
    c.change(g);
    EXPECT_EQ(guests_busy(g), c.busy) << c.name;
  }
}

TEST_F(GuestsTest, PetalsFallAndFade) {
  drop_guest(guests, kInBand);
  ASSERT_FALSE(guests.petals.empty());
  // One second is shorter than the shortest life of 1.3 s, so the petals must all still be there
  // with the same age.
  for (int i = 0; i < 60; ++i) update_guests(guests, 1.0f / 60.0f);
  for (const Petal& p : guests.petals) EXPECT_NEAR(p.age, 1.0f, 1e-4f);
  // The extra step takes the total to about 2.02 s, past the longest life even if the summed steps
  // round down.
  for (int i = 0; i < 61; ++i) update_guests(guests, 1.0f / 60.0f);
  EXPECT_TRUE(guests.petals.empty());  // every life is at most 2 s
}

}  // namespace
}  // namespace grazeling_core::guests
