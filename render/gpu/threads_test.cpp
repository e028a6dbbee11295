/*
 * Uses one Device from two threads at once, to check that results and errors stay with the thread
 * that caused them. The workers only count failures in an atomic, and the main thread asserts on
 * the total after joining both. One test compares pixels and buffer bytes, the other sets failing
 * calls against succeeding ones.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "render/gpu/gpu_test_device.h"

namespace grazeling_render::gpu {
namespace {

// One worker's round: a cleared texture read back, and a buffer written and read back.
bool round_trip(Device& device, std::uint8_t thread, std::uint8_t round) {
  auto texture = device.create_texture(
      "thread target", TextureDesc{{16, 16, 1}, TextureFormat::Rgba8Unorm,
                                   TextureUsage::RenderAttachment | TextureUsage::CopySrc});
  if (!texture) return false;
  auto view = texture->create_view("thread target");
  if (!view) return false;
  // Differs by thread and round, so another thread's pixels would not match: thread 1 in round 7
  // expects 100, 7, 51, 255. The clear colour is these bytes over 255, with 0.2 * 255 = 51. A
  // thread number above 2 would wrap.
  const std::uint8_t want[4] = {static_cast<std::uint8_t>(thread * 100), round, 51, 255};
  CommandEncoder encoder = device.create_command_encoder("thread work");
  {
    RenderPass pass = encoder.begin_render_pass(
        "thread clear",
        RenderPassDesc{{ColorAttachment{&*view, nullptr, LoadOp::Clear, StoreOp::Store,
                                        Color{want[0] / 255.0, want[1] / 255.0, 0.2, 1.0}}}});
  }
  auto commands = encoder.finish("thread work");
  if (!commands || !device.queue().submit(std::move(*commands))) return false;
  auto pixels = read_texture(device, *texture);
  if (!pixels || pixels->size() != 16 * 16 * 4) return false;
  for (std::size_t i = 0; i < pixels->size(); ++i) {
    if (static_cast<std::uint8_t>((*pixels)[i]) != want[i % 4]) return false;
  }

  std::vector<std::byte> data(1024);
  // Thread 1, round 3, index 40 gives 280 + 4 = 284, which masks to 28.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::byte((i * 7 + thread + round) & 0xFF);
  auto buffer = device.create_buffer(
      "thread buffer", BufferDesc{data.size(), BufferUsage::CopyDst | BufferUsage::CopySrc});
  if (!buffer) return false;
  device.queue().write_buffer(*buffer, 0, data);
  auto back = read_buffer(device, *buffer, 0, data.size());
  return back && *back == data;
}

TEST(GpuThreads, TwoThreadsSubmittingAtOnceBothGetTheirResults) {
  test_support::TestGpu* gpu = test_support::test_gpu();
  ASSERT_NE(gpu, nullptr) << test_support::test_gpu_error();
  constexpr int kRounds = 40;
  std::atomic<int> failures{0};
  auto worker = [&](std::uint8_t thread) {
    for (int r = 0; r < kRounds; ++r) {
      if (!round_trip(gpu->device, thread, static_cast<std::uint8_t>(r))) failures++;
    }
  };
  std::thread a(worker, std::uint8_t{1});
  std::thread b(worker, std::uint8_t{2});
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_FALSE(gpu->device.is_lost());
}

// Error capture pushes and pops Dawn's error scopes; with two threads at once, each call must
// still get its own outcome and no other.
TEST(GpuThreads, ErrorsOfOneThreadNeverReachTheOther) {
  test_support::TestGpu* gpu = test_support::test_gpu();
  ASSERT_NE(gpu, nullptr) << test_support::test_gpu_error();
  constexpr int kRounds = 30;
  std::atomic<int> wrong{0};
  auto failing = [&] {
    for (int r = 0; r < kRounds; ++r) {
      // The name nope is not declared, so the shader cannot compile.
      auto module = gpu->device.create_shader_module("broken", "fn f() -> f32 { return nope; }");
      if (module || module.error().kind != GpuErrorKind::ShaderCompilation) wrong++;
      auto buffer = gpu->device.create_buffer(
          "bad", BufferDesc{64, BufferUsage::MapRead | BufferUsage::Storage});
      // MapRead may be combined only with CopyDst, so creation must fail. Finding the label in the
      // text ties the error to this very call.
      if (buffer || buffer.error().detail.find("bad") == std::string::npos) wrong++;
    }
  };
  auto succeeding = [&] {
    for (int r = 0; r < kRounds; ++r) {
      auto module = gpu->device.create_shader_module(
          "fine", "@compute @workgroup_size(1) fn main() {}\n");
      // Valid calls: a failure here would be an error that leaked from the other thread.
      if (!module) wrong++;
      auto buffer = gpu->device.create_buffer("good", BufferDesc{64, BufferUsage::Storage});
      if (!buffer) wrong++;
    }
  };
  std::thread a(failing);
  std::thread b(succeeding);
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace grazeling_render::gpu
