#pragma once
// The bake's uniform records, computed on the processor: the per-pass BakeUniforms, the
// cascade numbers of ShadowPass and the resolve's ResolveUniforms.
#include <cstdint>

#include "core/scene.h"
#include "render/plate_spec.h"
#include "render/shader_records.h"

namespace grazeling_render {

// The blade and flower grids, fixed by the plate's aspect ratio.
struct BakeGrid {
  std::uint32_t blade_columns = 0;
  std::uint32_t flower_columns = 0;
  static constexpr std::uint32_t kBladeRows = 1150;
  static constexpr std::uint32_t kFlowerRows = 540;
  // Number of grass blades: one per instance index.
  std::uint64_t total_blades() const { return std::uint64_t{blade_columns} * kBladeRows; }
  std::uint64_t flowers() const { return std::uint64_t{flower_columns} * kFlowerRows; }
  friend bool operator==(const BakeGrid&, const BakeGrid&) = default;
};

// The plate's width and height, each raised to at least 1.
PlateSpec raised_spec(PlateSpec plate_spec);
// W / H of the raised size, as a 32-bit float.
float plate_aspect(const PlateSpec& plate_spec);
BakeGrid bake_grid(const PlateSpec& plate_spec);

// A snow scene: "first-snow" or "snow-dusk".
bool is_snow_scene(const grazeling_core::scene::ScenePreset& preset);

// The record of lens pass `pass`. Without jitter the lens sample and the jitter are zero and
// the pass index reads 0, which is the unjittered view the live-blade set is placed with.
BakeUniforms bake_uniforms(const PlateSpec& plate_spec, const grazeling_core::scene::ScenePreset& preset,
                           const grazeling_core::scene::SceneLook& look, bool jittered,
                           std::uint32_t pass);

// info = (cascade, 0, 0, 0).
ShadowPass shadow_pass(std::uint32_t cascade);

ResolveUniforms resolve_uniforms(const PlateSpec& plate_spec,
                                 const grazeling_core::scene::ScenePreset& preset,
                                 const grazeling_core::scene::SceneLook& look);

}  // namespace grazeling_render
