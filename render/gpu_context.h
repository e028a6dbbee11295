#pragma once
// The shared GPU context: instance, adapter, device "grazeling" and its queue, made once by the
// host and held in shared references by everything that renders. Its device and queue may be
// used from the UI thread and the bake workers at once.
#include <expected>
#include <memory>
#include <mutex>
#include <optional>

#include "render/gpu/gpu.h"

namespace grazeling_render {

// An instance whose adapters come only from `backends`.
std::expected<gpu::Instance, gpu::GpuError> create_instance(gpu::BackendSet backends);

// The compositors' sprite sheet of the sheepdog, made once per context.
struct CollieSheet {
  gpu::Texture texture;
  gpu::TextureView view;
};

class GpuContext {
 public:
  // Logs the adapter, then requests the device with no optional features and the standard's
  // default limits except the texture dimensions, which are the adapter's; blocks until Dawn
  // answers. On failure logs a warning and releases the instance and the adapter.
  static std::expected<std::shared_ptr<GpuContext>, gpu::GpuError> create(gpu::Instance instance,
                                                                           gpu::Adapter adapter);

  GpuContext(const GpuContext&) = delete;
  GpuContext& operator=(const GpuContext&) = delete;

  gpu::Instance& instance() { return instance_; }
  const gpu::AdapterInfo& adapter() const { return adapter_; }
  gpu::Device& device() { return device_; }
  gpu::Queue& queue() { return device_.queue(); }

  // The collie sheet, made by `make` on the first call only (even when two threads ask at
  // once); later calls return the same sheet.
  template <class Make>
  const CollieSheet& collie_sheet(Make&& make) {
    std::call_once(collie_once_, [&] { collie_.emplace(make()); });
    return *collie_;
  }

 private:
  GpuContext(gpu::Instance instance, gpu::AdapterInfo adapter, gpu::Device device)
      : instance_(std::move(instance)), adapter_(std::move(adapter)), device_(std::move(device)) {}

  gpu::Instance instance_;
  gpu::AdapterInfo adapter_;
  gpu::Device device_;
  std::once_flag collie_once_;
  std::optional<CollieSheet> collie_;
};

}  // namespace grazeling_render
