// Ten simulated minutes of a busy meadow at mixed frame rates: the pointer sweeps across
// it, pulls tufts out of clouds and lets them fall or fly back, taps sheep, sheep are
// held, picked, sent back and born, icons are dropped and lifted and the cursor wanders
// over the desktop. Every sheep and cloud must stay finite and in its
// bounds, and equal seeds must replay bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <variant>

#include "core/guests.h"
#include "core/simulation/new_simulation.h"
#include "core/simulation/pointer.h"
#include "core/simulation/projection.h"
#include "core/simulation/step.h"
#include "core/simulation/testing/digest.h"
#include "core/simulation/view_queries.h"
#include "core/stable_math.h"
#include "core/terrain.h"

namespace grazeling_core::simulation {
namespace {

constexpr float kWidth = 1920.0f;
constexpr float kHeight = 1080.0f;
constexpr double kRunS = 600.0;

// Frame times as owners report them: steady and uneven rates, a stall, a frame that took
// no time, and the odd broken reading.
constexpr float kFrames[] = {1.0f / 60, 1.0f / 60, 1.0f / 144, 1.0f / 30, 1.0f / 60, 0.2f, 1.0f / 20,
                             0.0f, 1.0f / 90, std::numeric_limits<float>::quiet_NaN(), 1.0f / 60, -0.01f};

using testing::Digest;

std::uint64_t digest(const Simulation& m) {
  Digest d;
  d.add(m.rng);
  d.add(m.next_id);
  d.add(m.scene_time);
  d.add(m.pointer_speed);
  d.add(m.pointer_speed_raw);
  d.add(m.pointer_ground);
  d.add(m.held_sheep);
  d.add(m.picked_sheep);
  d.add(m.hold_time);
  for (const Cloud& c : m.clouds) {
    for (const float v : {c.x, c.y, c.speed, c.phase, c.size, c.glow, c.ripeness, c.push}) d.add(v);
    d.add(c.id);
    for (const Puff& p : c.puffs) d.add(p);
  }
  for (const Sheep& s : m.sheep) {
    d.add(s.id);
    d.add(s.pos);
    d.add(s.target);
    d.add(s.face_guest);
    d.add(s.follows_guest);
    d.add(s.look_since);
    d.add(s.born_at);
    for (const float v : {s.heading, s.timer, s.graze, s.walk_phase, s.walk, s.born, s.lift, s.hop,
                          s.hop_speed, s.squash, s.squash_speed, s.look_dir, s.quirk}) {
      d.add(v);
    }
    d.add(s.mood_look);
    d.add(s.state);
    d.add(s.leaving);
  }
  for (const Poof& p : m.poofs) d.add(p);
  d.add(m.pull);
  d.add(m.tuft_serial);
  for (const Tuft& t : m.tufts) {
    d.add(t.serial);
    d.add(t.state.index());
    for (const Vec2 v : {t.pos, t.velocity}) d.add(v);
    for (const float v : {t.scale, t.alpha, t.wobble}) d.add(v);
    d.add(t.merge);
  }
  const guests::Guests& g = m.guests;
  d.add(g.rng);
  for (const guests::Guest& x : g.list) d.add(x);
  for (const guests::TrailMark& x : g.trail) d.add(x);
  for (const guests::Petal& x : g.petals) d.add(x);
  d.add(g.cursor.has_value());
  if (g.cursor) {
    const guests::CursorTrack& c = *g.cursor;
    d.add(c.grounded);
    for (const Vec2 v : {c.point, c.prev_point, c.footprint, c.velocity, c.lean}) d.add(v);
    d.add(c.centre);
    d.add(c.since_trail);
    d.add(c.since_sweep);
  }
  return d.value();
}

// The owner's side of the afternoon, all from step counts and a generator of its own.
class Afternoon {
 public:
  explicit Afternoon(std::uint64_t seed)
      : m(new_simulation(kWidth, kHeight, scene::scene_preset("golden"), seed)), script_(seed ^ 0x5eed) {
    std::vector<Vec2> icons;
    for (int i = 0; i < 12; ++i) icons.push_back({120.0f + 150.0f * i, i % 2 ? 780.0f : 880.0f});
    guests::add_guests(m.guests, icons);
  }

  void frame(int n) {
    const float t = static_cast<float>(m.scene_time);
    move_pointer(n, t);
    desktop(n);
    hands(n);
    gestures(n);
    step(m, kFrames[n % std::size(kFrames)]);
  }

  Simulation m;

 private:
  float draw() { return next_random(script_); }

  void move_pointer(int n, float t) {
    // Mostly a slow wander; every 23 s a fast sweep across the meadow; now and then away.
    const bool away = (n / 900) % 7 == 3;
    const float phase = std::fmod(t, 23.0f);
    Vec2 p{kWidth * (0.5f + 0.42f * stable_math::sin(0.31f * t)),
           kHeight * (0.72f + 0.2f * stable_math::sin(0.53f * t + 1.0f))};
    if (phase < 0.6f) p = {kWidth * (0.05f + 1.5f * phase), kHeight * 0.74f};
    if (m.pull) {
      // A pull drags the tuft from the cloud towards where it will be let go.
      const float f = std::min(static_cast<float>(n - pull_began_) / 50.0f, 1.0f);
      p = {grab_.x + (release_.x - grab_.x) * f, grab_.y + (release_.y - grab_.y) * f};
      set_pointer(m, p);
      return;
    }
    set_pointer(m, away ? std::nullopt : std::optional<Vec2>(p));
  }

  void gestures(int n) {
    // Every 1100 frames a pull on the first ripe cloud, let go after 80 frames over the
    // ground, over the sky, too close to the cloud or beyond the view, or cancelled; and a
    // press on a sheep that is let go at once.
    const int period = n % 1100;
    if (period == 150) {
      for (const Cloud& c : m.clouds) {
        const float s = kHeight / 100.0f;
        const Vec2 at{c.x + c.puffs[0].x * s, c.y + c.puffs[0].y * s};
        if (!(c.ripeness > 0.6f) || at.x < 0.0f || at.x > kWidth) continue;
        if (!pointer_down(m, at.x, at.y)) break;
        grab_ = at;
        pull_began_ = n;
        const float pick = draw();
        const float x = kWidth * (0.1f + 0.8f * draw());
        release_ = pick < 0.6f   ? Vec2{x, kHeight * (0.6f + 0.3f * draw())}
                   : pick < 0.75f ? Vec2{x, kHeight * 0.3f}
                   : pick < 0.85f ? Vec2{at.x + 30.0f, at.y + 40.0f}
                                  : Vec2{kWidth + 5.0f, kHeight * 0.7f};
        cancel_ = draw() < 0.1f;
        break;
      }
    }
    if (period == 230 && m.pull) {
      if (cancel_) {
        pointer_cancel(m);
      } else {
        pointer_up(m, release_.x, release_.y);
      }
    }
    if (period == 700 && !m.sheep.empty()) {
      const Sheep& s = m.sheep[static_cast<std::size_t>(draw() * static_cast<float>(m.sheep.size()))];
      const std::optional<Projection> q = project(m.look, kWidth, terrain::point_on_terrain(s.pos.x, s.pos.z));
      if (q) press_ = {q->u * kWidth, q->v * kHeight - 0.45f * q->unit_pixels};
      if (q && !m.held_sheep && pointer_down(m, press_.x, press_.y)) pressing_ = true;
    }
    if (period == 706 && pressing_) {
      pointer_up(m, press_.x, press_.y);
      pressing_ = false;
    }
  }

  void desktop(int n) {
    // The cursor wanders over the desktop and now and then drags an icon to a new place.
    const int period = n % 700;
    const float x = kWidth * (0.1f + 0.8f * draw());
    const float y = kHeight * (0.55f + 0.4f * draw());
    if (period == 0) {
      guests::guest_at_point(m.guests, x, y);
    } else if (period < 60) {
      const float f = static_cast<float>(period) / 60.0f;
      guests::track_cursor(m.guests, x * 0.1f + f * 900.0f, y);
    } else if (period == 60) {
      // Now and then the drop goes over the sky or off the desktop.
      const float pick = draw();
      if (pick < 0.15f) {
        guests::drop_guest(m.guests, Vec2{x, kHeight * 0.2f});
      } else if (pick < 0.25f) {
        guests::drop_guest(m.guests, std::nullopt);
      } else {
        guests::drop_guest(m.guests, Vec2{x, y});
      }
    } else if (period < 400) {
      guests::track_cursor(m.guests, x, y);  // a jittery cursor: flicks and a trail
    } else if (period == 400) {
      guests::end_cursor_track(m.guests);
    }
  }

  void hands(int n) {
    // A press on a sheep every so often: held long enough to rise away, or picked and
    // later dropped while the ring is attached; sheep sent back; sheep born.
    if (n % 2400 == 100 && !m.sheep.empty()) {
      m.ring_attached = (n / 2400) % 2 == 1;
      const Sheep& s = m.sheep[static_cast<std::size_t>(draw() * static_cast<float>(m.sheep.size()))];
      m.held_sheep = s.id;
      m.hold_time = 0.0f;
      m.hover = {HoverKind::Sheep, s.id};
    }
    if (n % 2400 == 400) {
      m.held_sheep.reset();
      m.hold_time = 0.0f;
    }
    if (n % 2400 == 1400) m.picked_sheep.reset();
    if (n % 5000 == 2500 && !m.sheep.empty()) {
      m.sheep[static_cast<std::size_t>(draw() * static_cast<float>(m.sheep.size()))].leaving = true;
    }
    if (n % 1700 == 900) {
      const std::optional<Vec3> p = scene::screen_to_ground(m.look, 0.2f + 0.6f * draw(), 0.6f + 0.25f * draw());
      if (p) {
        Sheep s;
        s.id = ++m.next_id;
        s.pos = {p->x, p->z};
        s.born_at = m.scene_time;
        s.squash = 0.62f;
        s.squash_speed = 2.5f;
        s.mood_look = MoodLook{0.0f, 1.0f, 1.0f, 1.0f};
        s.state = SheepState::Looking;
        s.timer = 3.0f;
        s.state_code = static_cast<std::uint8_t>(n / 1700 % 6);
        m.sheep.push_back(s);
      }
    }
  }

  std::uint64_t script_;
  Vec2 grab_;
  Vec2 release_;
  int pull_began_ = 0;
  bool cancel_ = false;
  Vec2 press_;
  bool pressing_ = false;
};

bool finite(float v) { return std::isfinite(v); }

void check_bounds(const Simulation& m, int n) {
  const float s = kHeight / 100.0f;
  ASSERT_GE(m.pointer_speed, 0.0f) << n;
  ASSERT_LE(m.pointer_speed, 1.0f) << n;
  for (const Sheep& sh : m.sheep) {
    SCOPED_TRACE(::testing::Message() << "step " << n << ", sheep " << sh.id);
    for (const float v : {sh.pos.x, sh.pos.z, sh.heading, sh.timer, sh.walk_phase, sh.squash, sh.squash_speed,
                          sh.hop_speed}) {
      ASSERT_TRUE(finite(v));
    }
    for (const float v : {sh.born, sh.lift, sh.walk, sh.graze, sh.mood_look.sleepiness}) {
      ASSERT_GE(v, 0.0f);
      ASSERT_LE(v, 1.0f);
    }
    ASSERT_GE(sh.look_dir, -1.0f);
    ASSERT_LE(sh.look_dir, 1.0f);
    ASSERT_GE(sh.hop, 0.0f);
    ASSERT_LT(sh.hop, 1.0f);
    ASSERT_GT(sh.squash, 0.3f);
    ASSERT_LT(sh.squash, 1.7f);
    ASSERT_LE(static_cast<int>(sh.state), 5);
    // On the ground the camera sees: in front of it and within the depths sheep may walk
    // to; an icon's footprint at the edge of the view may push a sheep a little past it.
    const std::optional<Projection> q =
        project(m.look, kWidth, terrain::point_on_terrain(sh.pos.x, sh.pos.z));
    ASSERT_TRUE(q);
    ASSERT_GE(q->depth, 5.5f);
    ASSERT_LE(q->depth, 70.5f);
    ASSERT_GE(q->u, -0.1f);
    ASSERT_LE(q->u, 1.1f);
    ASSERT_LE(q->v, 1.0f);
  }
  for (const Cloud& c : m.clouds) {
    SCOPED_TRACE(::testing::Message() << "step " << n << ", cloud " << c.id);
    for (const float v : {c.x, c.y, c.push, c.speed}) ASSERT_TRUE(finite(v));
    // Rebuilt beyond the right edge once it has left on the left.
    ASSERT_GT(c.x, -80.0f * s);
    ASSERT_LT(c.x, kWidth + 80.0f * s);
    ASSERT_GE(c.y, 13.5f * s);
    ASSERT_LE(c.y, 24.0f * s);
    ASSERT_GE(c.ripeness, 0.0f);
    ASSERT_LE(c.ripeness, 1.0f);
    ASSERT_GE(c.glow, 0.0f);
    ASSERT_LE(c.glow, 1.0f);
    ASSERT_GE(c.puffs.size(), 6u);
    ASSERT_LE(c.puffs.size(), 11u);  // a returning tuft adds a puff to a cloud of at most 10
    for (const Puff& p : c.puffs) {
      ASSERT_TRUE(finite(p.radius) && finite(p.radius_speed));
      ASSERT_GE(p.radius, 0.3f);
      ASSERT_LT(p.radius, 2.0f * p.rest_radius + 1.0f);
    }
  }
  ASSERT_LE(guests::active_guest_points(m.guests).size(), 16u);
  for (const guests::Petal& p : m.guests.petals) ASSERT_TRUE(finite(p.pos.x) && finite(p.pos.y));
}

struct RunResult {
  std::uint64_t digest = 0;
  std::vector<std::uint64_t> checkpoints;
  int steps = 0;
  std::size_t sheep = 0;
  int departures = 0;
  std::uint64_t pulls = 0;
  std::set<std::uint64_t> fell;      // serials of tufts seen falling
  std::set<std::uint64_t> returned;  // and flying back
};

RunResult run(std::uint64_t seed, bool check) {
  Afternoon a(seed);
  RunResult r;
  for (int n = 0; a.m.scene_time < kRunS; ++n) {
    const std::size_t before = a.m.sheep.size();
    a.frame(n);
    if (a.m.sheep.size() < before) r.departures += static_cast<int>(before - a.m.sheep.size());
    for (const Tuft& t : a.m.tufts) {
      if (std::holds_alternative<TuftFalling>(t.state)) r.fell.insert(t.serial);
      if (std::holds_alternative<TuftReturning>(t.state)) r.returned.insert(t.serial);
    }
    if (check && n % 4 == 0) {
      check_bounds(a.m, n);
      if (::testing::Test::HasFatalFailure()) return r;
    }
    if (n % 2000 == 0) r.checkpoints.push_back(digest(a.m));
    r.steps = n + 1;
  }
  r.digest = digest(a.m);
  r.sheep = a.m.sheep.size();
  r.pulls = a.m.tuft_serial;
  return r;
}

TEST(MeadowRun, TenMinutesStayFiniteAndInBounds) {
  const RunResult r = run(2026, true);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  EXPECT_GT(r.steps, 20000);
  EXPECT_GT(r.departures, 3);  // sheep were held away and sent back
  EXPECT_GT(r.sheep, 10u);
  EXPECT_GT(r.pulls, 15u);
  EXPECT_GT(r.fell.size(), 5u);
  EXPECT_GT(r.returned.size(), 2u);
}

TEST(MeadowRun, EqualSeedsReplayBitForBit) {
  const RunResult a = run(77, false);
  const RunResult b = run(77, false);
  ASSERT_EQ(a.checkpoints.size(), b.checkpoints.size());
  for (std::size_t i = 0; i < a.checkpoints.size(); ++i) {
    ASSERT_EQ(a.checkpoints[i], b.checkpoints[i]) << "diverged before step " << i * 2000;
  }
  EXPECT_EQ(a.digest, b.digest);
  EXPECT_NE(a.digest, run(78, false).digest);
  // Recorded from the native build; the Windows build must replay the same afternoon.
  EXPECT_EQ(a.digest, 0xbc54b86bf82de305ull) << std::hex << a.digest;
}

}  // namespace
}  // namespace grazeling_core::simulation
