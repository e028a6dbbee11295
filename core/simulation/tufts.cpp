/*
 * Moves the tufts on by one time step, each through a function for the state its variant holds.
 * Those functions spring, drop or fade the tuft, and a false answer marks it as finished. Finished
 * tufts are noted by serial and erased after the loop, together with a pull that names one of
 * them. Positions are screen pixels with y growing downwards, while sizes and puffs are in cloud
 * units, joined by the scale in Phase.
 */
#include "core/simulation/tufts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

#include "core/simulation/clouds.h"
#include "core/simulation/flock.h"
#include "core/simulation/pointer.h"
#include "core/simulation/projection.h"
#include "core/stable_math.h"

namespace grazeling_core::simulation {
namespace {

constexpr float kPi = 3.1415925f;
constexpr float kTugSpring = 22.0f;
constexpr float kCarrySpring = 10.0f;
constexpr float kReturnSpring = 4.2f;
constexpr float kWobbleFadeS = 0.22f;
constexpr float kFadeS = 0.24f;
constexpr float kNeighbourLookDistance = 7.0f;
constexpr std::size_t kGrowInsteadAbovePuffs = 10;

struct Phase {
  Simulation& meadow;
  float dt;
  float s;  // pixels per cloud unit
  float e(float k) const { return stable_math::exp(-k * dt); }
};

float length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Springs the tuft towards `target`; `damp_with_push` also damps the velocity by the push.
void spring(Tuft& t, Vec2 target, float k, const Phase& ph, bool damp_with_push) {
  // Closed-form step of a critically damped spring, so a long dt stays stable. With damp_with_push
  // the velocity is the true derivative of the motion; without it the velocity only decays, and a
  // tuft at rest gains none.
  const Vec2 d = t.pos - target;
  const Vec2 a = (d * k + t.velocity) * ph.dt;
  const float e = ph.e(k);
  t.pos = target + (d + a) * e;
  t.velocity = damp_with_push ? (t.velocity - a * k) * e : t.velocity * e;
}

void fade_wobble(Tuft& t, float dt) { t.wobble = std::max(t.wobble - dt / kWobbleFadeS, 0.0f); }

// False when the tuft is finished.
bool tugged(const Phase& ph, std::size_t i) {
  Simulation& m = ph.meadow;
  Tuft& t = m.tufts[i];
  const std::size_t c = cloud_index(m, t.cloud);
  if (c == m.clouds.size()) return false;
  const Vec2 target = m.pointer_present ? m.pointer : t.pos;
  spring(t, target, kTugSpring, ph, false);
  const Cloud& cloud = m.clouds[c];
  const Vec2 anchor{cloud.x + t.attach.x * ph.s, cloud.y + t.attach.y * ph.s};
  // The scale is 0.45 at the anchor and full from 1.6 sizes away: 51.84 pixels for size 3 and s =
  // 10.8.
  t.scale = std::min(0.55f * length(t.pos - anchor) / (1.6f * t.size * ph.s) + 0.45f, 1.0f);
  update_pull(m, i, c, t.pos.x, t.pos.y);
  return true;
}

void carried(const Phase& ph, Tuft& t) {
  const Simulation& m = ph.meadow;
  fade_wobble(t, ph.dt);
  const Vec2 from = m.pointer_present ? m.pointer : t.pos;
  // With no pointer the target stays a quarter of the size above the tuft itself, so the tuft
  // keeps drifting up.
  spring(t, {from.x, from.y - 0.25f * t.size * ph.s}, kCarrySpring, ph, false);
  // The scale aims at 0.52 above 0.26 of the view height and at 1 below 0.68. The cap on the rate
  // keeps a step longer than 1/9 s from passing the aim.
  const float a = std::clamp((t.pos.y / m.viewport.y - 0.26f) / 0.42f, 0.0f, 1.0f);
  t.scale += (0.52f + 0.48f * smoothstep(a) - t.scale) * std::min(9.0f * ph.dt, 1.0f);
}

void merge_into(Simulation& m, Cloud& cloud, const Tuft& t, float s) {
  const float px = (t.pos.x - cloud.x) / s;
  // The cap holds the centre at least 0.55 sizes above the cloud's origin.
  const float py = std::min((t.pos.y - cloud.y) / s, -0.55f * t.size);
  // Ten puffs still take an eleventh; from eleven on, merging adds none.
  if (cloud.puffs.size() > kGrowInsteadAbovePuffs) {
    Puff* nearest = nullptr;
    float best = std::numeric_limits<float>::infinity();
    for (Puff& p : cloud.puffs) {
      const float d = length(Vec2{p.x - px, p.y - py});
      if (d < best) {
        best = d;
        nearest = &p;
      }
    }
    const float grow = 0.6f * t.size;
    // Adding squares adds area: goal 4 and a tuft of size 5 give grow 3 and a new goal of 5.
    nearest->goal_radius = std::sqrt(nearest->goal_radius * nearest->goal_radius + grow * grow);
    nearest->rest_radius = std::max(nearest->rest_radius, nearest->goal_radius);
    nearest->radius_speed += 3.0f;
  } else {
    Puff p;
    p.x = px;
    p.y = py;
    p.radius = 0.45f * t.size;
    p.rest_radius = t.size;
    p.goal_radius = t.size;
    p.radius_speed = 3.0f;
    p.wobble = 2.0f * next_random(m) - 1.0f;
    cloud.puffs.push_back(p);
  }
  for (Puff& p : cloud.puffs) p.radius_speed += 4.0f * next_random(m) - 2.0f;
}

bool returning(const Phase& ph, Tuft& t, std::uint64_t cloud_id) {
  Simulation& m = ph.meadow;
  fade_wobble(t, ph.dt);
  const std::size_t c = cloud_index(m, cloud_id);
  if (c == m.clouds.size()) return false;
  Cloud& cloud = m.clouds[c];
  const float tx = std::clamp((t.pos.x - cloud.x) / ph.s, -0.6f * left_extent(cloud), 0.6f * right_extent(cloud));
  const Vec2 target{cloud.x + tx * ph.s, cloud.y - 0.7f * t.size * ph.s};
  spring(t, target, kReturnSpring, ph, true);
  // Arrival is 1.2 cloud units, or 12.96 pixels at s = 10.8.
  if (!(length(t.pos - target) < 1.2f * ph.s)) return true;
  // Arrived. Without a link it becomes cloud again; with one, the pluck came back as a pulse.
  if (t.merge && !m.flock) merge_into(m, cloud, t, ph.s);
  return false;
}

void new_local_sheep(Simulation& m, GroundPoint at) {
  Sheep s;
  s.id = ++m.next_id;
  // Separate statements fix the order of the draws, so a given generator state yields the same
  // sheep.
  const float u1 = next_random(m);
  const float u2 = next_random(m);
  const float u3 = next_random(m);
  s.heading = 0.1f + 2.9415927f * u1;
  s.quirk = u2;
  s.timer = 2.5f + 2.5f * u3;
  s.pos = at;
  s.born_at = m.scene_time;
  s.look_since = -100.0;
  s.born = 0.0f;
  s.squash = 0.62f;
  s.squash_speed = 2.5f;
  s.mood_look = MoodLook{0.0f, 1.0f, 1.0f, 1.0f};
  s.appearance = Vec3{1.0f, 1.0f, 1.0f};
  s.state = SheepState::Looking;
  s.state_code = kNoStateCode;
  const std::uint64_t new_id = s.id;
  m.sheep.push_back(std::move(s));

  for (Sheep& other : m.sheep) {
    if (other.id == new_id || other.state != SheepState::Idle) continue;
    if (!(distance(other.pos, at) < kNeighbourLookDistance)) continue;
    other.state = SheepState::Looking;
    other.timer = 1.2f + 1.3999999f * next_random(m);
    // The look saturates 3 units to the side; 1.5 units give 0.5.
    other.look_dir = std::clamp((at.x - other.pos.x) / 3.0f, -1.0f, 1.0f);
  }

  // Over the limit the oldest own sheep that nobody holds rises away.
  const auto staying = static_cast<std::uint64_t>(
      std::count_if(m.sheep.begin(), m.sheep.end(), [](const Sheep& x) { return !x.leaving; }));
  // The count includes the newcomer and members' sheep. A landing sends at most one sheep away,
  // and none if all the others are exempt.
  if (staying <= m.sheep_limit) return;
  Sheep* oldest = nullptr;
  for (Sheep& x : m.sheep) {
    if (x.leaving || x.id == new_id || x.owner || m.held_sheep == x.id || m.picked_sheep == x.id) continue;
    // On equal birth times the strict comparison keeps the sheep listed first.
    if (oldest == nullptr || x.born_at < oldest->born_at) oldest = &x;
  }
  if (oldest != nullptr) oldest->leaving = true;
}

void land(Simulation& m, const Tuft& t, const Vec3& ground) {
  if (t.remote) return;
  if (m.flock) {
    // The sheep arrives through the shared flock; a refused point leaves no trace.
    const std::lock_guard lock(m.flock->mutex);
    place_sheep(*m.flock, ground.x, ground.z);
    return;
  }
  new_local_sheep(m, {ground.x, ground.z});
}

bool falling(const Phase& ph, Tuft& t) {
  Simulation& m = ph.meadow;
  fade_wobble(t, ph.dt);
  TuftFalling& f = std::get<TuftFalling>(t.state);
  const float width = m.viewport.x;
  const float height = m.viewport.y;
  // Projected anew in each step, so the fall still ends on its ground point if the view changes. A
  // point that cannot be projected drops the tuft without a sheep.
  const std::optional<Projection> q = project(m.look, width, f.ground);
  if (!q) return false;
  const float k = q->unit_pixels;
  const float gx = q->u * width;
  const float gy = q->v * height;
  const float fall = (gy - 0.5f * k) - f.start.y;
  const float share = std::max(fall / height, 0.0f);
  // A fall of 0.4 view heights lasts 0.92 * sqrt(0.4) + 0.36 = 0.94 s; one that starts at or below
  // its end lasts 0.36 s.
  const float p = std::min(f.progress + ph.dt / (0.92f * std::sqrt(share) + 0.36f), 1.0f);
  const float arc = stable_math::sin(kPi * p);
  t.pos.x = (gx - f.start.x) * p * p + f.start.x;
  t.pos.y = fall * p * p + f.start.y - (4.5f * share + 3.0f) * ph.s * arc;
  t.scale = 0.22f * arc + f.start_scale +
            (0.4f * k / ph.s / t.size - f.start_scale) * smoothstep(std::clamp(p / 0.9f, 0.0f, 1.0f));
  if (p < 1.0f) {
    f.progress = p;
    return true;
  }
  const Vec3 ground = f.ground;
  land(m, t, ground);
  // This ends the life of the TuftFalling behind f, so f must not be used from here on.
  t.state = TuftFading{0.0f};
  return true;
}

bool fading(const Phase& ph, Tuft& t) {
  TuftFading& f = std::get<TuftFading>(t.state);
  f.progress += ph.dt / kFadeS;
  t.alpha = 1.0f - smoothstep(std::clamp(f.progress, 0.0f, 1.0f));
  return f.progress < 1.0f;
}

}  // namespace

void step_tufts(Simulation& meadow, float dt) {
  const Phase ph{meadow, dt, scene_scale(meadow)};
  std::vector<std::uint64_t> finished;
  for (std::size_t i = 0; i < meadow.tufts.size(); ++i) {
    Tuft& t = meadow.tufts[i];
    bool keep = true;
    // The numbers are positions in the state's variant; reordering its alternatives changes which
    // function runs.
    switch (t.state.index()) {
      case 0:
        keep = tugged(ph, i);
        break;
      case 1:
        carried(ph, t);
        break;
      case 2:
        keep = returning(ph, t, std::get<TuftReturning>(t.state).cloud);
        break;
      case 3:
        keep = falling(ph, t);
        break;
      default:
        keep = fading(ph, t);
        break;
    }
    // Erasing inside the loop would shift the indices. Serials must be unique, as all tufts that
    // share a finished one are erased.
    if (!keep) finished.push_back(meadow.tufts[i].serial);
  }
  if (finished.empty()) return;
  const auto gone = [&](std::uint64_t serial) {
    return std::find(finished.begin(), finished.end(), serial) != finished.end();
  };
  std::erase_if(meadow.tufts, [&](const Tuft& t) { return gone(t.serial); });
  if (meadow.pull && gone(*meadow.pull)) meadow.pull.reset();
}

}  // namespace grazeling_core::simulation
