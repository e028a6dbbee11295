/*
 * Keeps track of what rests on, touches or flies over the meadow, and turns it into events and
 * shader rows. A screen point becomes a ground footprint through project_guest, and presses and
 * drops change the guest list at once. update_guests then advances springs, trail and petals by
 * one time step and removes what has finished. Events from either path queue up in the shared
 * Guests value until take_events empties it, while press_list reads the current state for drawing.
 * The camera look and viewport must be set before a point is projected, and the random draws share
 * one state, so their order affects later results.
 */
#include "core/guests.h"

#include <algorithm>
#include <cmath>

#include "core/simulation/projection.h"
#include "core/simulation/random.h"
#include "core/stable_math.h"
#include "core/terrain.h"

namespace grazeling_core::guests {
namespace {

constexpr std::size_t kMaxStoredGuests = 16;
// Limits guests that are still resting. The list itself can be longer, because lifted guests stay
// in it until their spring has settled.
constexpr std::size_t kMaxActiveGuests = 16;
constexpr std::size_t kMaxTrailMarks = 4;
constexpr std::size_t kMaxPresses = shader_types::ORLUM_MAX_PRESSES;
constexpr float kLiftRadiusPx = 80.0f;
constexpr float kFlickViewHeightsPerS = 1.4f;
constexpr float kSweepIntervalS = 0.9f;
// A mark needs more than this since the last one: at 60 steps per second, five steps give 0.083 s
// and are too few, six give 0.1 s.
constexpr float kTrailIntervalS = 0.085f;
constexpr float kTrailLifeS = 1.1f;

float next_random(Guests& guests) { return simulation::next_random(guests.rng); }

float depth_of(const scene::SceneLook& look, Vec3 p) { return dot(p - look.eye, look.forward); }

float unit_pixels(const Guests& guests, float depth) {
  return guests.viewport.x / (2.0f * depth * guests.look.tan_half_fov_x);
}

std::optional<Vec3> ground_at(const Guests& guests, float x, float y) {
  return scene::screen_to_ground(guests.look, x / guests.viewport.x, y / guests.viewport.y);
}

float length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Replaces the whole track, so velocity and lean fall back to zero. Both points are equal, which
// makes the first update see no movement.
void restart_cursor(Guests& guests, float x, float y) {
  CursorTrack track;
  track.grounded = false;
  track.point = {x, y};
  track.prev_point = {x, y};
  track.footprint = {0.5f, 0.7f};
  track.since_trail = 0.0f;
  // Well past the 0.9 s interval, so the first flick of a new track can raise a Sweep without
  // waiting.
  track.since_sweep = 10.0f;
  guests.cursor = track;
}

// Fills in the parts that every kind of guest shares. Press, press_speed and target stay at zero
// here, and the caller sets them to make a resting guest, a poke or a landing.
Guest guest_from(const Footprint& f, std::uint64_t id, Vec2 point) {
  Guest g;
  g.id = id;
  g.point = point;
  g.centre = f.centre;
  g.radius = f.radius;
  g.extent = f.extent;
  g.ground = f.ground;
  g.phase = 0.0f;
  g.wobble = 0.0f;
  g.countdown = -1.0f;
  return g;
}

void throw_petals(Guests& guests, Vec2 at) {
  // Gives 7 to 11 petals for draws from 0 up to but not including 1; a draw of 0.5 gives 2 + 7 =
  // 9.
  const int n = static_cast<int>(std::floor(5.0f * next_random(guests))) + 7;
  for (int i = 0; i < n; ++i) {
    float u[9];
    // Nine draws are taken per petal in index order. Adding or dropping one shifts the random
    // values of everything that follows.
    for (float& v : u) v = next_random(guests);
    // The angle is measured from straight up and reaches 1.9 radians to either side. A draw of 0.5
    // gives 0, so that petal starts right above the point and flies upwards; y is negative because
    // screen y grows downwards.
    const float a = 3.8f * u[0] - 1.9f;
    const float c = 0.9f + 0.25f * u[1];
    const float speed = 150.0f + 180.0f * u[2];
    const float sin_a = stable_math::sin(a);
    const float cos_a = stable_math::cos(a);
    Petal p;
    p.pos = {at.x + 40.0f * c * sin_a, at.y - 40.0f * c * cos_a + 12.0f};
    p.velocity = {speed * sin_a, -90.0f - speed * cos_a};
    p.size = 3.4f + 2.2f * u[3];
    p.rotation = 6.28f * u[4];
    p.spin = 14.0f * u[5] - 7.0f;
    p.seed = u[6];
    p.variety = static_cast<std::uint64_t>(std::floor(4.0f * u[7]));
    p.life = 1.3f + 0.7f * u[8];
    p.age = 0.0f;
    guests.petals.push_back(p);
  }
}

// Works from the movement since the previous step: first the velocity, then the footprint and
// lean, and last the trail mark and flick that depend on them.
void update_cursor(Guests& guests, CursorTrack& c, float dt) {
  const float h = guests.viewport.y;
  // The lower bound keeps a step of zero length from dividing by zero.
  const Vec2 moved = (c.point - c.prev_point) * (1.0f / std::max(dt, 0.0001f));
  // Moves a share of the way to the raw speed: a fifth at 60 steps per second, all of it from a
  // step of 1/12 s upwards.
  c.velocity = c.velocity + (moved - c.velocity) * std::min(12.0f * dt, 1.0f);

  Vec2 direction{};
  if (const std::optional<Footprint> f = project_guest(guests, c.point.x, c.point.y)) {
    const Vec2 step{f->centre.x - c.centre.x, f->centre.z - c.centre.z};
    const float step_len = length(step);
    // The old centre means something only if the previous step was on the ground, so the flag is
    // tested before it is set and the centre replaced after the step is measured.
    if (c.grounded && step_len > 0.0001f) direction = step * (1.0f / step_len);
    c.grounded = true;
    c.footprint = {f->radius, f->extent};
    c.centre = f->centre;
  } else {
    c.grounded = false;
  }

  const float speed = length(c.velocity);
  const float sp = speed / h;
  // At one view height per second the lean heads for a length of 1.1, and from about 1.36 it is
  // held at 1.5. Without a direction it sinks back to zero.
  c.lean = c.lean + (direction * std::min(1.1f * sp, 1.5f) - c.lean) * std::min(9.0f * dt, 1.0f);

  c.since_trail += dt;
  if (c.grounded && length(c.lean) > 0.18f && c.since_trail > kTrailIntervalS) {
    guests.trail.push_back(TrailMark{c.centre, c.footprint.x, c.footprint.y, c.lean * 0.6f, 0.0f});
    // New marks go to the back, so dropping the front one removes the oldest.
    if (guests.trail.size() > kMaxTrailMarks) guests.trail.erase(guests.trail.begin());
    c.since_trail = 0.0f;
  }

  c.since_sweep += dt;
  // The threshold also guarantees that speed is above zero for the division below. Strength starts
  // at about 0.45 just past 1.4 view heights per second and reaches 1 at 3.08.
  if (sp > kFlickViewHeightsPerS && c.since_sweep > kSweepIntervalS) {
    guests.events.emplace_back(
        Sweep{std::min(sp / 3.08f, 1.0f), c.point, c.velocity * (1.0f / speed)});
    c.since_sweep = 0.0f;
  }
  // Must come last, since the velocity of the next step is measured from here.
  c.prev_point = c.point;
}

void update_guest(Guests& guests, Guest& g, float dt) {
  if (g.wobble > 0.0f) {
    g.phase += 2.7f * dt;
    g.wobble *= stable_math::exp(-2.3f * dt);
    // Exponential decay never reaches zero by itself. From a landing's 1 the wobble takes about
    // 1.9 s to fall to this cut-off, after which the phase stands still too.
    if (g.wobble < 0.012f) g.wobble = 0.0f;
  }
  const bool resting = is_active(g);
  const float omega = resting ? 13.0f : 3.4f;
  const float zeta = resting ? 0.42f : 0.5f;
  // A damped spring towards the target, stiff while resting and slow once lifted; both damping
  // values are below 1, so it overshoots. The new speed is used for the position, which is
  // steadier than using the old one. A landing with speed 2 at 1/60 s gets a speed of about 4.45
  // and a press of 0.074.
  g.press_speed += ((g.target - g.press) * omega * omega - 2.0f * zeta * omega * g.press_speed) * dt;
  g.press += g.press_speed * dt;
  if (g.countdown >= 0.0f) {
    g.countdown -= dt;
    // Raised once, in the step where the countdown crosses zero, because afterwards it is negative
    // and skipped. The event holds a copy of the guest as it is now.
    if (g.countdown < 0.0f) guests.events.emplace_back(Rested{g});
  }
}

void update_petal(Petal& p, float dt) {
  p.age += dt;
  const float c = std::min(2.2f * dt, 1.0f);
  // Gravity pulls down while drag takes a share of the speed, so falling levels off near 130
  // pixels per second. The seed in the sideways term keeps petals from swaying in step.
  p.velocity.y = (p.velocity.y + 300.0f * dt) * (1.0f - c);
  p.velocity.x = p.velocity.x * (1.0f - c) + 170.0f * stable_math::sin(7.0f * p.age + 9.0f * p.seed) * dt;
  p.pos = p.pos + p.velocity * dt;
  p.rotation += p.spin * dt;
}

// Radius and extent are passed on as reciprocals, so neither may be zero: 0.5 and 2 become 2 and
// 0.5.
Vec4 press_row(GroundPoint centre, float radius, float extent) {
  return {centre.x, centre.z, 1.0f / radius, 1.0f / extent};
}

}  // namespace

bool is_active(const Guest& guest) { return guest.target > 0.5f; }

std::optional<Footprint> project_guest(const Guests& guests, float x, float y) {
  const std::optional<Vec3> p0 = ground_at(guests, x, y);
  if (!p0) return std::nullopt;
  const float d0 = depth_of(guests.look, *p0);
  // Written as a negated range so that a NaN depth is rejected as well.
  if (!(d0 > 2.5f && d0 < 120.0f)) return std::nullopt;

  // Half of 0.38 units in pixels, at most 35. At 100 pixels per unit r is 19, and the footprint's
  // centre is the ground seen 19 pixels below the point.
  const float r = std::min(0.38f * unit_pixels(guests, d0), 70.0f) * 0.5f;
  const std::optional<Vec3> p1 = ground_at(guests, x, y + r);
  if (!p1) return std::nullopt;
  Footprint f;
  f.centre = {p1->x, p1->z};
  // 48 pixels in world units at the centre's depth. Nearer than 160 pixels per unit the floor of
  // 0.3 takes over.
  f.radius = std::max(48.0f / unit_pixels(guests, depth_of(guests.look, *p1)), 0.3f);

  // The length runs from the centre to the ground seen further down the screen, 78 pixels below
  // the point when r is 19. If there is no ground there or the distance is NaN, the radius stands
  // in.
  if (const std::optional<Vec3> p2 = ground_at(guests, x, y + 2.0f * r + 40.0f)) {
    float reach = distance(GroundPoint{p2->x, p2->z}, f.centre);
    if (std::isnan(reach)) reach = f.radius;
    f.extent = std::min(std::max(f.radius, reach), 12.0f);
  } else {
    f.extent = std::min(f.radius, 12.0f);
  }

  if (const std::optional<Vec3> p3 = ground_at(guests, x, y + 30.0f)) {
    const float d3 = depth_of(guests.look, *p3);
    f.ground = {p3->x, p3->z};
    // The band is judged at the contact point 30 pixels lower, not at the point itself, so a guest
    // near the band's edge may fall on the other side of it.
    f.in_band = d3 > 14.0f && d3 < 64.0f;
  } else {
    f.ground = {p0->x, p0->z};
    f.in_band = d0 > 14.0f && d0 < 64.0f;
  }
  return f;
}

std::optional<SeenPoint> see_ground(const Guests& guests, float x, float z) {
  const std::optional<simulation::Projection> q =
      simulation::project(guests.look, guests.viewport.x, terrain::point_on_terrain(x, z));
  if (!q) return std::nullopt;
  return SeenPoint{{q->u * guests.viewport.x, q->v * guests.viewport.y}, q->unit_pixels};
}

// The ellipse grows with nearness. At 100 pixels per unit its centre is 67 pixels below the point
// and its half axes are 120 and 108, so ground 60 pixels beside the centre gives a value of 0.5.
Cover cover_of(const SeenPoint& seen, Vec2 point) {
  const float k = seen.unit_pixels;
  const float dx = (seen.screen.x - point.x) / (0.6f * k + 60.0f);
  const float dy = (seen.screen.y - (point.y + 17.0f + 0.5f * k)) / (0.5f * k + 58.0f);
  return Cover{std::sqrt(dx * dx + dy * dy), seen.screen.x >= point.x ? 1.0f : -1.0f};
}

std::optional<Cover> cover_below(const Guests& guests, float x, float z, Vec2 point) {
  const std::optional<SeenPoint> seen = see_ground(guests, x, z);
  if (!seen) return std::nullopt;
  return cover_of(*seen, point);
}

std::optional<Cover> guest_cover(const Guests& guests, float x, float z, const Guest& guest) {
  return cover_below(guests, x, z, guest.point);
}

bool is_ground_covered(const Guests& guests, float x, float z) {
  if (guests.list.empty()) return false;
  const std::optional<SeenPoint> seen = see_ground(guests, x, z);
  if (!seen) return false;
  return std::any_of(guests.list.begin(), guests.list.end(), [&](const Guest& g) {
    return is_active(g) && cover_of(*seen, g.point).value < 1.0f;
  });
}

// A value of 0.25 on the left side adds 0.75 * -1 * 1.3 = -0.975. Opposite pushes may cancel to
// zero, which still differs from absent, hence the optional total.
std::optional<float> footprint_push(const Guests& guests, float x, float z) {
  if (guests.list.empty()) return std::nullopt;
  const std::optional<SeenPoint> seen = see_ground(guests, x, z);
  if (!seen) return std::nullopt;
  std::optional<float> total;
  for (const Guest& g : guests.list) {
    if (!is_active(g)) continue;
    const Cover c = cover_of(*seen, g.point);
    if (c.value < 1.0f) total = total.value_or(0.0f) + (1.0f - c.value) * c.side * 1.3f;
  }
  return total;
}

void add_guests(Guests& guests, const std::vector<Vec2>& points) {
  const std::size_t first = points.size() > kMaxStoredGuests ? points.size() - kMaxStoredGuests : 0;
  for (std::size_t i = first; i < points.size(); ++i) {
    const std::optional<Footprint> f = project_guest(guests, points[i].x, points[i].y);
    // Skipped before an id is taken, so the ids of the added guests have no gaps.
    if (!f) continue;
    Guest g = guest_from(*f, ++guests.last_id, points[i]);
    // Starts at the target with no speed, so restored icons neither spring nor raise an event.
    g.press = 1.0f;
    g.press_speed = 0.0f;
    g.target = 1.0f;
    guests.list.push_back(g);
  }
}

void guest_at_point(Guests& guests, float x, float y) {
  const Vec2 at{x, y};
  Guest* nearest = nullptr;
  float nearest_distance = kLiftRadiusPx;
  for (Guest& g : guests.list) {
    if (!is_active(g)) continue;
    const float d = length(g.point - at);
    // Strictly less, so exactly 80 pixels is already too far, and of two equally near guests the
    // earlier in the list wins.
    if (d < nearest_distance) {
      nearest = &g;
      nearest_distance = d;
    }
  }
  if (nearest != nullptr) {
    // Lifting just changes the target; update_guests removes the guest once it has sprung out. The
    // pending countdown is cancelled with it.
    nearest->target = 0.0f;
    nearest->countdown = -1.0f;
    guests.events.emplace_back(Pressed{nearest->ground});
  } else if (const std::optional<Footprint> f = project_guest(guests, x, y)) {
    // A poke: it dips into the grass once and springs out again.
    Guest g = guest_from(*f, ++guests.last_id, at);
    g.press = 0.0f;
    // Both press and target are zero, so this speed alone makes the dip and keeps the guest from
    // being removed at once.
    g.press_speed = 3.6f;
    g.target = 0.0f;
    guests.list.push_back(g);
    guests.events.emplace_back(Pressed{g.ground});
  }
  restart_cursor(guests, x, y);
}

void drop_guest(Guests& guests, std::optional<Vec2> point) {
  float impact = 2.0f;
  if (guests.cursor) {
    // Has to be read before the track is reset below. Half a view height per second gives 0.5 * 4
    // + 2 = 4, and the cap holds the result at 8.
    impact = std::min(length(guests.cursor->velocity) / guests.viewport.y, 1.5f) * 4.0f + 2.0f;
  }
  guests.cursor.reset();
  if (!point) return;
  const std::optional<Footprint> f = project_guest(guests, point->x, point->y);
  if (!f) {
    guests.events.emplace_back(SkyDrop{*point});
    return;
  }
  // In the band this is 3.5 to 6.5 s and takes one draw; outside it takes none. It comes before
  // the petal draws, so the order matters for repeatable results.
  const float countdown = f->in_band ? 3.5f + 3.0f * next_random(guests) : -1.0f;
  Guest g = guest_from(*f, ++guests.last_id, *point);
  g.press = 0.0f;
  g.press_speed = impact;
  g.target = 1.0f;
  g.wobble = 1.0f;
  g.countdown = countdown;
  guests.list.push_back(g);
  guests.events.emplace_back(Landed{g});

  const auto active = std::count_if(guests.list.begin(), guests.list.end(), is_active);
  if (static_cast<std::size_t>(active) > kMaxActiveGuests) {
    // Each landing adds one guest at the back, so lifting the first active one, the oldest, makes
    // up for it.
    std::find_if(guests.list.begin(), guests.list.end(), is_active)->target = 0.0f;
  }
  if (guests.spray) throw_petals(guests, *point);
}

void track_cursor(Guests& guests, float x, float y) {
  if (!guests.cursor) {
    restart_cursor(guests, x, y);
  } else {
    // Stores the position and nothing more. Several moves between two steps count as one movement
    // in update_cursor.
    guests.cursor->point = {x, y};
  }
}

void end_cursor_track(Guests& guests) { guests.cursor.reset(); }

std::vector<Vec2> active_guest_points(const Guests& guests) {
  std::vector<Vec2> points;
  for (const Guest& g : guests.list) {
    if (is_active(g)) points.push_back(g.point);
  }
  return points;
}

void update_guests(Guests& guests, float dt) {
  // Runs before the trail ages, so a mark laid in this step already has the age of one step at its
  // end.
  if (guests.cursor) update_cursor(guests, *guests.cursor, dt);

  for (TrailMark& m : guests.trail) m.age += dt;
  std::erase_if(guests.trail, [](const TrailMark& m) { return m.age > kTrailLifeS; });

  for (Guest& g : guests.list) update_guest(guests, g, dt);
  std::erase_if(guests.list, [](const Guest& g) {
    // Both limits are needed: a guest swinging through zero has a tiny press but is still moving
    // fast.
    return g.target < 0.5f && std::fabs(g.press) < 0.012f && std::fabs(g.press_speed) < 0.03f;
  });

  for (Petal& p : guests.petals) update_petal(p, dt);
  std::erase_if(guests.petals, [](const Petal& p) { return p.age >= p.life; });
}

std::vector<GuestEvent> take_events(Guests& guests) {
  std::vector<GuestEvent> events;
  events.swap(guests.events);
  return events;
}

void press_list(const Guests& guests, shader_types::FrameUniforms& frame) {
  std::size_t n = 0;
  const auto add = [&](Vec4 press, Vec4 look, Vec4 lean) {
    // Rows are handed out in order of importance. With the cursor and four marks present, 19 rows
    // remain for guests and the oldest ones are left out.
    if (n == kMaxPresses) return;
    frame.press[n] = press;
    frame.pressLook[n] = look;
    frame.pressLean[n] = lean;
    ++n;
  };
  if (guests.cursor && guests.cursor->grounded) {
    const CursorTrack& c = *guests.cursor;
    add(press_row(c.centre, c.footprint.x, c.footprint.y), {0.28f, 0.0f, 0.0f, 0.2f},
        {c.lean.x, c.lean.y, 0.0f, 0.0f});
  }
  for (const TrailMark& m : guests.trail) {
    // The lean swings back and forth as it fades: it passes zero at about 0.21 s, then points the
    // other way, and at 1.1 s about 3 percent of the strength is left.
    const float fade = stable_math::exp(-3.2f * m.age) * stable_math::cos(7.5f * m.age);
    add(press_row(m.centre, m.radius, m.extent), {}, {m.lean.x * fade, m.lean.y * fade, 0.0f, 0.0f});
  }
  for (auto g = guests.list.rbegin(); g != guests.list.rend(); ++g) {
    // The press goes out unclamped to show the overshoot, but the last value stops at 0.34 even
    // for a press of 1.25.
    add(press_row(g->centre, g->radius, g->extent),
        {g->press, g->phase, g->wobble, 0.34f * std::clamp(g->press, 0.0f, 1.0f)}, {});
  }
  frame.pressCount = {static_cast<float>(n), 0.0f, 0.0f, 0.0f};
}

bool guests_busy(const Guests& guests) {
  if (guests.cursor || !guests.trail.empty() || !guests.petals.empty()) return true;
  return std::any_of(guests.list.begin(), guests.list.end(), [](const Guest& g) {
    // The absolute value counts a spring moving in either direction. A guest that merely waits for
    // its countdown is not busy.
    return std::fabs(g.press_speed) > 0.03f || g.wobble > 0.03f;
  });
}

}  // namespace grazeling_core::guests
