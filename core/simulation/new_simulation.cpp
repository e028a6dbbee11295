/*
 * Builds a meadow from a viewport, a preset and a seed. The camera comes first, because the
 * horizon search and the sheep placement both cast rays through it. Clouds and then sheep are
 * drawn from the one generator state in the meadow and take ids from the same counter, so an
 * added, removed or reordered draw changes the rest of the layout for a given seed. Repopulating
 * runs the same two steps on an existing meadow without touching its camera or horizon.
 */
#include "core/simulation/new_simulation.h"

#include <algorithm>
#include <cmath>

#include "core/simulation/clouds.h"
#include "core/terrain.h"

namespace grazeling_core::simulation {
namespace {

constexpr int kHorizonColumns = 40;  // columns 0..40
constexpr float kHorizonStep = 0.01f;
constexpr float kHorizonRayLimit = 170.0f;
constexpr std::uint64_t kGuestSeedMask = 0x6a09e667f3bcc909ull;
constexpr int kMaxPlacementAttempts = 400;
constexpr int kTriesPerAttempt = 10;
constexpr int kNearAttempts = 69;  // the near window applies to attempts 0..68 only
constexpr float kTwoPi = 6.2831855f;

bool has_area(float width, float height) {
  return std::isfinite(width) && std::isfinite(height) && width > 0.0f && height > 0.0f;
}

// The width is split into n equal slots with one cloud in each, so clouds spread out however the
// draws fall. At 1920 x 1080 on the pasture, 3.15 * 1.78 rounds to 6, and cloud 2 lands between
// 2.1 / 6 and 2.82 / 6 of the width.
void populate_clouds(Simulation& meadow, float aspect, bool off_pasture) {
  const float k = off_pasture ? 2.6f : 3.15f;
  const int n = std::max(3, static_cast<int>(std::round(k * aspect)));
  const float width = meadow.viewport.x;
  for (int i = 0; i < n; ++i) {
    const float u1 = next_random(meadow);
    const float u2 = next_random(meadow);
    float offset = 0.0f;
    float c = 0.0f;
    if (off_pasture) {
      offset = 0.25f + 0.5f * u1;
      c = 0.78f + 0.34f * u2;
    } else {
      offset = 0.1f + 0.72f * u1;
      c = (i % 2 == 0) ? 1.0f + 0.18f * u2 : 0.78f + 0.34f * u2;
    }
    const float x = (static_cast<float>(i) + offset) / static_cast<float>(n) * width;
    Cloud cloud = make_cloud(meadow, x, c);
    meadow.clouds.push_back(std::move(cloud));
  }
}

Sheep initial_sheep(std::uint64_t id, GroundPoint pos) {
  Sheep sheep;
  sheep.id = id;
  sheep.pos = pos;
  sheep.graze = 1.0f;
  sheep.born = 1.0f;
  sheep.squash = 1.0f;
  sheep.walk = 0.0f;
  sheep.walk_phase = 0.0f;
  sheep.lift = 0.0f;
  sheep.hop = 0.0f;
  sheep.hop_speed = 0.0f;
  sheep.look_dir = 0.0f;
  // Scene time starts at 0, so -100 puts this moment and born_at well in the past.
  sheep.look_since = -100.0;
  sheep.born_at = -100.0;
  sheep.mood_look = MoodLook{0.0f, 1.0f, 1.0f, 1.0f};
  sheep.appearance = Vec3{1.0f, 1.0f, 1.0f};
  sheep.extra_hops = 0;
  sheep.state = SheepState::Idle;
  sheep.state_code = kNoStateCode;
  sheep.leaving = false;
  return sheep;
}

bool too_close(const std::vector<Sheep>& placed, GroundPoint p, float spacing) {
  return std::any_of(placed.begin(), placed.end(),
                     [&](const Sheep& s) { return distance(s.pos, p) < spacing; });
}

void populate_sheep(Simulation& meadow, float aspect, bool off_pasture) {
  // The minimum is taken before the cast, so even a huge aspect stays within int. An aspect of
  // 1.33 gives floor(18.7) = 18.
  const int m =
      off_pasture ? 15 : std::clamp(static_cast<int>(std::floor(std::min(aspect * 14.0f, 28.0f))), 9, 28);
  const float spacing = off_pasture ? 2.2f : 1.6f;
  // Integer arithmetic for about a fifth of the flock, rounded down: 24 * 205 / 1024 = 4.
  const int near_count = m >= 15 ? m * 205 / 1024 : 2;
  // The attempts are shared by the whole flock and not counted per sheep. A sheep placed at once
  // still uses one, and a crowded view can spend them all on one sheep.
  int attempt = 0;
  for (int j = 0; j < m; ++j) {
    std::optional<GroundPoint> found;
    while (!found && attempt < kMaxPlacementAttempts) {
      const bool nearby = j < near_count && !off_pasture && attempt < kNearAttempts;
      const float depth_min = nearby ? 12.6f : 16.0f;
      const float depth_max = nearby ? 16.0f : 58.0f;
      for (int t = 0; t < kTriesPerAttempt && !found; ++t) {
        // The vertical fraction takes the later of the two draws.
        const float r1 = draw(meadow.rng + 2 * kGamma);
        const float r2 = draw(meadow.rng + kGamma);
        // The state moves past both draws even when the try is rejected; otherwise the next try
        // would repeat the same point.
        meadow.rng += 2 * kGamma;
        const float v = 0.3f + 0.6f * r1;
        const float u = 0.05f + 0.9f * r2;
        const std::optional<Vec3> hit = scene::screen_to_ground(meadow.look, u, v);
        if (!hit) continue;
        // Depth is measured along the camera's forward axis, not as the straight distance from the
        // eye.
        const float depth = dot(*hit - meadow.look.eye, meadow.look.forward);
        if (depth < depth_min || depth > depth_max) continue;
        const GroundPoint p{hit->x, hit->z};
        if (too_close(meadow.sheep, p, spacing)) continue;
        found = p;
      }
      ++attempt;
    }
    // With the attempts used up the flock stays smaller than m. No id is lost, since the counter
    // moves only once a place is found.
    if (!found) return;
    Sheep sheep = initial_sheep(++meadow.next_id, *found);
    const float u_heading = next_random(meadow);
    // Two of three pasture sheep head within a half circle, 0.02 to about 3.12; the third may head
    // anywhere.
    sheep.heading = (off_pasture || j % 3 == 2) ? kTwoPi * u_heading : 0.02f + 3.1015925f * u_heading;
    sheep.timer = 2.0f + 12.0f * next_random(meadow);
    sheep.quirk = next_random(meadow);
    meadow.sheep.push_back(std::move(sheep));
  }
}

}  // namespace

// The best height so far limits all later columns: after a hit at 0.60, the next column is asked
// only below 0.60. Without a hit the start value of 1 remains, which gives 0.97.
float search_horizon(const std::function<bool(int column, float g)>& reaches_ground) {
  float horizon = 1.0f;
  for (int i = 0; i <= kHorizonColumns; ++i) {
    for (int step = 0;; ++step) {
      const float g = static_cast<float>(step) * kHorizonStep;
      if (!(g < horizon)) break;
      if (reaches_ground(i, g)) {
        horizon = g;
        break;
      }
    }
  }
  return std::max(horizon - 0.03f, 0.0f);
}

float horizon_of(const scene::SceneLook& look) {
  return search_horizon([&look](int column, float g) {
    const float u = static_cast<float>(column) / static_cast<float>(kHorizonColumns);
    const Vec3 d = scene::view_ray(look, u, g);
    return terrain::march_to_ground(look.eye, d, kHorizonRayLimit).has_value();
  });
}

Simulation new_simulation(float width, float height, const scene::ScenePreset& preset,
                          std::uint64_t seed) {
  const bool area = has_area(width, height);
  // Without area the camera would get an infinite or undefined aspect; the meadow keeps
  // a square camera and stays empty instead.
  const float aspect = area ? width / height : 1.0f;
  const bool off_pasture = preset.non_pasture != 0;

  Simulation meadow;
  meadow.preset = preset;
  meadow.look = scene::scene_look(aspect, preset);
  meadow.horizon = horizon_of(meadow.look);
  meadow.clock = system_clock();
  meadow.random_source = &os_random_source();
  meadow.viewport = {width, height};
  meadow.rng = seed;
  meadow.frame_tuning = off_pasture ? FrameTuning{1.0f, 0.24f, 1.0f} : FrameTuning{};
  meadow.guests.look = meadow.look;
  meadow.guests.viewport = meadow.viewport;
  // The xor with a nonzero mask gives the guests a state that differs from the meadow's for every
  // seed, yet still follows from it.
  meadow.guests.rng = seed ^ kGuestSeedMask;
  meadow.guests.spray = preset.flower_amount > 0.0f;

  // This must stay last, since it reads the viewport, preset, camera and generator state set
  // above.
  populate_meadow(meadow);
  return meadow;
}

// Appends without clearing, and continues from the current generator state. Sheep already in the
// meadow stay and keep new ones at a distance.
void populate_meadow(Simulation& meadow) {
  const float width = meadow.viewport.x;
  const float height = meadow.viewport.y;
  if (!has_area(width, height)) return;
  const float aspect = width / height;
  const bool off_pasture = meadow.preset.non_pasture != 0;
  populate_clouds(meadow, aspect, off_pasture);
  populate_sheep(meadow, aspect, off_pasture);
}

}  // namespace grazeling_core::simulation
