#pragma once
// Rasterised text on the GPU, for the glass elements that carry text.
#include <cstdint>
#include <expected>
#include <span>

#include "render/gpu/gpu.h"

namespace grazeling::glass {

namespace gpu = grazeling_render::gpu;

// A "text layer" texture: BGRA 8-bit unorm (not sRGB), premultiplied, its colour left
// sRGB-encoded as the rasteriser made it.
struct TextLayer {
  gpu::Texture texture;
  gpu::TextureView view;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A layer of width × height texels (each at least 1). The pixels (rows of width × 4 bytes) are
// uploaded only when there are at least width × 4 × height bytes of them.
std::expected<TextLayer, gpu::GpuError> make_text_layer(gpu::Device& device, gpu::Queue& queue,
                                                        std::uint32_t width, std::uint32_t height,
                                                        std::span<const std::uint8_t> pixels);

}  // namespace grazeling::glass
