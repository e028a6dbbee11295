#pragma once
// Opening the GPU: back ends in the program's order, the adapters each offers, and the first
// device that the host's checks accept.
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

struct GpuAttempt {
  gpu::Backend backend = gpu::Backend::Vulkan;
  std::string adapter;  // empty when the back end offered none
  std::string outcome;  // "ok" or what went wrong
};

struct GpuSetup {
  std::shared_ptr<GpuContext> context;  // null when nothing worked
  std::vector<GpuAttempt> attempts;
};

struct GpuSetupChecks {
  // Whether the adapter can present to the host's test surface.
  std::function<bool(const gpu::Instance&, const gpu::Adapter&)> can_present;
  // The host's presentation test of a finished context.
  std::function<bool(GpuContext&)> accept;
};

// For each back end of backend_attempt_order: an instance for that back end alone, its
// adapters, and GpuContext::create for each allowed adapter that can present, until one
// context is accepted.
GpuSetup open_gpu_context(gpu::BackendSet backends, bool warp, const GpuSetupChecks& checks = {});

}  // namespace grazeling_render
