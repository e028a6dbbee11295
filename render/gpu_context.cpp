/*
 * Turns a chosen adapter into a shared context: logs it, asks it for a device and hands the
 * instance, adapter facts and device to the private constructor.
 */
#include "render/gpu_context.h"

#include "core/log.h"

namespace grazeling_render {
namespace {
constexpr std::string_view kLogTarget = "grazeling_render::gpu";
}

std::expected<gpu::Instance, gpu::GpuError> create_instance(gpu::BackendSet backends) {
  return gpu::Instance::create(backends);
}

std::expected<std::shared_ptr<GpuContext>, gpu::GpuError> GpuContext::create(
    gpu::Instance instance, gpu::Adapter adapter) {
  // Read before the adapter is given up, because the log line, the warning and the finished
  // context use it; it is moved only at the very end.
  gpu::AdapterInfo info = adapter.info();
  std::string_view backend = gpu::backend_name(info.backend);
  grazeling_core::log::info(kLogTarget, "GPU: {} ({}, {})", info.name, backend,
                            gpu::adapter_type_name(info.type));

  // Asked for now, as request_device consumes the adapter.
  gpu::DeviceLimits own = adapter.limits();
  gpu::DeviceRequest request;
  request.max_texture_dimension_1d = own.max_texture_dimension_1d;
  request.max_texture_dimension_2d = own.max_texture_dimension_2d;
  request.max_texture_dimension_3d = own.max_texture_dimension_3d;
  auto device = std::move(adapter).request_device("grazeling", request);
  if (!device) {
    grazeling_core::log::warn(kLogTarget, "{} {}: device unavailable: {}", info.name, backend,
                              device.error().message());
    return std::unexpected(device.error());
  }
  // std::make_shared could not reach the private constructor.
  return std::shared_ptr<GpuContext>(
      new GpuContext(std::move(instance), std::move(info), std::move(*device)));
}

}  // namespace grazeling_render
