#pragma once
// The device the GPU tests share within one test program: Vulkan, software adapters allowed.
#include <memory>
#include <string>

#include "render/gpu/gpu.h"

namespace grazeling_render::gpu::test_support {

struct TestGpu {
  Instance instance;
  AdapterInfo info;
  Device device;
};

struct TestGpuSlot {
  TestGpu* gpu = nullptr;
  std::string error;
};

inline TestGpuSlot& test_gpu_slot() {
  // Made once and never destroyed: Dawn's threads may still run while statics are torn down.
  static TestGpuSlot* slot = [] {
    auto* s = new TestGpuSlot;
    auto instance = Instance::create(BackendSet{Backend::Vulkan});
    if (!instance) {
      s->error = instance.error().message();
      return s;
    }
    auto adapter = instance->request_adapter(AdapterRequest{Backend::Vulkan});
    if (!adapter) {
      s->error = adapter.error().message();
      return s;
    }
    AdapterInfo info = adapter->info();
    auto device = std::move(*adapter).request_device("grazeling-test", DeviceRequest{});
    if (!device) {
      s->error = device.error().message();
      return s;
    }
    s->gpu = new TestGpu{std::move(*instance), std::move(info), std::move(*device)};
    return s;
  }();
  return *slot;
}

inline TestGpu* test_gpu() { return test_gpu_slot().gpu; }
inline const std::string& test_gpu_error() { return test_gpu_slot().error; }

}  // namespace grazeling_render::gpu::test_support
