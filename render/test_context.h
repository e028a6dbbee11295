#pragma once
// The GPU context the renderer's tests share within one test program: Vulkan, software adapter.
#include <memory>

#include "render/gpu_setup.h"

namespace grazeling_render::test_support {

inline GpuContext* test_context() {
  // Made once and never destroyed: Dawn's threads may still run while statics are torn down.
  static std::shared_ptr<GpuContext>* context = new std::shared_ptr<GpuContext>(
      open_gpu_context(gpu::BackendSet{gpu::Backend::Vulkan}, /*warp=*/true).context);
  return context->get();
}

// The same context in a shared reference, for what keeps one (compositors); null without a GPU.
inline std::shared_ptr<GpuContext> shared_test_context() {
  GpuContext* context = test_context();
  if (context == nullptr) return nullptr;
  return std::shared_ptr<GpuContext>(context, [](GpuContext*) {});
}

}  // namespace grazeling_render::test_support
