#pragma once
// Picture sheets of the calm clouds: laying them out on a sheet, listing the picture draws, and
// telling whether a sheet still holds exactly the calm clouds with their current keys. The
// schedule that decides when a sheet is drawn runs in the compositor.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/shader_types.h"
#include "core/vec.h"
#include "render/gpu/gpu.h"

namespace grazeling_render {

// Where one cloud's picture lies on a sheet.
struct PicturePlacement {
  std::uint64_t key = 0;         // the cloud's key value when it was drawn (compared bitwise)
  grazeling_core::Vec2 position;  // the screen point (pixels) that texel (0, 0) of its slot maps to
  grazeling_core::Vec2 origin;    // the cloud's origin when it was drawn
  grazeling_core::Vec2 offset;    // the slot's offset in the sheet, in screen pixels: (0, top / k)
};

struct PictureSheet {
  gpu::Texture texture;  // "cloud pictures", empty until first drawn
  gpu::TextureView view;
  float time = 0.0f;       // the frame time its pictures were drawn for
  float texel_scale = 1.0f;  // sheet texels per screen pixel
  std::unordered_map<std::uint64_t, PicturePlacement> placements;  // by cloud id
};

struct ScissorRect {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const ScissorRect&, const ScissorRect&) = default;
};

// One cloud to draw into a sheet this frame.
struct PictureDraw {
  ScissorRect scissor;        // the cloud's slot on the sheet
  grazeling_core::Vec4 map;   // xy: slot position (screen pixels); zw: 2k / sheet size
  grazeling_core::Vec4 clock; // churn clock for the sheet's time, 0, 0, 0
  std::uint32_t sheet = 0;
  std::size_t cloud = 0;      // index in the frame's cloud list
};

struct CalmEntry {
  std::uint64_t key = 0;
  float since = 0.0f;
};

struct CloudPictures {
  std::uint32_t current = 0;
  std::array<PictureSheet, 2> sheets;
  std::unordered_map<std::uint64_t, CalmEntry> calm_map;  // by cloud id
  std::unordered_set<std::uint64_t> present;
  std::vector<grazeling_core::shader_types::CloudKey> stored_keys;
  std::vector<std::size_t> calm;  // indices into the frame's cloud list of the pictured clouds
  std::vector<PictureDraw> draws;
  std::uint64_t generation = 0;  // changes whenever a sheet texture is made or all is reset
};

// Sheet texels per screen pixel: up to 1024 texels of screen height in pasture scenes.
float picture_texel_scale(const grazeling_core::shader_types::FrameUniforms& uniforms);

// Lays the calm clouds out in one column on sheet `sheet` (0 or 1) for time t_s, makes or keeps
// its texture, refills its placements and appends one picture draw per calm cloud. When the
// texture cannot be made the sheet is left without texture or placements and nothing is drawn.
std::expected<void, gpu::GpuError> draw_sheet(CloudPictures& pictures, gpu::Device& device,
                                              std::uint32_t sheet, float t_s,
                                              const grazeling_core::shader_types::FrameData& frame);

// True when sheet `sheet` has a texture and holds exactly the calm clouds with these keys.
bool sheet_matches(const CloudPictures& pictures, std::uint32_t sheet,
                   std::span<const grazeling_core::shader_types::CloudKey> keys);

}  // namespace grazeling_render
