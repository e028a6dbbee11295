/*
 * Forwards queue and device operations to Dawn through the function table in the shared
 * DeviceState, holding the device's lock around the direct calls. Buffer and texture writes return
 * nothing, so their validation errors surface at the uncaptured-error handler, while submit
 * captures its errors and returns them. Waiting for the GPU registers a callback that fills a
 * local answer, then waits on the instance until the answer is marked done. The two handlers have
 * mutexes of their own, and the lost flag is an atomic.
 */
#include "render/gpu/device.h"

#include "render/gpu/dawn_enums.h"
#include "render/gpu/state.h"

namespace grazeling_render::gpu {

void Queue::write_buffer(const Buffer& buffer, std::uint64_t offset,
                         std::span<const std::byte> data) {
  // An empty write ends here, so it reaches neither the lock nor Dawn's checks of the buffer and
  // offset.
  if (data.empty()) return;
  detail::DeviceState& d = *device_;
  detail::Lock lock(d.mutex());
  d.p().QueueWriteBuffer(d.queue, buffer.raw(), offset, data.data(), data.size());
}

void Queue::write_texture(const TextureWrite& destination, std::span<const std::byte> data,
                          Extent3D size) {
  detail::DeviceState& d = *device_;
  // destination.texture defaults to null and must be set by the caller before this.
  WGPUTexelCopyTextureInfo dst{destination.texture->raw(), destination.mip_level,
                               {destination.origin.x, destination.origin.y, destination.origin.z},
                               WGPUTextureAspect_All};
  // With rows_per_image at 0, a write of height 32 passes 32; a given 40 passes 40 whatever the
  // height.
  WGPUTexelCopyBufferLayout layout{
      0, destination.bytes_per_row,
      destination.rows_per_image != 0 ? destination.rows_per_image : size.height};
  WGPUExtent3D extent{size.width, size.height, size.depth_or_layers};
  detail::Lock lock(d.mutex());
  d.p().QueueWriteTexture(d.queue, &dst, data.data(), data.size(), &layout, &extent);
}

std::expected<void, GpuError> Queue::submit(std::vector<CommandBuffer> buffers) {
  detail::DeviceState& d = *device_;
  // The raw handles are borrowed: the by-value buffers parameter keeps their owners alive until
  // the submission has returned.
  std::vector<WGPUCommandBuffer> raw;
  for (const CommandBuffer& b : buffers) raw.push_back(b.raw());
  auto error = d.capture([&] { d.p().QueueSubmit(d.queue, raw.size(), raw.data()); });
  if (error) return std::unexpected(*error);
  return {};
}

std::expected<void, GpuError> Queue::submit(CommandBuffer buffer) {
  std::vector<CommandBuffer> one;
  one.push_back(std::move(buffer));
  return submit(std::move(one));
}

std::expected<void, GpuError> Queue::wait_idle() {
  detail::DeviceState& d = *device_;
  // The callback writes into this stack object, so the function must not return before done is
  // set.
  struct Answer {
    std::atomic<bool> done{false};
    WGPUQueueWorkDoneStatus status = WGPUQueueWorkDoneStatus_Error;
    std::string message;
  } answer;
  WGPUQueueWorkDoneCallbackInfo callback = {};
  callback.mode = WGPUCallbackMode_AllowProcessEvents;
  callback.callback = [](WGPUQueueWorkDoneStatus status, WGPUStringView message, void* userdata,
                         void*) {
    auto* out = static_cast<Answer*>(userdata);
    out->status = status;
    out->message = dawn::text(message);
    // Set last, with release order, so that a reader seeing it with acquire order also sees status
    // and message.
    out->done.store(true, std::memory_order_release);
  };
  callback.userdata1 = &answer;
  {
    // The lock covers only the registration and ends with this block, before the wait starts.
    detail::Lock lock(d.mutex());
    d.p().QueueOnSubmittedWorkDone(d.queue, callback);
  }
  d.instance->wait(answer.done);
  if (answer.status != WGPUQueueWorkDoneStatus_Success) {
    return std::unexpected(GpuError{GpuErrorKind::DeviceLost, answer.message});
  }
  return {};
}

DeviceLimits Device::limits() const {
  WGPULimits raw = WGPU_LIMITS_INIT;
  detail::Lock lock(state_->mutex());
  state_->p().DeviceGetLimits(state_->device, &raw);
  return dawn::limits_from_dawn(raw);
}

bool Device::has_feature(Feature feature) const {
  detail::Lock lock(state_->mutex());
  return state_->p().DeviceHasFeature(state_->device, dawn::to_dawn(feature)) != 0;
}

bool Device::is_lost() const { return state_->lost_sink->lost.load(std::memory_order_acquire); }

void Device::set_error_handler(std::function<void(const GpuError&)> handler) {
  std::lock_guard lock(state_->handlers_mutex);
  state_->on_error = std::move(handler);
}

void Device::set_lost_handler(std::function<void(const GpuError&)> handler) {
  std::lock_guard lock(state_->lost_sink->mutex);
  state_->lost_sink->handler = std::move(handler);
}

void Device::poll() { state_->instance->process_events(); }

CommandEncoder Device::create_command_encoder(std::string_view label) {
  WGPUCommandEncoderDescriptor desc = WGPU_COMMAND_ENCODER_DESCRIPTOR_INIT;
  desc.label = dawn::view(label);
  detail::Lock lock(state_->mutex());
  return CommandEncoder(state_, state_->p().DeviceCreateCommandEncoder(state_->device, &desc));
}

}  // namespace grazeling_render::gpu
