// The ring's record and its animation: slot angles, spring targets and the integrator.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "app/ring_layout/drop_ring.h"

namespace grazeling::ring_layout {
namespace {

constexpr double kPi = std::numbers::pi;

// Indexed by slot, in radians. Drop offsets have y growing downwards, so slot 5 at pi/2 lands at
// (0, -r), the top, and slot 3 at the bottom.
constexpr std::array<double, 6> kDefaultAngles = {
    -5.0 * kPi / 6.0, kPi / 6.0, 5.0 * kPi / 6.0, -kPi / 2.0, -kPi / 6.0, kPi / 2.0};

// Clockwise by default angle: 90, 30, -30, -90, -150, 150 degrees. The member order leaves out the
// clouds drop.
constexpr std::array<RingSlot, 6> kOwnOrder = {5, 1, 4, 3, 0, 2};
constexpr std::array<RingSlot, 5> kMemberOrder = {1, 4, 3, 0, 2};

constexpr double kPositionEpsilon = 0.05;
constexpr double kLookEpsilon = 0.002;

// A hovered drop pushes its neighbours aside by up to this share of the natural radius.
constexpr double kHoverSpread = 0.19;
// Clouds drop chosen: it rises this far above its resting place as it fades.
constexpr double kCloudsRise = 30.0;

// The integrator's substep and its most substeps per call.
constexpr double kSubstepS = 1.0 / 480.0;
constexpr double kMaxSubsteps = 240.0;

RingSpring spring_at(double value, double epsilon) {
  return RingSpring{.position = value, .target = value, .epsilon = epsilon};
}

// Where one drop should head, as offsets from the ring's centre. The zero defaults mean shrunk and
// invisible, and the closing targets rely on them.
struct DropTargets {
  double x = 0.0;
  double y = 0.0;
  double scale = 0.0;
  double opacity = 0.0;
  double highlight = 0.0;
  double label = 0.0;
};

DropTargets collapsed_targets(const RingDrops& group) {
  return DropTargets{.x = group.sheep_x, .y = group.sheep_y};
}

// The hovered drop moves out by 5 percent and grows; the others shrink slightly and slide along
// the circle, away from it.
DropTargets open_targets(const RingDrops& group, RingSlot slot, double a) {
  const double r = group.r;
  if (group.hover == kNoSlot) {
    return DropTargets{r * std::cos(a), -r * std::sin(a), 1.0, 1.0, 0.0, 0.0};
  }
  if (slot == group.hover) {
    const double rad = 1.05 * r;
    return DropTargets{rad * std::cos(a), -rad * std::sin(a), 1.2, 1.0, 1.0, 1.0};
  }
  double k = a - arranged_angle(group.arrangement, group.hover);
  // On a full circle the shorter way round counts: with slot 2 hovered at 150 degrees, slot 0 at
  // -150 gives -300, which becomes 60.
  if (group.wrap) k = std::remainder(k, 2.0 * kPi);
  // The push fades linearly to nothing at 2.25 spacings: one spacing away f is 0.56, two away
  // 0.11, three away 0. Dividing by r turns an arc length into an angle, so a larger ring shifts
  // its drops by the same distance.
  const double f = std::max(0.0, 1.0 - std::abs(k) / (2.25 * group.spacing));
  const double push = f * kHoverSpread * group.natural_radius / r;
  const double angle = k > 0.0 ? a + push : a - push;
  return DropTargets{r * std::cos(angle), -r * std::sin(angle), 0.92, 1.0, 0.0, 0.0};
}

// A phase up to kCloudsSlot is itself the chosen slot. That drop fades at its hovered radius while
// the others fall back into the sheep.
DropTargets chosen_targets(const RingDrops& group, RingSlot slot, double a) {
  if (slot != group.phase) return collapsed_targets(group);
  const double rad = 1.05 * group.r;
  double y = -rad * std::sin(a);
  if (slot == kCloudsSlot) y -= kCloudsRise;
  const double highlight = group.hover != kNoSlot && group.hover == slot ? 1.0 : 0.0;
  return DropTargets{.x = rad * std::cos(a), .y = y, .highlight = highlight};
}

// Velocity is updated first and the position then uses the new velocity, which keeps an
// oscillating spring from gaining energy as plain explicit Euler would. Rest is tested once per
// call, so a spring that comes to rest during the substeps snaps to its target on the next call.
void advance(RingSpring& spring, int substeps, double h) {
  if (is_settled(spring)) {
    spring.position = spring.target;
    spring.velocity = 0.0;
    return;
  }
  for (int i = 0; i < substeps; ++i) {
    spring.velocity +=
        h * (-spring.stiffness * (spring.position - spring.target) - spring.damping * spring.velocity);
    spring.position += h * spring.velocity;
  }
}

}  // namespace

double default_angle(RingSlot slot) {
  return slot < kDefaultAngles.size() ? kDefaultAngles[slot] : 0.0;
}

std::span<const RingSlot> slot_order(bool member) {
  if (member) return kMemberOrder;
  return kOwnOrder;
}

// The first matching entry wins; a slot missing from the arrangement keeps its default angle.
double arranged_angle(std::span<const SlotAngle> arrangement, RingSlot slot) {
  for (const SlotAngle& entry : arrangement) {
    if (entry.slot == slot) return entry.angle;
  }
  return default_angle(slot);
}

// Speed counts too, or a spring shooting through its target would stop there. With an epsilon of
// 0.05 the speed must be below 0.5 per second.
bool is_settled(const RingSpring& spring) {
  return std::abs(spring.position - spring.target) < spring.epsilon &&
         std::abs(spring.velocity) < 10.0 * spring.epsilon;
}

RingDrop collapsed_drop(RingSlot slot, double x, double y) {
  return RingDrop{
      .x = spring_at(x, kPositionEpsilon),
      .y = spring_at(y, kPositionEpsilon),
      .scale = spring_at(0.0, kLookEpsilon),
      .opacity = spring_at(0.0, kLookEpsilon),
      .highlight = spring_at(0.0, kLookEpsilon),
      .label = spring_at(0.0, kLookEpsilon),
      .slot = slot,
  };
}

// Treats response as the undamped period in seconds of a unit mass: 0.3 gives w = 20.9 and
// stiffness 439, and a slow factor of 2 halves w and quarters the stiffness. Positions and
// velocities stay untouched, so a change in mid-flight bends the motion without a jump.
void retarget_springs(RingDrops& group, double response, double damping_ratio) {
  const double w = 2.0 * kPi / std::max(response * group.slow, 0.001);
  const double stiffness = w * w;
  const double damping = 2.0 * damping_ratio * w;
  for (RingDrop& drop : group.drops) {
    const double a = arranged_angle(group.arrangement, drop.slot);
    DropTargets t;
    if (group.phase == kPhaseOpen) {
      t = open_targets(group, drop.slot, a);
    } else if (group.phase <= kCloudsSlot) {
      t = chosen_targets(group, drop.slot, a);
    } else {
      t = collapsed_targets(group);
    }
    const std::array<std::pair<RingSpring*, double>, 6> springs = {{
        {&drop.x, t.x},
        {&drop.y, t.y},
        {&drop.scale, t.scale},
        {&drop.opacity, t.opacity},
        {&drop.highlight, t.highlight},
        {&drop.label, t.label},
    }};
    for (const auto& [spring, target] : springs) {
      spring->target = target;
      spring->stiffness = stiffness;
      spring->damping = damping;
    }
  }
}

bool all_settled(std::span<const RingDrop> drops) {
  return std::ranges::all_of(drops, [](const RingDrop& d) {
    return is_settled(d.x) && is_settled(d.y) && is_settled(d.scale) && is_settled(d.opacity) &&
           is_settled(d.highlight) && is_settled(d.label);
  });
}

// The first call only sets the ring going and uses up no time; motion begins with the second.
void step_ring(DropRing& ring, double dt) {
  if (!ring.started) {
    ring.started = true;
    // A ring closed before its first step is already leaving and must keep its closing targets.
    if (ring.status == kRingLive) {
      ring.group.phase = kPhaseOpen;
      retarget_springs(ring.group, kOpenResponse);
    }
    return;
  }
  // Counted in double and clamped before the conversion: a huge or broken dt must not
  // overflow the count, it only costs the most substeps.
  double count = std::ceil(dt / kSubstepS);
  count = std::isnan(count) ? 1.0 : std::clamp(count, 1.0, kMaxSubsteps);
  const int substeps = static_cast<int>(count);
  // The substeps share dt evenly: 0.01 s makes 5 of 0.002 s. Beyond half a second the count stays
  // at 240 and h grows instead.
  const double h = dt / count;
  for (RingDrop& drop : ring.group.drops) {
    for (RingSpring* spring :
         {&drop.x, &drop.y, &drop.scale, &drop.opacity, &drop.highlight, &drop.label}) {
      advance(*spring, substeps, h);
    }
  }
  if (ring.status == kRingLeaving) ring.elapsed += dt;
}

void step_drops(RingLayout& layout, double dt) {
  if (layout.current) step_ring(*layout.current, dt);
  for (DropRing& ring : layout.leaving) step_ring(ring, dt);
  std::erase_if(layout.leaving, [](const DropRing& ring) {
    // The time limit stretches with the slow factor, so slow motion does not cut the closing
    // short.
    return ring.elapsed >= kLeavingLimitS * ring.group.slow || all_settled(ring.group.drops);
  });
}

// The ring moves to the leaving list, which frees the current place at once. One that is no longer
// live keeps the phase and targets it has.
void close_ring(RingLayout& layout, RingPhase phase) {
  if (!layout.current) return;
  DropRing ring = std::move(*layout.current);
  layout.current.reset();
  if (ring.status == kRingLive) {
    ring.status = kRingLeaving;
    ring.elapsed = 0.0;
    ring.group.phase = phase;
    retarget_springs(ring.group, kCloseResponse);
  }
  layout.leaving.push_back(std::move(ring));
}

}  // namespace grazeling::ring_layout
