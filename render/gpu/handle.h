/*
 * Wraps a raw Dawn object with a shared reference to its device, so that the object is released
 * exactly once, by whichever holder has it last. Moving passes on both the pointer and the device
 * reference and leaves the source empty. Release goes through an overload chosen by the pointer's
 * type, which lets one template serve every kind of object declared here.
 */
#pragma once
// One owner per Dawn object: a move-only holder that releases its object under the device's
// lock. Every object also keeps its device alive, so a device outlives all it made.
#include <memory>
#include <utility>

// Dawn's handles are pointers to these structs, so declaring them is enough to hold and pass
// handles without including webgpu.h.
struct WGPUBufferImpl;
struct WGPUTextureImpl;
struct WGPUTextureViewImpl;
struct WGPUSamplerImpl;
struct WGPUShaderModuleImpl;
struct WGPUBindGroupLayoutImpl;
struct WGPUBindGroupImpl;
struct WGPUPipelineLayoutImpl;
struct WGPURenderPipelineImpl;
struct WGPUComputePipelineImpl;
struct WGPUCommandEncoderImpl;
struct WGPUCommandBufferImpl;
struct WGPURenderPassEncoderImpl;
struct WGPUComputePassEncoderImpl;

namespace grazeling_render::gpu {
namespace detail {

struct InstanceState;
struct DeviceState;

// One overload per object type; using DeviceObject with a new type needs a matching one, or
// reset() will not compile.
void release(DeviceState& device, WGPUBufferImpl* object);
void release(DeviceState& device, WGPUTextureImpl* object);
void release(DeviceState& device, WGPUTextureViewImpl* object);
void release(DeviceState& device, WGPUSamplerImpl* object);
void release(DeviceState& device, WGPUShaderModuleImpl* object);
void release(DeviceState& device, WGPUBindGroupLayoutImpl* object);
void release(DeviceState& device, WGPUBindGroupImpl* object);
void release(DeviceState& device, WGPUPipelineLayoutImpl* object);
void release(DeviceState& device, WGPURenderPipelineImpl* object);
void release(DeviceState& device, WGPUComputePipelineImpl* object);
void release(DeviceState& device, WGPUCommandEncoderImpl* object);
void release(DeviceState& device, WGPUCommandBufferImpl* object);
void release(DeviceState& device, WGPURenderPassEncoderImpl* object);
void release(DeviceState& device, WGPUComputePassEncoderImpl* object);

}  // namespace detail

template <class Impl>
class DeviceObject {
 public:
  DeviceObject() = default;
  // Takes over the caller's reference to raw. A non-null raw needs a non-null device, since
  // reset() dereferences it.
  DeviceObject(std::shared_ptr<detail::DeviceState> device, Impl* raw)
      : device_(std::move(device)), raw_(raw) {}
  DeviceObject(const DeviceObject&) = delete;
  DeviceObject& operator=(const DeviceObject&) = delete;
  DeviceObject(DeviceObject&& other) noexcept
      : device_(std::move(other.device_)), raw_(std::exchange(other.raw_, nullptr)) {}
  DeviceObject& operator=(DeviceObject&& other) noexcept {
    if (this != &other) {
      // The old object must go first, while device_ still names the device it came from.
      reset();
      device_ = std::move(other.device_);
      raw_ = std::exchange(other.raw_, nullptr);
    }
    return *this;
  }
  ~DeviceObject() { reset(); }

  explicit operator bool() const { return raw_ != nullptr; }
  // Borrowed: the pointer is good only while this holder keeps the object, and the caller must not
  // release it.
  Impl* raw() const { return raw_; }
  const std::shared_ptr<detail::DeviceState>& device_state() const { return device_; }

  // Does nothing on an empty holder and may be called repeatedly. The device reference is dropped
  // last, because the release needs it and it may be the one keeping the device alive.
  void reset() {
    if (raw_ != nullptr) detail::release(*device_, raw_);
    raw_ = nullptr;
    device_.reset();
  }

 private:
  std::shared_ptr<detail::DeviceState> device_;
  Impl* raw_ = nullptr;
};

}  // namespace grazeling_render::gpu
