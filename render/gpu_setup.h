#pragma once
// Opening the GPU: back ends in the program's order, the adapters each offers, and the first
// device that the host's checks accept.
#include <algorithm>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/gpu/gpu.h"
#include "render/gpu_context.h"

namespace grazeling_render {

// Direct3D 12 first, then Vulkan, each only when the set holds it; no other back end is tried.
std::vector<gpu::Backend> backend_attempt_order(gpu::BackendSet backends);

// Software adapters only when GRAZELING_WARP is set, and then only those.
bool adapter_allowed(gpu::AdapterType type, bool warp);

// The order in which a back end's adapters are tried: integrated 0, discrete 1, any other
// type 2, CPU 3 (Dawn reports no virtual GPUs).
std::uint8_t adapter_class(gpu::AdapterType type);
// Sorts stably by the adapter_class of each item's type, so adapters of one class keep
// Dawn's order.
template <class T, class TypeOf>
void sort_by_adapter_class(std::vector<T>& items, TypeOf type_of) {
  std::ranges::stable_sort(items, {}, [&](const T& item) { return adapter_class(type_of(item)); });
}

enum class GpuAttemptStep : std::uint8_t {
  NoInstance,     // the back end's instance could not be made
  NoTestSurface,  // the host's test surface could not be made: the back end is skipped
  NoAdapter,      // the back end offered no adapter
  PassedOver,     // a software adapter without GRAZELING_WARP, or a hardware one with it
  CannotPresent,
  NoDevice,
  Refused,        // the host's presentation test failed
  Ok,
};

struct GpuAttempt {
  gpu::Backend backend = gpu::Backend::Vulkan;
  std::string adapter;  // empty when the back end offered none
  std::string outcome;  // "ok" or what went wrong
  GpuAttemptStep step = GpuAttemptStep::Ok;
  gpu::AdapterInfo info;  // the adapter's, when there was one
};

struct GpuSetup {
  std::shared_ptr<GpuContext> context;  // null when nothing worked
  std::vector<GpuAttempt> attempts;
};

struct GpuSetupChecks {
  // Run once per back end on its new instance (the host makes its test surface there); an
  // error text skips the back end.
  std::function<std::expected<void, std::string>(const gpu::Instance&)> prepare;
  // Whether the adapter can present to the host's test surface.
  std::function<bool(const gpu::Instance&, const gpu::Adapter&)> can_present;
  // The host's presentation test of a finished context.
  std::function<bool(GpuContext&)> accept;
};

// For each back end of backend_attempt_order: an instance for that back end alone, the
// host's preparation, its adapters sorted by adapter_class, and GpuContext::create for each
// allowed adapter that can present, until one context is accepted.
GpuSetup open_gpu_context(gpu::BackendSet backends, bool warp, const GpuSetupChecks& checks = {});

}  // namespace grazeling_render
