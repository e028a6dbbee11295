/*
 * Tests the opening of the GPU in two layers. The ordering and filtering functions are checked on
 * plain values, with no device; the rest call open_gpu_context and read the context and the trail
 * of attempts it returns. Those calls set warp, so the ones that expect a context need a software
 * Vulkan adapter on the machine.
 */
#include "render/gpu_setup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/log_capture.h"

namespace grazeling_render {
namespace {

using gpu::Backend;
using gpu::BackendSet;

TEST(GpuSetup, BackEndsAreTriedDirect3D12FirstThenVulkan) {
  EXPECT_EQ(backend_attempt_order(BackendSet::primary()),
            (std::vector<Backend>{Backend::Dx12, Backend::Vulkan}));
  EXPECT_EQ(backend_attempt_order(BackendSet{Backend::Vulkan}), (std::vector<Backend>{Backend::Vulkan}));
  EXPECT_TRUE(backend_attempt_order(BackendSet{Backend::Metal}).empty());
}

TEST(GpuSetup, SoftwareAdaptersOnlyWithWarpAndThenOnlyThem) {
  EXPECT_TRUE(adapter_allowed(gpu::AdapterType::DiscreteGpu, false));
  EXPECT_TRUE(adapter_allowed(gpu::AdapterType::IntegratedGpu, false));
  EXPECT_FALSE(adapter_allowed(gpu::AdapterType::Cpu, false));
  EXPECT_TRUE(adapter_allowed(gpu::AdapterType::Cpu, true));
  // With warp set, hardware is refused outright and not kept as a second choice.
  EXPECT_FALSE(adapter_allowed(gpu::AdapterType::DiscreteGpu, true));
}

TEST(GpuSetup, AdaptersAreOrderedIntegratedDiscreteOtherCpuKeepingDawnsOrderWithinAClass) {
  using gpu::AdapterType;
  EXPECT_EQ(adapter_class(AdapterType::IntegratedGpu), 0);
  EXPECT_EQ(adapter_class(AdapterType::DiscreteGpu), 1);
  EXPECT_EQ(adapter_class(AdapterType::Other), 2);
  EXPECT_EQ(adapter_class(AdapterType::Cpu), 3);

  using Named = std::pair<AdapterType, const char*>;
  // The classes arrive as 3, 1, 2, 0, 1, 3, 0 and must leave as 0, 0, 1, 1, 2, 3, 3. Each doubled
  // class has its "a" before its "b", so a sort that is not stable could show up as a swapped
  // pair.
  std::vector<Named> adapters = {
      {AdapterType::Cpu, "cpu a"},        {AdapterType::DiscreteGpu, "discrete a"},
      {AdapterType::Other, "other"},      {AdapterType::IntegratedGpu, "integrated a"},
      {AdapterType::DiscreteGpu, "discrete b"}, {AdapterType::Cpu, "cpu b"},
      {AdapterType::IntegratedGpu, "integrated b"},
  };
  sort_by_adapter_class(adapters, [](const Named& n) { return n.first; });
  std::vector<std::string> order;
  for (const Named& n : adapters) order.push_back(n.second);
  EXPECT_EQ(order, (std::vector<std::string>{"integrated a", "integrated b", "discrete a",
                                             "discrete b", "other", "cpu a", "cpu b"}));
}

TEST(GpuSetup, AFailedPreparationSkipsTheBackEnd) {
  GpuSetupChecks checks;
  // Stays 0 only if the failed preparation leaves the back end before its adapters are put to
  // can_present.
  int adapters_asked = 0;
  checks.prepare = [](const gpu::Instance&) -> std::expected<void, std::string> {
    return std::unexpected("no window");
  };
  checks.can_present = [&](const gpu::Instance&, const gpu::Adapter&) {
    ++adapters_asked;
    return true;
  };
  GpuSetup setup = open_gpu_context(BackendSet{Backend::Vulkan}, /*warp=*/true, checks);
  EXPECT_EQ(setup.context, nullptr);
  // Stops the test here on a wrong size, because the lines below index the first attempt.
  ASSERT_EQ(setup.attempts.size(), 1u);
  EXPECT_EQ(setup.attempts[0].step, GpuAttemptStep::NoTestSurface);
  EXPECT_EQ(setup.attempts[0].outcome, "cannot create test surface: no window");
  EXPECT_EQ(adapters_asked, 0);
}

// Direct3D 12 has no adapter here (under Wine it lacks dxil.dll; natively it does not exist),
// so the program must fall back to Vulkan.
TEST(GpuSetup, FallsBackFromDirect3D12ToVulkanAndLogsTheAdapter) {
  // Has to exist before the context is opened, as the adapter line is logged inside
  // GpuContext::create.
  grazeling_core::log::ScopedLogCapture capture;
  // Vulkan is named first on purpose: the set's order must not matter.
  GpuSetup setup = open_gpu_context(BackendSet{Backend::Vulkan, Backend::Dx12}, /*warp=*/true);
  ASSERT_NE(setup.context, nullptr);
  // One record at least from Direct3D 12 and the final "ok" from Vulkan; hardware adapters passed
  // over in between may add more.
  ASSERT_GE(setup.attempts.size(), 2u);
  EXPECT_EQ(setup.attempts.front().backend, Backend::Dx12);
  EXPECT_NE(setup.attempts.front().outcome, "ok");
  EXPECT_EQ(setup.attempts.back().backend, Backend::Vulkan);
  EXPECT_EQ(setup.attempts.back().outcome, "ok");

  GpuContext& context = *setup.context;
  EXPECT_EQ(context.adapter().backend, Backend::Vulkan);
  EXPECT_EQ(context.adapter().type, gpu::AdapterType::Cpu);
  EXPECT_EQ(context.device().label(), "grazeling");
  EXPECT_TRUE(capture.contains("INFO  grazeling_render::gpu: GPU: " + context.adapter().name +
                               " (Vulkan, Cpu)"))
      << (capture.lines().empty() ? "" : capture.lines().front());
}

TEST(GpuSetup, MetalAloneMakesNoContextHere) {
  GpuSetup setup = open_gpu_context(BackendSet{Backend::Metal}, /*warp=*/true);
  EXPECT_EQ(setup.context, nullptr);
  // Metal is not in the attempt order, so the loop never runs and not even a failed instance is
  // recorded.
  EXPECT_TRUE(setup.attempts.empty());
}

TEST(GpuSetup, AdaptersThatCannotPresentArePassedOver) {
  GpuSetupChecks checks;
  checks.can_present = [](const gpu::Instance&, const gpu::Adapter&) { return false; };
  GpuSetup setup = open_gpu_context(BackendSet{Backend::Vulkan}, /*warp=*/true, checks);
  EXPECT_EQ(setup.context, nullptr);
  ASSERT_FALSE(setup.attempts.empty());
  // Software adapters sort last, so this holds even when hardware adapters were recorded as
  // "passed over" before them.
  EXPECT_EQ(setup.attempts.back().outcome, "cannot present");
}

TEST(GpuSetup, TheTexturesMayBeAsLargeAsTheAdapterAllows) {
  GpuSetup setup = open_gpu_context(BackendSet{Backend::Vulkan}, /*warp=*/true);
  ASSERT_NE(setup.context, nullptr);
  // 8192 is the WebGPU default for this limit; a larger value shows that the adapter's own limit
  // reached the device.
  EXPECT_GT(setup.context->device().limits().max_texture_dimension_2d, 8192u);
}

TEST(GpuSetup, TheCollieSheetIsMadeOnceEvenWhenTwoThreadsAsk) {
  GpuSetup setup = open_gpu_context(BackendSet{Backend::Vulkan}, /*warp=*/true);
  ASSERT_NE(setup.context, nullptr);
  // Atomic because the maker may run on either thread.
  std::atomic<int> made{0};
  const CollieSheet* seen[2] = {};
  auto ask = [&](int i) {
    seen[i] = &setup.context->collie_sheet([&] {
      made++;
      // Keeps the first maker busy long enough for the other thread to arrive while the sheet is
      // unfinished, which is the case under test.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return CollieSheet{};
    });
  };
  std::thread a(ask, 0);
  std::thread b(ask, 1);
  // Both joins come before seen is read: its slots are plain pointers, each written by one thread.
  a.join();
  b.join();
  EXPECT_EQ(made.load(), 1);
  // Equal addresses mean one stored sheet, not two equal ones.
  EXPECT_EQ(seen[0], seen[1]);
}

}  // namespace
}  // namespace grazeling_render
