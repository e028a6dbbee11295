/*
 * Brings buffer and texture contents back to the processor through a temporary staging buffer.
 * Both readers record one copy into a buffer usable for mapping and as a copy target, then share a
 * helper that submits the commands, maps the buffer and copies the bytes out. The data crosses
 * with the padding that the copy rules demand, and each reader strips it before returning.
 */
#include "render/gpu/readback.h"

#include <algorithm>
#include <cstring>

namespace grazeling_render::gpu {

std::uint32_t padded_bytes_per_row(std::uint32_t width, std::uint32_t bytes_per_texel) {
  std::uint32_t tight = width * bytes_per_texel;
  // Integer division rounds up: 100 texels of 4 bytes give 400, (400 + 255) / 256 is 2, so the row
  // takes 512 bytes; exactly 256 stays 256.
  return (tight + kCopyRowAlignment - 1) / kCopyRowAlignment * kCopyRowAlignment;
}

namespace {

// Submits the copies recorded in `encoder`, then maps `staging` and returns its first `size`
// bytes.
std::expected<std::vector<std::byte>, GpuError> submit_and_copy_out(Device& device,
                                                                    CommandEncoder& encoder,
                                                                    Buffer& staging,
                                                                    std::uint64_t size) {
  auto commands = encoder.finish("readback");
  if (!commands) return std::unexpected(commands.error());
  if (auto submitted = device.queue().submit(std::move(*commands)); !submitted) {
    return std::unexpected(submitted.error());
  }
  if (auto mapped = staging.map(MapMode::Read, 0, size); !mapped) {
    return std::unexpected(mapped.error());
  }
  std::span<const std::byte> bytes = staging.const_mapped_range(0, size);
  if (bytes.size() != size) {
    return std::unexpected(GpuError{GpuErrorKind::MapFailed, "read-back range unavailable"});
  }
  // Copied before unmap, which ends the mapping and makes the span invalid.
  std::vector<std::byte> out(bytes.begin(), bytes.end());
  staging.unmap();
  return out;
}

}  // namespace

std::expected<std::vector<std::byte>, GpuError> read_buffer(Device& device, const Buffer& buffer,
                                                            std::uint64_t offset,
                                                            std::uint64_t size) {
  // Buffer copies work in multiples of 4 bytes, so 10 becomes 12 here and the extra 2 bytes are
  // dropped by the resize below. The offset must itself be a multiple of 4.
  std::uint64_t padded = (size + 3) & ~std::uint64_t{3};
  auto staging =
      device.create_buffer("readback", BufferDesc{padded, BufferUsage::MapRead | BufferUsage::CopyDst});
  if (!staging) return std::unexpected(staging.error());
  CommandEncoder encoder = device.create_command_encoder("readback");
  encoder.copy_buffer_to_buffer(buffer, offset, *staging, 0, padded);
  auto bytes = submit_and_copy_out(device, encoder, *staging, padded);
  if (bytes) bytes->resize(static_cast<std::size_t>(size));
  return bytes;
}

std::expected<std::vector<std::byte>, GpuError> read_texture(Device& device,
                                                             const Texture& texture,
                                                             std::uint32_t mip_level,
                                                             TextureAspect aspect) {
  // Each level halves the size but never below one texel: a width of 16 at level 5 shifts to 0 and
  // becomes 1.
  std::uint32_t width = std::max(texture.width() >> mip_level, 1u);
  std::uint32_t height = std::max(texture.height() >> mip_level, 1u);
  std::uint32_t texel = bytes_per_texel(texture.format());
  std::uint32_t row = padded_bytes_per_row(width, texel);
  std::uint64_t size = std::uint64_t{row} * height;
  auto staging =
      device.create_buffer("readback", BufferDesc{size, BufferUsage::MapRead | BufferUsage::CopyDst});
  if (!staging) return std::unexpected(staging.error());
  CommandEncoder encoder = device.create_command_encoder("readback");
  encoder.copy_texture_to_buffer(TextureCopy{&texture, mip_level, {}, aspect},
                                 BufferCopy{&*staging, 0, row, height}, Extent3D{width, height, 1});
  auto padded = submit_and_copy_out(device, encoder, *staging, size);
  if (!padded) return padded;
  std::uint32_t tight = width * texel;
  std::vector<std::byte> out(std::size_t{tight} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    // Source rows are a padded row apart and output rows a tight one: with 512 and 400 bytes, row
    // 2 moves from 1024 to 800.
    std::memcpy(out.data() + std::size_t{y} * tight, padded->data() + std::size_t{y} * row, tight);
  }
  return out;
}

}  // namespace grazeling_render::gpu
