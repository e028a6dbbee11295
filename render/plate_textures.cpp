/*
 * Works out a field's size from its plate's and has the device create either texture. Both
 * creators take the plate's size in pixels; the field's goes through field_size first, so its size
 * and mip count come from one place. A device error is handed back to the caller as it is.
 */
#include "render/plate_textures.h"

#include <algorithm>
#include <bit>

namespace grazeling_render {
namespace {

constexpr gpu::TextureUsage kPlateUsage = gpu::TextureUsage::CopySrc | gpu::TextureUsage::CopyDst |
                                          gpu::TextureUsage::TextureBinding |
                                          gpu::TextureUsage::RenderAttachment;

}  // namespace

FieldSize field_size(std::uint32_t plate_width, std::uint32_t plate_height) {
  std::uint32_t w = std::max<std::uint32_t>((plate_width + 1u) >> 3, 1u);
  std::uint32_t h = std::max<std::uint32_t>((plate_height + 1u) >> 3, 1u);
  // The bit width of the longer side is the length of a full mip chain: 4 x 1 has 3 levels (4, 2,
  // 1) and 2 x 1 has 2. Without it the cap of 3 would ask for more levels than a small texture can
  // have.
  auto levels = static_cast<std::uint32_t>(std::bit_width(std::max(w, h)));
  return FieldSize{w, h, std::min(levels, 3u)};
}

std::expected<gpu::Texture, gpu::GpuError> create_plate_texture(GpuContext& context,
                                                                std::uint32_t width,
                                                                std::uint32_t height) {
  return context.device().create_texture(
      "plate", gpu::TextureDesc{{width, height, 1}, gpu::TextureFormat::Bgra8UnormSrgb, kPlateUsage});
}

std::expected<gpu::Texture, gpu::GpuError> create_field_texture(GpuContext& context,
                                                                std::uint32_t width,
                                                                std::uint32_t height) {
  FieldSize size = field_size(width, height);
  gpu::TextureDesc desc{{size.width, size.height, 1}, gpu::TextureFormat::Rgba16Float, kPlateUsage};
  desc.mip_level_count = size.mip_levels;
  return context.device().create_texture("plate.field", desc);
}

}  // namespace grazeling_render
