#pragma once
// The desktop guests of one meadow: the icons resting on it, the cursor's footprint and
// trail, the petals of a landing and the events raised for the sheep. The meadow keeps
// one `Guests` and works on it through its own copy of the camera and viewport.
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "core/scene.h"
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

}  // namespace grazeling_core::guests
