#pragma once
// CPU mirror of the WGSL "types" module. Every member is a vec4<f32> or an array of
// them, so the layout is the same on the CPU and on every GPU back end with no gaps;
// the compositor uploads these records by copying their bytes. Field names follow the
// WGSL structures.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/vec.h"

namespace grazeling_core::shader_types {

inline constexpr std::uint32_t ORLUM_MAX_CLOUD_SHADOWS = 8;
inline constexpr std::uint32_t ORLUM_MAX_GLOW_SPOTS = 8;
inline constexpr std::uint32_t ORLUM_MAX_LAMPS = 40;
inline constexpr std::uint32_t ORLUM_MAX_PRESSES = 24;

// Pixels are output pixels, origin top left, y down; world positions are metres on the
// ground plane (x, z). Every vector the frame builder does not fill stays zero.
struct FrameUniforms {
  Vec4 viewport;    // width, height, 1 / width, 1 / height
  Vec4 time;        // seconds wrapped at 4096; churn clock (wraps at 5); two flutter phases
  Vec4 gust;        // xy slow gust offset, zw fast gust offset (noise-texture units)
  Vec4 wind;        // unit direction (x, z); strength; 2.4
  Vec4 cursor;      // ground point (x, z); radius 1.15 m; strength 0..1
  Vec4 shadowTint;  // rgb; shadow strength
  Vec4 sunScreen;   // camera-space direction to the sun; pasture flag
  Vec4 lightWarm;   // rgb; 1
  Vec4 lightCool;   // rgb; 1
  Vec4 bounce;      // rgb; 1
  Vec4 cloudShadow[ORLUM_MAX_CLOUD_SHADOWS];  // centre (x, z); 1 / radius; strength
  Vec4 counts;      // cloud shadows in use; horizon; sky rows; field height
  Vec4 live;        // radii of the live-blade zone (compositor)
  Vec4 liveLook;    // centre (x, z); darkening; on flag (compositor)
  Vec4 flutter;     // sin 3z, cos 3z, sin 4w, cos 4w of the time phases (compositor)
  Vec4 sway;        // sin 2z, cos 2z, 0, 0 (compositor)
  Vec4 breeze;      // origin (x, z) and size (x, z) of the breeze map (compositor)
  Vec4 glowLight;   // always zero
  Vec4 glowSpot[ORLUM_MAX_GLOW_SPOTS];  // always zero
  Vec4 pressCount;  // presses in use; 0; 0; 0
  Vec4 press[ORLUM_MAX_PRESSES];      // centre (x, z); 1 / radius along x; 1 / radius along z
  Vec4 pressLook[ORLUM_MAX_PRESSES];  // flatness; ripple radius; ripple strength; shade depth
  Vec4 pressLean[ORLUM_MAX_PRESSES];  // lean (x, z); 0; 0
};

// a = (centre x, centre y, radius in pixels, shape weight).
struct Puff {
  Vec4 a;
};

// One cloud, loose cloud piece (origin.w 0) or released fleece (origin.w 1).
struct CloudInstance {
  Vec4 rect;    // covered screen rectangle x0, y0, x1, y1
  Vec4 shape;   // first puff; body puffs (or 5); free puffs / fleece start x; base y / start y
  Vec4 look;    // edge softness; opacity; seed; mean puff radius (or radius)
  Vec4 anim;    // raggedness / opening; flatness / spread; glow / shade; blend width
  Vec4 origin;  // origin (or centre) x, y; height above base (or blur); 0 or 1
};

struct SheepInstance {
  Vec4 place;   // feet x, y; ppm; defocus blur
  Vec4 pose;    // cy, sy, graze, walk
  Vec4 state;   // inflate, alpha, squash, seed
  Vec4 extra;   // fringe, ground-shadow strength, look, hop
  Vec4 tint;    // wool rgb, wamp
  Vec4 depth;   // body clip depth, shadow clip depth, roll, shear
  Vec4 snow;    // dust, eyelid, scarf flag, 0
  Vec4 nuzzle;  // side and gaze, pressure, perk, contact kind
  Vec4 ground;  // span, slope, blink, listen
};

// Kinds: 5 petal, 6 soft round spot, 7 dyed wool tuft, 8 collie sheet frame.
struct SpriteInstance {
  Vec4 pos;    // centre x, y; half size x, y
  Vec4 color;  // linear rgb; opacity
  Vec4 shape;  // kind; two kind-specific values; softness
  Vec4 extra;  // depth; a kind-specific value; 0; 0
};

// Declared by the types module; this program produces none.
struct GlowInstance {
  Vec4 pos;
  Vec4 color;
  Vec4 tail;
  Vec4 shape;
};

// One real cloud's picture key: it changes whenever the cloud's picture would.
struct CloudKey {
  std::uint64_t cloud = 0;
  std::uint64_t key = 0;
  friend bool operator==(const CloudKey&, const CloudKey&) = default;
};

// kind 1 draws sprites [start, end); any other kind draws sheep [start, end).
struct DrawRun {
  std::uint64_t kind = 0;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const DrawRun&, const DrawRun&) = default;
};

inline constexpr std::uint64_t kDrawRunSprites = 1;
inline constexpr std::uint64_t kDrawRunSheep = 0;

// Everything the compositor draws in one frame.
struct FrameData {
  FrameUniforms uniforms{};
  std::uint64_t behind = 0;  // clouds, from the first, drawn before the sheep
  std::uint64_t ground = 0;  // sprites, from the first, drawn before live blades and sheep
  std::optional<float> darkening;  // override of the plate's darkening under live blades
  std::vector<Puff> puffs;
  std::vector<CloudInstance> clouds;  // real clouds, then loose pieces, then fleece
  std::vector<CloudKey> cloud_keys;   // one per real cloud, in cloud order
  std::vector<SheepInstance> sheep;   // far to near
  std::vector<GlowInstance> glows;    // always empty
  std::vector<SpriteInstance> sprites;
  std::vector<DrawRun> order;
};

// The GPU reads these bytes as they are.
static_assert(sizeof(Vec4) == 16 && alignof(Vec4) == 4);
static_assert(std::is_trivially_copyable_v<FrameUniforms> && std::is_standard_layout_v<FrameUniforms>);
static_assert(sizeof(FrameUniforms) == 1696 && sizeof(FrameUniforms) / sizeof(Vec4) == 106);
static_assert(offsetof(FrameUniforms, viewport) == 0);
static_assert(offsetof(FrameUniforms, time) == 16);
static_assert(offsetof(FrameUniforms, gust) == 32);
static_assert(offsetof(FrameUniforms, wind) == 48);
static_assert(offsetof(FrameUniforms, cursor) == 64);
static_assert(offsetof(FrameUniforms, shadowTint) == 80);
static_assert(offsetof(FrameUniforms, sunScreen) == 96);
static_assert(offsetof(FrameUniforms, lightWarm) == 112);
static_assert(offsetof(FrameUniforms, lightCool) == 128);
static_assert(offsetof(FrameUniforms, bounce) == 144);
static_assert(offsetof(FrameUniforms, cloudShadow) == 160);
static_assert(offsetof(FrameUniforms, counts) == 288);
static_assert(offsetof(FrameUniforms, live) == 304);
static_assert(offsetof(FrameUniforms, liveLook) == 320);
static_assert(offsetof(FrameUniforms, flutter) == 336);
static_assert(offsetof(FrameUniforms, sway) == 352);
static_assert(offsetof(FrameUniforms, breeze) == 368);
static_assert(offsetof(FrameUniforms, glowLight) == 384);
static_assert(offsetof(FrameUniforms, glowSpot) == 400);
static_assert(offsetof(FrameUniforms, pressCount) == 528);
static_assert(offsetof(FrameUniforms, press) == 544);
static_assert(offsetof(FrameUniforms, pressLook) == 928);
static_assert(offsetof(FrameUniforms, pressLean) == 1312);

static_assert(std::is_trivially_copyable_v<Puff> && sizeof(Puff) == 16);

static_assert(std::is_trivially_copyable_v<CloudInstance> && sizeof(CloudInstance) == 80);
static_assert(offsetof(CloudInstance, rect) == 0 && offsetof(CloudInstance, shape) == 16 &&
              offsetof(CloudInstance, look) == 32 && offsetof(CloudInstance, anim) == 48 &&
              offsetof(CloudInstance, origin) == 64);

static_assert(std::is_trivially_copyable_v<SheepInstance> && sizeof(SheepInstance) == 144);
static_assert(offsetof(SheepInstance, place) == 0 && offsetof(SheepInstance, pose) == 16 &&
              offsetof(SheepInstance, state) == 32 && offsetof(SheepInstance, extra) == 48 &&
              offsetof(SheepInstance, tint) == 64 && offsetof(SheepInstance, depth) == 80 &&
              offsetof(SheepInstance, snow) == 96 && offsetof(SheepInstance, nuzzle) == 112 &&
              offsetof(SheepInstance, ground) == 128);

static_assert(std::is_trivially_copyable_v<SpriteInstance> && sizeof(SpriteInstance) == 64);
static_assert(offsetof(SpriteInstance, pos) == 0 && offsetof(SpriteInstance, color) == 16 &&
              offsetof(SpriteInstance, shape) == 32 && offsetof(SpriteInstance, extra) == 48);

static_assert(std::is_trivially_copyable_v<GlowInstance> && sizeof(GlowInstance) == 64);
static_assert(offsetof(GlowInstance, pos) == 0 && offsetof(GlowInstance, color) == 16 &&
              offsetof(GlowInstance, tail) == 32 && offsetof(GlowInstance, shape) == 48);

}  // namespace grazeling_core::shader_types
