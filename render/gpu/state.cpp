/*
 * Pumps Dawn's events, collects error scopes, routes errors to handlers and releases handles.
 * Dawn's answers come through callbacks that run during event processing, so a wait alternates
 * short locked rounds of processing with yields or sleeps until an atomic flag is set. `capture`
 * builds on this: it pushes scopes, runs the body and pops them under one lock, then waits with
 * the lock free. Errors outside a scope and device losses go to handlers that are called without
 * their mutex held.
 */
#include "render/gpu/state.h"

#include <chrono>
#include <thread>

#include "core/log.h"

namespace grazeling_render::gpu::detail {

InstanceState::~InstanceState() {
  if (instance == nullptr) return;
  Lock lock(mutex);
  procs->InstanceRelease(instance);
}

// Callbacks run on this thread inside the call, with the lock held. They may call Dawn again
// because the mutex is recursive.
void InstanceState::process_events() {
  Lock lock(mutex);
  procs->InstanceProcessEvents(instance);
}

void InstanceState::wait(const std::atomic<bool>& done) {
  // This deadline is never reached, so the result is always true and can be ignored.
  wait_until(done, std::chrono::steady_clock::time_point::max());
}

bool InstanceState::wait_until(const std::atomic<bool>& done,
                               std::chrono::steady_clock::time_point deadline) {
  // Short spins first: most waits end after one or two rounds (error scopes, compilation
  // messages); a wait for the GPU backs off to sleeps that leave the lock to other threads.
  for (int round = 0; !done.load(std::memory_order_acquire); ++round) {
    process_events();
    // Checked again before the deadline, so an answer that arrived in the last round counts as
    // success. Even a deadline already past gets one round of processing.
    if (done.load(std::memory_order_acquire)) break;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (round < 32) {
      std::this_thread::yield();
    } else {
      // After 32 yielding rounds come 224 rounds of 50 µs, at least 11 ms in all, then 250 µs
      // each. A deadline can be overrun by about one sleep.
      std::this_thread::sleep_for(std::chrono::microseconds(round < 256 ? 50 : 250));
    }
  }
  return true;
}

DeviceState::~DeviceState() {
  // Both the lock and the function table are reached through the instance, so nothing can be
  // released without one.
  if (!instance) return;
  Lock lock(mutex());
  if (queue != nullptr) p().QueueRelease(queue);
  if (device != nullptr) p().DeviceRelease(device);
  if (adapter != nullptr) p().AdapterRelease(adapter);
  // Deliver the device's own lost event now, while this state still exists.
  p().InstanceProcessEvents(instance->instance);
}

void DeviceState::push_scopes(bool internal) {
  // Scopes form a stack, so the first pushed is the last popped. Outcome 0 is therefore
  // validation, and the last one is out of memory.
  p().DevicePushErrorScope(device, WGPUErrorFilter_OutOfMemory);
  if (internal) p().DevicePushErrorScope(device, WGPUErrorFilter_Internal);
  p().DevicePushErrorScope(device, WGPUErrorFilter_Validation);
}

void DeviceState::pop_scopes(std::span<ScopeOutcome> outcomes) {
  // The span must have as many entries as `push_scopes` pushed: 2, or 3 with internal errors.
  // Otherwise scopes stay behind or one too many is popped.
  for (ScopeOutcome& outcome : outcomes) {
    WGPUPopErrorScopeCallbackInfo info = {};
    info.mode = WGPUCallbackMode_AllowProcessEvents;
    info.callback = [](WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message,
                       void* userdata, void*) {
      auto* out = static_cast<ScopeOutcome*>(userdata);
      if (status == WGPUPopErrorScopeStatus_Success) {
        out->type = type;
        out->message = dawn::text(message);
      } else {
        // A pop that did not succeed, as can happen when the device is lost, counts as no error.
        out->type = WGPUErrorType_NoError;
      }
      out->done.store(true, std::memory_order_release);
    };
    info.userdata1 = &outcome;
    p().DevicePopErrorScope(device, info);
  }
}

std::optional<GpuError> DeviceState::wait_scopes(std::span<ScopeOutcome> outcomes) {
  // Waits for all outcomes before looking at any. They live on `capture`'s stack, and returning at
  // the first error would let a later callback write into a dead frame.
  for (ScopeOutcome& outcome : outcomes) instance->wait(outcome.done);
  for (ScopeOutcome& outcome : outcomes) {
    if (outcome.type != WGPUErrorType_NoError) {
      return error_from_dawn(outcome.type, std::move(outcome.message));
    }
  }
  return std::nullopt;
}

namespace {

// Hands `error` to the handler in `slot`, called outside the handlers' lock, or logs it when
// no handler is set.
void deliver(std::mutex& handlers_mutex, const std::function<void(const GpuError&)>& slot,
             const GpuError& error) {
  // Calls a copy, so the handler may replace itself: this mutex is not recursive, and locking it
  // again from the handler would deadlock.
  std::function<void(const GpuError&)> handler;
  {
    std::lock_guard lock(handlers_mutex);
    handler = slot;
  }
  if (handler) {
    handler(error);
  } else {
    grazeling_core::log::warn("grazeling_render::gpu", "{}", error.message());
  }
}

}  // namespace

void DeviceState::report_uncaptured(WGPUErrorType type, std::string message) {
  deliver(handlers_mutex, on_error, error_from_dawn(type, std::move(message)));
}

void LostSink::report(GpuError error) {
  // Set before the handler runs, so a handler that asks already sees the device as lost. A plain
  // destruction leaves the flag alone.
  if (error.kind == GpuErrorKind::DeviceLost) lost.store(true, std::memory_order_release);
  {
    // A device that ends with nobody listening ended as its owner meant: nothing to say.
    std::lock_guard lock(mutex);
    if (!handler && error.kind == GpuErrorKind::DeviceDestroyed) return;
  }
  // The block above has to end first, since `deliver` locks the same mutex.
  deliver(mutex, handler, error);
}

GpuError error_from_dawn(WGPUErrorType type, std::string message) {
  switch (type) {
    case WGPUErrorType_OutOfMemory: return {GpuErrorKind::OutOfMemory, std::move(message)};
    case WGPUErrorType_Validation: return {GpuErrorKind::Validation, std::move(message)};
    // Catches internal errors and any type not named above.
    default: return {GpuErrorKind::Internal, std::move(message)};
  }
}

// Defines one `release` overload per handle type, pasting the name into the table entry: `Buffer`
// calls `p().BufferRelease`. Overload resolution picks the match from the pointer type. The lock
// is taken because a handle may be dropped on any thread, also while another one is processing
// events.
#define GRAZELING_RELEASE(Impl, Name)                 \
  void release(DeviceState& device, Impl* object) {  \
    Lock lock(device.mutex());                        \
    device.p().Name##Release(object);                 \
  }
GRAZELING_RELEASE(WGPUBufferImpl, Buffer)
GRAZELING_RELEASE(WGPUTextureImpl, Texture)
GRAZELING_RELEASE(WGPUTextureViewImpl, TextureView)
GRAZELING_RELEASE(WGPUSamplerImpl, Sampler)
GRAZELING_RELEASE(WGPUShaderModuleImpl, ShaderModule)
GRAZELING_RELEASE(WGPUBindGroupLayoutImpl, BindGroupLayout)
GRAZELING_RELEASE(WGPUBindGroupImpl, BindGroup)
GRAZELING_RELEASE(WGPUPipelineLayoutImpl, PipelineLayout)
GRAZELING_RELEASE(WGPURenderPipelineImpl, RenderPipeline)
GRAZELING_RELEASE(WGPUComputePipelineImpl, ComputePipeline)
GRAZELING_RELEASE(WGPUCommandEncoderImpl, CommandEncoder)
GRAZELING_RELEASE(WGPUCommandBufferImpl, CommandBuffer)
GRAZELING_RELEASE(WGPURenderPassEncoderImpl, RenderPassEncoder)
GRAZELING_RELEASE(WGPUComputePassEncoderImpl, ComputePassEncoder)
#undef GRAZELING_RELEASE

}  // namespace grazeling_render::gpu::detail
