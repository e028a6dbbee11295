/*
 * Brings one meadow into line with the shared flock by comparing the counters and clear stamp the
 * meadow last saw with the flock's current ones. Depending on what moved, it lays out slots,
 * clouds and sheep afresh, resets only the sheep, or just syncs entries, and then plays pulses not
 * yet seen. Layout draws on seeds and a fixed reference look, so that peers arrive at the same
 * places. Nothing here takes the flock's mutex, so the caller must hold it throughout.
 */
#include "core/simulation/flock_phase.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/scene.h"
#include "core/simulation/clouds.h"
#include "core/simulation/projection.h"
#include "core/simulation/shared.h"
#include "core/terrain.h"

namespace grazeling_core::simulation {
namespace {

constexpr std::size_t kSharedClouds = 16;
constexpr float kLaneUnits = 32.5f;
constexpr double kPulseMaxAgeS = 2.0;
constexpr double kSettleS = 1.5;
constexpr int kSlotTries = 24;
constexpr float kSlotScoreCap = 8.0f;
constexpr float kSlotScoreAccept = 3.1f;

const scene::SceneLook& reference_look() {
  static const scene::SceneLook look = scene::scene_look(1.0f, scene::scene_preset("golden"));
  return look;
}

// A changed clear stamp means a new flock, so the slots and clouds laid out for the old one no
// longer count.
bool is_synced(const Simulation& meadow, const Flock& flock) {
  return meadow.flock_synced && meadow.seen_clear_stamp == flock.record.clear_stamp;
}

// The members' sheep lose their play and drop in again once the meadow has settled.
void reset_sheep(Simulation& meadow) {
  for (Sheep& s : meadow.sheep) {
    s.play.reset();
    s.meeting.reset();
    s.greet_pose = {};
    s.greet_sway = {};
    s.greet_blend = 0.0f;
    s.partner.reset();
    s.tapped_by.reset();
    s.tapped_id.reset();
    s.missed_at.reset();
    s.tapped_at = 0.0;
    s.tap_count = 0;
    s.play_began_at = 0.0;
    s.play_moved_at = 0.0;
    s.stroke_len = 0.0f;
    s.content_until = 0.0;
    s.attention_until = 0.0;
    s.turn_pending = false;
    // Reads settle_until, which must therefore be set before any resync. With scene time 10,
    // settling until 11.5 and quirk 0.5, the sheep enters at 11.5 + 0.25 + 0.41 = 12.16.
    s.entrance = std::max(meadow.scene_time, meadow.settle_until) + 0.25 + 0.82 * static_cast<double>(s.quirk);
    meadow.busy_until = std::max(meadow.busy_until, *s.entrance + shared::drop_in_duration(s.quirk));
    s.born = 1.0f;
    s.hop = 0.0f;
    s.hop_speed = 0.0f;
    s.extra_hops = 0;
    s.target.reset();
  }
}

// Light resync steps 1 and 2: only the members' sheep that stay remain.
void clear_meadow(Simulation& meadow) {
  shared::reset_interaction(meadow);
  std::erase_if(meadow.sheep, [](const Sheep& s) { return !s.owner || s.leaving; });
}

void rebuild_sheep(Simulation& meadow, const Flock& flock) {
  reset_sheep(meadow);
  meadow.seen_live_count = flock.live_count;
  meadow.seen_pulse = flock.pulse_seq;  // pulses queued before the resync are skipped
  shared::sync_flock_sheep(meadow, flock, true);
}

void light_resync(Simulation& meadow, const Flock& flock) {
  clear_meadow(meadow);
  rebuild_sheep(meadow, flock);
}

void shared_clouds(Simulation& meadow, const Flock& flock) {
  meadow.cloud_lanes.clear();
  meadow.clouds.clear();
  // The meadow's generator is borrowed with a shared seed and put back afterwards, so peers draw
  // the same clouds while local randomness carries on undisturbed. The order of draws matters, and
  // so does the order of clouds, because pulses name a cloud by its index.
  const std::uint64_t saved = meadow.rng;
  meadow.rng = flock.record.clear_stamp ^ flock.seed;
  for (std::size_t k = 0; k < kSharedClouds; ++k) {
    // Each cloud stays inside its own lane: for k = 1 a draw of 0.5 gives (0.18 + 0.32 + 1) * 32.5
    // = 48.75.
    meadow.cloud_lanes.push_back((0.18f + 0.64f * next_random(meadow) + static_cast<float>(k)) * kLaneUnits);
    const float c = 0.81f + 0.31f * next_random(meadow);
    meadow.clouds.push_back(make_cloud(meadow, 0.0f, c));
  }
  meadow.rng = saved;
}

void full_layout(Simulation& meadow, const Flock& flock) {
  clear_meadow(meadow);
  meadow.flock_synced = true;
  meadow.seen_clear_stamp = flock.record.clear_stamp;
  meadow.slots = slot_layout(flock, meadow.viewport.x / meadow.viewport.y);
  shared_clouds(meadow, flock);
  rebuild_sheep(meadow, flock);
}

void resync(Simulation& meadow, const Flock& flock) {
  if (is_synced(meadow, flock)) {
    light_resync(meadow, flock);
  } else {
    full_layout(meadow, flock);
  }
}

void hop(Sheep& s) {
  s.hop = 0.001f;
  s.hop_speed = 1.1f;
}

bool cast_is_sane(const Cast& c) {
  // Each test must hold for the cast to pass, so a NaN in any of these fields is rejected too.
  return std::fabs(c.point[0]) <= 160.0f && c.point[1] >= -70.0f && c.point[1] <= -6.0f &&
         std::fabs(c.origin[0]) < 4.0f && std::fabs(c.origin[1]) < 2.0f && c.radius >= 1.0f && c.radius <= 5.0f &&
         c.scale >= 0.1f && c.scale <= 2.0f;
}

void play_cast(Simulation& meadow, std::uint64_t key, const Cast& cast) {
  if (!cast_is_sane(cast) || meadow.own_cast_token == cast.id || key >= meadow.clouds.size()) return;
  const float width = meadow.viewport.x;
  const float height = meadow.viewport.y;
  const Vec3 ground = terrain::point_on_terrain(cast.point[0], cast.point[1]);
  const std::optional<Projection> q = project(meadow.look, width, ground);
  // Written as a negated range so that a NaN is dropped along with landing points beyond the left
  // or right edge.
  if (!q || !(q->u * width >= 0.0f && q->u * width <= width)) return;
  const Cloud& cloud = meadow.clouds[key];
  // The origin is in viewport heights, measured sideways from the centre: in a 1600 by 800
  // viewport, (0.1, 0.2) starts at (880, 160).
  const Vec2 start{width / 2.0f + cast.origin[0] * height, cast.origin[1] * height};
  Tuft t;
  t.state = TuftFalling{ground, cast.scale, 0.0f, start};
  t.serial = meadow.tuft_serial++;
  t.pos = start;
  t.cloud = cloud.id;
  t.size = cast.radius;
  t.wobble = 0.0f;
  t.phase = cloud.phase;
  t.alpha = 1.0f;
  t.scale = cast.scale;
  t.remote = true;
  t.merge = true;
  meadow.tufts.push_back(t);
}

void play_pulses(Simulation& meadow, const Flock& flock) {
  for (const PulseEvent& e : flock.incoming) {
    // The queue is only read here, never drained, so the meadow's own seen_pulse prevents replays.
    // Pulses from before or after a different clear belong to another flock.
    if (e.seq <= meadow.seen_pulse || e.pulse.generation != flock.record.clear_stamp) continue;
    // The limit works both ways: at shared time 100, a pulse from 98.5 plays, while those from
    // 97.9 and 103 do not.
    if (!(std::fabs(meadow.shared_time - e.time) < kPulseMaxAgeS)) continue;
    const Pulse& p = e.pulse;
    switch (p.kind) {
      case PulseKind::Hop:
        for (Sheep& s : meadow.sheep) {
          if (s.leaving) continue;
          // Detail 1 means the key is the hash of an owner's name; otherwise it is a slot id.
          if (p.detail == 1 ? (s.owner && name_hash(*s.owner) == p.key) : (s.slot && s.slot->id == p.key)) hop(s);
        }
        break;
      case PulseKind::Pluck:
        // The sign is checked first because a negative detail would turn into a huge index.
        if (p.key < meadow.clouds.size() && p.detail >= 0) {
          pluck_puff(meadow.clouds[p.key], static_cast<std::size_t>(p.detail));
        }
        break;
      case PulseKind::Cast:
        if (p.cast) play_cast(meadow, p.key, *p.cast);
        break;
      case PulseKind::Pet:
      case PulseKind::Check:
        break;
    }
  }
  // Skipped pulses count as seen as well, so stale ones are not examined again.
  meadow.seen_pulse = flock.pulse_seq;
}

}  // namespace

// The aspect decides only how many slots there are, so a narrow meadow holds the first slots of a
// wide one at the same places. An aspect of 16:9 gives floor(24.9) = 24.
std::vector<FlockSlot> slot_layout(const Flock& flock, float aspect) {
  const scene::SceneLook& look = reference_look();
  // A meadow without area has no aspect (0 / 0): it still gets its one slot, and the count
  // never reaches the cast as a NaN, whose conversion would be undefined.
  const float cells = std::floor(14.0f * aspect);
  const auto n = static_cast<std::uint64_t>(std::isnan(cells) ? 1.0f : std::clamp(cells, 1.0f, 56.0f));
  const std::uint64_t root = shared::layout_root(flock.seed, flock.record.clear_stamp);
  std::vector<FlockSlot> slots;
  for (std::uint64_t i = 0; i < n; ++i) {
    FlockSlot slot;
    slot.id = i;
    slot.seed = shared::stream_seed(root, i);
    // Every slot has its own random stream, so the number of tries one slot needs does not shift
    // the draws of the next.
    std::uint64_t state = slot.seed;
    const float fi = static_cast<float>(i);
    // Slots spread outwards on alternating sides: slot 10 with a draw of 0.5 gets 10.4 / 28 =
    // 0.371, negated because it is even.
    float a = (fi + 0.1f + 0.6f * next_random(state)) / 28.0f;
    if (i % 2 == 0) a = -a;
    const float l = 2.0f * a * look.tan_half_fov_y;
    const bool far = std::fabs(a) > 0.4f && (i % 7 == 0 || i % 9 == 4);
    float best = -1.0f;
    // Used when no try passes the checks; best then stays at -1 and roam is clamped up to 0.25.
    GroundPoint best_point{21.0f * l, -21.0f};
    std::optional<float> accepted;
    for (int t = 0; t < kSlotTries && !accepted; ++t) {
      const float u = next_random(state);
      // For chosen slots well off centre, the first eight tries use a closer band: a draw of 0.5
      // gives depth 15.25 instead of 35.5.
      const float d = far && t < 8 ? 13.2f + 4.1f * u : 18.0f + 35.0f * u;
      const Vec3 c{l * d, terrain::terrain_height(l * d, -d), -d};
      const std::optional<Projection> q = project(look, 1.0f, c);
      if (!q || !(q->v < 0.91f)) continue;
      const std::optional<Vec3> hit = scene::screen_to_ground(look, q->u, q->v);
      // Going to the screen and back must return to within 1.4 units, which rejects points whose
      // screen position meets other ground.
      if (!hit || !(length(*hit - c) < 1.4f)) continue;
      const GroundPoint cp{c.x, c.z};
      if (i == 0) {
        accepted = kSlotScoreCap;
        best_point = cp;
        break;
      }
      float score = kSlotScoreCap;
      // The score is the distance to the nearest earlier slot, capped at 8. The first try above
      // 3.1 wins; failing that, the best of all tries is kept.
      for (const FlockSlot& earlier : slots) score = std::min(score, distance(cp, earlier.centre));
      if (score > best) {
        best = score;
        best_point = cp;
      }
      if (score > kSlotScoreAccept) accepted = score;
    }
    slot.centre = best_point;
    slot.offset = next_random(state);
    // Crowded slots roam less: a score of 2 gives 0.68, while the cap of 8 gives 2.72, clamped to
    // 1.22.
    slot.roam = std::clamp(0.34f * accepted.value_or(best), 0.25f, 1.22f);
    slot.flag = i == 3 || i == 12 || i % 13 == 8;
    slots.push_back(slot);
  }
  return slots;
}

void flock_phase(Simulation& meadow, Flock& flock) {
  if (flock.pause_count != meadow.seen_pause_count) {
    meadow.seen_pause_count = flock.pause_count;
    // The live counts must be compared before resync, which overwrites the seen one. If the link
    // has already come back there is no settling wait, and one resync covers both changes.
    meadow.settle_until = meadow.scene_time + (flock.live_count != meadow.seen_live_count ? 0.0 : kSettleS);
    resync(meadow, flock);
  } else if (flock.live_count != meadow.seen_live_count) {
    meadow.settle_until = meadow.scene_time;
    resync(meadow, flock);
  } else if (!is_synced(meadow, flock)) {
    full_layout(meadow, flock);
  } else if (flock.revision != meadow.seen_revision) {
    shared::sync_flock_sheep(meadow, flock, false);
  }
  // After a resync the two counters are already equal, so this plays pulses only when the sheep
  // were not reset in this call.
  if (flock.pulse_seq != meadow.seen_pulse) play_pulses(meadow, flock);
}

}  // namespace grazeling_core::simulation
