/*
 * Creates a texture and its view for rasterised text and uploads the pixels when enough bytes are
 * given. A failed texture or view returns its error, and on success the caller owns both through
 * the returned layer.
 */
#include "app/glass/text_layer.h"

#include <algorithm>

namespace grazeling::glass {

std::expected<TextLayer, gpu::GpuError> make_text_layer(gpu::Device& device, gpu::Queue& queue,
                                                        std::uint32_t width, std::uint32_t height,
                                                        std::span<const std::uint8_t> pixels) {
  TextLayer layer;
  layer.width = std::max(width, 1u);
  layer.height = std::max(height, 1u);
  auto texture = device.create_texture(
      "text layer", gpu::TextureDesc{{layer.width, layer.height, 1}, gpu::TextureFormat::Bgra8Unorm,
                                     gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst});
  if (!texture) return std::unexpected(texture.error());
  auto view = texture->create_view("text layer");
  if (!view) return std::unexpected(view.error());
  // Computed in size_t, so the byte counts compared below are not cut to 32 bits. Too few bytes
  // skip the upload, yet a layer is still returned.
  const std::size_t row = std::size_t{width} * 4;
  if (width > 0 && height > 0 && pixels.size() >= row * height) {
    queue.write_texture(gpu::TextureWrite{&*texture, 0, {}, static_cast<std::uint32_t>(row), height},
                        std::as_bytes(pixels.first(row * height)), {width, height, 1});
  }
  // Moved only now, since the upload above points at the local texture.
  layer.texture = std::move(*texture);
  layer.view = std::move(*view);
  return layer;
}

}  // namespace grazeling::glass
