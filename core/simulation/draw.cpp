/*
 * Turns a meadow into the flat records of one frame. The uniforms come first, because the fleece
 * records and the sheep half read the cloud shadows and sun direction out of them. CloudWriter
 * then appends discs to one shared puff list and, for each cloud, loose piece or poof, a record
 * holding the index of its first disc and how many follow. Positions in viewport pixels are scaled
 * by k and lengths in scene units by the scene scale times k. The order of the appended records
 * matters, since frame.behind splits the cloud list by position.
 */
#include "core/simulation/draw.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/guests.h"
#include "core/simulation/clouds.h"
#include "core/simulation/draw_parts.h"
#include "core/stable_math.h"

namespace grazeling_core::simulation::drawing {
namespace {

using shader_types::CloudInstance;
using shader_types::FrameData;
using shader_types::FrameUniforms;

// The single-precision wind direction normalise(0.94, 0.34) and gust rates, widened, so
// that the gust offsets stay exact over days of running.
constexpr double kWindX = 0.9403762817382812;
constexpr double kWindZ = 0.3401361107826233;
constexpr double kSlowGust = 0.038400001525878906;
constexpr double kFastGust = 0.12936000442504883;
constexpr float kPi = 3.14159265358979f;
constexpr std::size_t kMaxShadows = shader_types::ORLUM_MAX_CLOUD_SHADOWS;
constexpr std::size_t kMaxPresses = shader_types::ORLUM_MAX_PRESSES;

float wrapped(double x, double period) { return static_cast<float>(wrap(x, period)); }

float fraction(double x) { return static_cast<float>(x - std::floor(x)); }


float length2(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Uses cloud.size as the shadow's distance on the ground. The cloud's middle becomes a screen
// coordinate from -1 to 1, and times tan_x and the distance it gives the sideways position: a
// middle at 750 of 1000 pixels gives 0.5, and with tan_x 0.5 and size 20 the shadow lies at x = 5,
// z = -20.
void fill_cloud_shadows(const Simulation& meadow, FrameUniforms& u) {
  const float w = meadow.viewport.x;
  const float s = scene_scale(meadow);
  const float tan_x = meadow.look.tan_half_fov_x;
  // Clouds past the limit cast no shadow. The same n goes into counts.x, which cloud_shade uses as
  // its loop bound.
  const std::size_t n = std::min(meadow.clouds.size(), kMaxShadows);
  for (std::size_t i = 0; i < n; ++i) {
    const Cloud& cloud = meadow.clouds[i];
    const float right = right_extent(cloud);
    const float left = left_extent(cloud);
    float area = 0.0f;
    for (const Puff& p : cloud.puffs) area += p.radius * p.radius;
    const float ndc = ((right - left) * 0.5f * s + cloud.x) / w * 2.0f - 1.0f;
    const float half_width = (right + left) * 0.5f * s / w * 2.0f * tan_x * cloud.size * 0.95f;
    // Holds x, z, the inverse half width and the strength. The half width is at least 1, which
    // rules out a division by zero. Squared radii summing to 45 give a strength of 0.5, scaled
    // down further while the cloud is unripe.
    u.cloudShadow[i] = {ndc * tan_x * cloud.size, -cloud.size, 1.0f / std::max(half_width, 1.0f),
                        std::min(area / 90.0f, 1.0f) * cloud.ripeness};
  }
  u.counts = {static_cast<float>(n), meadow.horizon, 0.0f, 0.0f};
}

// A ring that runs out from 0.24 m to 4.84 m in 1.55 s where a greeting happened.
void add_greeting_ripple(const Simulation& meadow, FrameUniforms& u) {
  if (!meadow.greeting_flash || is_snow_scene(meadow.preset)) return;
  // pressCount.x is the number of slots already filled, so this must run after press_list. The
  // ring takes the next free slot and is dropped when none is left.
  const auto i = static_cast<std::size_t>(u.pressCount.x);
  if (i >= kMaxPresses) return;
  const GreetingFlash& flash = *meadow.greeting_flash;
  const float t = clamp01(static_cast<float>(meadow.scene_time - flash.at) / 1.55f);
  u.press[i] = {flash.point.x, flash.point.z, 1.85185182f, 2.08333349f};
  // Halfway, at 0.775 s, the ring has a radius of 2.54 m and a strength of 0.17. At t = 1 the
  // strength is 0, so an old flash still takes a slot but adds nothing.
  u.pressLook[i] = {0.0f, 4.6f * t + 0.24f, (1.0f - smoothstep(t)) * std::min(9.0f * t, 1.0f) * 0.34f,
                    0.0f};
  u.pressLean[i] = {};
  u.pressCount.x = static_cast<float>(i + 1);
}

FrameUniforms make_uniforms(const Simulation& meadow, float k) {
  const scene::ScenePreset& preset = meadow.preset;
  const scene::SceneLook& look = meadow.look;
  const double t = frame_clock(meadow);
  const float width = meadow.viewport.x * k;
  const float height = meadow.viewport.y * k;
  // Zeroed first, so that pressCount starts at 0 even when a linked meadow skips press_list.
  FrameUniforms u{};
  u.viewport = {width, height, 1.0f / width, 1.0f / height};
  // The last two phases wrap at 2 pi, where a sine of them shows no jump.
  u.time = {wrapped(t, 4096.0), wrapped(0.012 * t, 5.0), wrapped(1.1 * t, kTwoPi),
            wrapped(1.7 * t, kTwoPi)};
  u.gust = {fraction(t * kWindX * kSlowGust), fraction(t * kWindZ * kSlowGust),
            fraction(t * kWindX * kFastGust), fraction(t * kWindZ * kFastGust)};
  u.wind = {static_cast<float>(kWindX), static_cast<float>(kWindZ), 1.0f, 2.4f};
  u.cursor = {meadow.pointer_ground.x, meadow.pointer_ground.z, 1.15f, meadow.pointer_speed};
  u.shadowTint = with_w(preset.shadow_tint, preset.shadow_strength);
  // The sun's sideways and upward parts are measured along the camera's axes, but its depth part
  // is a fixed number, small for a low sun so that the light comes in almost flat.
  const Vec3 sun = normalize({dot(preset.sun_dir, look.right), dot(preset.sun_dir, look.up),
                              scene::is_low_sun(preset) ? 0.04f : 0.55f});
  u.sunScreen = with_w(sun, preset.non_pasture != 0 ? 0.0f : 1.0f);
  u.lightWarm = with_w(preset.light_warm, 1.0f);
  u.lightCool = with_w(preset.light_cool, 1.0f);
  u.bounce = with_w(preset.bounce, 1.0f);
  fill_cloud_shadows(meadow, u);
  // A linked meadow ignores its desktop guests.
  if (!meadow.flock) guests::press_list(meadow.guests, u);
  add_greeting_ripple(meadow, u);
  return u;
}

// The screen box of a record's discs; a record without discs sits on its origin.
struct Box {
  // Starts inside out, so the first disc sets all four edges. x0 <= x1 then tells a box that has
  // discs from an empty one, which is what or_point tests.
  float x0 = std::numeric_limits<float>::infinity();
  float y0 = std::numeric_limits<float>::infinity();
  float x1 = -std::numeric_limits<float>::infinity();
  float y1 = -std::numeric_limits<float>::infinity();

  void add(const Vec4& disc) {
    x0 = std::min(x0, disc.x - disc.z);
    y0 = std::min(y0, disc.y - disc.z);
    x1 = std::max(x1, disc.x + disc.z);
    y1 = std::max(y1, disc.y + disc.z);
  }
  void or_point(Vec2 p) {
    if (x0 <= x1) return;
    x0 = x1 = p.x;
    y0 = y1 = p.y;
  }
};

void fnv_word(std::uint64_t& h, std::uint64_t word) {
  // Takes the bytes from lowest to highest by shifting, so the hash doesn't depend on the
  // machine's byte order.
  for (int i = 0; i < 8; ++i) h = (h ^ ((word >> (8 * i)) & 0xffu)) * kFnvPrime;
}

std::uint64_t float_word(float v) { return std::bit_cast<std::uint32_t>(v); }

bool is_attached(const Tuft& tuft, const Cloud& cloud) {
  // The strand in cloud() and both passes of add_clouds use this one test, so a cloud is written
  // in exactly one pass and a strand shows just on clouds of the second.
  return tuft.cloud == cloud.id && tuft.wobble > 0.01f;
}

class CloudWriter {
 public:
  // S_ turns scene units into output pixels: a scale of 5 at k = 2 gives 10. The meadow and frame
  // are held by reference and must outlive the writer.
  CloudWriter(const Simulation& meadow, float k, FrameData& frame)
      : meadow_(meadow), k_(k), S_(scene_scale(meadow) * k), frame_(frame) {}

  // Writes the body discs first and the free discs straight after them. The record finds both by
  // first index and counts, so nothing else may be appended to frame_.puffs in between.
  void cloud(const Cloud& cloud) {
    const FrameTuning& tuning = meadow_.frame_tuning;
    const Vec2 o{cloud.x * k_, cloud.y * k_};
    const auto first = static_cast<float>(frame_.puffs.size());
    Box box;
    float radius_sum = 0.0f;
    float up = 0.0f;
    float q = 0.0f;
    for (const Puff& p : cloud.puffs) {
      const Vec4 disc{o.x + p.x * S_, o.y + p.y * S_, p.radius * S_, p.wobble};
      frame_.puffs.push_back({disc});
      box.add(disc);
      radius_sum += p.radius;
      up = std::max(up, p.radius - p.y);
      // Folds every puff's wobble, radius and offset into one number for the key below, with
      // different weights so that the fields don't simply cancel out.
      q += 0.9f * p.wobble + (3.1f * p.radius + (1.7f * p.x + 2.3f * p.y));
    }
    const auto body = cloud.puffs.size();
    // A cloud without puffs has a mean of 0, and the floor of 2.4 still gives it a usable size.
    const float mean = body > 0 ? radius_sum / static_cast<float>(body) : 0.0f;
    const float r = std::max(mean, 2.4f) * S_;

    std::size_t free = 0;
    for (const Tuft& tuft : meadow_.tufts) {
      if (!is_attached(tuft, cloud)) continue;
      const float a = tuft.wobble;
      const Vec2 p = tuft.pos * k_;
      const Vec2 at = o + tuft.attach * S_;
      const float z = tuft.size * S_ * tuft.scale;
      const float reach = (2.4f * tuft.size + 3.5f) * S_;
      // The strand thins as it is pulled: full width at no distance, 0.45 of it at the reach or
      // beyond. A tuft of size 2 has a reach of 8.3 scene units.
      const float neck = 1.0f - 0.55f * std::min(length2(p - at) / reach, 1.0f);
      for (int j = 1; j <= 3; ++j) {
        const float f = 0.25f * static_cast<float>(j);
        // Below a = 1 the strand parts: the first disc draws back to the cloud, the other two to
        // the tuft. At a = 0.5 the places 0.25, 0.5 and 0.75 become 0.125, 0.75 and 0.875. At a =
        // 1 both formulas give f, so nothing jumps.
        const float g = a >= 1.0f ? f : (f < 0.5f ? f * a : 1.0f - (1.0f - f) * a);
        const float radius = std::max(
            std::min(1.5f * a, 1.0f) * (0.78f + 0.3f * stable_math::sin(-kPi * f)) * z * neck, 0.5f);
        const Vec2 c = at + (p - at) * g;
        add_free({c.x, c.y, radius, 0.2f}, box, free);
      }
      // A tugged tuft is drawn as part of its cloud, which is why add_clouds keeps it out of
      // loose_piece.
      if (std::holds_alternative<TuftTugged>(tuft.state)) add_free({p.x, p.y, z, 0.5f}, box, free);
    }
    box.or_point(o);

    const float pad = 1.4f * tuning.t1 * r + 0.37f * r;
    // The lower edge is measured from the cloud's origin and not from the box. Free discs may hang
    // lower, so they get an extra pad.
    float base = o.y + 0.16f * r + 1.5f * tuning.t1 * r;
    if (free > 0) base += pad;
    CloudInstance c;
    c.rect = {box.x0 - pad, box.y0 - pad, box.x1 + pad, base};
    c.shape = {first, static_cast<float>(body), static_cast<float>(free), o.y};
    c.look = {tuning.t1 * r, cloud.ripeness, cloud.phase, r};
    c.anim = {tuning.t2, 1.0f, cloud.glow, 0.24f * r};
    c.origin = {o.x, o.y, std::max(S_ * up, 1.0f), 0.0f};
    frame_.clouds.push_back(c);

    // Puff offsets are relative to the cloud, so drifting alone leaves the key unchanged. Loose
    // pieces and fleece add no key and are written later, so cloud_keys[i] belongs to clouds[i].
    std::uint64_t key = kFnvOffsetBasis;
    fnv_word(key, body);
    fnv_word(key, float_word(q));
    fnv_word(key, float_word(cloud.phase));
    fnv_word(key, float_word(cloud.glow));
    fnv_word(key, float_word(up));
    fnv_word(key, float_word(S_));
    frame_.cloud_keys.push_back({cloud.id, key});
  }

  void loose_piece(const Tuft& tuft, double t) {
    const float u = tuft.size * S_ * tuft.scale;
    const Vec2 p = tuft.pos * k_;
    const auto first = static_cast<float>(frame_.puffs.size());
    frame_.puffs.push_back({{p.x, p.y, u, 0.3f}});
    const float v = length2(tuft.velocity);
    // At a speed of one pixel or less the direction is simply up, which avoids dividing by zero
    // and a trail that flickers about.
    const Vec2 e = k_ * v > 1.0f ? Vec2{tuft.velocity.x / v, tuft.velocity.y / v} : Vec2{0.0f, -1.0f};
    // At S_ = 10 a speed of 150 gives q = 0.5: the trailing disc sits 0.375 u behind with a radius
    // of 0.72 u.
    const float q = std::min(k_ * v / (30.0f * S_), 1.0f);
    const Vec2 trail = p - e * (0.75f * u * q);
    frame_.puffs.push_back({{trail.x, trail.y, (0.82f - 0.2f * q) * u, -0.3f}});
    const auto sway = static_cast<float>(std::sin(9.0 * tuft.phase + 3.0 * t));
    frame_.puffs.push_back({{p.x + 0.18f * u * sway, p.y - 0.32f * u, 0.74f * u, 0.1f}});
    CloudInstance c;
    // The farthest disc edge is the trail's at full speed, 0.75 u + 0.62 u = 1.37 u, so the box
    // leaves about 1 u for softness.
    c.rect = {p.x - 2.4f * u, p.y - 2.4f * u, p.x + 2.4f * u, p.y + 2.4f * u};
    c.shape = {first, 3.0f, 0.0f, p.y + u};
    c.look = {std::max(0.2f * u, 1.2f), tuft.alpha, tuft.phase, std::max(u, 2.0f)};
    c.anim = {0.4f, 0.0f, 0.45f, std::max(0.24f * u, 1.0f)};
    c.origin = {p.x, p.y, std::max(2.0f * u, 1.0f), 0.0f};
    frame_.clouds.push_back(c);
  }

  void fleece(const Poof& poof) {
    const Vec2 p = poof.pos * k_;
    const Vec2 b = poof.start * k_;
    // Three timings overlap: wx is done at 0.95 s, wy at 2.35 s, and the contact with the ground
    // is gone at 0.32 s. The opacity in look starts to fall at 0.44 s and reaches 0 together with
    // the end of wy.
    const float wx = smooth01((poof.age - 0.04f) / 0.91f);
    const float wy = smooth01(poof.age / 2.35f);
    const float spread = 0.38f + 0.55f * wx + 2.2f * wy;
    const float r = poof.size * S_;
    const float contact = 1.0f - smooth01(poof.age / 0.32f);
    const float shade = cloud_shade(frame_.uniforms, poof.ground);

    const auto first = static_cast<float>(frame_.puffs.size());
    Box box;
    const auto add = [&](Vec4 disc) {
      frame_.puffs.push_back({disc});
      box.add(disc);
    };
    add({p.x, p.y, (1.0f - 0.22f * wx - 0.38f * wy) * r, contact});
    constexpr float kReach[] = {0.46f, 0.58f, 0.70f, 0.82f};
    for (int j = 1; j <= 4; ++j) {
      // Steps of the golden angle, about 137.5 degrees, spread the four outer discs without lining
      // them up. The random part turns the whole group and the age rotates it slowly.
      const float theta = 6.28f * poof.random + 0.22f * poof.age + 2.39996f * static_cast<float>(j);
      const float m = kReach[j - 1];
      const float cx = p.x + spread * m * (1.15f * stable_math::cos(theta)) * r;
      const float cy = p.y + spread * m * (0.72f * stable_math::sin(theta)) * r;
      const float radius =
          (0.1f * stable_math::cos(2.0f * theta) + 0.5f) * (1.0f + 0.34f * wx - 0.47f * wy) * r;
      add({cx, cy, radius, contact});
    }
    const float blur = poof.blur * k_;
    const float soft = (0.24f * wy + std::max(1.0f - blur / 7.0f, 0.0f) * 0.098f) * r + std::max(blur, 0.9f);
    const float margin = 0.36f * r + soft + 1.0f;
    float x0 = box.x0 - margin;
    float y0 = box.y0 - margin;
    float x1 = box.x1 + margin;
    float y1 = box.y1 + margin;
    // While the poof still touches the ground the box must also cover the area around its starting
    // point, even if the poof has moved away.
    if (contact > 0.0f) {
      x0 = std::min(x0, b.x - 1.7f * r);
      x1 = std::max(x1, b.x + 1.7f * r);
      y0 = std::min(y0, b.y - 0.25f * r);
      y1 = std::max(y1, b.y + 0.25f * r);
    }
    CloudInstance c;
    c.rect = {x0, y0, x1, y1};
    // Unlike the other two kinds of record, the last two fields hold the starting point instead of
    // a free count and a base line; origin.w is 1 here and 0 there.
    c.shape = {first, 5.0f, b.x, b.y};
    c.look = {soft, 1.0f - smooth01((poof.age - 0.44f) / 1.91f), poof.quirk, r};
    c.anim = {wx, wy, shade * meadow_.preset.shadow_strength * (1.0f - wx), r * (0.055f + 0.1f * wx)};
    c.origin = {p.x, p.y, blur, 1.0f};
    frame_.clouds.push_back(c);
  }

 private:
  void add_free(Vec4 disc, Box& box, std::size_t& free) {
    frame_.puffs.push_back({disc});
    box.add(disc);
    ++free;
  }

  const Simulation& meadow_;
  float k_;
  float S_;
  FrameData& frame_;
};

void add_clouds(const Simulation& meadow, float k, FrameData& frame) {
  CloudWriter writer(meadow, k, frame);
  const auto has_piece = [&](const Cloud& cloud) {
    return std::any_of(meadow.tufts.begin(), meadow.tufts.end(),
                       [&](const Tuft& t) { return is_attached(t, cloud); });
  };
  const float s = scene_scale(meadow);
  const float w = meadow.viewport.x;
  for (const Cloud& cloud : meadow.clouds) {
    if (has_piece(cloud)) continue;
    // Linked meadows loop their clouds far past the edges; those out there are not drawn.
    if (meadow.flock && (cloud.x < -48.0f * s || cloud.x > w + 48.0f * s)) continue;
    writer.cloud(cloud);
  }
  // Must be taken between the two passes: the clouds counted here have no piece attached, and
  // everything after them is written later.
  frame.behind = frame.clouds.size();
  for (const Cloud& cloud : meadow.clouds) {
    if (has_piece(cloud)) writer.cloud(cloud);
  }
  const double t = frame_clock(meadow);
  for (const Tuft& tuft : meadow.tufts) {
    if (!std::holds_alternative<TuftTugged>(tuft.state)) writer.loose_piece(tuft, t);
  }
  for (const Poof& poof : meadow.poofs) writer.fleece(poof);
}

}  // namespace

float cloud_shade(const FrameUniforms& uniforms, GroundPoint p) {
  float sum = 0.0f;
  const auto n = static_cast<std::size_t>(uniforms.counts.x);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec4& c = uniforms.cloudShadow[i];
    // The stored inverse half width makes 1 the edge of the shadow. The factor 0.69 stretches it
    // in z to about 1.45 times its half width.
    const float ex = (p.x - c.x) * c.z;
    const float ez = (p.z - c.y) * c.z * 0.69f;
    // Full strength out to 0.3 of the half width and nothing from 1 on; at half the way it is
    // still about 0.92.
    sum += c.w * (1.0f - smooth01((ex * ex + ez * ez - 0.09f) / 0.91f));
  }
  // Overlapping shadows add up, so the sum is capped.
  return std::min(sum, 1.0f);
}

FrameData build_frame(const Simulation& meadow, float k) {
  FrameData frame;
  frame.uniforms = make_uniforms(meadow, k);
  add_clouds(meadow, k, frame);
  add_sheep_and_sprites(meadow, k, frame);
  return frame;
}

}  // namespace grazeling_core::simulation::drawing
