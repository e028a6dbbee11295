/*
 * Finds where the drops and labels go around a held sheep and builds the ring from it. place_ring
 * turns the view's area and obstacles into search data, then search_arrangement tries the natural
 * ring, a coarse grid of centres and radii, a finer grid around the best find, and last a clamped
 * natural ring. The grids share one best candidate, which try_arrangement uses to skip hopeless
 * cells, so the order of visits affects both speed and ties. Labels are placed last, since they
 * depend on the final centre, radius and angles. The search works with y up; labels and drop
 * offsets use local coordinates with y down.
 */
#include "app/ring_layout/ring_placement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace grazeling::ring_layout {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180.0;

// Drops keep this far from the area's edges and from obstacles, tested at 1.05 x radius.
constexpr double kDropClearance = 28.8;
// Matches the 1.05 x radius at which a hovered drop comes to rest, so a swelling drop stays clear
// too.
constexpr double kClearanceRadius = 1.05;
// The ellipse around the sheep that drops stay out of.
constexpr double kEllipsePad = 27.0;
// The ellipse is flatter than it is wide: its half height counts 0.75 of the sheep's half width
// before the pad.
constexpr double kEllipseHeight = 0.75;
constexpr double kEllipseFactor = 0.95;
// Search grids and radii.
constexpr int kCoarseStep = 16;
// Ten cells of 16 px reach 160 px along an axis; the maximum offset of 168 then trims the corners
// of the square.
constexpr int kCoarseCells = 10;
constexpr int kCoarseMaxOffset = 168;
constexpr double kCoarseRadiusStep = 10.0;
constexpr double kMaxRadiusFactor = 1.8;
constexpr int kFineStep = 4;
constexpr int kFineCells = 4;
constexpr double kFineRadiusRange = 10.0;
constexpr double kFineRadiusStep = 2.0;
// A full ring is only tried this close to the sheep, as a share of the radius.
constexpr double kFullRingOffset = 0.4;
// Arcs: the directions scanned, their spread and the extra cost of not being a full ring.
constexpr int kDirections = 120;
// 120 steps of 3 degrees make one full turn, so this and the count must change together.
constexpr double kDirectionStep = 3.0 * kDegree;
constexpr double kHoverSpread = 0.19;
constexpr double kArcSpacing = kPi / 3.0;
// Half the least distance between neighbouring drop centres, as it is used inside an arcsine of a
// half angle: centres end up at least 62 px apart.
constexpr double kDropSeparation = 31.0;
constexpr double kArcOffsetStep = 4.0 * kDegree;
constexpr double kMaxArcOffsets = 24.0;
constexpr double kArcExtraCost = 25.0;
// Cost weights.
constexpr double kOcclusionCost = 40.0;
constexpr double kCrowdingCost = 1.5;
constexpr double kCrowdingDegrees = 20.0;
constexpr double kOffsetCost = 0.5;
constexpr double kOcclusionWidth = 34.0;
constexpr double kTooCloseFactor = 0.38;
// The fallback keeps this much room beside a clamped natural ring, on top of the drops.
constexpr double kFallbackMargin = 6.0;
// Labels.
constexpr double kCloudsDropRadius = 28.8;
constexpr double kMoodDropRadius = 25.2;
constexpr double kLabelPadWidth = 22.0;
constexpr double kLabelPadHeight = 10.0;
constexpr double kLabelObstaclePad = 4.0;
constexpr double kCloudsLabelGap = 24.08;
constexpr double kMoodLabelGap = 21.32;
constexpr int kLabelCandidates = 9;

// Looks at the origin only. A rectangle with an infinite or NaN origin counts as absent.
bool usable(const RingRect& r) { return std::isfinite(r.x) && std::isfinite(r.y); }

// Left and bottom edges belong to the rectangle, the other two do not, and an empty rectangle
// contains nothing.
bool inside(const RingRect& r, RingPoint p) {
  return r.width > 0.0 && r.height > 0.0 && r.x <= p.x && p.x < r.x + r.width && r.y <= p.y &&
         p.y < r.y + r.height;
}

bool overlaps(const RingRect& a, const RingRect& b) {
  return a.width > 0.0 && a.height > 0.0 && b.width > 0.0 && b.height > 0.0 &&
         a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
         b.y < a.y + a.height;
}

// A negative margin shrinks the rectangle and can make its size negative, which the callers check.
RingRect grown_by(const RingRect& r, double m) {
  return {r.x - m, r.y - m, r.width + 2.0 * m, r.height + 2.0 * m};
}

RingPoint polar(RingPoint c, double d, double a) {
  return {c.x + d * std::cos(a), c.y + d * std::sin(a)};
}

double distance(RingPoint a, RingPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Inside the inner area and clear of every grown obstacle.
bool is_clear(const RingSearch& s, RingPoint p) {
  // Without an inner area no point is clear, so every candidate fails and the search ends in the
  // fallback.
  if (!s.inner || !inside(*s.inner, p)) return false;
  return std::ranges::none_of(s.grown, [&](const RingRect& r) { return inside(r, p); });
}

// 1 on the ellipse, less inside and more outside. With a half width of 0 it is a circle of radius
// 27, and a point 54 px away gives 4.
double ellipse_value(const RingSearch& s, RingPoint p) {
  const double ex = (p.x - s.natural.x) / (s.half_width + kEllipsePad);
  const double ey = (p.y - s.natural.y) / (kEllipseHeight * s.half_width + kEllipsePad);
  return ex * ex + ey * ey;
}

bool outside_ellipse(const RingSearch& s, RingPoint p) {
  return ellipse_value(s, p) >= s.ellipse_threshold;
}

std::vector<SlotAngle> natural_list(std::span<const RingSlot> slots) {
  std::vector<SlotAngle> list;
  for (const RingSlot slot : slots) list.push_back({slot, default_angle(slot)});
  return list;
}

double positive_angle(double a) {
  // fmod keeps the sign of its first argument, so -30 degrees stays negative and becomes 330 here.
  double v = std::fmod(a, 2.0 * kPi);
  if (v < 0.0) v += 2.0 * kPi;
  return v;
}

double angle_distance(double a, double b) {
  // The plain difference can go the long way round: 350 and 10 degrees differ by 340, and the
  // minimum gives 20.
  const double d = std::abs(positive_angle(a) - positive_angle(b));
  return std::min(d, 2.0 * kPi - d);
}

// Makes moving the clouds drop or slot 3 away from its default angle dearer than moving another
// drop.
double slot_weight(RingSlot slot) {
  if (slot == kCloudsSlot) return 2.0;
  if (slot == 3) return 1.5;
  return 1.0;
}

void keep_if_cheaper(std::optional<RingArrangement>& best, RingArrangement candidate) {
  // Strictly cheaper only, so among equal costs the candidate found first stays.
  if (!best || best->cost > candidate.cost) best = std::move(candidate);
}

// The longest run of free directions, scanning once around from just after the first
// blocked one; the first run found wins a tie. Nothing when all or none are free.
std::optional<std::pair<int, int>> longest_free_run(const std::array<bool, kDirections>& free) {
  const auto first_blocked = std::ranges::find(free, false);
  if (first_blocked == free.end() || std::ranges::find(free, true) == free.end()) {
    return std::nullopt;
  }
  // Starting just after a blocked direction puts that blocked one last in the scan, so a run
  // crossing 0 degrees is not cut in two. With 10 to 110 blocked, the run starts at 111 and goes
  // on through 119 to 9, 19 directions long.
  const int start = static_cast<int>(first_blocked - free.begin()) + 1;
  int best_start = 0;
  int best_length = 0;
  int run_start = 0;
  int run_length = 0;
  for (int m = 0; m < kDirections; ++m) {
    const int k = (start + m) % kDirections;
    if (!free[k]) {
      run_length = 0;
      continue;
    }
    if (run_length == 0) run_start = k;
    ++run_length;
    if (run_length > best_length) {
      best_length = run_length;
      best_start = run_start;
    }
  }
  return std::pair{best_start, best_length};
}

// Spreads the drops over the longest free stretch of the circle around c. It gives up without
// touching best when the stretch is too short, the drops would crowd or one would fall inside the
// sheep's ellipse.
void try_arc(const RingSearch& s, RingPoint c, double d, std::optional<RingArrangement>& best) {
  // The scan runs for thousands of candidates of one placement: its directions' sines
  // and cosines are worked out once.
  struct Direction {
    double cos = 0.0;
    double sin = 0.0;
  };
  static const std::array<Direction, kDirections> directions = [] {
    std::array<Direction, kDirections> table{};
    for (int k = 0; k < kDirections; ++k) {
      table[k] = {std::cos(k * kDirectionStep), std::sin(k * kDirectionStep)};
    }
    return table;
  }();
  const double reach = kClearanceRadius * d;
  std::array<bool, kDirections> free{};
  for (int k = 0; k < kDirections; ++k) {
    free[k] = is_clear(s, {c.x + reach * directions[k].cos, c.y + reach * directions[k].sin});
  }
  const auto run = longest_free_run(free);
  if (!run) return;
  const auto [s0, length] = *run;

  const double g = kHoverSpread * s.natural_radius / d;  // room for the hover spread at each end
  // n free directions span n - 1 steps. At d equal to the natural radius, 61 free directions give
  // 180 degrees less twice 10.9, about 158.
  const double span = (length - 1) * kDirectionStep - 2.0 * g;
  if (span < 0.0) return;
  const std::size_t k = s.slots.size();
  // The drops share the span evenly, but stand at most 60 degrees apart; what is left over becomes
  // slack. A single drop needs no spacing.
  const double w = k >= 2 ? std::min(span / static_cast<double>(k - 1), kArcSpacing) : 0.0;
  // The chord between neighbours must reach 62 px. At d = 64 that takes about 57.9 degrees, so
  // five drops need a span of some 232. The min keeps the arcsine's argument at 1 or below.
  if (k != 1 && w < 2.0 * std::asin(std::min(kDropSeparation / d, 1.0))) return;

  // Order around the circle, counter-clockwise from +x. The arc keeps this cyclic order and
  // chooses only which drop comes first.
  std::vector<RingSlot> sorted(s.slots.begin(), s.slots.end());
  std::ranges::stable_sort(sorted, {}, [](RingSlot slot) { return positive_angle(default_angle(slot)); });

  const double phi0 = s0 * kDirectionStep + g;
  const double slack = span - static_cast<double>(k - 1) * w;
  // One starting offset for each full 4 degrees of slack, plus one, up to 24. A slack of 10
  // degrees gives 3 offsets: 0, 5 and 10.
  double q = std::floor(slack / kArcOffsetStep) + 1.0;
  // clamp would pass a NaN through, so it is replaced first.
  if (std::isnan(q)) q = 1.0;
  const double count = std::clamp(q, 1.0, kMaxArcOffsets);
  std::vector<double> offsets;
  if (q >= 2.0) {
    for (int i = 0; i < static_cast<int>(count); ++i) offsets.push_back(i * slack / (count - 1.0));
  } else {
    // Under 4 degrees of slack the arc is simply centred. This also takes a slack that rounding
    // has made slightly negative.
    offsets.push_back(slack / 2.0);
  }

  double best_w = 0.0;
  std::size_t best_s = 0;
  std::optional<double> best_sum;
  for (const double offset : offsets) {
    // For each offset, every choice of first drop is scored by the weighted turn of the drops away
    // from their default angles.
    for (std::size_t rot = 0; rot < k; ++rot) {
      double sum = 0.0;
      for (std::size_t i = 0; i < k; ++i) {
        const RingSlot slot = sorted[(rot + i) % k];
        sum += angle_distance(phi0 + offset + static_cast<double>(i) * w, default_angle(slot)) *
               slot_weight(slot);
      }
      // The margin keeps rounding noise from replacing an equally good earlier choice.
      if (!best_sum || sum < *best_sum - 0.000001) {
        best_sum = sum;
        best_w = offset;
        best_s = rot;
      }
    }
  }

  std::vector<SlotAngle> arc;
  for (const RingSlot slot : s.slots) {
    const auto at = std::ranges::find(sorted, slot) - sorted.begin();
    // Undoes the rotation to find the drop's place on the arc. With 6 drops, a first index of 4
    // and a sorted index of 1, it is (1 + 6 - 4) % 6 = 3. Adding k first keeps the unsigned
    // subtraction from wrapping.
    const std::size_t i = (static_cast<std::size_t>(at) + k - best_s) % k;
    arc.push_back({slot, phi0 + best_w + static_cast<double>(i) * w});
  }
  for (const SlotAngle& drop : arc) {
    // The ellipse is tested at the resting radius d, unlike the clearance test at 1.05 d.
    if (!outside_ellipse(s, polar(c, d, drop.angle))) return;
  }
  const double cost = arrangement_cost(s, arc, c, d, kArcExtraCost);
  keep_if_cheaper(best, RingArrangement{cost, std::move(arc), c.x, c.y, d, w, false});
}

// The natural ring, its centre moved into the room the area leaves beside the obstacles
// below it.
RingPoint fallback_centre(RingPoint n, double natural_radius, const RingSurroundings& around) {
  RingRect room = around.area;
  if (!usable(room)) return n;
  for (const RingRect& obstacle : around.obstacles) {
    if (!usable(obstacle)) continue;
    // y points up, so the far edge is the top. An obstacle centred in the lower half raises the
    // floor of the room: one from 0 to 60 in a room from 0 to 800 leaves 60 to 800, and the next
    // obstacle is judged against that.
    const double top = obstacle.y + obstacle.height;
    if (obstacle.y + obstacle.height / 2.0 < room.y + room.height / 2.0 && top > room.y) {
      const double room_top = room.y + room.height;
      room.y = top;
      room.height = std::max(0.0, room_top - top);
    }
  }
  // For a radius of 64 this is 67.2 + 28.8 + 6 = 102 px on each side.
  const double m = kClearanceRadius * natural_radius + kDropClearance + kFallbackMargin;
  const RingRect shrunk{room.x + m, room.y + m, room.width - 2.0 * m, room.height - 2.0 * m};
  // Room too small for the ring in either direction leaves the centre on the sheep.
  if (shrunk.width < 0.0 || shrunk.height < 0.0) return n;
  RingPoint c = n;
  // A width of exactly 0 leaves x alone; the height is treated alike.
  if (shrunk.width > 0.0) c.x = std::clamp(c.x, shrunk.x, shrunk.x + shrunk.width);
  if (shrunk.height > 0.0) c.y = std::clamp(c.y, shrunk.y, shrunk.y + shrunk.height);
  return c;
}

RingArrangement search_arrangement(const RingSearch& s, const RingSurroundings& around) {
  const double R = s.natural_radius;
  std::vector<SlotAngle> natural = natural_list(s.slots);
  // No ellipse test is needed here, because the threshold was set below the value of every natural
  // drop position.
  const bool natural_fits = std::ranges::all_of(natural, [&](const SlotAngle& drop) {
    return is_clear(s, polar(s.natural, kClearanceRadius * R, drop.angle));
  });
  if (natural_fits) {
    return RingArrangement{0.0, std::move(natural), s.natural.x, s.natural.y, R, kArcSpacing, true};
  }

  // Offsets sorted by length; equal lengths keep their i-major order.
  static const std::vector<std::pair<int, int>> coarse = [] {
    std::vector<std::pair<int, int>> cells;
    for (int i = -kCoarseCells; i <= kCoarseCells; ++i) {
      for (int j = -kCoarseCells; j <= kCoarseCells; ++j) {
        // Compared as squared integers, without a root: cell (10, 3) gives 27904 against 28224 and
        // stays, while (10, 4) gives 29696 and goes.
        if ((i * i + j * j) * kCoarseStep * kCoarseStep <= kCoarseMaxOffset * kCoarseMaxOffset) {
          cells.emplace_back(i, j);
        }
      }
    }
    // Near offsets come first. They tend to be cheap, and an early cheap result lets
    // try_arrangement skip more of the far ones.
    std::ranges::stable_sort(cells, {}, [](const auto& c) { return c.first * c.first + c.second * c.second; });
    return cells;
  }();

  std::optional<RingArrangement> best;
  const double max_radius = kMaxRadiusFactor * R;
  for (const auto& [i, j] : coarse) {
    const RingPoint offset{static_cast<double>(kCoarseStep * i), static_cast<double>(kCoarseStep * j)};
    for (int m = 0;; ++m) {
      // Computed from the index so that rounding errors do not add up. A radius of 64 gives 64, 74
      // and so on to 114, below the maximum of 115.2. The negated test also ends the loop on NaN.
      const double d = R + kCoarseRadiusStep * m;
      if (!(d <= max_radius)) break;
      try_arrangement(s, offset, d, best);
    }
  }
  if (best) {
    // The offset and radius limits are taken before the loops, because best can change inside them
    // and the grid must stay where it began.
    const RingPoint o{best->centre_x - s.natural.x, best->centre_y - s.natural.y};
    const double lo = std::max(best->radius - kFineRadiusRange, R);
    const double hi = std::min(best->radius + kFineRadiusRange, max_radius);
    for (int i = -kFineCells; i <= kFineCells; ++i) {
      for (int j = -kFineCells; j <= kFineCells; ++j) {
        // Four cells of 4 px reach 16 px each way, as far as the neighbouring coarse cell.
        const RingPoint offset{o.x + kFineStep * i, o.y + kFineStep * j};
        for (int m = 0;; ++m) {
          const double d = lo + kFineRadiusStep * m;
          if (!(d <= hi)) break;
          try_arrangement(s, offset, d, best);
        }
      }
    }
    return std::move(*best);
  }

  // This ring is used without a clearance test, and its cost is just set to 0 as nothing is
  // compared with it any more.
  const RingPoint c = fallback_centre(s.natural, R, around);
  return RingArrangement{0.0, natural_list(s.slots), c.x, c.y, R, kArcSpacing, true};
}

// A label's box as centre and half sizes, in local coordinates with y down.
struct LocalBox {
  double cx = 0.0;
  double cy = 0.0;
  double hx = 0.0;
  double hy = 0.0;
  RingRect rect() const { return {cx - hx, cy - hy, 2.0 * hx, 2.0 * hy}; }
};

// 0 when the point is inside the box, otherwise the distance to its nearest edge or corner.
double nearest_distance(const LocalBox& box, RingPoint p) {
  const double dx = std::max({box.cx - box.hx - p.x, 0.0, p.x - (box.cx + box.hx)});
  const double dy = std::max({box.cy - box.hy - p.y, 0.0, p.y - (box.cy + box.hy)});
  return std::hypot(dx, dy);
}

double drop_radius(RingSlot slot) { return slot == kCloudsSlot ? kCloudsDropRadius : kMoodDropRadius; }

struct LabelPlan {
  LabelCentre centre;
  LabelBox box;
};

// Places the label of every drop in local coordinates around the ring `a`.
std::vector<LabelPlan> place_labels(const RingArrangement& a, const RingSearch& s,
                                    const RingSurroundings& around) {
  const double r = a.radius;
  // In an unbounded area no candidate passes the tests below, so each label takes the first,
  // outward position.
  const bool bounded = usable(around.area);
  // Turning y over makes the top edge the origin. With the centre at y 500, an area from 0 to 800
  // becomes local -300 to 500.
  const RingRect local_area{around.area.x - a.centre_x,
                            a.centre_y - (around.area.y + around.area.height), around.area.width,
                            around.area.height};
  std::vector<RingRect> local_obstacles;
  for (const RingRect& o : around.obstacles) {
    if (!usable(o)) continue;
    local_obstacles.push_back({o.x - a.centre_x - kLabelObstaclePad,
                               a.centre_y - (o.y + o.height) - kLabelObstaclePad,
                               o.width + 2.0 * kLabelObstaclePad, o.height + 2.0 * kLabelObstaclePad});
  }
  const RingPoint sheep{s.natural.x - a.centre_x, a.centre_y - s.natural.y};
  const RingRect sheep_box{sheep.x - s.half_width, sheep.y - kEllipseHeight * s.half_width,
                           2.0 * s.half_width, 2.0 * kEllipseHeight * s.half_width};
  // A sheep box that is not finite only switches off the sheep test.
  const bool sheep_finite = std::isfinite(sheep_box.x) && std::isfinite(sheep_box.y) &&
                            std::isfinite(sheep_box.width) && std::isfinite(sheep_box.height);

  std::vector<LabelPlan> plans;
  for (const SlotAngle& drop : a.drops) {
    // Without a size callback the text counts as empty, and the box is just the padding, 22 by 10.
    const LabelSize size = around.label_size ? around.label_size(drop.slot) : LabelSize{};
    const double bw = std::ceil(size.width) + kLabelPadWidth;
    const double bh = std::ceil(size.height) + kLabelPadHeight;
    const double hx = bw / 2.0;
    const double hy = bh / 2.0;
    const double rho = drop_radius(drop.slot);
    // Puts the corner of a diagonal candidate far enough out: for a mood drop e is about 20.1, so
    // the corner lies about 28.5 px from the drop centre, past the 27.2 the test asks for.
    const double e = 0.72 * rho + 2.0;
    const double ca = std::cos(drop.angle);
    const double sa = std::sin(drop.angle);
    const RingPoint D{kClearanceRadius * r * ca, -kClearanceRadius * r * sa};
    const double lr = kClearanceRadius * r + rho + 12.0;
    // A label beside the ring is pushed outward because its width, not its height, reaches back to
    // the drop. At 30 degrees the cosine is 0.87, which adds 34 px.
    const double sx = std::abs(ca) > 0.5 ? (ca > 0.0 ? 34.0 : -34.0) : 0.0;
    const double sy = std::abs(sa) > 0.9 ? -4.0 * sa : 0.0;

    std::array<RingPoint, 2 * kLabelCandidates> candidates = {{
        {lr * ca + sx, -lr * sa + sy},
        {D.x, D.y - rho - 6.0 - hy},
        {D.x, D.y + rho + 6.0 + hy},
        {D.x + rho + 6.0 + hx, D.y},
        {D.x - rho - 6.0 - hx, D.y},
        {D.x + e + hx, D.y - e - hy},
        {D.x - e - hx, D.y - e - hy},
        {D.x + e + hx, D.y + e + hy},
        {D.x - e - hx, D.y + e + hy},
    }};
    for (int i = 0; i < kLabelCandidates; ++i) {
      RingPoint p = candidates[i];
      if (bounded) {
        // Clamped only when the area can hold the box, so the bounds are ordered.
        if (local_area.width >= bw) {
          p.x = std::clamp(p.x, local_area.x + hx, local_area.x + local_area.width - hx);
        }
        if (local_area.height >= bh) {
          p.y = std::clamp(p.y, local_area.y + hy, local_area.y + local_area.height - hy);
        }
      }
      // The second half holds the same positions moved into the area, so unmoved ones are tried
      // first.
      candidates[kLabelCandidates + i] = p;
    }

    // The tests loosen from pass to pass. The area, the obstacles and the label's own drop hold in
    // all three; the sheep counts only in pass 1 and the other drops in passes 1 and 2.
    auto passes = [&](RingPoint p, int pass) {
      const LocalBox box{p.x, p.y, hx, hy};
      const RingRect rect = box.rect();
      if (!bounded || rect.x < local_area.x || rect.x + rect.width > local_area.x + local_area.width ||
          rect.y < local_area.y || rect.y + rect.height > local_area.y + local_area.height) {
        return false;
      }
      if (std::ranges::any_of(local_obstacles, [&](const RingRect& o) { return overlaps(rect, o); })) {
        return false;
      }
      // Measured from D, the drop's hovered position, while the other drops below are taken at
      // their resting radius.
      if (nearest_distance(box, D) < rho + 2.0) return false;
      if (pass == 1 && sheep_finite && overlaps(rect, sheep_box)) return false;
      if (pass <= 2) {
        for (const SlotAngle& other : a.drops) {
          if (other.slot == drop.slot) continue;
          const RingPoint c{r * std::cos(other.angle), -r * std::sin(other.angle)};
          const double gap = other.slot == kCloudsSlot ? kCloudsLabelGap : kMoodLabelGap;
          if (nearest_distance(box, c) < gap) return false;
        }
      }
      return true;
    };

    // Used when all three passes fail: the outward position, moved into the area where it can be.
    RingPoint chosen = candidates[kLabelCandidates];
    bool found = false;
    // Passes are the outer loop, so a late candidate that meets the stricter tests beats an early
    // one that needs looser ones.
    for (int pass = 1; pass <= 3 && !found; ++pass) {
      for (const RingPoint& p : candidates) {
        if (passes(p, pass)) {
          chosen = p;
          found = true;
          break;
        }
      }
    }
    plans.push_back({{drop.slot, chosen.x, chosen.y}, {drop.slot, bw, bh}});
  }
  return plans;
}

}  // namespace

double natural_ring_radius(double half_width) {
  // A half width of 30 gives 71. Below about 23.6 the radius stays at 64, and above about 49.1 at
  // 92.
  return std::clamp(1.1 * half_width + 38.0, 64.0, 92.0);
}

// Adds up the mean distance of the drops from the sheep, half the shift of the centre, the
// crowding and the occlusions. Lower is better, and extra is a flat surcharge.
double arrangement_cost(const RingSearch& search, std::span<const SlotAngle> list,
                        RingPoint centre, double d, double extra) {
  const RingPoint n = search.natural;
  std::vector<RingPoint> points;
  for (const SlotAngle& drop : list) points.push_back(polar(centre, d, drop.angle));
  // Returns before the mean would divide by zero.
  if (points.empty()) return extra + kOffsetCost * distance(centre, n);

  double mean = 0.0;
  for (const RingPoint& p : points) mean += distance(p, n);
  mean /= static_cast<double>(points.size());

  std::vector<double> directions;
  for (const RingPoint& p : points) directions.push_back(std::atan2(p.y - n.y, p.x - n.x));
  std::ranges::sort(directions);
  double crowding = 0.0;
  for (std::size_t i = 0; i < directions.size(); ++i) {
    // The last gap runs on through a full turn to the first direction. A gap of 12 degrees counts
    // 20 - 12 = 8 and costs 1.5 x 8 = 12; a gap of 20 or more costs nothing.
    const double gap = i + 1 < directions.size() ? directions[i + 1] - directions[i]
                                                 : directions.front() + 2.0 * kPi - directions[i];
    crowding += std::max(0.0, kCrowdingDegrees - gap / kDegree);
  }

  int occlusions = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double reach = distance(points[i], n);
    // A drop practically on the sheep has no useful direction, and dividing by its distance would
    // blow up.
    if (!(reach > 1.0)) continue;
    const RingPoint u{(points[i].x - n.x) / reach, (points[i].y - n.y) / reach};
    for (std::size_t j = 0; j < points.size(); ++j) {
      if (j == i || points[j] == points[i]) continue;
      const RingPoint v{points[j].x - n.x, points[j].y - n.y};
      // Along is how far drop j lies on the way from the sheep to drop i, and across is its
      // distance from that line. A drop in between and less than 34 px off the line costs 40.
      const double along = v.x * u.x + v.y * u.y;
      const double across = std::abs(v.x * u.y - v.y * u.x);
      if (along > 0.0 && along < reach && across < kOcclusionWidth) ++occlusions;
    }
  }
  return extra + kOcclusionCost * occlusions + kCrowdingCost * crowding +
         kOffsetCost * distance(centre, n) + mean;
}

void try_arrangement(const RingSearch& search, RingPoint offset, double d,
                     std::optional<RingArrangement>& best) {
  const double offset_length = std::hypot(offset.x, offset.y);
  // A cost no arrangement at this offset and radius can undercut: half the offset for the shifted
  // centre, plus a mean distance of at least d less the offset. An offset of 32 at d = 64 gives 16
  // + 32 = 48. The 0.5 must not exceed kOffsetCost, or good candidates would be skipped.
  const double lower_bound = 0.5 * offset_length + std::max(d - offset_length, 0.0);
  if (best && best->cost <= lower_bound) return;
  const RingPoint c{search.natural.x + offset.x, search.natural.y + offset.y};

  // At d = 64 the limit is 25.6 px, so offset (16, 16) with 22.6 is tried as a full ring and (32,
  // 0) is not.
  if (offset_length <= kFullRingOffset * d) {
    std::vector<SlotAngle> natural = natural_list(search.slots);
    const bool fits = std::ranges::all_of(natural, [&](const SlotAngle& drop) {
      return is_clear(search, polar(c, kClearanceRadius * d, drop.angle)) &&
             outside_ellipse(search, polar(c, d, drop.angle));
    });
    if (fits) {
      const double cost = arrangement_cost(search, natural, c, d, 0.0);
      keep_if_cheaper(best, RingArrangement{cost, std::move(natural), c.x, c.y, d, kArcSpacing, true});
      // Where a full ring fits, no arc is tried, even if the ring was not the cheapest so far.
      return;
    }
  }
  // An arc carries its surcharge of 25 on top, so the bound is higher and the scan of 120
  // directions can be skipped more often.
  if (best && best->cost <= lower_bound + kArcExtraCost) return;
  try_arc(search, c, d, best);
}

bool place_ring(RingLayout& layout, const RingScene& scene, bool press_mode,
                const ToRingSpace& to_ring_space, double scale, const RingSurroundings& surroundings,
                double slow) {
  // An existing ring is never replaced. It is dismissed when nothing is dragged any more, and a
  // new one can be placed only by a later call.
  if (layout.current) {
    if (!scene.dragged_box()) close_ring(layout, kPhaseDismissed);
    return false;
  }
  const std::optional<SceneBox> box = scene.dragged_box();
  if (!box) return false;

  RingSearch search;
  search.slots = slot_order(scene.dragged_member());
  search.natural = to_ring_space(box->centre_x, box->centre_y);
  search.half_width = scale * box->half_width;
  search.natural_radius = natural_ring_radius(search.half_width);
  const double R = search.natural_radius;
  const RingRect& area = surroundings.area;
  if (usable(area)) {
    const RingRect inner = grown_by(area, -kDropClearance);
    // An area missing or too small for the clearance leaves this unset, which sends the search to
    // the fallback.
    if (inner.width >= 0.0 && inner.height >= 0.0) search.inner = inner;
  }
  for (const RingRect& obstacle : surroundings.obstacles) {
    if (!usable(obstacle)) continue;
    const RingRect grown = grown_by(obstacle, kDropClearance);
    if (grown.width >= 0.0 && grown.height >= 0.0) search.grown.push_back(grown);
  }
  // Starting from 1 caps the threshold at 0.95. For a large sheep the natural positions may lie
  // inside the ellipse; the threshold then drops below the nearest of them, so the default layout
  // is not ruled out.
  double nearest = 1.0;
  for (const RingSlot slot : search.slots) {
    nearest = std::min(nearest, ellipse_value(search, polar(search.natural, R, default_angle(slot))));
  }
  search.ellipse_threshold = kEllipseFactor * nearest;

  RingArrangement a = search_arrangement(search, surroundings);
  const RingPoint n = search.natural;
  const RingPoint centre{a.centre_x, a.centre_y};

  double dmin = std::numeric_limits<double>::infinity();
  for (const SlotAngle& drop : a.drops) dmin = std::min(dmin, distance(n, polar(centre, a.radius, drop.angle)));
  // Infinite when there are no drops, in which case the ring's radius stands in.
  if (!std::isfinite(dmin)) dmin = a.radius;

  DropRing ring;
  ring.status = kRingLive;
  ring.elapsed = 0.0;
  ring.arrangement = a.drops;
  ring.centre_x = a.centre_x;
  ring.centre_y = a.centre_y;
  ring.radius = a.radius;
  ring.spacing = a.spacing;
  ring.full_ring = a.full_ring;
  ring.slots.assign(search.slots.begin(), search.slots.end());
  ring.natural_x = n.x;
  ring.natural_y = n.y;
  ring.natural_radius = R;
  // Scales with the nearest drop as well, so a drop close to the sheep is not swallowed by the
  // dead zone. With both at 64 this is 24.32 px.
  ring.too_close = kTooCloseFactor * std::min(R, dmin);
  for (const LabelPlan& plan : place_labels(a, search, surroundings)) {
    ring.label_centres.push_back(plan.centre);
    ring.label_boxes.push_back(plan.box);
  }
  RingDrops& group = ring.group;
  // Where the ring was moved off the sheep this is not 0. The y difference is turned round because
  // local y points down.
  group.sheep_x = n.x - a.centre_x;
  group.sheep_y = a.centre_y - n.y;
  // The drops start on the sheep and not at the ring centre, in the same slot order as ring.slots.
  for (const RingSlot slot : ring.slots) group.drops.push_back(collapsed_drop(slot, group.sheep_x, group.sheep_y));
  // The group has its own copy of the arrangement and radii, because retarget_springs is given the
  // group alone.
  group.arrangement = a.drops;
  group.r = a.radius;
  group.natural_radius = R;
  group.spacing = a.spacing;
  group.slow = slow;
  group.wrap = a.full_ring;
  group.hover = kNoSlot;
  group.phase = kPhaseAppearing;
  ring.press_mode = press_mode;
  ring.started = false;
  ring.armed = kNoSlot;
  // Moved in only once it is complete, so the layout does not hold a half-built ring.
  layout.current = std::move(ring);
  return true;
}

}  // namespace grazeling::ring_layout
