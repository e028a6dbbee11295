// Hit tests of the ring and what a press, a release or a cancel does to it and the meadow.
#include <cmath>
#include <numbers>

#include "app/ring_layout/drop_ring.h"

namespace grazeling::ring_layout {
namespace {

constexpr double kPi = std::numbers::pi;

// How near a drop's resting centre a point must lie to hit it.
constexpr double kMoodHitRadius = 29.0;
// Larger than the mood radius, yet 32 + 29 = 61 stays below the 62 px that the placement keeps
// between the centres of neighbouring drops.
constexpr double kCloudsHitRadius = 32.0;
// How far off a drop's direction a press-mode release may point and still choose it.
constexpr double kAimTolerance = kPi / 5.0;

struct Point {
  double x = 0.0;
  double y = 0.0;
};

// Uses the resting place and not the animated spring position, so a drop can be hit while it is
// still flying out. Ring space has y up, hence the plus sign on the sine.
Point drop_centre(const DropRing& ring, RingSlot slot) {
  const double a = arranged_angle(ring.arrangement, slot);
  return {ring.centre_x + ring.radius * std::cos(a), ring.centre_y + ring.radius * std::sin(a)};
}

// The angle between two directions, folded into [0, pi].
double angle_between(double a, double b) { return std::abs(std::remainder(a - b, 2.0 * kPi)); }

// An unchanged hover returns early, so springs still opening keep their open response instead of
// switching to the hover one.
void set_hover(DropRing& ring, RingSlot slot) {
  if (ring.group.hover == slot) return;
  ring.group.hover = slot;
  retarget_springs(ring.group, kHoverResponse);
}

bool has_id(std::uint64_t tag) { return tag == kTagCloud || tag == kTagSheep; }

void apply_slot(RingScene& scene, RingSlot slot) {
  if (slot == kCloudsSlot) {
    scene.send_back();
  } else {
    scene.apply_choice(slot);
  }
}

}  // namespace

// The limits are exclusive, and the hit circles of a placed ring do not overlap, so the first
// match is the only one.
RingSlot slot_by_distance(const DropRing& ring, double x, double y) {
  for (const RingSlot slot : ring.slots) {
    const Point c = drop_centre(ring, slot);
    const double limit = slot == kCloudsSlot ? kCloudsHitRadius : kMoodHitRadius;
    if (std::hypot(x - c.x, y - c.y) < limit) return slot;
  }
  return kNoSlot;
}

RingSlot slot_by_angle(const DropRing& ring, double x, double y) {
  if (const RingSlot hit = slot_by_distance(ring, x, y); hit != kNoSlot) return hit;
  // Directions start at the sheep and not at the ring centre, which the placement may have moved
  // away from it.
  const double dx = x - ring.natural_x;
  const double dy = y - ring.natural_y;
  if (std::hypot(dx, dy) <= ring.too_close) return kNoSlot;
  const double pointer = std::atan2(dy, dx);
  RingSlot best = kNoSlot;
  double best_difference = 0.0;
  for (const RingSlot slot : ring.slots) {
    const Point c = drop_centre(ring, slot);
    const double difference =
        angle_between(pointer, std::atan2(c.y - ring.natural_y, c.x - ring.natural_x));
    // On an exact tie the earlier slot stays.
    if (best == kNoSlot || difference < best_difference) {
      best = slot;
      best_difference = difference;
    }
  }
  return best != kNoSlot && best_difference < kAimTolerance ? best : kNoSlot;
}

RingPressResult ring_press(RingLayout& layout, RingScene& scene, double x, double y,
                           float pick_x, float pick_y, bool may_pick) {
  if (!layout.current || layout.current->press_mode) return {kPressIgnored, 0};
  DropRing& ring = *layout.current;
  if (const RingSlot s = slot_by_distance(ring, x, y); s != kNoSlot) {
    ring.armed = s;
    set_hover(ring, s);
    return {kPressOnDrop, s};
  }
  // Read before clear_hold below, as the picked object is compared with what was held. Sheep 8
  // differs from held sheep 7, and cloud 7 differs by its tag.
  const SceneTag held = scene.held();
  bool other = false;
  if (may_pick) {
    const SceneTag picked = scene.pick(pick_x, pick_y);
    other = picked.tag != kTagNothing &&
            (picked.tag != held.tag || (has_id(held.tag) && picked.id != held.id));
  }
  scene.clear_hold();
  close_ring(layout, kPhaseDismissed);
  return {kPressBeside, static_cast<std::uint8_t>(other ? 1 : 0)};
}

// The slot number also serves as the phase the ring leaves with.
void commit_slot(RingLayout& layout, RingScene& scene, RingSlot slot) {
  apply_slot(scene, slot);
  close_ring(layout, slot);
}

std::uint8_t drag_release(RingLayout& layout, RingScene& scene, double x, double y) {
  if (!layout.current) return kReleaseNothing;
  DropRing& ring = *layout.current;
  if (ring.press_mode) {
    // Cleared before the outcome is known, so a ring that stays open is in click mode from now on.
    ring.press_mode = false;
    const RingSlot s = slot_by_angle(ring, x, y);
    if (s == kNoSlot) {
      // Separates the two ways of finding no slot: still near the sheep, or pointing between the
      // drops.
      if (std::hypot(x - ring.natural_x, y - ring.natural_y) <= ring.too_close) {
        return kReleaseTooClose;
      }
      scene.clear_hold();
      close_ring(layout, kPhaseDismissed);
      return kReleaseDismissed;
    }
    commit_slot(layout, scene, s);
    return s;
  }
  // The local copy outlives the ring that commit_slot closes, and clearing the field makes one
  // press count for one release.
  const RingSlot armed = ring.armed;
  ring.armed = kNoSlot;
  if (armed == kNoSlot) return kReleaseNothing;
  if (slot_by_distance(ring, x, y) == armed) {
    commit_slot(layout, scene, armed);
    return armed;
  }
  set_hover(ring, kNoSlot);
  return kReleaseNothing;
}

void cancel_drag(RingLayout& layout, RingScene& scene) {
  scene.cancel_hold();
  layout.current.reset();
  layout.leaving.clear();
}

}  // namespace grazeling::ring_layout
