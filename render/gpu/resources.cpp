/*
 * Creates buffers, textures, views and samplers through Dawn and maps buffer memory for the CPU.
 * Creation fills a raw descriptor, makes the Dawn call inside `DeviceState::capture`, wraps the
 * raw handle and then turns a captured error into an unexpected result. Mapping is asynchronous in
 * Dawn: the request is made under the instance lock, and its callback arrives while some thread
 * processes events. `Buffer::map` waits for that callback, while `map_async` hands the outcome to
 * a function. Mapped bytes are reachable between a successful mapping, or creation in the mapped
 * state, and `unmap`.
 */
#include "render/gpu/resources.h"

#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "render/gpu/dawn_enums.h"
#include "render/gpu/device.h"
#include "render/gpu/state.h"

namespace grazeling_render::gpu {
namespace {

// Written by the map callback and read by the waiting thread. `done` is stored last with release
// order and loaded with acquire, so a reader that sees it set also sees the status and message,
// which are not atomic themselves.
struct MapAnswer {
  std::atomic<bool> done{false};
  WGPUMapAsyncStatus status = WGPUMapAsyncStatus_Error;
  std::string message;
};

// Shared by the blocking and the callback form, so both report a refused mapping as MapFailed with
// Dawn's own text.
std::expected<void, GpuError> map_outcome(WGPUMapAsyncStatus status, std::string message) {
  if (status == WGPUMapAsyncStatus_Success) return {};
  return std::unexpected(GpuError{GpuErrorKind::MapFailed, std::move(message)});
}

WGPUMapMode to_dawn(MapMode mode) {
  return mode == MapMode::Read ? WGPUMapMode_Read : WGPUMapMode_Write;
}

}  // namespace

std::expected<void, GpuError> Buffer::map(MapMode mode, std::uint64_t offset,
                                          std::uint64_t size,
                                          std::optional<std::chrono::milliseconds> limit) {
  detail::DeviceState& d = *device_state();
  // Turns kWholeSize into a real byte count: in a 256-byte buffer, offset 64 gives 192. An
  // explicit size passes through unchanged, leaving Dawn to judge the range.
  size = range_size(offset, size);
  // The callback holds the answer too: after a wait that gave up, it still comes (at the
  // latest when the buffer is dropped) and must find somewhere to write.
  auto answer = std::make_shared<MapAnswer>();
  WGPUBufferMapCallbackInfo callback = {};
  // This mode lets the callback run only from event processing, which is why the wait below has to
  // pump events and cannot just sleep.
  callback.mode = WGPUCallbackMode_AllowProcessEvents;
  callback.callback = [](WGPUMapAsyncStatus status, WGPUStringView message, void* userdata,
                         void*) {
    // Takes over the heap-allocated shared_ptr, so the callback's reference ends when it returns,
    // whatever the status was.
    const std::unique_ptr<std::shared_ptr<MapAnswer>> out(
        static_cast<std::shared_ptr<MapAnswer>*>(userdata));
    (*out)->status = status;
    (*out)->message = dawn::text(message);
    (*out)->done.store(true, std::memory_order_release);
  };
  // Userdata is a bare pointer, so the callback's own reference has to live on the heap. With it
  // the answer has two owners, and this function may return first.
  callback.userdata1 = new std::shared_ptr<MapAnswer>(answer);
  {
    // The lock covers only the request. Holding it through the wait would keep other threads out
    // of Dawn while this one sleeps.
    detail::Lock lock(d.mutex());
    d.p().BufferMapAsync(raw(), to_dawn(mode), offset, size, callback);
  }
  if (!limit) {
    d.instance->wait(answer->done);
  } else if (!d.instance->wait_until(answer->done, std::chrono::steady_clock::now() + *limit)) {
    // Only this function's reference to the answer goes away here; the mapping request itself is
    // still pending.
    return std::unexpected(
        GpuError{GpuErrorKind::MapFailed, fmt::format("no answer within {} ms", limit->count())});
  }
  return map_outcome(answer->status, std::move(answer->message));
}

// Returns as soon as the request is made. When `InstanceState::process_events` delivers the
// answer, `done` runs with the instance lock held: calls into Dawn from it work because the mutex
// is recursive, but a slow `done` holds up other threads that need the lock.
void Buffer::map_async(MapMode mode, std::uint64_t offset, std::uint64_t size,
                       std::function<void(std::expected<void, GpuError>)> done) {
  detail::DeviceState& d = *device_state();
  size = range_size(offset, size);
  using Done = std::function<void(std::expected<void, GpuError>)>;
  WGPUBufferMapCallbackInfo callback = {};
  callback.mode = WGPUCallbackMode_AllowProcessEvents;
  callback.callback = [](WGPUMapAsyncStatus status, WGPUStringView message, void* userdata,
                         void*) {
    // Frees the heap copy of the function after the call, also when the mapping failed.
    std::unique_ptr<Done> owned(static_cast<Done*>(userdata));
    // An empty std::function throws when called, so a caller that passed none is skipped here.
    if (*owned) (*owned)(map_outcome(status, dawn::text(message)));
  };
  callback.userdata1 = new Done(std::move(done));
  detail::Lock lock(d.mutex());
  d.p().BufferMapAsync(raw(), to_dawn(mode), offset, size, callback);
}

std::span<std::byte> Buffer::mapped_range(std::uint64_t offset, std::uint64_t size) {
  detail::DeviceState& d = *device_state();
  size = range_size(offset, size);
  detail::Lock lock(d.mutex());
  void* data = d.p().BufferGetMappedRange(raw(), offset, size);
  // Dawn answers null for a range it will not hand out; callers see that as an empty span.
  if (data == nullptr) return {};
  return {static_cast<std::byte*>(data), static_cast<std::size_t>(size)};
}

std::span<const std::byte> Buffer::const_mapped_range(std::uint64_t offset,
                                                      std::uint64_t size) const {
  detail::DeviceState& d = *device_state();
  size = range_size(offset, size);
  detail::Lock lock(d.mutex());
  // Uses the const variant because a buffer mapped for reading gives no writable range.
  const void* data = d.p().BufferGetConstMappedRange(raw(), offset, size);
  if (data == nullptr) return {};
  return {static_cast<const std::byte*>(data), static_cast<std::size_t>(size)};
}

void Buffer::unmap() {
  detail::DeviceState& d = *device_state();
  detail::Lock lock(d.mutex());
  d.p().BufferUnmap(raw());
}

std::optional<TextureFormat> Texture::reported_format() const {
  detail::DeviceState& d = *device_state();
  detail::Lock lock(d.mutex());
  return dawn::texture_format_from_dawn(d.p().TextureGetFormat(raw()));
}

std::expected<TextureView, GpuError> Texture::create_view(std::string_view label,
                                                          const TextureViewDesc& desc) const {
  detail::DeviceState& d = *device_state();
  WGPUTextureViewDescriptor raw_desc = WGPU_TEXTURE_VIEW_DESCRIPTOR_INIT;
  raw_desc.label = dawn::view(label);
  // Undefined makes Dawn derive the format from the texture.
  raw_desc.format = desc.format ? dawn::to_dawn(*desc.format) : WGPUTextureFormat_Undefined;
  raw_desc.dimension = dawn::to_dawn(desc.dimension);
  raw_desc.baseMipLevel = desc.base_mip_level;
  raw_desc.mipLevelCount = desc.mip_level_count;
  raw_desc.baseArrayLayer = desc.base_array_layer;
  raw_desc.arrayLayerCount = desc.array_layer_count;
  raw_desc.aspect = dawn::to_dawn(desc.aspect);
  WGPUTextureView view = nullptr;
  auto error = d.capture([&] { view = d.p().TextureCreateView(raw(), &raw_desc); });
  // The handle gets its owner before the error check, so the error return does not leave a raw
  // handle behind. The other create functions keep the same order.
  TextureView out(device_state(), view);
  if (error) return std::unexpected(*error);
  return out;
}

std::expected<Buffer, GpuError> Device::create_buffer(std::string_view label,
                                                      const BufferDesc& desc) {
  detail::DeviceState& d = *state_;
  WGPUBufferDescriptor raw_desc = WGPU_BUFFER_DESCRIPTOR_INIT;
  raw_desc.label = dawn::view(label);
  raw_desc.usage = bits(desc.usage);
  raw_desc.size = desc.size;
  raw_desc.mappedAtCreation = desc.mapped_at_creation ? 1u : 0u;
  WGPUBuffer buffer = nullptr;
  auto error = d.capture([&] { buffer = d.p().DeviceCreateBuffer(d.device, &raw_desc); });
  Buffer out(state_, buffer, desc);
  if (error) return std::unexpected(*error);
  // A null buffer can come back without a captured error, for instance when the memory for a
  // buffer mapped at creation cannot be had. The label then serves as the message.
  if (buffer == nullptr) {
    return std::unexpected(GpuError{GpuErrorKind::OutOfMemory, std::string(label)});
  }
  return out;
}

std::expected<Buffer, GpuError> Device::create_buffer_with_data(
    std::string_view label, BufferUsage usage, std::span<const std::byte> contents) {
  // Rounds up to a multiple of 4, which WebGPU demands of buffers mapped at creation: 5 bytes
  // become 8, 8 stay 8 and 0 stays 0. The buffer's `size()` reports the rounded value.
  std::uint64_t size = (contents.size() + 3) & ~std::uint64_t{3};
  // Mapping at creation lets the contents be written directly, so `usage` needs neither a map nor
  // a copy flag for it.
  auto buffer = create_buffer(label, BufferDesc{size, usage, true});
  if (!buffer) return buffer;
  std::span<std::byte> mapped = buffer->mapped_range(0, size);
  // A failed mapping yields an empty span and is caught here. With empty contents the test is 0 <
  // 0, so an empty buffer goes through.
  if (mapped.size() < contents.size()) {
    return std::unexpected(GpuError{GpuErrorKind::MapFailed, std::string(label)});
  }
  // Skipped for empty contents because memcpy must not get null pointers, even for zero bytes.
  // Padding bytes after the contents are not written.
  if (!contents.empty()) std::memcpy(mapped.data(), contents.data(), contents.size());
  // The GPU cannot use a buffer while it is mapped, so it must be unmapped before it is handed
  // out.
  buffer->unmap();
  return buffer;
}

std::expected<Texture, GpuError> Device::create_texture(std::string_view label,
                                                        const TextureDesc& desc) {
  detail::DeviceState& d = *state_;
  // The raw descriptor only points into this vector, so it has to live until the create call has
  // returned.
  std::vector<WGPUTextureFormat> view_formats;
  for (TextureFormat f : desc.view_formats) view_formats.push_back(dawn::to_dawn(f));
  WGPUTextureDescriptor raw_desc = WGPU_TEXTURE_DESCRIPTOR_INIT;
  raw_desc.label = dawn::view(label);
  raw_desc.usage = bits(desc.usage);
  raw_desc.dimension = WGPUTextureDimension_2D;
  // With the dimension fixed to 2D, the third extent counts array layers.
  raw_desc.size = {desc.size.width, desc.size.height, desc.size.depth_or_layers};
  raw_desc.format = dawn::to_dawn(desc.format);
  raw_desc.mipLevelCount = desc.mip_level_count;
  raw_desc.sampleCount = desc.sample_count;
  raw_desc.viewFormatCount = view_formats.size();
  raw_desc.viewFormats = view_formats.data();
  WGPUTexture texture = nullptr;
  auto error = d.capture([&] { texture = d.p().DeviceCreateTexture(d.device, &raw_desc); });
  Texture out(state_, texture, desc);
  if (error) return std::unexpected(*error);
  return out;
}

std::expected<Sampler, GpuError> Device::create_sampler(std::string_view label,
                                                        const SamplerDesc& desc) {
  detail::DeviceState& d = *state_;
  WGPUSamplerDescriptor raw_desc = WGPU_SAMPLER_DESCRIPTOR_INIT;
  raw_desc.label = dawn::view(label);
  raw_desc.addressModeU = dawn::to_dawn(desc.address_u);
  raw_desc.addressModeV = dawn::to_dawn(desc.address_v);
  raw_desc.addressModeW = dawn::to_dawn(desc.address_w);
  raw_desc.magFilter = dawn::to_dawn(desc.mag_filter);
  raw_desc.minFilter = dawn::to_dawn(desc.min_filter);
  raw_desc.mipmapFilter = dawn::to_dawn_mipmap(desc.mipmap_filter);
  raw_desc.lodMinClamp = desc.lod_min_clamp;
  raw_desc.lodMaxClamp = desc.lod_max_clamp;
  // Undefined gives an ordinary sampler; any real function makes it a comparison sampler.
  raw_desc.compare = desc.compare ? dawn::to_dawn(*desc.compare) : WGPUCompareFunction_Undefined;
  // 1 turns anisotropic filtering off.
  raw_desc.maxAnisotropy = 1;
  WGPUSampler sampler = nullptr;
  auto error = d.capture([&] { sampler = d.p().DeviceCreateSampler(d.device, &raw_desc); });
  Sampler out(state_, sampler);
  if (error) return std::unexpected(*error);
  return out;
}

}  // namespace grazeling_render::gpu
