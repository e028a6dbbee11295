#pragma once
// Where a new ring goes: its centre and radius, the angle of every drop and the place of
// every name label. The natural ring around the sheep is preferred; when it would leave
// the usable area or cover an obstacle, nearby centres and radii are searched for a full
// ring or an arc of drops in the free directions, and the cheapest candidate is kept.
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "app/ring_layout/drop_ring.h"
#include "app/ring_layout/ring_scene.h"

namespace grazeling::ring_layout {

// A rectangle of ring space; unusable when its x or y is not finite.
struct RingRect {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  friend bool operator==(const RingRect&, const RingRect&) = default;
};

struct RingPoint {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const RingPoint&, const RingPoint&) = default;
};

struct LabelSize {
  double width = 0.0;  // logical pixels, measured at 12.5
  double height = 0.0;
};

struct RingSurroundings {
  std::vector<RingRect> obstacles;  // drops and labels keep clear of these
  std::function<LabelSize(RingSlot)> label_size;
  RingRect area;  // the ring stays inside; unbounded when its x or y is not finite
};

// Converts a point of the meadow's view (pixels) into ring space.
using ToRingSpace = std::function<RingPoint(float, float)>;

// One candidate of the search.
struct RingArrangement {
  double cost = 0.0;
  std::vector<SlotAngle> drops;  // slot order
  double centre_x = 0.0;
  double centre_y = 0.0;
  double radius = 0.0;
  double spacing = 0.0;
  bool full_ring = false;
};

// The radius of the natural ring around a sheep of this half width.
double natural_ring_radius(double half_width);

// Opens a ring around the sheep the scene holds, or dismisses the current ring once the
// sheep is no longer held. True only when a new ring was made by this call. `scale`
// multiplies the held sheep's half width; `slow` is `ring_slow_factor`.
bool place_ring(RingLayout& layout, const RingScene& scene, bool press_mode,
                const ToRingSpace& to_ring_space, double scale, const RingSurroundings& surroundings,
                double slow);

// What the search of one ring weighs: the sheep's natural centre, its half width and
// natural radius, and the room the drops have.
struct RingSearch {
  RingPoint natural;
  double half_width = 0.0;
  double natural_radius = 0.0;
  std::span<const RingSlot> slots;
  std::optional<RingRect> inner;  // the area less the drops' clearance
  std::vector<RingRect> grown;    // obstacles grown by the drops' clearance
  double ellipse_threshold = 0.0;  // how far outside the sheep's ellipse drops must rest
};

// The cost of drops `list` on a circle of radius d around `centre`, plus `extra`.
double arrangement_cost(const RingSearch& search, std::span<const SlotAngle> list,
                        RingPoint centre, double d, double extra);

// Tries a full ring, else an arc, at natural centre + offset with radius d, and keeps it
// in `best` when it is cheaper.
void try_arrangement(const RingSearch& search, RingPoint offset, double d,
                     std::optional<RingArrangement>& best);

}  // namespace grazeling::ring_layout
