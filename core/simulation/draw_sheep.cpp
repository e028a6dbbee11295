// The second half of the frame builder: sheep instances from far to near, the sprites
// (piece shadows, then petals, flowers, hearts and snowflakes) and the draw order.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/simulation/draw.h"
#include "core/simulation/draw_parts.h"
#include "core/simulation/member_palette.h"
#include "core/simulation/projection.h"
#include "core/simulation/shared_now.h"
#include "core/stable_math.h"
#include "core/terrain.h"

// <windows.h> defines `near` and `far` as empty macros; they are field names here.
#pragma push_macro("near")
#pragma push_macro("far")
#undef near
#undef far

namespace grazeling_core::simulation::drawing {
namespace {

using shader_types::FrameData;
using shader_types::SheepInstance;
using shader_types::SpriteInstance;

// A fixed seed replays the same flakes each frame, so they need no stored state and leave the
// meadow's own generator alone.
constexpr std::uint64_t kSnowSeed = 20814;
constexpr int kSnowflakes = 320;

constexpr Vec3 kPetalWhite{0.92f, 0.92f, 0.86f};
// White is listed twice, so two of the four varieties are white.
constexpr Vec3 kPetalPalette[] = {kPetalWhite, kPetalWhite, {0.95f, 0.78f, 0.20f}, {0.62f, 0.50f, 0.85f}};
// Dyed wool by `wool` 1..4: apricot, peach, lilac, sky.
constexpr Vec3 kWoolTints[] = {{1.0f, 0.77f, 0.45f}, {1.0f, 0.54f, 0.65f}, {0.70f, 0.59f, 1.0f},
                               {0.52f, 0.78f, 1.0f}};
constexpr Vec3 kFlowerCentre{0.98f, 0.82f, 0.30f};
constexpr Vec3 kHeart{0.96f, 0.36f, 0.48f};
constexpr Vec4 kPieceShadow{0.003f, 0.002f, 0.009f, 0.0f};
constexpr Vec4 kSnowflake{0.94f, 0.96f, 1.0f, 0.56f};
// Hearts and flower centres are drawn with the petal kind too; piece shadows and snowflakes share
// the spot kind.
constexpr float kPetalKind = 5.0f;
constexpr float kSpotKind = 6.0f;

Vec3 times(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// The viewport pixel where a world point shows, with its depth; absent at or behind the
// near plane.
struct Seen {
  Vec2 point;
  float depth = 0.0f;
};
std::optional<Seen> see(const Simulation& meadow, Vec3 p) {
  // The projection gives u and v as fractions of the viewport, hence the multiplications below.
  const std::optional<Projection> q = project(meadow.look, meadow.viewport.x, p);
  if (!q) return std::nullopt;
  return Seen{{q->u * meadow.viewport.x, q->v * meadow.viewport.y}, q->depth};
}

std::optional<Seen> see_ground(const Simulation& meadow, GroundPoint g) {
  return see(meadow, terrain::point_on_terrain(g.x, g.z));
}

// The pointer leads into meadow.roster and holds as long as that list is unchanged. A member
// without a row gives null, which outfit_of turns into no outfit.
const CircleMember* find_row(const Simulation& meadow, const std::string& id) {
  for (const CircleMember& row : meadow.roster) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

// A linked meadow dresses members' sheep from the roster; an unlinked one dresses only its
// first sheep, in the local member's outfit.
std::optional<Outfit> outfit_of(const Simulation& meadow, const Sheep& sheep, std::size_t index) {
  if (meadow.flock) {
    if (!sheep.owner) return std::nullopt;
    const CircleMember* row = find_row(meadow, *sheep.owner);
    return row ? row->outfit : std::nullopt;
  }
  return index == 0 ? meadow.my_outfit : std::nullopt;
}

std::optional<Vec3> flower_colour(std::optional<std::uint8_t> index) {
  // An index outside the palette counts as no flower.
  if (!index || *index >= kMemberPalette.size()) return std::nullopt;
  return kMemberPalette[*index];
}

// The colour of the flower a sheep wears, if any.
std::optional<Vec3> worn_flower(const Sheep& sheep, const std::optional<Outfit>& outfit) {
  // Once there is an outfit it decides alone: one without a flower gives none and does not fall
  // back on the sheep's appearance.
  if (outfit) return flower_colour(outfit->flower);
  if (sheep.owner) return sheep.appearance;
  return std::nullopt;
}

// The first sheep of the partner that is not leaving.
const Sheep* partner_of(const Simulation& meadow, const Sheep& sheep) {
  // Without this check an empty partner would equal the empty owner of any unowned sheep.
  if (!sheep.partner) return nullptr;
  for (const Sheep& other : meadow.sheep) {
    if (other.owner == sheep.partner && !other.leaving) return &other;
  }
  return nullptr;
}

// Collects the instances and their sprites on the side and reads just the uniforms of the frame.
// The sprites have to wait, because the piece shadows must come first in the frame's list.
class SheepWriter {
 public:
  SheepWriter(const Simulation& meadow, float k, const FrameData& frame)
      : meadow_(meadow), k_(k), frame_(frame) {}

  void sheep(const Sheep& sheep, std::size_t index) {
    // A sheep whose entrance lies in the future is not drawn yet.
    if (sheep.entrance && *sheep.entrance > meadow_.scene_time) return;
    const std::optional<Seen> seen = see_ground(meadow_, sheep.pos);
    if (!seen) return;
    const scene::SceneLook& look = meadow_.look;
    const scene::ScenePreset& preset = meadow_.preset;
    const float w = meadow_.viewport.x;
    const float d = seen->depth;
    const float x = k_ * seen->point.x;
    const float y = k_ * seen->point.y;

    // A size factor. A flagged slot gives 0.69; otherwise, when there is a local outfit, sheep 1,
    // 3 and 5 are small while 0, 2 and 4 stay full size. It goes into q, so flower and heart
    // shrink with the sheep.
    float c = 1.0f;
    if (sheep.slot && sheep.slot->flag) {
      c = 0.69f;
    } else if (meadow_.my_outfit && index >= 1 && index <= 5) {
      c = index % 2 == 1 ? 0.69f : 1.0f;
    }
    // Output pixels per metre at the sheep's depth, where the view is 2 * d * tan_half_fov_x
    // metres wide. With w = 1000, k = 1, tan 0.5 and d = 10 that is 100, or 69 for a small sheep.
    const float q = c * k_ * w / (2.0f * d * look.tan_half_fov_x);
    // Behind the focus the sheep blurs as if the aperture were at most 0.017, since a times the
    // aperture is the smaller of the two.
    const float a = d > look.focus_distance ? std::min(0.017f / look.aperture, 1.0f) : 1.0f;
    // Blur grows with the difference of the inverse distances, so it is zero at the focus
    // distance. The floor of 0.05 keeps the division bounded right at the camera.
    const float blur = a * 0.5f * std::fabs(1.0f / look.focus_distance - 1.0f / std::max(d, 0.05f)) *
                       (look.aperture / look.tan_half_fov_x) * (w * k_);
    const float shade = cloud_shade(frame_.uniforms, sheep.pos) * preset.shadow_strength;

    const std::optional<Outfit> outfit = outfit_of(meadow_, sheep, index);
    // Slides the wool from white towards the shadow tint: a shade of 0.5 and a tint of 0.6 give
    // 0.8.
    Vec3 wool{1.0f + shade * (preset.shadow_tint.x - 1.0f), 1.0f + shade * (preset.shadow_tint.y - 1.0f),
              1.0f + shade * (preset.shadow_tint.z - 1.0f)};
    if (sheep.owner || sheep.state_code != kNoStateCode) {
      wool = times(wool, {sheep.mood_look.red, sheep.mood_look.green, sheep.mood_look.blue});
    }
    // The range test also guards the table index; wool outside 1 to 4 stays undyed.
    if (outfit && outfit->wool >= 1 && outfit->wool <= 4) wool = times(wool, kWoolTints[outfit->wool - 1]);

    const float sleepiness = sheep.mood_look.sleepiness;
    // Sleepiness, squash and greeting sway multiply, and the floor of 0.29 keeps the sheep from
    // being pressed flat.
    const float squash = std::max((1.0f - 0.17f * sleepiness) * sheep.squash * (1.0f - sheep.greet_sway.x), 0.29f);
    SheepInstance s;
    s.place = {x, y, q, blur};
    s.pose = {stable_math::cos(sheep.heading), stable_math::sin(sheep.heading), sheep.graze, sheep.walk_phase};
    // Takes the stronger of two effects: one starts at 0.65 and fades while born goes from 0.15 to
    // 1, the other rises with lift.
    s.state = {std::max(0.65f * (1.0f - smooth01((sheep.born - 0.15f) / 0.85f)),
                        smooth01((sheep.lift - 0.05f) / 0.95f)),
               smooth01(4.0f * sheep.born), squash, sheep.quirk};
    s.extra = {0.115f, 0.48f * (1.0f - 0.6f * shade), sheep.look_dir, sheep.hop};
    s.tint = with_w(wool, sheep.walk);
    // The two depths lie 0.45 m and 1.8 m nearer to the camera than the sheep's feet.
    s.depth = {clip_depth(d - 0.45f), clip_depth(d - 1.8f), 0.0f, sheep.greet_sway.y};
    s.snow = {is_snow_scene(preset) ? 0.65f * sheep.quirk + 0.25f : 0.0f, std::max(sheep.greet_blend, sleepiness),
              outfit && outfit->scarf ? 1.0f : 0.0f, 0.0f};
    s.nuzzle = sheep.greet_pose;
    // Sets all four fields, with zeros in z and w, so it has to come before the two lines that
    // fill those in.
    s.ground = partner_span(sheep, seen->point, q);
    s.ground.z = blink(sheep.quirk);
    s.ground.w = static_cast<float>(std::sin(12.3 * sheep.quirk + 1.36 * clock()));
    placed_.push_back({d, s});

    // A newborn or leaving sheep keeps its body but gets no flower or heart. The flower's growth
    // also starts at born = 0.3, so it doesn't pop in.
    if (!(sheep.born > 0.3f) || sheep.leaving) return;
    if (const std::optional<Vec3> colour = worn_flower(sheep, outfit)) {
      push_flower(sprites_, sheep, {x, y}, q, squash, blur, k_, *colour);
    }
    heart(sheep, x, y, q);
  }

  // Far to near; sheep at equal depth keep their list order.
  std::vector<SheepInstance> sorted() {
    std::stable_sort(placed_.begin(), placed_.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<SheepInstance> out;
    out.reserve(placed_.size());
    for (const auto& [depth, instance] : placed_) out.push_back(instance);
    return out;
  }

  std::vector<SpriteInstance>& sprites() { return sprites_; }

 private:
  double clock() const { return frame_clock(meadow_); }

  float clip_depth(float e) const {
    const scene::SceneLook& look = meadow_.look;
    // Depths at or behind the near plane are moved to just in front of it, which keeps the
    // division positive. The result runs from 0 at near towards 1 at far; near 0.1, far 100 and a
    // depth of 0.2 give about 0.5.
    const float e1 = std::max(e, 1.01f * look.near);
    return look.far * (e1 - look.near) / ((look.far - look.near) * e1);
  }

  // Span and rise to the partner, in metres at this sheep's scale; zero without one.
  Vec4 partner_span(const Sheep& sheep, Vec2 feet, float q) const {
    const Sheep* partner = partner_of(meadow_, sheep);
    if (!partner) return {};
    const std::optional<Seen> other = see_ground(meadow_, partner->pos);
    if (!other) return {};
    // The span has no sign, but the rise is positive when this sheep stands lower on the screen
    // than its partner.
    return {std::fabs(feet.x - other->point.x) * k_ / q, (feet.y - other->point.y) * k_ / q, 0.0f, 0.0f};
  }

  // Every sheep blinks for about a fifth of a second once per 3.8 to 5.5 seconds.
  float blink(float quirk) const {
    // The quirk shifts the start and stretches the period, so the flock doesn't blink in step. The
    // eye is shut at m = 0.1 and fully open again 0.1 s to either side, so the wrap at m = 0 shows
    // no jump.
    const auto m = static_cast<float>(wrap(9.2 * quirk + clock(), 1.7 * quirk + 3.8));
    return 1.0f - smooth01((std::fabs(m - 0.1f) - 0.008f) / 0.092f);
  }

  // Two tilted petals side by side that grow in, float up and fade within 2.6 s of the
  // sheep beginning to miss its member.
  void heart(const Sheep& sheep, float x, float y, float q) {
    if (!sheep.missed_at) return;
    if (!now_) now_ = shared_now(meadow_);
    const auto tau = static_cast<float>(*now_ - *sheep.missed_at);
    // Also drops a heart whose start still lies ahead of the shared clock.
    if (!(tau > 0.0f && tau < 2.6f)) return;
    const float g = 0.75f + 0.25f * smooth01(2.0f * tau);
    // The heart keeps a minimum size of 5 viewport pixels on distant sheep.
    const float u = std::max(5.0f * k_, 0.13f * q);
    const float up = (1.05f + 0.32f * tau) * q;
    const float x0 = x + q * (0.25f * stable_math::cos(sheep.heading) + 0.05f * stable_math::sin(2.4f * tau));
    // Fades in within 0.25 s and out between 1.7 and 2.6 s, so it is already invisible when the
    // test above stops drawing it.
    const float opacity = smooth01(4.0f * tau) * (1.0f - smooth01((tau - 1.7f) / 0.9f));
    const float soft = std::max(0.04f * g * u, 0.6f * k_);
    // side mirrors both the offset and the tilt of the petal.
    for (const float side : {-1.0f, 1.0f}) {
      SpriteInstance p;
      p.pos = {x0 + side * 0.37f * g * u, y - up, 0.62f * g * u, 0.38f * g * u};
      p.color = with_w(kHeart, opacity);
      p.shape = {kPetalKind, sheep.quirk, -side * 0.93f, soft};
      sprites_.push_back(p);
    }
  }

  const Simulation& meadow_;
  float k_;
  const FrameData& frame_;
  std::optional<double> now_;  // shared_now may take the flock's lock: asked once per frame
  // The depth in metres is kept next to each instance as the key for sorted().
  std::vector<std::pair<float, SheepInstance>> placed_;
  std::vector<SpriteInstance> sprites_;
};

// The soft shadow under each torn-off piece of cloud, away from the sun.
void add_piece_shadows(const Simulation& meadow, float k, FrameData& frame) {
  if (meadow.tufts.empty() || meadow.preset.non_pasture != 0) return;
  const float h = meadow.viewport.y;
  const float s = scene_scale(meadow);
  // Shadows of pieces in the air stay in a band of the screen: between 675 and 976 on a viewport
  // 1000 pixels high.
  const float lo = 0.675f * h;
  const float hi = 0.976f * h;
  for (const Tuft& tuft : meadow.tufts) {
    if (!tuft.merge) continue;
    const float u = tuft.size * s * tuft.scale;
    const float x = tuft.pos.x;
    const float y = tuft.pos.y;
    // The shadow appears as the piece comes loose: nothing at a wobble of 1, full strength at
    // 0.15.
    float a = smooth01((1.0f - tuft.wobble) / 0.85f);
    Vec2 spot{x, std::clamp(y + 1.65f * u, lo, hi)};
    if (std::holds_alternative<TuftReturning>(tuft.state)) {
      // On the way back up the shadow weakens from 37% of the height and is gone at 16%.
      a *= smooth01((y / h - 0.16f) / 0.21f);
    } else if (const auto* falling = std::get_if<TuftFalling>(&tuft.state)) {
      const std::optional<Seen> landing = see(meadow, falling->ground);
      if (!landing) continue;
      const float e = smooth01(falling->progress);
      // Uses the scale from the start of the fall and not the current one, so the path keeps a
      // fixed starting point while the piece changes size.
      const Vec2 from{falling->start.x,
                      std::clamp(falling->start.y + 1.65f * falling->start_scale * tuft.size * s, lo, hi)};
      spot = from + (landing->point - from) * e;
    } else if (const auto* fading = std::get_if<TuftFading>(&tuft.state)) {
      // 1.25 u below the piece makes the gap below exactly 0, so the shadow is at its smallest and
      // darkest. It has faded out when progress reaches about 0.57.
      spot = {x, y + 1.25f * u};
      a *= 1.0f - smooth01(fading->progress * 0.24f / 0.1375f);
    }
    if (!(a > 0.001f)) continue;
    // The height over the shadow widens it, weakens it and pushes it away from the sun. With h =
    // 1000, u = 20 and a gap of 100, b is 42, o is 27 and the opacity factor is about 0.63.
    const float gap = std::max(spot.y - 1.25f * u - y, 0.0f);
    const float f = smooth01(gap / (0.25f * h));
    const float b = u + std::min(0.25f * gap, 1.1f * u);
    const float o = std::min(0.9f * gap, 1.35f * u);
    SpriteInstance p;
    // Everything up to here is in viewport pixels; k is applied once, in this step. The shift
    // reads sunScreen, so the uniforms must be finished.
    p.pos = {(spot.x - (0.35f * u + o) * frame.uniforms.sunScreen.x) * k, spot.y * k, 2.08f * b * k,
             (0.56f + 0.14f * f) * b * k};
    p.color = kPieceShadow;
    p.color.w = a * (0.74f - 0.32f * f);
    p.shape = {kSpotKind, tuft.phase, 0.0f, 0.0f};
    frame.sprites.push_back(p);
  }
}

// The petals a landing threw up, flipping as they fly.
void add_guest_petals(const Simulation& meadow, float k, Vec3 light, FrameData& frame) {
  // A linked meadow ignores its guests here just as it does for the presses.
  if (meadow.flock) return;
  for (const guests::Petal& petal : meadow.guests.petals) {
    // The drawn height swings between 0.35 and 1 of its full value, which reads as a petal turning
    // over.
    const float flip = 0.35f + 0.65f * std::fabs(stable_math::sin(20.0f * petal.seed + 5.5f * petal.age));
    SpriteInstance p;
    p.pos = {petal.pos.x * k, petal.pos.y * k, petal.size * k, flip * 0.62f * petal.size * k};
    // Fades in over 0.06 s and out over the last 0.45 s of its life. The light is applied here, as
    // the loop that lights the writer's sprites does not see these petals.
    p.color = with_w(times(kPetalPalette[petal.variety % 4], light),
                     std::min(petal.age / 0.06f, 1.0f) * std::min((petal.life - petal.age) / 0.45f, 1.0f));
    p.shape = {kPetalKind, petal.seed, petal.rotation, std::max(0.45f * k, 0.7f)};
    frame.sprites.push_back(p);
  }
}

// The same 320 flakes every frame, falling, swaying and wrapping from the bottom to the top.
void add_snowflakes(const Simulation& meadow, float k, FrameData& frame) {
  if (!is_snow_scene(meadow.preset)) return;
  const float width = meadow.viewport.x * k;
  const float height = meadow.viewport.y * k;
  const double t = frame_clock(meadow);
  const double phase = wrap(0.65 * t, kTwoPi);
  std::uint64_t state = kSnowSeed;
  for (int n = 0; n < kSnowflakes; ++n) {
    // All four draws are taken before a flake can be skipped. Otherwise the width of the view
    // would change the later flakes.
    const float u1 = next_random(state);
    const float u2 = next_random(state);
    const float u3 = next_random(state);
    const float u4 = next_random(state);
    // u1 sets the speed and, through it, the size, so fast flakes look nearer. At a height of 1080
    // the fastest have a radius of about 1.87 pixels and the slowest rest on the floor of 0.85.
    const float speed = 0.034f + 0.074f * u1;
    // Flakes are spread over two heights to either side of the middle, and those outside a
    // narrower view are skipped below.
    const float column = 4.0f * u2 - 2.0f;
    const float r = std::max(0.016f * speed * height, 0.85f);
    const auto sway = static_cast<float>(std::sin(6.0 * u3 + phase));
    const float x = 0.5f * width + (column + 0.022f * sway) * height;
    if (x < -r || x > width + r) continue;
    const double fall = speed * t;
    // The whole turns are removed in double precision before the cast. Adding u4 can pass 1 again,
    // so the position takes the fraction once more.
    const float drop = static_cast<float>(fall - std::floor(fall)) + u4;
    SpriteInstance p;
    p.pos = {x, height * (drop - std::floor(drop)), r, r};
    p.color = kSnowflake;
    p.shape = {kSpotKind, 0.0f, 0.0f, 0.0f};
    frame.sprites.push_back(p);
  }
}

}  // namespace

void push_flower(std::vector<SpriteInstance>& sprites, const Sheep& sheep, Vec2 feet, float ppm, float squash,
                 float blur, float k, Vec3 colour) {
  constexpr float kAngles[] = {0.0f, 1.2566f, 2.5132f, 3.7698f, 5.0264f};
  const float g = smooth01((sheep.born - 0.3f) / 0.7f);
  // The flower sits at 0.79 of the squashed height and follows hop and sway, so it stays on the
  // sheep as it ducks or jumps.
  const Vec2 c{feet.x + ppm * (0.79f * sheep.greet_sway.y + 0.13f * stable_math::cos(sheep.heading)),
               feet.y - ppm * (0.79f * squash + sheep.hop)};
  // At least 2.8 viewport pixels, so the flower can still be seen on distant sheep.
  const float p = std::max(0.068f * ppm, 2.8f * k);
  const float soft = std::max(0.35f * blur, 0.6f * k);
  const float theta0 = 6.283f * sheep.quirk;
  for (int j = 0; j < 5; ++j) {
    const float theta = theta0 + kAngles[j];
    SpriteInstance petal;
    petal.pos = {c.x + 0.95f * p * stable_math::cos(theta), c.y + 0.95f * 0.82f * p * stable_math::sin(theta),
                 0.95f * p, 0.62f * p};
    petal.color = with_w(colour, g);
    petal.shape = {kPetalKind, sheep.quirk + 0.13f * static_cast<float>(j), theta, soft};
    sprites.push_back(petal);
  }
  // Pushed last, since callers are promised the petals first and then the centre.
  SpriteInstance centre;
  centre.pos = {c.x, c.y, 0.52f * p, 0.48f * p};
  centre.color = with_w(kFlowerCentre, g);
  centre.shape = {kPetalKind, sheep.quirk, 0.0f, soft};
  sprites.push_back(centre);
}

void add_sheep_and_sprites(const Simulation& meadow, float k, FrameData& frame) {
  SheepWriter writer(meadow, k, frame);
  for (std::size_t i = 0; i < meadow.sheep.size(); ++i) writer.sheep(meadow.sheep[i], i);
  frame.sheep = writer.sorted();

  add_piece_shadows(meadow, k, frame);
  // Marks where the shadows end. They must stay at the front of the list, as the runs below split
  // it at this index.
  const std::size_t shadows = frame.sprites.size();
  const Vec3 light = meadow.preset.light_warm * 0.65f + meadow.preset.light_cool * 0.35f;
  add_guest_petals(meadow, k, light, frame);
  // Works on copies and lights just the colour, not the opacity. Snowflakes are added afterwards
  // and keep their own colour.
  for (SpriteInstance p : writer.sprites()) {
    p.color = with_w(times({p.color.x, p.color.y, p.color.z}, light), p.color.w);
    frame.sprites.push_back(p);
  }
  add_snowflakes(meadow, k, frame);
  const std::size_t stacked = frame.sprites.size() - shadows;

  const std::uint64_t sheep = frame.sheep.size();
  // Runs are given as first and end index, and the sheep go between the two sprite runs. With 3
  // shadows, 4 sheep and 10 other sprites the order is sprites 0 to 3, sheep 0 to 4, sprites 3 to
  // 13. Without any sprites no run is added at all.
  if (shadows > 0) frame.order.push_back({shader_types::kDrawRunSprites, 0, shadows});
  if (shadows > 0 || stacked > 0) frame.order.push_back({shader_types::kDrawRunSheep, 0, sheep});
  if (stacked > 0) frame.order.push_back({shader_types::kDrawRunSprites, shadows, shadows + stacked});
}

}  // namespace grazeling_core::simulation::drawing

#pragma pop_macro("far")
#pragma pop_macro("near")
