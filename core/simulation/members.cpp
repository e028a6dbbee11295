/*
 * Keeps the sheep of a meadow in step with a roster of members. sync_members copies a MemberTable
 * into the meadow, rebuilds the scene when the flock link changed, adds or updates one sheep per
 * row, marks sheep whose member is gone as leaving and plays fresh nudges. Home spots, periods and
 * colours come from hashes of member ids rather than the meadow's generator, so equal inputs give
 * equal results. The last functions act on the sheep in picked_sheep, treating those with an owner
 * differently from those without.
 */
#include "core/simulation/members.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>

#include "core/member_path.h"
#include "core/simulation/flock.h"
#include "core/simulation/member_palette.h"
#include "core/simulation/mood_look.h"
#include "core/simulation/new_simulation.h"
#include "core/simulation/play_scene.h"
#include "core/simulation/random.h"
#include "core/simulation/shared.h"
#include "core/simulation/shared_now.h"
#include "core/simulation/view_queries.h"
#include "core/stable_math.h"
#include "core/terrain.h"

namespace grazeling_core::simulation::members {
namespace {

constexpr double kAsleepAfterS = 1500.0;
constexpr double kActivePeriodS = 34.0;
constexpr double kAwayPeriodS = 55.0;
constexpr double kNudgeFreshS = 120.0;
constexpr double kSettleS = 1.5;
constexpr float kTwoPi = 6.283185f;
constexpr float kPairX = 1.32f;
constexpr std::array<float, 4> kPairDepths = {14.8f, 16.0f, 17.6f, 19.0f};
constexpr float kPairSpread = 0.72f;
constexpr float kNearSpread = 2.6f;
constexpr float kFarSpread = 4.0f;
constexpr float kDetourNear = 0.3f;
constexpr float kDetourLane = 1.15f;
constexpr float kDetourSide = 1.35f;
constexpr double kMissingBusyS = 2.6;  // the heart drawn from missed_at

// The last three values of a sheep's mood look: the state code's factors of the mood.
Vec3 mood_factors(Mood mood) { return state_code_factors(static_cast<std::uint8_t>(mood)); }

// Ends walking, hopping and play at once. The sleepiness in mood_look is not touched here.
void fall_asleep(Sheep& s) {
  s.target.reset();
  s.state = SheepState::Idle;
  s.hop = 0.0f;
  s.hop_speed = 0.0f;
  s.extra_hops = 0;
  end_play(s);
}

// Drops in from 52 % of the view height above where it stands.
void drop_in(const Simulation& meadow, Sheep& s) {
  const Vec3 p = terrain::point_on_terrain(s.pos.x, s.pos.z);
  const float depth = dot(p - meadow.look.eye, meadow.look.forward);
  // The view is 2 * depth * tan_half_fov_x units wide at this depth. With 1920 pixels, depth 15
  // and a tangent of 0.5 that is 128 pixels per unit, so a view 1080 high gives a drop of about
  // 4.4 units. The lower limit of 1 keeps the quotient finite for a zero width or a depth behind
  // the camera.
  const float units_per_pixel =
      1.0f / std::max(meadow.viewport.x / (2.0f * depth * meadow.look.tan_half_fov_x), 1.0f);
  s.hop = 0.52f * meadow.viewport.y * units_per_pixel;
  s.hop_speed = -1.5f;
  s.extra_hops = 1;
  s.born = 1.0f;
  s.mood_look.sleepiness = 0.0f;
  s.state = SheepState::Looking;
  s.timer = 2.0f;
}

// Expects meadow.flock to hold the new link already, because the choice between populate_meadow
// and the flock's own state depends on it. Counters of what was seen go back to zero so that
// nothing from the old link is compared with the new one.
void rebuild_for_new_link(Simulation& meadow) {
  shared::reset_interaction(meadow);
  meadow.greeting_flash.reset();
  meadow.sheep.clear();
  meadow.clouds.clear();
  meadow.flock_synced = false;
  meadow.slots.clear();
  meadow.cloud_lanes.clear();
  meadow.member_paths.clear();
  meadow.previous_spots.clear();
  meadow.shared_time = 0.0;
  meadow.seen_live_count = 0;
  meadow.seen_revision = 0;
  meadow.seen_pause_count = 0;
  meadow.settle_until = 0.0;
  meadow.seen_pulse = 0;
  meadow.busy_until = 0.0;
  meadow.own_cast_token.reset();
  if (!meadow.flock) {
    populate_meadow(meadow);
    return;
  }
  // pulse_seq and live_count are read under one lock, so both describe the same moment of the
  // flock.
  const std::lock_guard lock(meadow.flock->mutex);
  meadow.seen_pulse = meadow.flock->pulse_seq;  // older pulses are not replayed
  if (meadow.flock->live_count == 0) meadow.settle_until = meadow.scene_time + kSettleS;
}

void add_member_sheep(Simulation& meadow, const CircleMember& row, double t) {
  Sheep s;
  s.id = ++meadow.next_id;
  const Presence presence = effective_presence(row, t);
  const std::int64_t period = member_period(row.id, presence, t);
  s.period = period;
  s.pos = shared::cached_home_spot(meadow, row.id, static_cast<std::uint8_t>(presence), period);
  // The draws below use different multiples of kGamma on one hash, so a member's sheep gets the
  // same entrance delay, heading and timer whenever it is added.
  const std::uint64_t o = mix(salted_hash(row.id, 5));
  const float u1 = draw(o + 2 * kGamma);
  const float u2 = draw(o + 3 * kGamma);
  const float u3 = draw(o + kGamma);
  if (meadow.flock) {
    // A draw of 0.5 starts the drop 0.57 s from now. born is already 1 here, while without a flock
    // there is no entrance and born starts at 0.
    s.entrance = meadow.scene_time + 0.16 + 0.82 * static_cast<double>(u1);
    s.born = 1.0f;
    // The meadow must not rest before the drop has landed.
    meadow.busy_until = std::max(meadow.busy_until, *s.entrance + shared::drop_in_duration(u1));
  } else {
    s.born = 0.0f;
  }
  s.heading = 0.3f + 2.5415926f * u3;
  s.timer = 3.0f + 5.0f * u2;
  s.quirk = u1;
  s.graze = 1.0f;
  s.squash = 0.0f;
  const Vec3 f = mood_factors(row.mood);
  s.mood_look = MoodLook{presence == Presence::Asleep ? 1.0f : 0.0f, f.x, f.y, f.z};
  s.appearance = Vec3{1.0f, 1.0f, 1.0f};
  s.owner = row.id;
  s.look_since = -100.0;
  s.born_at = meadow.scene_time;
  s.state = SheepState::Idle;
  s.state_code = kNoStateCode;
  meadow.sheep.push_back(std::move(s));
}

}  // namespace

MemberTable member_table(const Roster& roster) {
  MemberTable table;
  table.rows = roster.members;
  table.nudges = roster.nudges;
  table.my_id = roster.me;
  table.flock = roster.flock;
  table.my_outfit = roster.my_outfit;
  return table;
}

void MemberTable::replace(MemberTable contents) {
  // Read before the assignment replaces every field. Whatever generation the contents bring is
  // discarded, so the count rises by one per call and sync_members_if_changed notices the new
  // table.
  const std::uint64_t next = generation + 1;
  *this = std::move(contents);
  generation = next;
}

// These two ids get the paired home spots in home_spot and the sleep and wake handling in
// sync_members.
bool is_partner_id(std::string_view id) { return id == "iris" || id == "daisy"; }

// Returns the first match or null. The pointer refers into rows and must not outlive a change to
// that vector.
const CircleMember* find_member(const std::vector<CircleMember>& rows, std::string_view id) {
  for (const CircleMember& row : rows) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

Presence effective_presence(const CircleMember& row, double t) {
  // A row that has not been updated for more than 1500 s counts as asleep whatever its stored
  // presence; at exactly 1500 s the stored value still holds.
  return t - row.updated > kAsleepAfterS ? Presence::Asleep : row.presence;
}

// Numbers the stretches of time a member spends at one spot. The hashed phase q keeps members from
// all moving at once: with a period of 34 s, q = 0.25 and t = 100 the result is 3, and it becomes
// 4 at t = 127.5. Asleep gives -1, which home_spot answers with the unvaried base spot.
std::int64_t member_period(std::string_view id, Presence presence, double t) {
  if (presence == Presence::Asleep) return -1;
  const double p = presence == Presence::Away ? kAwayPeriodS : kActivePeriodS;
  const double q = static_cast<double>(draw(name_hash(id) + kGamma));
  return floor_to_i64((q * p + t) / p);
}

std::map<std::string, Vec3> member_colours(const std::vector<std::string>& ids) {
  std::vector<std::string> sorted = ids;
  // Sorting makes the colours independent of the order in which the ids arrive.
  std::sort(sorted.begin(), sorted.end());
  std::map<std::string, Vec3> out;
  std::array<bool, kMemberPalette.size()> used{};
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    std::size_t n = static_cast<std::size_t>(mix(salted_hash(sorted[k], 3)) % kMemberPalette.size());
    while (k < kMemberPalette.size() && used[n]) n = (n + 1) % kMemberPalette.size();
    used[n] = true;
    out.emplace(sorted[k], kMemberPalette[n]);  // the first of equal ids wins
  }
  return out;
}

bool is_seen_everywhere(GroundPoint p) { return member_path::seen_in_member_views(p.x, p.z); }

GroundPoint hashed_spot(std::string_view id, bool far) {
  const std::uint64_t o = mix(salted_hash(id, far ? 2 : 1));
  const float w = member_path::member_views().widest.tan_half_fov_x;
  // Tries up to 16 candidates, 13.5 to 19.5 deep for near spots and 26 to 38 for far ones, within
  // about half of the widest view's half width to either side. The first one seen in every member
  // view wins. Ground ahead of the camera has negative z.
  for (std::uint64_t i = 0; i < 16; ++i) {
    const float depth = draw(o + (2 * i + 1) * kGamma) * (far ? 12.0f : 6.0f) + (far ? 26.0f : 13.5f);
    const float x = (2.0f * (0.24f + 0.52f * draw(o + (2 * i + 2) * kGamma)) - 1.0f) * w * depth;
    const GroundPoint c{x, -depth};
    if (is_seen_everywhere(c)) return c;
  }
  return far ? GroundPoint{0.0f, -30.0f} : GroundPoint{0.0f, -15.0f};
}

GroundPoint home_spot(std::string_view id, bool far, std::int64_t seed, bool linked) {
  GroundPoint base;
  float spread = kNearSpread;
  if (linked && !far && is_partner_id(id)) {
    const float x = id == "iris" ? kPairX : -kPairX;
    // Takes the first of the listed depths that every view can see, nearest first, and falls back
    // to the hashed near spot.
    const auto seen = std::find_if(kPairDepths.begin(), kPairDepths.end(),
                                   [x](float d) { return is_seen_everywhere({x, -d}); });
    base = seen != kPairDepths.end() ? GroundPoint{x, -*seen} : hashed_spot(id, false);
    spread = kPairSpread;
  } else {
    base = hashed_spot(id, far);
  }
  if (seed < 0) return base;
  // Near spots use even salts and far ones odd, so the same seed gives unrelated offsets: seed 3
  // becomes 6 or 7.
  const std::uint64_t salt = 2 * static_cast<std::uint64_t>(seed) + (far ? 1 : 0);
  const std::uint64_t o = mix(salted_hash(id, salt));
  if (far) spread = kFarSpread;
  for (std::uint64_t i = 0; i < 6; ++i) {
    const std::uint64_t s = o + 2 * i * kGamma;
    const float theta = draw(s + kGamma) * kTwoPi;
    // Keeps the spot at least 0.35 of the spread from the base, before the depth is flattened by
    // 0.8. After six unseen candidates the base itself is used.
    const float r = 0.35f + 0.65f * draw(s + 2 * kGamma);
    const GroundPoint c{base.x + r * spread * stable_math::cos(theta),
                        base.z + r * spread * 0.8f * stable_math::sin(theta)};
    if (is_seen_everywhere(c)) return c;
  }
  return base;
}

GroundPoint detour_target(const std::vector<Sheep>& sheep, std::size_t index, GroundPoint target) {
  const GroundPoint p = sheep[index].pos;
  const float dx = target.x - p.x;
  const float dz = target.z - p.z;
  const float len = std::sqrt(dx * dx + dz * dz);
  // Also catches a zero or NaN length before the division below.
  if (!(len > kDetourNear)) return target;
  const float ex = dx / len;
  const float ez = dz / len;
  const float nx = -ez;
  const float nz = ex;
  const Sheep* obstacle = nullptr;
  float best_a = 0.0f;
  float best_c = 0.0f;
  for (std::size_t i = 0; i < sheep.size(); ++i) {
    const Sheep& q = sheep[i];
    if (i == index || !q.owner || q.leaving) continue;
    const float qx = q.pos.x - p.x;
    const float qz = q.pos.z - p.z;
    const float a = qx * ex + qz * ez;
    const float c = qx * nx + qz * nz;
    // Only a sheep ahead, nearer than the target and less than 1.15 from the straight line is in
    // the way; the nearest of them decides.
    if (!(a > 0.0f && a < len && std::fabs(c) < kDetourLane)) continue;
    if (obstacle == nullptr || a < best_a) {
      obstacle = &q;
      best_a = a;
      best_c = c;
    }
  }
  if (obstacle == nullptr) return target;
  // Passes on the side of the obstacle where the line already runs. Walking from (0, 0) to (0,
  // -10) with a sheep at (0.5, -4), a is 4 and best_c is 0.5, so the detour goes to (-0.85, -4).
  const float side = best_c < 0.0f ? -1.0f : 1.0f;
  return {obstacle->pos.x - kDetourSide * side * nx, obstacle->pos.z - kDetourSide * side * nz};
}

void sync_members(Simulation& meadow, const MemberTable& table) {
  // The old rows are kept because the presence changes below are found by comparing against them.
  const std::vector<CircleMember> previous = std::move(meadow.roster);
  meadow.roster = table.rows;
  meadow.nudges = table.nudges;
  meadow.my_id = table.my_id;
  // Compared before the flock is overwritten; the rebuild has to wait until after, since it reads
  // the new one.
  const bool new_link = meadow.flock != table.flock;
  meadow.flock = table.flock;
  meadow.my_outfit = table.my_outfit;
  if (new_link) rebuild_for_new_link(meadow);
  if (meadow.preset.non_pasture != 0) return;

  const double t = shared_now(meadow);
  std::vector<std::string> ids;
  for (const CircleMember& row : meadow.roster) ids.push_back(row.id);
  // A member's colour depends on all the ids present, so it is worked out for the whole roster and
  // applied again to existing sheep.
  const std::map<std::string, Vec3> colours = member_colours(ids);
  for (const CircleMember& row : meadow.roster) {
    // Held as an index because adding a sheep may move the vector's elements.
    std::size_t i = sheep_of_member(meadow, row.id);
    if (i == kNoSheep) {
      add_member_sheep(meadow, row, t);
      i = meadow.sheep.size() - 1;
    }
    Sheep& s = meadow.sheep[i];
    if (is_partner_id(row.id) && meadow.my_id != row.id) {
      const CircleMember* old_row = find_member(previous, row.id);
      // A partner without an old row counts as changed, so one that first appears active drops in.
      // The stored presence is compared here, not the one aged by effective_presence.
      const std::optional<Presence> old = old_row ? std::optional(old_row->presence) : std::nullopt;
      if (row.presence == Presence::Asleep && old != Presence::Asleep) {
        fall_asleep(s);
      } else if (row.presence == Presence::Active && old != Presence::Active) {
        drop_in(meadow, s);
      }
    }
    s.appearance = colours.at(row.id);
  }

  for (Sheep& s : meadow.sheep) {
    if (s.owner && !s.leaving && find_member(meadow.roster, *s.owner) == nullptr) s.leaving = true;
  }

  for (const CircleNudge& nudge : meadow.nudges) {
    // The id is recorded before the other checks, so a nudge that is too old or lacks one of its
    // sheep is used up and not tried again later.
    if (!meadow.nudges_seen.insert(nudge.id).second) continue;
    if (!(t - nudge.at < kNudgeFreshS)) continue;
    const std::size_t from = sheep_of_member(meadow, nudge.from);
    const std::size_t to = sheep_of_member(meadow, nudge.to);
    if (from != kNoSheep && to != kNoSheep) meet(meadow, from, to, false, false);
  }
}

void sync_members_if_changed(const MemberTable& table, Simulation& meadow, std::optional<std::uint64_t>& seen) {
  // An empty seen never equals a generation, so the first call always syncs.
  if (seen == table.generation) return;
  seen = table.generation;
  sync_members(meadow, table);
}

void apply_sheep_action(Simulation& meadow, Mood mood) {
  if (!meadow.picked_sheep) return;
  const std::uint64_t id = *meadow.picked_sheep;
  // Cleared before the lookup, so the selection is used up even when its sheep no longer exists.
  meadow.picked_sheep.reset();
  const auto it = std::find_if(meadow.sheep.begin(), meadow.sheep.end(), [id](const Sheep& s) { return s.id == id; });
  if (it == meadow.sheep.end()) return;
  const auto index = static_cast<std::size_t>(it - meadow.sheep.begin());
  const auto code = static_cast<std::uint8_t>(mood);
  // A sheep without an owner shares and takes the new code at once. For a member's sheep only a
  // request is queued and its state_code stays as it is, though the animation below plays either
  // way.
  if (!it->owner) {
    shared::share_sheep_state(meadow, index, code, false);
    meadow.sheep[index].state_code = code;
  } else {
    meadow.outgoing.emplace_back(std::in_place_type<MoodRequest>, mood);
  }
  Sheep& s = meadow.sheep[index];
  s.squash = 0.9f;
  s.squash_speed = 1.2f;
  switch (mood) {
    case Mood::Calm:
      s.state = SheepState::Idle;
      s.timer = 6.0f + 8.0f * next_random(meadow);
      break;
    case Mood::Happy:
      s.hop = 0.001f;
      s.hop_speed = 1.25f;
      s.extra_hops = 2;
      s.state = SheepState::Looking;
      s.timer = 2.2f;
      break;
    case Mood::Missing:
      s.missed_at = shared_now(meadow);
      meadow.busy_until = std::max(meadow.busy_until, meadow.scene_time + kMissingBusyS);
      s.state = SheepState::Looking;
      s.timer = 2.6f;
      // Looks towards the pointer, fully turned from 1.5 units to the side; 0.75 gives 0.5.
      s.look_dir = std::clamp((meadow.pointer_ground.x - s.pos.x) / 1.5f, -1.0f, 1.0f);
      break;
    case Mood::Tired:
      s.state = SheepState::Idle;
      s.timer = 6.0f + 4.0f * next_random(meadow);
      break;
    case Mood::Busy: {
      const float theta = kTwoPi * next_random(meadow);
      const float r = 2.5f + 2.0f * next_random(meadow);
      const GroundPoint goal{s.pos.x + r * stable_math::cos(theta), s.pos.z + r * 0.7f * stable_math::sin(theta)};
      // The goal lies 2.5 to 4.5 units away, with the depth part shortened. If it is not visible,
      // the sheep stays and shows only the squash set above.
      if (is_spot_visible(meadow, goal.x, goal.z, s.pos)) {
        s.target = goal;
        s.state = SheepState::SteppingAside;
        s.follows_guest.reset();
      }
      break;
    }
  }
}

void send_picked_back(Simulation& meadow) {
  if (!meadow.picked_sheep) return;
  const std::uint64_t id = *meadow.picked_sheep;
  const auto it = std::find_if(meadow.sheep.begin(), meadow.sheep.end(), [id](const Sheep& s) { return s.id == id; });
  // A member's sheep can't be sent back, and in that case the selection is kept.
  if (it == meadow.sheep.end() || it->owner) return;
  meadow.picked_sheep.reset();
  const auto index = static_cast<std::size_t>(it - meadow.sheep.begin());
  shared::share_sheep_state(meadow, index, kNoStateCode, true);
  meadow.sheep[index].leaving = true;
}

bool selected_is_member(const Simulation& meadow) {
  if (!meadow.picked_sheep) return false;
  const std::uint64_t id = *meadow.picked_sheep;
  return std::any_of(meadow.sheep.begin(), meadow.sheep.end(),
                     [id](const Sheep& s) { return s.id == id && s.owner.has_value(); });
}

}  // namespace grazeling_core::simulation::members
