#pragma once
// The two textures every baked plate consists of: the picture and its field.
#include <cstdint>
#include <expected>

#include "render/gpu/gpu.h"
#include "render/gpu_context.h"

namespace grazeling_render {

struct FieldSize {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint32_t mip_levels = 1;
  friend bool operator==(const FieldSize&, const FieldSize&) = default;
};

// One field texel per 8 × 8 plate pixels: max((W + 1) >> 3, 1) (the floor, not the ceiling, of
// (W + 1) / 8, in wrapping 32-bit arithmetic), likewise for the height; up to 3 levels.
FieldSize field_size(std::uint32_t plate_width, std::uint32_t plate_height);

// "plate": W × H, bgra8unorm-srgb, one level.
std::expected<gpu::Texture, gpu::GpuError> create_plate_texture(GpuContext& context,
                                                                std::uint32_t width,
                                                                std::uint32_t height);

// "plate.field": field_size(W, H), rgba16float, with its mip levels.
std::expected<gpu::Texture, gpu::GpuError> create_field_texture(GpuContext& context,
                                                                std::uint32_t width,
                                                                std::uint32_t height);

}  // namespace grazeling_render
