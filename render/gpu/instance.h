#pragma once
// The GPU instance and its adapters: where devices come from.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/gpu/device.h"
#include "render/gpu/error.h"
#include "render/gpu/surface.h"
#include "render/gpu/types.h"

struct WGPUAdapterImpl;

namespace grazeling_render::gpu {

struct AdapterInfo {
  std::string name;  // the device's name, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)"
  std::string vendor;
  std::string description;
  Backend backend = Backend::Noop;
  AdapterType type = AdapterType::Other;
  std::uint32_t vendor_id = 0;
  std::uint32_t device_id = 0;

  // Dawn reports no driver name or driver version fields: its vendor text (e.g. "mesa") stands
  // for the "driver" and its description (the driver's own name and version, e.g.
  // "llvmpipe: Mesa 25.0.7 (LLVM 15.0.6)") for the "driver details" wherever the program
  // reports them.
  const std::string& driver() const { return vendor; }
  const std::string& driver_details() const { return description; }
};

struct AdapterRequest {
  Backend backend = Backend::Vulkan;
  PowerPreference power = PowerPreference::Default;
  bool force_fallback = false;  // Dawn's software adapter only
};

// Limits asked for on top of the WebGPU standard's defaults.
struct DeviceRequest {
  std::vector<Feature> features;
  std::optional<std::uint32_t> max_texture_dimension_1d;
  std::optional<std::uint32_t> max_texture_dimension_2d;
  std::optional<std::uint32_t> max_texture_dimension_3d;
};

class Adapter {
 public:
  Adapter(const Adapter&) = delete;
  Adapter& operator=(const Adapter&) = delete;
  Adapter(Adapter&& other) noexcept;
  Adapter& operator=(Adapter&& other) noexcept;
  ~Adapter();

  const AdapterInfo& info() const { return info_; }
  DeviceLimits limits() const;
  std::vector<Feature> features() const;
  bool has_feature(Feature feature) const;

  // Requests a device and blocks the calling thread until Dawn answers. The adapter is used
  // up either way.
  std::expected<Device, GpuError> request_device(std::string_view label,
                                                 const DeviceRequest& request) &&;

 private:
  friend class Instance;
  friend class Surface;
  Adapter(std::shared_ptr<detail::InstanceState> instance, WGPUAdapterImpl* raw, AdapterInfo info)
      : instance_(std::move(instance)), raw_(raw), info_(std::move(info)) {}

  std::shared_ptr<detail::InstanceState> instance_;
  WGPUAdapterImpl* raw_ = nullptr;
  AdapterInfo info_;
};

class Instance {
 public:
  // Loads Dawn (once per process) and creates an instance whose adapters come only from
  // `backends`. Dawn's instance has no back-end list of its own, so the set is applied to
  // every adapter request.
  static std::expected<Instance, GpuError> create(BackendSet backends);

  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  Instance(Instance&&) noexcept = default;
  Instance& operator=(Instance&&) noexcept = default;
  ~Instance() = default;

  // A second owner of the same instance (the instance lives until both are gone).
  Instance share() const { return Instance(state_); }
  BackendSet backends() const;

  std::expected<Adapter, GpuError> request_adapter(const AdapterRequest& request) const;
  // Every distinct adapter Dawn offers on the instance's back ends (high-performance,
  // low-power and fallback requests, without repeats), Direct3D 12 before Vulkan.
  std::vector<Adapter> enumerate_adapters() const;

  // A surface on a Windows window. Dawn makes one on other systems too, but it is unusable
  // there: asking for its capabilities fails.
  std::expected<Surface, GpuError> create_surface(const NativeWindow& window) const;

  const std::shared_ptr<detail::InstanceState>& state() const { return state_; }

 private:
  explicit Instance(std::shared_ptr<detail::InstanceState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::InstanceState> state_;
};

}  // namespace grazeling_render::gpu
