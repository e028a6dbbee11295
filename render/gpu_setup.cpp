#include "render/gpu_setup.h"

namespace grazeling_render {

std::vector<gpu::Backend> backend_attempt_order(gpu::BackendSet backends) {
  std::vector<gpu::Backend> order;
  for (gpu::Backend b : {gpu::Backend::Dx12, gpu::Backend::Vulkan}) {
    if (backends.contains(b)) order.push_back(b);
  }
  return order;
}

bool adapter_allowed(gpu::AdapterType type, bool warp) {
  return (type == gpu::AdapterType::Cpu) == warp;
}

GpuSetup open_gpu_context(gpu::BackendSet backends, bool warp, const GpuSetupChecks& checks) {
  GpuSetup setup;
  for (gpu::Backend backend : backend_attempt_order(backends)) {
    auto instance = create_instance(gpu::BackendSet{backend});
    if (!instance) {
      setup.attempts.push_back({backend, {}, instance.error().message()});
      continue;
    }
    std::vector<gpu::Adapter> adapters = instance->enumerate_adapters();
    if (adapters.empty()) setup.attempts.push_back({backend, {}, "no adapter"});
    for (gpu::Adapter& adapter : adapters) {
      std::string name = adapter.info().name;
      if (!adapter_allowed(adapter.info().type, warp)) {
        setup.attempts.push_back({backend, name, "passed over"});
        continue;
      }
      if (checks.can_present && !checks.can_present(*instance, adapter)) {
        setup.attempts.push_back({backend, name, "cannot present"});
        continue;
      }
      auto context = GpuContext::create(instance->share(), std::move(adapter));
      if (!context) {
        setup.attempts.push_back({backend, name, context.error().message()});
        continue;
      }
      if (checks.accept && !checks.accept(**context)) {
        setup.attempts.push_back({backend, name, "presentation test failed"});
        continue;
      }
      setup.attempts.push_back({backend, name, "ok"});
      setup.context = std::move(*context);
      return setup;
    }
  }
  return setup;
}

}  // namespace grazeling_render
