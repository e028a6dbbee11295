#pragma once
// The GPU context the renderer's tests share within one test program: Vulkan, software adapter.
#include <cstdlib>
#include <memory>

#include "render/gpu_setup.h"

namespace grazeling_render::test_support {

inline GpuContext* test_context() {
  // Made once and never destroyed: Dawn's threads may still run while statics are torn down.
  // Before that, at exit, the queue is drained: work still running in the software driver while
  // its libraries' statics are destroyed crashed test programs whose tests had all passed.
  static std::shared_ptr<GpuContext>* context = [] {
    auto* made = new std::shared_ptr<GpuContext>(
        open_gpu_context(gpu::BackendSet{gpu::Backend::Vulkan}, /*warp=*/true).context);
    if (*made) std::atexit([] { (void)(*context)->queue().wait_idle(); });
    return made;
  }();
  return context->get();
}

// The same context in a shared reference, for what keeps one (compositors); null without a GPU.
inline std::shared_ptr<GpuContext> shared_test_context() {
  GpuContext* context = test_context();
  if (context == nullptr) return nullptr;
  return std::shared_ptr<GpuContext>(context, [](GpuContext*) {});
}

}  // namespace grazeling_render::test_support
