#pragma once
// Copying GPU data back to the processor: blocking, for bakes, captures and tests.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <vector>

#include "render/gpu/device.h"
#include "render/gpu/error.h"
#include "render/gpu/resources.h"

namespace grazeling_render::gpu {

// Bytes per row of a texture copy into a buffer: width × texel size rounded up to 256.
std::uint32_t padded_bytes_per_row(std::uint32_t width, std::uint32_t bytes_per_texel);

// The bytes [offset, offset + size) of a buffer with COPY_SRC usage.
std::expected<std::vector<std::byte>, GpuError> read_buffer(Device& device, const Buffer& buffer,
                                                            std::uint64_t offset,
                                                            std::uint64_t size);

// One mip level of a texture with COPY_SRC usage, rows tightly packed, top row first.
std::expected<std::vector<std::byte>, GpuError> read_texture(
    Device& device, const Texture& texture, std::uint32_t mip_level = 0,
    TextureAspect aspect = TextureAspect::All);

}  // namespace grazeling_render::gpu
