/*
 * Walks from a set of back ends to one working context. Each back end goes through instance,
 * preparation, adapter listing and then a row of checks per adapter; a step that fails adds a
 * record and moves on to the next adapter or back end. The first context to pass them all ends the
 * search.
 */
#include "render/gpu_setup.h"

namespace grazeling_render {

std::vector<gpu::Backend> backend_attempt_order(gpu::BackendSet backends) {
  std::vector<gpu::Backend> order;
  // This list fixes the order, whatever the order in which the set was filled; a set of Metal
  // alone gives an empty result.
  for (gpu::Backend b : {gpu::Backend::Dx12, gpu::Backend::Vulkan}) {
    if (backends.contains(b)) order.push_back(b);
  }
  return order;
}

bool adapter_allowed(gpu::AdapterType type, bool warp) {
  // Two truth values must agree: a discrete adapter with warp set compares false with true and is
  // refused.
  return (type == gpu::AdapterType::Cpu) == warp;
}

std::uint8_t adapter_class(gpu::AdapterType type) {
  switch (type) {
    case gpu::AdapterType::IntegratedGpu: return 0;
    case gpu::AdapterType::DiscreteGpu: return 1;
    case gpu::AdapterType::Cpu: return 3;
    case gpu::AdapterType::Other: return 2;
  }
  // Reached only by a value that matches no case above; it ranks with Other.
  return 2;
}

GpuSetup open_gpu_context(gpu::BackendSet backends, bool warp, const GpuSetupChecks& checks) {
  GpuSetup setup;
  for (gpu::Backend backend : backend_attempt_order(backends)) {
    auto instance = create_instance(gpu::BackendSet{backend});
    if (!instance) {
      setup.attempts.push_back(
          {backend, {}, instance.error().message(), GpuAttemptStep::NoInstance, {}});
      continue;
    }
    if (checks.prepare) {
      if (auto prepared = checks.prepare(*instance); !prepared) {
        setup.attempts.push_back({backend, {}, "cannot create test surface: " + prepared.error(),
                                  GpuAttemptStep::NoTestSurface, {}});
        continue;
      }
    }
    std::vector<gpu::Adapter> adapters = instance->enumerate_adapters();
    if (adapters.empty()) {
      // No continue is needed: sorting and looping over an empty vector do nothing.
      setup.attempts.push_back({backend, {}, "no adapter", GpuAttemptStep::NoAdapter, {}});
    }
    sort_by_adapter_class(adapters, [](const gpu::Adapter& a) { return a.info().type; });
    for (gpu::Adapter& adapter : adapters) {
      // A copy taken before the adapter is moved into GpuContext::create, so record can still name
      // it after that.
      gpu::AdapterInfo info = adapter.info();
      auto record = [&](std::string outcome, GpuAttemptStep step) {
        setup.attempts.push_back({backend, info.name, std::move(outcome), step, info});
      };
      if (!adapter_allowed(info.type, warp)) {
        record("passed over", GpuAttemptStep::PassedOver);
        continue;
      }
      if (checks.can_present && !checks.can_present(*instance, adapter)) {
        record("cannot present", GpuAttemptStep::CannotPresent);
        continue;
      }
      // Passes on a share, since the instance itself is needed again for the next adapter's check.
      auto context = GpuContext::create(instance->share(), std::move(adapter));
      if (!context) {
        record(context.error().message(), GpuAttemptStep::NoDevice);
        continue;
      }
      if (checks.accept && !checks.accept(**context)) {
        record("presentation test failed", GpuAttemptStep::Refused);
        continue;
      }
      // Nothing is recorded after this, so on success the last attempt is the one that worked.
      record("ok", GpuAttemptStep::Ok);
      setup.context = std::move(*context);
      return setup;
    }
  }
  return setup;
}

}  // namespace grazeling_render
