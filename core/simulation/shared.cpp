/*
 * Turns a flock's shared record into the sheep of one meadow and passes local changes back to the
 * flock. The two functions that write to the flock take its mutex; sync_flock_sheep receives the
 * flock by const reference and takes no lock itself. Positions are not exchanged: flock_path_at
 * computes them from a slot, the shared time and a state code, so peers with equal inputs see
 * equal paths. Seeds come from layout_root and stream_seed, which tie a placed sheep's path to the
 * latest clear.
 */
#include "core/simulation/shared.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/simulation/flock.h"
#include "core/simulation/members.h"
#include "core/simulation/mood_look.h"
#include "core/simulation/projection.h"
#include "core/stable_math.h"
#include "core/terrain.h"

namespace grazeling_core::simulation::shared {
namespace {

constexpr float kPlacedRoam = 0.65f;
// Equal to 2 * kGamma modulo 2^64. The end of leg n is therefore hashed from the same value as the
// start of leg n + 1, and consecutive legs join without a jump.
constexpr std::uint64_t kSecondPoint = 0x3c6ef372fe94f82aull;
constexpr float kPathTurn = 6.283f;  // not 2 pi: the constant every peer uses

// The angle of one end of a leg: the first two rounds of the splitmix64 finaliser.
float leg_angle(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  // The finaliser's last xor-shift would alter only the low 33 bits, so these top 24 bits equal
  // those of draw(z).
  return static_cast<float>(z >> 40) * (1.0f / 16777216.0f) * kPathTurn;
}

// Record positions are in hundredths of a world unit: (-200, -3000) becomes (-2, -30). Gives
// nothing when the point does not project or falls outside the viewport's width, so whether a
// placed sheep appears depends on the local view.
std::optional<FlockSlot> placed_item(const Simulation& meadow, const Flock& flock, std::uint64_t id,
                                     const FlockPosition& at) {
  const float x = static_cast<float>(at.x) / 100.0f;
  const float z = static_cast<float>(at.z) / 100.0f;
  const std::optional<Projection> q = project(meadow.look, meadow.viewport.x, terrain::point_on_terrain(x, z));
  if (!q) return std::nullopt;
  const float px = q->u * meadow.viewport.x;
  // Written as a negation so that NaN is rejected too.
  if (!(px >= 0.0f && px <= meadow.viewport.x)) return std::nullopt;
  FlockSlot item;
  item.id = id;
  item.centre = {x, z};
  item.seed = stream_seed(layout_root(flock.seed, flock.record.clear_stamp), id);
  // Draws from a copy, since flock_path_at needs the unadvanced seed to number its legs.
  std::uint64_t state = item.seed;
  item.offset = next_random(state);
  item.roam = kPlacedRoam;
  item.flag = false;
  return item;
}

// The sheep starts where its path has it now. With an entrance it is full-sized and drops in
// later; otherwise it grows from nothing on the spot.
void new_shared_sheep(Simulation& meadow, const FlockSlot& item, std::uint8_t state, bool entrance) {
  const PathSample w = flock_path_at(item, meadow.shared_time, state);
  Sheep s;
  s.id = ++meadow.next_id;
  s.pos = w.pos;
  s.heading = stable_math::atan2(w.dir.y, w.dir.x);
  s.slot = item;
  s.timer = 4.0f;
  s.graze = 1.0f;
  s.quirk = item.offset;
  s.look_since = -100.0;
  s.born_at = meadow.scene_time;
  const Vec3 f = state_code_factors(state);
  s.mood_look = MoodLook{0.0f, f.x, f.y, f.z};
  s.appearance = Vec3{1.0f, 1.0f, 1.0f};
  s.state = SheepState::Idle;
  s.state_code = state;
  if (entrance) {
    // The offset staggers the drops: 0.5 gives 0.24 + 0.41 = 0.65 s after the meadow has settled.
    s.entrance = std::max(meadow.settle_until, meadow.scene_time) + 0.24 + 0.82 * static_cast<double>(item.offset);
    s.born = 1.0f;
    s.squash = 1.0f;
    s.squash_speed = 0.0f;
    // The meadow must not rest before the drop has landed.
    meadow.busy_until = std::max(meadow.busy_until, *s.entrance + drop_in_duration(s.quirk));
  } else {
    s.born = 0.0f;
    s.squash = 0.62f;
    s.squash_speed = 2.5f;
  }
  meadow.sheep.push_back(std::move(s));
}

}  // namespace

// One FNV step that takes the whole 64-bit value instead of a byte. A new clear_stamp gives a new
// root and so new paths.
std::uint64_t layout_root(std::uint64_t seed, std::uint64_t clear_stamp) {
  return ((clear_stamp ^ seed) * kFnvPrime) ^ kFnvOffsetBasis;
}

// Hashes the decimal digits of the index, so 12 goes in as "1" then "2".
std::uint64_t stream_seed(std::uint64_t root, std::uint64_t index) {
  return mix(fnv1a64(std::to_string(index), root) + kGamma);
}

// Does nothing without a flock or for a sheep without a slot. `index` must be valid in
// meadow.sheep.
void share_sheep_state(Simulation& meadow, std::size_t index, std::uint8_t state, bool gone) {
  if (!meadow.flock) return;
  const std::optional<FlockSlot>& slot = meadow.sheep[index].slot;
  if (!slot) return;
  const std::lock_guard lock(meadow.flock->mutex);
  set_entry(*meadow.flock, slot->id, state, gone);
}

void send_pulse(Simulation& meadow, PulseKind kind, std::uint64_t key, std::int64_t detail,
                std::optional<Cast> cast) {
  if (!meadow.flock) return;
  const std::lock_guard lock(meadow.flock->mutex);
  write_pulse_frame(*meadow.flock, kind, key, detail, std::move(cast), meadow.clock->now());
}

void sync_flock_sheep(Simulation& meadow, const Flock& flock, bool entrance) {
  std::vector<FlockSlot> items = meadow.slots;
  for (const auto& [id, entry] : flock.record.entries) {
    // An entry without a position only adds a state or removal to a slot the meadow already has.
    if (!entry.position) continue;
    if (std::optional<FlockSlot> item = placed_item(meadow, flock, id, *entry.position)) items.push_back(*item);
  }
  // Runs after both sources are joined, so a gone entry removes a meadow slot as well as a placed
  // sheep.
  std::erase_if(items, [&](const FlockSlot& item) {
    const auto it = flock.record.entries.find(item.id);
    return it != flock.record.entries.end() && it->second.gone;
  });
  const auto has_item = [&](std::uint64_t id) {
    return std::any_of(items.begin(), items.end(), [id](const FlockSlot& item) { return item.id == id; });
  };
  for (Sheep& s : meadow.sheep) {
    if (!s.slot || has_item(s.slot->id)) continue;
    // Release the hand and the selection first, so that neither keeps pointing at a sheep on its
    // way out.
    if (meadow.held_sheep == s.id) meadow.held_sheep.reset();
    if (meadow.picked_sheep == s.id) meadow.picked_sheep.reset();
    s.leaving = true;
    s.entrance.reset();
  }
  for (const FlockSlot& item : items) {
    const auto it = flock.record.entries.find(item.id);
    const std::uint8_t state =
        it != flock.record.entries.end() && it->second.state ? *it->second.state : kNoStateCode;
    const auto existing = std::find_if(meadow.sheep.begin(), meadow.sheep.end(),
                                       [&](const Sheep& s) { return s.slot && s.slot->id == item.id; });
    if (existing == meadow.sheep.end()) {
      new_shared_sheep(meadow, item, state, entrance);
      // The new sheep was appended, which may move the vector's storage, so `existing` must not be
      // used after this.
      continue;
    }
    // Only the change to state 1 triggers the hops; syncing again with the same state does not
    // repeat them.
    if (state == 1 && existing->state_code != 1) {
      existing->hop_speed = 1.25f;
      existing->extra_hops = 2;
    }
    existing->state_code = state;
  }
  meadow.seen_revision = flock.revision;
}

PathSample flock_path_at(const FlockSlot& item, double t, std::uint8_t state) {
  if (state == kTiredCode) {
    const float a = 3.0f * item.offset;
    return {item.centre, {stable_math::cos(a), stable_math::sin(a)}, false};
  }
  const bool busy = state == kBusyCode;
  // Seconds per leg. With offset 0.5 and no flag this is 4 + 12 = 16.
  const double leg = busy ? 2.5 : 8.0 * static_cast<double>(item.offset) + (item.flag ? 8.0 : 12.0);
  const float speed = busy ? 1.2f : 0.39f;
  const double q = t / leg + static_cast<double>(item.offset);
  const std::int64_t n = floor_to_i64(q);
  // The subtraction is done in double. With t near 1.8e9 a float could only step by 128 s.
  const auto elapsed = static_cast<float>((q - static_cast<double>(n)) * leg);
  const std::uint64_t b = item.seed + static_cast<std::uint64_t>(n) * kGamma;
  const float a1 = leg_angle(b + kGamma);
  const float a2 = leg_angle(b + kSecondPoint);
  const float reach = -0.014f * item.centre.z;
  // Sideways roaming shrinks with nearness: z = -30 allows 0.42, while z = -50 would allow 0.7 and
  // is capped by a roam of 0.65.
  const float rx = std::isnan(item.roam) ? reach : std::min(reach, item.roam);
  const float rz = item.roam;
  const GroundPoint a{item.centre.x + rx * stable_math::cos(a1), item.centre.z + rz * stable_math::sin(a1)};
  const GroundPoint bp{item.centre.x + rx * stable_math::cos(a2), item.centre.z + rz * stable_math::sin(a2)};
  const Vec2 d{bp.x - a.x, bp.z - a.z};
  // The minimum of 0.6 s keeps the division below valid when both ends coincide. A walk of 0.78 at
  // speed 0.39 takes 2 s; the sheep then stands until the leg ends.
  const float duration = std::max(std::sqrt(d.x * d.x + d.y * d.y) / speed, 0.6f);
  const float p = std::min(elapsed / duration, 1.0f);
  const float s = (3.0f - 2.0f * p) * p * p;
  return {{a.x + s * d.x, a.z + s * d.y}, d, p < 1.0f};
}

// Drops local gestures and effects only; the sheep and the flock are left alone.
void reset_interaction(Simulation& meadow) {
  meadow.held_sheep.reset();
  meadow.picked_sheep.reset();
  meadow.hover = Hover{};
  meadow.carried.reset();
  meadow.pull.reset();
  meadow.tufts.clear();
  meadow.poofs.clear();
}

// Keeps one entry per name. A new presence or period recomputes the spot and overwrites the old
// one, so the cache does not grow as periods pass.
GroundPoint cached_home_spot(Simulation& meadow, std::string_view name, std::uint8_t presence,
                             std::int64_t period) {
  const std::string key(name);
  const auto it = meadow.member_paths.find(key);
  if (it != meadow.member_paths.end() && it->second.presence == presence && it->second.period == period) {
    return it->second.spot;
  }
  const bool far = presence == static_cast<std::uint8_t>(Presence::Away);
  const GroundPoint spot = members::home_spot(name, far, period, meadow.flock != nullptr);
  meadow.member_paths[key] = MemberPathEntry{presence, period, spot};
  return spot;
}

}  // namespace grazeling_core::simulation::shared
