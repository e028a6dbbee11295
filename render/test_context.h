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

}  // namespace grazeling_render::test_support
