#pragma once
// CPU mirrors of the bake's structures in the WGSL "types" module (the frame's are
// grazeling_core::shader_types). Matrices are column-major; the records are uploaded by copying
// their bytes. Field names follow the WGSL structures.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/shader_types.h"
#include "core/vec.h"

namespace grazeling_render {

using grazeling_core::Mat4;
using grazeling_core::Vec4;
using grazeling_core::shader_types::ORLUM_MAX_LAMPS;

struct BakeUniforms {
  Mat4 view;
  Mat4 proj;
  Vec4 camPos;       // eye, 1
  Vec4 camFwd;       // forward, 0
  Vec4 camRight;     // right, 0
  Vec4 camUp;        // up, 0
  Vec4 sunDir;       // towards the sun; far aperture scale
  Vec4 sunColor;     // rgb, 1
  Vec4 skyZenith;    // rgb; sky ambient
  Vec4 skyHorizon;   // rgb, 1
  Vec4 groundBounce; // rgb, 1
  Vec4 fog;          // rgb; density per metre
  Vec4 fogWarm;      // rgb; amount
  Vec4 grassRoot;
  Vec4 grassTip;
  Vec4 grassDry;
  Vec4 hillGrass;
  Vec4 hillDry;
  Vec4 lens;         // lens offset x, y; focus distance; D
  Vec4 jitter;       // jitter x, y; W, H
  Vec4 frustum;      // tan half fov x, y; near; far
  Vec4 dist;         // density knee, far radius, half-angle, near radius of the fan
  Vec4 blade;        // base width, height, pixel size per metre, minimum width in pixels
  Vec4 grid;         // blade columns, 1150, flower columns, 540
  Vec4 misc;         // seed, fan apex distance, prevailing lean, flower probability
  Vec4 ground;       // near rings, segments per ring, lens pass, far rings
  Vec4 hillMap;      // light map half-angle, inner and outer radius, snow flag
  Mat4 shadowMat[3];
  Vec4 shadowSplit;
  Vec4 shadowBias;
  Vec4 live;
  Vec4 liveStyle;
  Vec4 night;
  Vec4 moonDir;
  Vec4 winter;
  Vec4 tree;
  Vec4 treeShape;
  Vec4 lampColor;
  Vec4 treeRect;
  Vec4 lamps[ORLUM_MAX_LAMPS];
};

struct ShadowPass {
  Vec4 info;  // cascade, 0, 0, 0
};

// 68 bytes of fields; its uniform buffer is kResolveUniformsBufferBytes long.
struct ResolveUniforms {
  Vec4 params;  // grade: exposure, saturation, contrast, vignette
  Vec4 size;    // W, H, 1 / W, 1 / H
  Vec4 cam;     // eye x, z; horizontal forward x, z
  Vec4 dof;     // D, 1 / focus, 2.4 / sqrt(max(p, 1)), film grain
  float farApertureScale;
};
inline constexpr std::size_t kResolveUniformsBufferBytes = 80;

struct LiveRange {
  Vec4 info;   // first blade, blade count, blade columns, first record
  Vec4 grade;  // exposure, saturation, contrast, vignette
};

struct LiveDraw {
  Mat4 viewProj;
  Vec4 breeze;
  Vec4 shape;
};

static_assert(std::is_trivially_copyable_v<BakeUniforms> && std::is_standard_layout_v<BakeUniforms>);
static_assert(sizeof(BakeUniforms) == 1536);
static_assert(offsetof(BakeUniforms, camPos) == 128 && offsetof(BakeUniforms, sunDir) == 192 &&
              offsetof(BakeUniforms, lens) == 384 && offsetof(BakeUniforms, hillMap) == 512 &&
              offsetof(BakeUniforms, shadowMat) == 528 && offsetof(BakeUniforms, shadowSplit) == 720 &&
              offsetof(BakeUniforms, live) == 752 && offsetof(BakeUniforms, night) == 784 &&
              offsetof(BakeUniforms, treeRect) == 880 && offsetof(BakeUniforms, lamps) == 896);
static_assert(sizeof(ShadowPass) == 16);
static_assert(sizeof(ResolveUniforms) == 68 && offsetof(ResolveUniforms, farApertureScale) == 64);
static_assert(sizeof(LiveRange) == 32);
static_assert(sizeof(LiveDraw) == 96 && offsetof(LiveDraw, breeze) == 64);

}  // namespace grazeling_render
