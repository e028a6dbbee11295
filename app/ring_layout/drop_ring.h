#pragma once
// The ring of drops around a held sheep: its record, the damped springs that animate each
// drop, the hit tests and the press, release and cancel operations.
//
// Ring space is the view in logical pixels with x to the right and y up; angles are in
// radians, counter-clockwise from +x. Drop offsets and label positions are local to the
// ring centre with y down, so a drop at angle a and radius d sits at (d cos a, -d sin a).
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/ring_layout/ring_scene.h"

namespace grazeling::ring_layout {

// The drops' goal: 0..5 that slot was chosen, then these.
using RingPhase = std::uint8_t;
inline constexpr RingPhase kPhaseDismissed = 6;
inline constexpr RingPhase kPhaseAppearing = 7;
inline constexpr RingPhase kPhaseOpen = 8;

inline constexpr std::uint64_t kRingLive = 0;
inline constexpr std::uint64_t kRingLeaving = 1;

// Where a slot's drop rests when nothing is in the way.
double default_angle(RingSlot slot);

// The drops in the order every search follows: with the clouds drop for the user's own
// sheep, without it for a member's.
std::span<const RingSlot> slot_order(bool member);

// (slot, angle) pairs: where each drop of a ring rests.
struct SlotAngle {
  RingSlot slot = kNoSlot;
  double angle = 0.0;
  friend bool operator==(const SlotAngle&, const SlotAngle&) = default;
};

// The angle of `slot` in an arrangement; its default angle when it is missing there.
double arranged_angle(std::span<const SlotAngle> arrangement, RingSlot slot);

struct RingSpring {
  double position = 0.0;
  double velocity = 0.0;
  double target = 0.0;
  double stiffness = 0.0;
  double damping = 0.0;
  double epsilon = 0.0;
  friend bool operator==(const RingSpring&, const RingSpring&) = default;
};

bool is_settled(const RingSpring& spring);

struct RingDrop {
  RingSpring x;  // local offset of the drop centre
  RingSpring y;  // local offset, down
  RingSpring scale;
  RingSpring opacity;
  RingSpring highlight;
  RingSpring label;
  RingSlot slot = kNoSlot;
  friend bool operator==(const RingDrop&, const RingDrop&) = default;
};

// A drop collapsed on the sheep at local (x, y), as every new ring starts.
RingDrop collapsed_drop(RingSlot slot, double x, double y);

struct RingDrops {
  std::vector<RingDrop> drops;  // in slot order
  std::vector<SlotAngle> arrangement;
  double r = 0.0;
  double natural_radius = 0.0;
  double spacing = 0.0;
  double sheep_x = 0.0;  // the sheep's local position
  double sheep_y = 0.0;
  double slow = 1.0;  // slow-motion factor of every response time
  bool wrap = false;  // the drops cover the whole circle
  RingSlot hover = kNoSlot;
  RingPhase phase = kPhaseAppearing;
  friend bool operator==(const RingDrops&, const RingDrops&) = default;
};

struct LabelCentre {
  RingSlot slot = kNoSlot;
  double x = 0.0;  // local
  double y = 0.0;
  friend bool operator==(const LabelCentre&, const LabelCentre&) = default;
};

struct LabelBox {
  RingSlot slot = kNoSlot;
  double width = 0.0;  // logical pixels
  double height = 0.0;
  friend bool operator==(const LabelBox&, const LabelBox&) = default;
};

struct DropRing {
  std::uint64_t status = kRingLive;
  double elapsed = 0.0;  // seconds, advanced only while leaving
  std::vector<SlotAngle> arrangement;
  double centre_x = 0.0;  // ring space
  double centre_y = 0.0;
  double radius = 0.0;
  double spacing = 0.0;
  bool full_ring = true;
  std::vector<RingSlot> slots;  // slot order
  double natural_x = 0.0;  // the sheep's centre when the ring was made, ring space
  double natural_y = 0.0;
  double natural_radius = 0.0;
  // A press-mode release this close to the natural centre keeps the ring open.
  double too_close = 0.0;
  std::vector<LabelCentre> label_centres;
  std::vector<LabelBox> label_boxes;
  RingDrops group;
  bool press_mode = false;  // opened while the button is held: the first release is read by direction
  bool started = false;
  RingSlot armed = kNoSlot;  // the drop of the last click-mode press
  friend bool operator==(const DropRing&, const DropRing&) = default;
};

// One view's rings: at most one current ring, and the rings still animating out, oldest first.
struct RingLayout {
  std::optional<DropRing> current;
  std::vector<DropRing> leaving;
};

// Response times (seconds) and damping ratios of the springs.
struct SpringResponse {
  double response = 0.0;
  double damping_ratio = 0.0;
};
inline constexpr SpringResponse kOpenResponse{0.36, 0.7};
inline constexpr SpringResponse kHoverResponse{0.2, 0.72};
inline constexpr SpringResponse kCloseResponse{0.26, 0.88};

// A leaving ring is removed at the latest this long (times the slow factor) after it left.
inline constexpr double kLeavingLimitS = 0.4;

// Sets every spring's stiffness and damping from the response and its target from the
// group's phase and hover.
void retarget_springs(RingDrops& group, double response, double damping_ratio);
inline void retarget_springs(RingDrops& group, SpringResponse r) {
  retarget_springs(group, r.response, r.damping_ratio);
}

// True when every spring of every drop has settled; true for no drops.
bool all_settled(std::span<const RingDrop> drops);

// Advances one ring by dt seconds; its first step only opens it.
void step_ring(DropRing& ring, double dt);

// Advances every ring of the layout and removes the leaving rings that are done.
void step_drops(RingLayout& layout, double dt);

// The first drop (in slot order) whose resting centre is near (x, y), ring space.
RingSlot slot_by_distance(const DropRing& ring, double x, double y);

// The drop the pointer points at from the sheep: the drop under it, else the one whose
// direction from the natural centre is within 36 degrees of the pointer's.
RingSlot slot_by_angle(const DropRing& ring, double x, double y);

// The current ring starts leaving with `phase` as its goal.
void close_ring(RingLayout& layout, RingPhase phase);

// Result codes of `ring_press`: a drop was armed (value its slot), the press fell beside
// the drops (value 1 when it landed on another sheep or cloud, which the caller then
// presses instead), or nothing happened.
inline constexpr std::uint8_t kPressOnDrop = 0;
inline constexpr std::uint8_t kPressBeside = 1;
inline constexpr std::uint8_t kPressIgnored = 2;

struct RingPressResult {
  std::uint8_t code = kPressIgnored;
  std::uint8_t value = 0;
  friend bool operator==(const RingPressResult&, const RingPressResult&) = default;
};

// A button press at (x, y) on a ring in click mode; `pick_x`, `pick_y` are the same point
// in the meadow view's pixels, tested for another object only when `may_pick`.
RingPressResult ring_press(RingLayout& layout, RingScene& scene, double x, double y,
                           float pick_x, float pick_y, bool may_pick);

// Applies the choice of `slot` to the held sheep and lets the ring leave towards it.
void commit_slot(RingLayout& layout, RingScene& scene, RingSlot slot);

// Results of `drag_release` besides a chosen slot 0..5.
inline constexpr std::uint8_t kReleaseDismissed = 6;
inline constexpr std::uint8_t kReleaseTooClose = 7;
inline constexpr std::uint8_t kReleaseNothing = 8;

// The button went up at (x, y), ring space: 0..5 the slot chosen, or one of the codes above.
std::uint8_t drag_release(RingLayout& layout, RingScene& scene, double x, double y);

// Ends the hold in the meadow without applying it and drops every ring at once.
void cancel_drag(RingLayout& layout, RingScene& scene);

}  // namespace grazeling::ring_layout
