#pragma once
// Buffers, textures, views, samplers and shader modules.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/gpu/error.h"
#include "render/gpu/handle.h"
#include "render/gpu/types.h"

namespace grazeling_render::gpu {

inline constexpr std::uint64_t kWholeSize = ~std::uint64_t{0};
inline constexpr std::uint32_t kAllLevels = ~std::uint32_t{0};
// Rows of a texture copied into a buffer start at multiples of this many bytes.
inline constexpr std::uint32_t kCopyRowAlignment = 256;

struct BufferDesc {
  std::uint64_t size = 0;
  BufferUsage usage = BufferUsage::None;
  bool mapped_at_creation = false;
};

class Buffer : public DeviceObject<WGPUBufferImpl> {
 public:
  Buffer() = default;
  Buffer(std::shared_ptr<detail::DeviceState> device, WGPUBufferImpl* raw, BufferDesc desc)
      : DeviceObject(std::move(device), raw), desc_(desc) {}

  std::uint64_t size() const { return desc_.size; }
  BufferUsage usage() const { return desc_.usage; }

  // Maps [offset, offset + size) and blocks until the mapping is done or has failed, or, with
  // a limit, until that much time has passed (a MapFailed error: drop the buffer, whose
  // mapping may still finish later).
  std::expected<void, GpuError> map(MapMode mode, std::uint64_t offset = 0,
                                    std::uint64_t size = kWholeSize,
                                    std::optional<std::chrono::milliseconds> limit = std::nullopt);
  // Starts mapping; `done` runs inside a later Device::poll (or any wait) on whichever thread
  // processes the events. The buffer must outlive the callback or be dropped (which cancels).
  void map_async(MapMode mode, std::uint64_t offset, std::uint64_t size,
                 std::function<void(std::expected<void, GpuError>)> done);
  // The mapped bytes of a range of a mapped buffer (kWholeSize: to its end); empty when the
  // range is not mapped.
  std::span<std::byte> mapped_range(std::uint64_t offset, std::uint64_t size);
  std::span<const std::byte> const_mapped_range(std::uint64_t offset, std::uint64_t size) const;
  void unmap();

 private:
  // `size`, or for kWholeSize the bytes from `offset` to the end (none past the end).
  std::uint64_t range_size(std::uint64_t offset, std::uint64_t size) const {
    if (size != kWholeSize) return size;
    return offset <= desc_.size ? desc_.size - offset : 0;
  }

  BufferDesc desc_;
};

struct TextureDesc {
  Extent3D size;
  TextureFormat format = TextureFormat::Rgba8Unorm;
  TextureUsage usage = TextureUsage::None;
  std::uint32_t mip_level_count = 1;
  std::uint32_t sample_count = 1;
  std::vector<TextureFormat> view_formats;
};

struct TextureViewDesc {
  std::optional<TextureFormat> format;  // the texture's own when absent
  TextureViewDimension dimension = TextureViewDimension::D2;
  std::uint32_t base_mip_level = 0;
  std::uint32_t mip_level_count = kAllLevels;
  std::uint32_t base_array_layer = 0;
  std::uint32_t array_layer_count = kAllLevels;
  TextureAspect aspect = TextureAspect::All;
};

class TextureView : public DeviceObject<WGPUTextureViewImpl> {
 public:
  using DeviceObject::DeviceObject;
};

class Texture : public DeviceObject<WGPUTextureImpl> {
 public:
  Texture() = default;
  Texture(std::shared_ptr<detail::DeviceState> device, WGPUTextureImpl* raw, TextureDesc desc)
      : DeviceObject(std::move(device), raw), desc_(std::move(desc)) {}

  const TextureDesc& desc() const { return desc_; }
  std::uint32_t width() const { return desc_.size.width; }
  std::uint32_t height() const { return desc_.size.height; }
  std::uint32_t mip_level_count() const { return desc_.mip_level_count; }
  TextureFormat format() const { return desc_.format; }
  // The format as Dawn reports it for the live texture (nothing if the number is unknown).
  std::optional<TextureFormat> reported_format() const;

  std::expected<TextureView, GpuError> create_view(std::string_view label,
                                                   const TextureViewDesc& desc = {}) const;

 private:
  TextureDesc desc_;
};

struct SamplerDesc {
  AddressMode address_u = AddressMode::ClampToEdge;
  AddressMode address_v = AddressMode::ClampToEdge;
  AddressMode address_w = AddressMode::ClampToEdge;
  FilterMode mag_filter = FilterMode::Nearest;
  FilterMode min_filter = FilterMode::Nearest;
  FilterMode mipmap_filter = FilterMode::Nearest;
  float lod_min_clamp = 0.0f;
  float lod_max_clamp = 32.0f;
  std::optional<CompareFunction> compare;
};

class Sampler : public DeviceObject<WGPUSamplerImpl> {
 public:
  using DeviceObject::DeviceObject;
};

class ShaderModule : public DeviceObject<WGPUShaderModuleImpl> {
 public:
  using DeviceObject::DeviceObject;
};

}  // namespace grazeling_render::gpu
