/*
 * Runs the instance, adapter and device code against a real Dawn on a machine that must offer a
 * software Vulkan adapter. Tests that need only some device share the one from test_gpu(), which
 * lives for the whole program, so a handler set on it must be taken off again. Tests about back
 * ends, adapters, limits or release build their own instance. Errors are checked on both routes:
 * as returned values, and as uncaptured reports that go to a handler or the log.
 */
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "core/log_capture.h"
#include "render/gpu/gpu_test_device.h"
#include "render/gpu/state.h"

namespace grazeling_render::gpu {
namespace {

TEST(GpuDevice, OpensOnVulkanAndReportsACpuAdapter) {
  test_support::TestGpu* gpu = test_support::test_gpu();
  // A null device means the shared setup failed; the slot's error text says at which step, and the
  // ASSERT ends the test before the pointer is used.
  ASSERT_NE(gpu, nullptr) << test_support::test_gpu_error();
  EXPECT_EQ(gpu->info.type, AdapterType::Cpu);
  EXPECT_EQ(adapter_type_name(gpu->info.type), "Cpu");
  EXPECT_EQ(gpu->info.backend, Backend::Vulkan);
  EXPECT_FALSE(gpu->info.name.empty());
  EXPECT_FALSE(gpu->device.is_lost());
}

TEST(GpuDevice, AdapterOutsideTheInstanceBackendsIsRefused) {
  auto instance = Instance::create(BackendSet{Backend::Vulkan});
  ASSERT_TRUE(instance.has_value()) << instance.error().message();
  // Only Vulkan is in the set, so request_adapter refuses before it asks Dawn anything, and the
  // message is the kind's text plus the back end's name.
  auto adapter = instance->request_adapter(AdapterRequest{Backend::Dx12});
  ASSERT_FALSE(adapter.has_value());
  EXPECT_EQ(adapter.error().kind, GpuErrorKind::BackendNotEnabled);
  EXPECT_EQ(adapter.error().message(), "GPU back end not enabled: Dx12");
}

TEST(GpuDevice, BackendWithoutAdaptersIsAnError) {
  auto instance = Instance::create(BackendSet{Backend::Metal});
  ASSERT_TRUE(instance.has_value()) << instance.error().message();
  // Metal is in the set here, so the request gets past the set check and it is Dawn that finds
  // nothing. That is why the kind is NoAdapter and not BackendNotEnabled.
  auto adapter = instance->request_adapter(AdapterRequest{Backend::Metal});
  ASSERT_FALSE(adapter.has_value());
  EXPECT_EQ(adapter.error().kind, GpuErrorKind::NoAdapter);
  // Enumeration skips failed requests, so having no adapter gives an empty list and not an error.
  EXPECT_TRUE(instance->enumerate_adapters().empty());
}

TEST(GpuDevice, EnumerationListsEachVulkanAdapterOnce) {
  auto instance = Instance::create(BackendSet{Backend::Vulkan});
  ASSERT_TRUE(instance.has_value()) << instance.error().message();
  std::vector<Adapter> adapters = instance->enumerate_adapters();
  ASSERT_FALSE(adapters.empty());
  std::set<std::tuple<std::uint32_t, std::uint32_t, std::string>> seen;
  bool cpu = false;
  for (const Adapter& a : adapters) {
    EXPECT_EQ(a.info().backend, Backend::Vulkan);
    // insert().second is false for a key already present. The key leaves out the adapter type,
    // which enumeration does compare, so two entries differing in type alone would fail here.
    EXPECT_TRUE(seen.insert({a.info().vendor_id, a.info().device_id, a.info().name}).second);
    cpu = cpu || a.info().type == AdapterType::Cpu;
  }
  EXPECT_TRUE(cpu);
}

TEST(GpuDevice, RequestedTextureLimitsAreTheAdaptersOwn) {
  auto instance = Instance::create(BackendSet{Backend::Vulkan});
  ASSERT_TRUE(instance.has_value());
  auto adapter = instance->request_adapter(AdapterRequest{Backend::Vulkan});
  ASSERT_TRUE(adapter.has_value()) << adapter.error().message();
  DeviceLimits own = adapter->limits();
  ASSERT_GT(own.max_texture_dimension_2d, 8192u);  // above the standard's default
  DeviceRequest request;
  request.max_texture_dimension_1d = own.max_texture_dimension_1d;
  request.max_texture_dimension_2d = own.max_texture_dimension_2d;
  request.max_texture_dimension_3d = own.max_texture_dimension_3d;
  // request_device can only be called on an rvalue and empties the adapter, which is why the
  // limits were read into own beforehand.
  auto device = std::move(*adapter).request_device("limits", request);
  ASSERT_TRUE(device.has_value()) << device.error().message();
  DeviceLimits got = device->limits();
  EXPECT_EQ(got.max_texture_dimension_1d, own.max_texture_dimension_1d);
  EXPECT_EQ(got.max_texture_dimension_2d, own.max_texture_dimension_2d);
  EXPECT_EQ(got.max_texture_dimension_3d, own.max_texture_dimension_3d);
  // Limits not asked for stay at the standard's defaults.
  EXPECT_EQ(got.min_uniform_buffer_offset_alignment, 256u);
}

TEST(GpuDevice, ReleasingADeviceTellsItsLostHandlerItWasDestroyed) {
  auto instance = Instance::create(BackendSet{Backend::Vulkan});
  ASSERT_TRUE(instance.has_value());
  auto adapter = instance->request_adapter(AdapterRequest{Backend::Vulkan});
  ASSERT_TRUE(adapter.has_value()) << adapter.error().message();
  auto device = std::move(*adapter).request_device("destroyed", DeviceRequest{});
  ASSERT_TRUE(device.has_value()) << device.error().message();
  // The handler holds its own reference to the vector, so the vector exists for as long as the
  // handler does, whenever the callback runs.
  auto seen = std::make_shared<std::vector<GpuError>>();
  device->set_lost_handler([seen](const GpuError& e) { seen->push_back(e); });
  { Device gone = std::move(*device); }
  // The inner block destroyed the device's last owner, and the report must already have arrived,
  // with no poll in between. Exactly one is expected, with the kind for a release and not for a
  // loss.
  ASSERT_EQ(seen->size(), 1u);
  EXPECT_EQ((*seen)[0].kind, GpuErrorKind::DeviceDestroyed);
}

TEST(GpuDevice, UncapturedErrorsReachTheHandler) {
  test_support::TestGpu* gpu = test_support::test_gpu();
  ASSERT_NE(gpu, nullptr) << test_support::test_gpu_error();
  std::vector<GpuError> seen;
  // The handler refers to a local vector while the device outlives the test, so it is removed
  // below before seen goes out of scope.
  gpu->device.set_error_handler([&](const GpuError& e) { seen.push_back(e); });
  auto buffer = gpu->device.create_buffer("write target", BufferDesc{16, BufferUsage::CopyDst});
  ASSERT_TRUE(buffer.has_value());
  // A write that is not a multiple of 4 bytes is refused outside any error capture.
  std::byte three[3] = {};
  gpu->device.queue().write_buffer(*buffer, 0, three);
  // Gives Dawn a chance to deliver the error before the handler is taken off.
  gpu->device.poll();
  gpu->device.set_error_handler(nullptr);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, GpuErrorKind::Validation);
  // The label given at creation must appear in Dawn's text, so that a report can be traced to its
  // buffer.
  EXPECT_NE(seen[0].detail.find("write target"), std::string::npos) << seen[0].detail;
}

TEST(GpuDevice, UncapturedErrorsWithoutAHandlerAreLoggedAsWarnings) {
  test_support::TestGpu* gpu = test_support::test_gpu();
  ASSERT_NE(gpu, nullptr) << test_support::test_gpu_error();
  auto buffer = gpu->device.create_buffer("unhandled", BufferDesc{16, BufferUsage::CopyDst});
  ASSERT_TRUE(buffer.has_value());
  // Starts after the buffer is made, so only lines logged by the write and the poll are counted.
  grazeling_core::log::ScopedLogCapture capture;
  std::byte three[3] = {};
  gpu->device.queue().write_buffer(*buffer, 0, three);
  gpu->device.poll();
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_TRUE(capture.contains("WARN  grazeling_render::gpu: GPU validation error: ")) << capture.lines()[0];
  EXPECT_TRUE(capture.contains("unhandled")) << capture.lines()[0];
}

// Like map(), the mapped range reads kWholeSize as "to the end of the buffer".
TEST(GpuDevice, MappedRangeToTheEndIsTheRestOfTheBuffer) {
  test_support::TestGpu* gpu = test_support::test_gpu();
  ASSERT_NE(gpu, nullptr) << test_support::test_gpu_error();
  auto buffer = gpu->device.create_buffer(
      "whole map", BufferDesc{64, BufferUsage::MapWrite | BufferUsage::CopySrc, true});
  ASSERT_TRUE(buffer.has_value()) << buffer.error().message();
  // The buffer is created already mapped, so no map() call is needed. With 64 bytes, offset 0
  // leaves 64 and offset 16 leaves 48.
  EXPECT_EQ(buffer->mapped_range(0, kWholeSize).size(), 64u);
  EXPECT_EQ(buffer->mapped_range(16, kWholeSize).size(), 48u);
  EXPECT_EQ(buffer->const_mapped_range(16, kWholeSize).size(), 48u);
  buffer->unmap();
}

TEST(GpuDevice, AMapWithALimitMapsAndAWaitGivesUpAtItsDeadline) {
  test_support::TestGpu* gpu = test_support::test_gpu();
  ASSERT_NE(gpu, nullptr) << test_support::test_gpu_error();
  auto buffer = gpu->device.create_buffer(
      "limited map", BufferDesc{64, BufferUsage::MapRead | BufferUsage::CopyDst});
  ASSERT_TRUE(buffer.has_value()) << buffer.error().message();
  const auto mapped = buffer->map(MapMode::Read, 0, kWholeSize, std::chrono::milliseconds(1000));
  // The streamed text is evaluated only when the check fails, so error() is not called on a
  // successful result.
  EXPECT_TRUE(mapped.has_value()) << mapped.error().message();
  EXPECT_EQ(buffer->const_mapped_range(0, kWholeSize).size(), 64u);
  buffer->unmap();

  // An answer that never comes: the wait ends at its deadline instead of hanging.
  auto procs = dawn::procs();
  ASSERT_TRUE(procs.has_value()) << procs.error().message();
  // Built by hand, since wait_until belongs to the internal state and is not reached through
  // Instance.
  detail::InstanceState instance;
  instance.procs = *procs;
  instance.instance = instance.procs->CreateInstance(nullptr);
  ASSERT_NE(instance.instance, nullptr);
  const std::atomic<bool> never{false};
  const auto start = std::chrono::steady_clock::now();
  // Nothing sets never, so only the deadline 50 ms after start can end this wait; the next check
  // proves it did not end early.
  EXPECT_FALSE(instance.wait_until(never, start + std::chrono::milliseconds(50)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  const std::atomic<bool> answered{true};
  // The deadline start has already passed, yet the result is true: a flag that is set wins over an
  // expired deadline.
  EXPECT_TRUE(instance.wait_until(answered, start));
}

TEST(GpuDevice, CreationErrorsAreValuesQuotingTheLabel) {
  test_support::TestGpu* gpu = test_support::test_gpu();
  ASSERT_NE(gpu, nullptr) << test_support::test_gpu_error();
  // Mapping for reading cannot be combined with uniform use.
  auto buffer = gpu->device.create_buffer(
      "bad buffer", BufferDesc{64, BufferUsage::MapRead | BufferUsage::Uniform});
  // The error comes back from the call itself, so no handler or poll is involved, unlike the
  // refused writes above.
  ASSERT_FALSE(buffer.has_value());
  EXPECT_EQ(buffer.error().kind, GpuErrorKind::Validation);
  EXPECT_NE(buffer.error().detail.find("bad buffer"), std::string::npos) << buffer.error().detail;
}

}  // namespace
}  // namespace grazeling_render::gpu
