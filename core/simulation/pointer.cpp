/*
 * Turns pointer presses, drags, releases and cancels into changes of one meadow. A press starts a
 * tug on a cloud, a plain hold of a sheep or a play event with another member's sheep, recorded in
 * `pull`, `held_sheep` and `carried`; pointer_down refuses a new press while one of them is set.
 * Release and cancel clear them, and the hover target stays fixed in between. Play events leave
 * through queue_play_event, and what the flock or ring must hear leaves through
 * shared::send_pulse.
 */
#include "core/simulation/pointer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/guests.h"
#include "core/scene.h"
#include "core/simulation/clouds.h"
#include "core/simulation/hold.h"
#include "core/simulation/play_scene.h"
#include "core/simulation/shared.h"
#include "core/simulation/view_queries.h"
#include "core/uuid.h"

namespace grazeling_core::simulation {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr float kMinTuftSize = 2.7f;
constexpr float kMaxTuftSize = 4.0f;
constexpr float kBesideHoverPx = 6.0f;
constexpr float kMinHoldScalePx = 18.0f;
constexpr float kRescueForce = 0.1f;
constexpr float kFallBelowGrab = 6.0f;  // cloud units below the grab point
constexpr float kLandNearest = 8.0f;    // depth window of a landing
constexpr float kLandFarthest = 66.0f;
constexpr float kLandMinU = 0.06f;
constexpr float kLandMaxU = 0.94f;
constexpr float kLandMinV = 0.04f;
constexpr float kLandMaxV = 0.89f;
constexpr float kLandOffsetsU[] = {0.0f, -0.065f, 0.065f, -0.13f, 0.13f};
constexpr float kLandRowsV[] = {0.72f, 0.78f, 0.66f, 0.84f, 0.60f};

// Callers keep a tuft's serial and look its index up anew, since erasing a tuft shifts the indices
// after it.
std::size_t tuft_index(const Simulation& meadow, std::uint64_t serial) {
  for (std::size_t i = 0; i < meadow.tufts.size(); ++i) {
    if (meadow.tufts[i].serial == serial) return i;
  }
  return kNone;
}

std::size_t sheep_index(const Simulation& meadow, std::uint64_t id) {
  for (std::size_t i = 0; i < meadow.sheep.size(); ++i) {
    if (meadow.sheep[i].id == id) return i;
  }
  return kNone;
}

void hop(Sheep& s, float speed) {
  s.hop_speed = speed;
  s.hop = 0.001f;
}

bool grab_cloud(Simulation& meadow, std::uint64_t id, float x, float y) {
  const std::size_t c = cloud_index(meadow, id);
  // A cloud without puffs is refused too, because the tuft needs a puff to come from.
  if (c == meadow.clouds.size() || meadow.clouds[c].puffs.empty()) return false;
  const Cloud& cloud = meadow.clouds[c];
  const float s = scene_scale(meadow);
  std::size_t nearest = 0;
  float best = std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < cloud.puffs.size(); ++i) {
    const Puff& p = cloud.puffs[i];
    const float dx = x - (p.x * s + cloud.x);
    const float dy = y - (p.y * s + cloud.y);
    // Measures to the rim, negative inside a puff, so a big puff can beat a nearer centre: 5 away
    // with radius 6 gives -1, 3 away with radius 1 gives 2.
    const float rim = std::sqrt(dx * dx + dy * dy) - p.radius * s;
    if (rim < best) {
      best = rim;
      nearest = i;
    }
  }
  Tuft t;
  t.state = TuftTugged{};
  t.serial = meadow.tuft_serial++;
  t.pos = {x, y};
  t.cloud = id;
  // Kept in cloud units relative to the cloud, so the grab point follows when the cloud moves or
  // the scale changes.
  t.attach = {(x - cloud.x) / s, (y - cloud.y) / s};
  t.puff = nearest;
  // A puff of radius 5 gives 3.0, radius 4 gives 2.4 and is raised to 2.7, radius 8 gives 4.8 and
  // is cut to 4.0.
  t.size = std::clamp(0.6f * cloud.puffs[nearest].radius, kMinTuftSize, kMaxTuftSize);
  t.wobble = 1.0f;
  t.phase = next_random(meadow);
  t.alpha = 1.0f;
  t.scale = 1.0f;
  meadow.tufts.push_back(t);
  meadow.pull = t.serial;
  meadow.hover = {HoverKind::Cloud, id};
  return true;
}

// A press on a member's sheep: a rescue of the local member's sheep, or a hold on a known
// member's sheep on screen. True when it was taken here.
bool press_member_sheep(Simulation& meadow, const Sheep& sheep, std::uint64_t key, float x, float y) {
  const std::string& me = *meadow.my_id;
  if (*sheep.owner == me) {
    const std::optional<PlayEvent>& play = sheep.play;
    // Only a drag that pulls harder than kRescueForce and is not a stroke can be rescued from;
    // otherwise pointer_down treats the press as an ordinary one on the member's own sheep.
    if (!play || play->kind != PlayEventKind::Move || !(play->force > kRescueForce) || play->stroking) {
      return false;
    }
    PlayEvent e = PlayEvent::make(PlayEventKind::Rescue, me, play->from, random_of(meadow));
    // The rescue must name the press it ends, so the dragging member's token replaces the one just
    // made.
    e.token = play->token;
    meadow.hover = {HoverKind::Sheep, key};
    queue_play_event(meadow, e);
    return true;
  }
  if (!meadow.member_names.contains(*sheep.owner)) return false;
  const std::optional<Box> box = cloud_bounds(meadow, HoverKind::Sheep, key);
  if (!box) return false;
  const PlayEvent e = PlayEvent::make(PlayEventKind::Down, me, *sheep.owner, random_of(meadow));
  Hold hold;
  // The hold keeps the whole event, so that what follows, such as the cancel in pointer_cancel,
  // goes out under the same token and addressee.
  hold.event = e;
  hold.origin = {x, y};
  hold.started = meadow.scene_time;
  hold.last_sent = meadow.scene_time;
  // Drags are measured in these widths, so a tiny distant sheep must not make them oversensitive:
  // at 10 px wide it counts as 18, and 0.14 widths is 2.52 px, not 1.4.
  hold.scale = std::max(box->right - box->left, kMinHoldScalePx);
  meadow.carried = hold;
  meadow.hover = {HoverKind::Sheep, key};
  queue_play_event(meadow, e);
  return true;
}

// The first accepted landing point for a release at (x, y), in the search order.
std::optional<Vec3> landing_point(const Simulation& meadow, float x, float y) {
  // Guests are left out while there is a flock, just as the guest functions below do nothing then.
  const bool check_guests = !meadow.flock && !meadow.guests.list.empty();
  const auto accepted = [&](float u, float v) -> std::optional<Vec3> {
    const std::optional<Vec3> p = scene::screen_to_ground(meadow.look, u, v);
    if (!p) return std::nullopt;
    const float depth = dot(*p - meadow.look.eye, meadow.look.forward);
    // Written as a negated range so that a depth that is not a number is refused as well.
    if (!(depth >= kLandNearest && depth <= kLandFarthest)) return std::nullopt;
    if (check_guests && guests::is_ground_covered(meadow.guests, p->x, p->z)) return std::nullopt;
    return p;
  };
  const float U = std::clamp(x / meadow.viewport.x, kLandMinU, kLandMaxU);
  const float V = std::clamp(y / meadow.viewport.y, kLandMinV, kLandMaxV);
  if (const std::optional<Vec3> p = accepted(U, V)) return p;
  // Tries the release column first, then columns ever further out, left before right, with all
  // five rows in each. At U = 0.94 an offset of 0.065 is clamped back to 0.94, while -0.065 gives
  // 0.875.
  for (const float offset : kLandOffsetsU) {
    const float u = std::clamp(U + offset, kLandMinU, kLandMaxU);
    for (const float v : kLandRowsV) {
      if (const std::optional<Vec3> p = accepted(u, v)) return p;
    }
  }
  return std::nullopt;
}

void release_pull(Simulation& meadow, float x, float y) {
  const std::uint64_t serial = *meadow.pull;
  // Cleared before anything can return early, so the pull is over whatever became of the tuft or
  // its cloud.
  meadow.pull.reset();
  const std::size_t t = tuft_index(meadow, serial);
  if (t == kNone) return;
  const std::size_t c = cloud_index(meadow, meadow.tufts[t].cloud);
  if (c == meadow.clouds.size()) {
    // With its cloud gone the tuft has nothing to return to.
    meadow.tufts.erase(meadow.tufts.begin() + static_cast<std::ptrdiff_t>(t));
    return;
  }
  // A quick flick may end before any update saw the distance, so the release point gets a last
  // chance to pluck the tuft.
  if (std::holds_alternative<TuftTugged>(meadow.tufts[t].state)) update_pull(meadow, t, c, x, y);

  Tuft& tuft = meadow.tufts[t];
  const Cloud& cloud = meadow.clouds[c];
  const float s = scene_scale(meadow);
  const float u = x / meadow.viewport.x;
  const float v = y / meadow.viewport.y;
  // The release must be inside the view and below the grab point, by more than 12 px at a scale of
  // 2. `merge` is set by update_pull when the tuft is plucked.
  const bool may_fall = y - (cloud.y + tuft.attach.y * s) > kFallBelowGrab * s && tuft.merge &&
                        u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f;
  const std::optional<Vec3> p = may_fall ? landing_point(meadow, x, y) : std::nullopt;
  if (!p) {
    tuft.state = TuftReturning{tuft.cloud};
    return;
  }
  tuft.state = TuftFalling{*p, tuft.scale, 0.0f, tuft.pos};
  tuft.velocity = {0.0f, 0.0f};
  if (!meadow.flock) return;
  const Uuid id = new_uuid_v4(random_of(meadow));
  meadow.own_cast_token = id;
  const float width = meadow.viewport.x;
  const float height = meadow.viewport.y;
  // Horizontal position counts from the middle, and both axes are divided by the height, so it
  // doesn't depend on the view's size: (750, 100) in a 1000 by 500 view becomes (0.5, 0.2).
  const Cast cast{id, {p->x, p->z}, {(tuft.pos.x - width / 2.0f) / height, tuft.pos.y / height}, tuft.size,
                  tuft.scale};
  shared::send_pulse(meadow, PulseKind::Cast, c, 0, cast);
}

}  // namespace

void set_pointer(Simulation& meadow, std::optional<Vec2> p) {
  // Repeating the same point is no change, so it leaves the time of the last change alone.
  const bool changed = meadow.pointer_present != p.has_value() ||
                       (p && meadow.pointer_present && !(meadow.pointer == *p));
  if (changed) meadow.pointer_changed_at = meadow.scene_time;
  meadow.pointer_present = p.has_value();
  if (p) meadow.pointer = *p;
  // During a press the hover stays on what was pressed, even when the pointer moves off it.
  if (!meadow.pull && !meadow.held_sheep && !meadow.carried) {
    meadow.hover = p ? pick_at(meadow, p->x, p->y) : Hover{};
  }
}

bool pointer_down(Simulation& meadow, float x, float y) {
  meadow.pointer_present = true;
  meadow.pointer = {x, y};
  // A second press during a hold or pull only moves the pointer position.
  if (meadow.pull || meadow.held_sheep || meadow.carried) return false;

  const Hover hit = pick_at(meadow, x, y);
  if (hit.kind == HoverKind::Cloud) return grab_cloud(meadow, hit.id, x, y);

  std::uint64_t key = hit.id;
  if (hit.kind == HoverKind::Nothing) {
    // A press just beside the hovered sheep still counts as a press on it.
    if (meadow.hover.kind != HoverKind::Sheep) return false;
    // Uses the hover from before this press, with a margin: a box from 100 to 140 takes presses
    // from 94 to 146.
    const std::optional<Box> box = cloud_bounds(meadow, HoverKind::Sheep, meadow.hover.id);
    if (!box || !(x >= box->left - kBesideHoverPx && x <= box->right + kBesideHoverPx &&
                  y >= box->top - kBesideHoverPx && y <= box->bottom + kBesideHoverPx)) {
      return false;
    }
    key = meadow.hover.id;
  }
  const std::size_t i = sheep_index(meadow, key);
  if (i == kNone) return false;

  const Sheep& sheep = meadow.sheep[i];
  // False here is not a refusal: the press goes on to the plain reactions below.
  if (sheep.owner && meadow.my_id && press_member_sheep(meadow, sheep, key, x, y)) return true;

  meadow.hover = {HoverKind::Sheep, key};
  Sheep& s = meadow.sheep[i];
  if (!s.owner) {
    meadow.held_sheep = key;
    meadow.hold_time = 0.0f;
    s.lift = 0.0f;
  } else if (!meadow.my_id) {
    meadow.nudge_names.push_back(*s.owner);
  } else if (*s.owner == *meadow.my_id) {
    // With the ring the sheep is held now and hops in pointer_up; without it the hop comes at
    // once.
    if (meadow.ring_attached) {
      meadow.held_sheep = key;
      meadow.hold_time = 0.0f;
    } else {
      hop(s, 1.2f);
    }
  } else {
    // Off screen, or not a member this meadow knows: the local sheep goes over instead.
    const std::string owner = *s.owner;
    const std::size_t mine = sheep_of_member(meadow, *meadow.my_id);
    // A visit that ends by itself, neither greeting nor held. The owner's name is noted for a
    // nudge even if the local member has no sheep here.
    if (mine != kNoSheep) meet(meadow, mine, i, false, false);
    meadow.nudge_names.push_back(owner);
  }
  return true;
}

void pointer_up(Simulation& meadow, float x, float y) {
  meadow.pointer_present = true;
  meadow.pointer = {x, y};
  if (meadow.carried) {
    end_hold(meadow, Vec2{x, y}, true);
  } else {
    // A held sheep that is also the picked one gets no hop on release.
    if (meadow.ring_attached && meadow.held_sheep && meadow.picked_sheep != meadow.held_sheep) {
      const std::size_t i = sheep_index(meadow, *meadow.held_sheep);
      if (i != kNone) {
        const Sheep& s = meadow.sheep[i];
        // The slot id takes precedence over the owner; the 0 or 1 that follows keeps slot ids and
        // name hashes apart. A sheep with neither hops only in this meadow.
        if (s.slot) {
          shared::send_pulse(meadow, PulseKind::Hop, s.slot->id, 0, std::nullopt);
        } else if (s.owner) {
          shared::send_pulse(meadow, PulseKind::Hop, name_hash(*s.owner), 1, std::nullopt);
        }
        hop(meadow.sheep[i], 1.1f);
      }
    }
    meadow.held_sheep.reset();
    if (meadow.pull) release_pull(meadow, x, y);
  }
  // The hover was fixed during the press, so it is looked up again now that nothing is held.
  meadow.hover = pick_at(meadow, x, y);
}

void pointer_cancel(Simulation& meadow) {
  if (meadow.carried) {
    PlayEvent e = std::move(meadow.carried->event);
    // Dropped before the event is queued, because queue_play_event applies the local member's
    // events at once and should find no hold left.
    meadow.carried.reset();
    e.kind = PlayEventKind::Cancel;
    queue_play_event(meadow, e);
  }
  meadow.held_sheep.reset();
  meadow.hold_time = 0.0f;
  meadow.picked_sheep.reset();
  if (meadow.pull) {
    const std::size_t t = tuft_index(meadow, *meadow.pull);
    meadow.pull.reset();
    // A cancelled tuft goes back to its cloud wherever it was, without the landing search of a
    // release.
    if (t != kNone) meadow.tufts[t].state = TuftReturning{meadow.tufts[t].cloud};
  }
  if (meadow.pointer_present) meadow.pointer_changed_at = meadow.scene_time;
  meadow.pointer_present = false;
  meadow.hover = Hover{};
}

void pointer_drag(Simulation& meadow, float x, float y) {
  meadow.pointer_present = true;
  meadow.pointer = {x, y};
  // The false means the press goes on; pointer_up passes true to finish it.
  end_hold(meadow, Vec2{x, y}, false);
}

void update_pull(Simulation& meadow, std::size_t t, std::size_t c, float x, float y) {
  Tuft& tuft = meadow.tufts[t];
  Cloud& cloud = meadow.clouds[c];
  const float s = scene_scale(meadow);
  const float ax = cloud.x + tuft.attach.x * s;
  const float ay = cloud.y + tuft.attach.y * s;
  const float dx = x - ax;
  const float dy = y - ay;
  if (!(std::sqrt(dx * dx + dy * dy) > (2.4f * tuft.size + 3.5f) * s)) return;

  tuft.state = TuftCarried{};
  tuft.merge = true;
  tuft.scale = 1.0f;
  if (meadow.flock) {
    // The pluck comes back through the pulse loop like a peer's.
    shared::send_pulse(meadow, PulseKind::Pluck, c, static_cast<std::int64_t>(tuft.puff), std::nullopt);
    return;
  }
  // The index dates from the grab, and the cloud may have fewer puffs by now.
  if (tuft.puff < cloud.puffs.size()) {
    Puff& p = cloud.puffs[tuft.puff];
    // Takes the tuft out of the puff's area: radius 5 and size 3 leave the root of 17.8, about
    // 4.22. The inner bound keeps the root real, as radius 2 and size 2.7 would go below zero; the
    // goal is then 1.6.
    p.goal_radius = std::max(std::sqrt(std::max(p.radius * p.radius - 0.8f * tuft.size * tuft.size, 0.0f)), 1.6f);
  }
  // Every puff of the cloud gets its own random jolt: a draw of 0.5 adds nothing, 0.9 adds 4.
  for (Puff& p : cloud.puffs) p.radius_speed += 10.0f * next_random(meadow) - 5.0f;
}

void add_guests(Simulation& meadow, const std::vector<Vec2>& points) {
  if (!meadow.flock) guests::add_guests(meadow.guests, points);
}

void guest_at_point(Simulation& meadow, float x, float y) {
  if (!meadow.flock) guests::guest_at_point(meadow.guests, x, y);
}

void drop_guest(Simulation& meadow, std::optional<Vec2> point) {
  if (!meadow.flock) guests::drop_guest(meadow.guests, point);
}

}  // namespace grazeling_core::simulation
