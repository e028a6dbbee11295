#pragma once
// The desktop guests of one meadow: the icons resting on it, the cursor's footprint and
// trail, the petals of a landing and the events raised for the sheep. The meadow keeps
// one `Guests` and works on it through its own copy of the camera and viewport.
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "core/scene.h"
#include "core/shader_types.h"
#include "core/vec.h"

namespace grazeling_core::guests {

// One thing resting on the meadow.
struct Guest {
  std::uint64_t id = 0;
  Vec2 point;           // screen point it was placed at
  GroundPoint centre;   // centre of its footprint
  float radius = 0.0f;  // footprint radius across, world units
  float extent = 0.0f;  // footprint length towards the viewer, world units
  GroundPoint ground;   // contact point used by the sheep
  float press = 0.0f;   // 1 resting, 0 gone; overshoots while it springs
  float press_speed = 0.0f;
  float target = 0.0f;  // 1 while resting, 0 once lifted; active while above 0.5
  float phase = 0.0f;
  float wobble = 0.0f;
  float countdown = -1.0f;  // seconds until Rested; -1 = none
};

struct CursorTrack {
  bool grounded = false;
  GroundPoint centre;
  Vec2 point;
  Vec2 prev_point;
  Vec2 footprint;  // radius, extent
  Vec2 velocity;   // pixels per second, smoothed
  Vec2 lean;       // on the ground, smoothed direction of travel scaled by speed
  float since_trail = 0.0f;
  float since_sweep = 0.0f;
};

struct TrailMark {
  GroundPoint centre;
  float radius = 0.0f;
  float extent = 0.0f;
  Vec2 lean;
  float age = 0.0f;
};

struct Petal {
  Vec2 pos;       // pixels
  Vec2 velocity;  // pixels per second
  std::uint64_t variety = 0;  // 0..3
  float size = 0.0f;
  float rotation = 0.0f;  // radians
  float spin = 0.0f;      // radians per second
  float seed = 0.0f;      // 0..1
  float life = 0.0f;      // seconds
  float age = 0.0f;       // seconds
};

struct Footprint {
  GroundPoint centre;
  float radius = 0.0f;
  float extent = 0.0f;
  GroundPoint ground;
  bool in_band = false;
};

// Events for the step, in the order of their kinds 0..4.
struct Landed {
  Guest guest;
};
struct Rested {
  Guest guest;
};
struct Pressed {
  GroundPoint point;
};
struct Sweep {
  float strength = 0.0f;  // 0..1
  Vec2 point;
  Vec2 direction;  // unit, on screen
};
struct SkyDrop {
  Vec2 point;
};
using GuestEvent = std::variant<Landed, Rested, Pressed, Sweep, SkyDrop>;

struct Guests {
  scene::SceneLook look;
  Vec2 viewport;
  std::uint64_t rng = 0;
  std::uint64_t last_id = 0;  // the first guest gets 1
  std::vector<Guest> list;
  std::vector<TrailMark> trail;  // oldest first, at most 4
  std::vector<Petal> petals;
  std::vector<GuestEvent> events;
  std::optional<CursorTrack> cursor;
  bool spray = false;  // landings throw petals
};

// Icons and the cursor over the desktop, from the owner. Screen points are pixels of the
// meadow's viewport.

// The icons known for this screen size; only the last 16 points are used, and points
// with no ground under them are skipped.
void add_guests(Guests& guests, const std::vector<Vec2>& points);
// A button press on the desktop: lifts the nearest active guest within 80 pixels, or
// pokes the grass; either way the cursor track restarts there.
void guest_at_point(Guests& guests, float x, float y);
// The button went up at `point`, or away from the desktop when absent.
void drop_guest(Guests& guests, std::optional<Vec2> point);
void track_cursor(Guests& guests, float x, float y);
void end_cursor_track(Guests& guests);
// The point of every active guest, in list order: what the owner stores per screen size
// and hands back to add_guests when it rebuilds the meadow.
std::vector<Vec2> active_guest_points(const Guests& guests);

// The meadow's side.

// Once per step without a flock link: the cursor's footprint, trail and flicks, the
// guests' springs and countdowns, and the petals.
void update_guests(Guests& guests, float dt);
// The pending events in the order raised; the queue is left empty.
std::vector<GuestEvent> take_events(Guests& guests);
// Up to 24 press rows: the grounded cursor, the trail oldest first, the guests newest
// first. Rows beyond the count keep what they held.
void press_list(const Guests& guests, shader_types::FrameUniforms& frame);

// A guest is active while its target is above one half.
bool is_active(const Guest& guest);

// How far a ground point lies inside a guest's footprint ellipse, which sits on screen
// just below the guest's point: `value` below 1 is inside; `side` is +1 when the point
// shows at or right of the guest's point, else -1.
struct Cover {
  float value = 0.0f;
  float side = 0.0f;
};
// Absent when the ground point lies behind the camera.
std::optional<Cover> guest_cover(const Guests& guests, float x, float z, const Guest& guest);
// The same for a footprint below an arbitrary screen point (the cursor's).
std::optional<Cover> cover_below(const Guests& guests, float x, float z, Vec2 point);
// Under some active guest's footprint.
bool is_ground_covered(const Guests& guests, float x, float z);
// The sideways push of the active footprints a ground point lies in, (1 - value) * side
// * 1.3 summed in list order; absent when it lies in none.
std::optional<float> footprint_push(const Guests& guests, float x, float z);

// A ground point as the guests' camera shows it: screen position and the pixels of one
// world unit there. Every cover test of one point shares this projection.
struct SeenPoint {
  Vec2 screen;
  float unit_pixels = 0.0f;
};
std::optional<SeenPoint> see_ground(const Guests& guests, float x, float z);
Cover cover_of(const SeenPoint& seen, Vec2 point);

// The footprint of something placed at screen point (x, y); absent when no ground lies
// between 2.5 and 120 units from the camera there.
std::optional<Footprint> project_guest(const Guests& guests, float x, float y);

// Anything still moving: a cursor track, a trail, petals, or a springing or wobbling guest.
bool guests_busy(const Guests& guests);

}  // namespace grazeling_core::guests
