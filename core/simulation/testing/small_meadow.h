#pragma once
// A 1920 x 1080 golden meadow emptied of clouds and sheep, with a fixed wall clock, and
// helpers that place sheep on ground the camera sees. In this view the ground starts at
// about half the height; 0.7 of the height lies about 15.6 units away.
#include <memory>

#include "core/simulation/new_simulation.h"
#include "core/simulation/projection.h"
#include "core/terrain.h"

namespace grazeling_core::simulation::testing {

// Building a meadow searches the horizon and places its population, which is too slow to
// repeat for every case; the empty meadow is built once and copied, with `seed` as the
// state of its generator.
inline Simulation small_meadow(std::uint64_t seed = 1) {
  static const Simulation empty = [] {
    Simulation m = new_simulation(1920.0f, 1080.0f, scene::scene_preset("golden"), 1);
    m.sheep.clear();
    m.clouds.clear();
    m.next_id = 1;
    m.clock = std::make_shared<FixedClock>(1.0e9);
    return m;
  }();
  Simulation m = empty;
  m.rng = seed;
  return m;
}

// The ground seen at viewport fractions (u, v); the caller picks a point with ground.
inline GroundPoint ground_at(const Simulation& m, float u, float v) {
  const std::optional<Vec3> p = scene::screen_to_ground(m.look, u, v);
  return p ? GroundPoint{p->x, p->z} : GroundPoint{0.0f, 1000.0f};
}

// An own, fully born sheep idling at `pos` with a long timer; returns its index.
inline std::size_t add_sheep(Simulation& m, GroundPoint pos) {
  Sheep s;
  s.id = ++m.next_id;
  s.pos = pos;
  s.born = 1.0f;
  s.graze = 1.0f;
  s.timer = 30.0f;
  s.mood_look = MoodLook{0.0f, 1.0f, 1.0f, 1.0f};
  m.sheep.push_back(s);
  return m.sheep.size() - 1;
}

// How far a ground point lies along the camera's forward axis.
inline float depth_of(const scene::SceneLook& look, GroundPoint p) {
  return dot(terrain::point_on_terrain(p.x, p.z) - look.eye, look.forward);
}

// Where a ground point shows on screen, and the pixels of one world unit there.
struct OnScreen {
  Vec2 point;
  float k = 0.0f;
};
inline OnScreen on_screen(const Simulation& m, GroundPoint p) {
  const std::optional<Projection> q =
      project(m.look, m.viewport.x, terrain::point_on_terrain(p.x, p.z));
  return {{q->u * m.viewport.x, q->v * m.viewport.y}, q->unit_pixels};
}

// The screen point of a guest (or the cursor) whose footprint covers `p` with the given
// value, with `p` showing on `side` of it (+1 right, -1 left).
inline Vec2 guest_point_covering(const Simulation& m, GroundPoint p, float value, float side) {
  const OnScreen s = on_screen(m, p);
  return {s.point.x - side * value * (0.6f * s.k + 60.0f), s.point.y - 17.0f - 0.5f * s.k};
}

}  // namespace grazeling_core::simulation::testing
