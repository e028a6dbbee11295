/*
 * Runs surfaces on real windows with the test device, from creation through capabilities and
 * configuration to presented frames. One test goes around Surface and calls Dawn's function table
 * directly, to check that the library and the header agree on a struct's layout. The others go
 * through the public interface and check the frame's size, its pixels, the kind of error for a
 * refused configuration and the handling of view formats. Each test opens its own window and stops
 * early if there is no test device.
 */
#include "render/gpu/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/win/testing/test_window.h"
#include "render/gpu/dawn.h"
#include "render/gpu/gpu_test_device.h"
#include "render/gpu/state.h"

namespace grazeling_render::gpu {
namespace {

using grazeling_core::win::testing::TestWindow;
using test_support::TestGpu;
using test_support::test_gpu;
using test_support::test_gpu_error;

NativeWindow native(const TestWindow& window) {
  // With a null name GetModuleHandleW returns the handle of the process's executable. It adds no
  // reference, so there is nothing to free.
  return NativeWindow{window.hwnd(), ::GetModuleHandleW(nullptr)};
}

template <class T>
bool listed(const std::vector<T>& items, T item) {
  return std::ranges::find(items, item) != items.end();
}

// The binary must fill the header's capabilities record and nothing past it: the bytes after
// it keep their marker, and every count is plausible.
TEST(SurfaceOnWindow, TheBinaryFillsTheHeadersCapabilitiesRecord) {
  TestGpu* gpu = test_gpu();
  ASSERT_NE(gpu, nullptr) << test_gpu_error();
  TestWindow window(64, 48);
  auto surface = gpu->instance.create_surface(native(window));
  ASSERT_TRUE(surface.has_value()) << surface.error().message();
  ASSERT_TRUE(surface->supported_by(gpu->device));

  detail::InstanceState& instance = *gpu->instance.state();
  WGPUSurfaceSourceWindowsHWND source = WGPU_SURFACE_SOURCE_WINDOWS_HWND_INIT;
  source.hwnd = window.hwnd();
  source.hinstance = ::GetModuleHandleW(nullptr);
  WGPUSurfaceDescriptor desc = WGPU_SURFACE_DESCRIPTOR_INIT;
  desc.nextInChain = &source.chain;
  // Direct calls need the lock that Surface otherwise takes itself. It comes after supported_by,
  // which locks on its own, and is declared after surface, so it is released before the destructor
  // of surface locks.
  detail::Lock lock(instance.mutex);
  WGPUSurface raw = instance.procs->InstanceCreateSurface(instance.instance, &desc);
  ASSERT_NE(raw, nullptr);
  // An array of bytes needs no alignment, so after begins right where caps ends. A library built
  // with a larger record would write into it.
  struct Padded {
    WGPUSurfaceCapabilities caps;
    unsigned char after[64];
  } padded;
  std::memset(&padded, 0xab, sizeof(padded));
  // The fill turned this pointer into 0xab bytes, and Dawn would follow it as a chain. It has to
  // be null before the call.
  padded.caps.nextInChain = nullptr;
  ASSERT_EQ(instance.procs->SurfaceGetCapabilities(raw, gpu->device.state()->adapter, &padded.caps),
            WGPUStatus_Success);
  for (unsigned char byte : padded.after) ASSERT_EQ(byte, 0xab);
  EXPECT_GT(padded.caps.formatCount, 0u);
  // The upper bounds also catch a count that was never written: one still made of 0xab bytes is
  // far above 64.
  EXPECT_LT(padded.caps.formatCount, 64u);
  EXPECT_GE(padded.caps.presentModeCount, 1u);
  // PresentMode has four enumerators, and CompositeAlphaMode, checked below, has five.
  EXPECT_LE(padded.caps.presentModeCount, 4u);
  EXPECT_GE(padded.caps.alphaModeCount, 1u);
  EXPECT_LE(padded.caps.alphaModeCount, 5u);
  EXPECT_NE(padded.caps.usages & WGPUTextureUsage_RenderAttachment, 0u);
  // No Surface owns these, so the arrays and the handle are given back by hand, the arrays first.
  instance.procs->SurfaceCapabilitiesFreeMembers(padded.caps);
  instance.procs->SurfaceRelease(raw);
}

TEST(SurfaceOnWindow, ListsTranslatedFormatsConfiguresAndPresentsThreeFrames) {
  TestGpu* gpu = test_gpu();
  ASSERT_NE(gpu, nullptr) << test_gpu_error();
  TestWindow window(64, 48);
  auto surface = gpu->instance.create_surface(native(window));
  ASSERT_TRUE(surface.has_value()) << surface.error().message();
  auto caps = surface->capabilities(gpu->device);
  ASSERT_TRUE(caps.has_value());
  EXPECT_TRUE(listed(caps->formats, TextureFormat::Bgra8Unorm)) << debug_text(*caps);
  EXPECT_TRUE(listed(caps->present_modes, PresentMode::Fifo)) << debug_text(*caps);
  EXPECT_TRUE(has(caps->usages, TextureUsage::RenderAttachment)) << debug_text(*caps);

  SurfaceConfiguration config;
  // CopySrc is there for read_texture, which copies out of the frame; drawing alone needs only
  // RenderAttachment.
  config.usage = TextureUsage::RenderAttachment | TextureUsage::CopySrc;
  config.format = TextureFormat::Bgra8Unorm;
  // Differs from the 64 by 48 window and is not square, so a frame that took the window's size or
  // swapped width and height would fail the checks below.
  config.width = 40;
  config.height = 24;
  // Takes a mode the surface lists, since the default, Opaque, need not be among them.
  config.alpha_mode = caps->alpha_modes.front();
  auto configured = surface->configure(gpu->device, config);
  ASSERT_TRUE(configured.has_value()) << configured.error().message();

  for (int frame = 0; frame < 3; ++frame) {
    SurfaceTexture current = surface->current_texture(gpu->device);
    // Stricter than current_texture, which also hands out a texture for Suboptimal.
    ASSERT_EQ(current.status, SurfaceTextureStatus::Good) << surface_status_name(current.status);
    ASSERT_TRUE(current.texture);
    // The width and height arrive where the header puts them.
    EXPECT_EQ(current.texture.width(), 40u);
    EXPECT_EQ(current.texture.height(), 24u);
    EXPECT_EQ(current.texture.format(), TextureFormat::Bgra8Unorm);
    auto view = current.texture.create_view("surface frame");
    ASSERT_TRUE(view.has_value()) << view.error().message();
    CommandEncoder encoder = gpu->device.create_command_encoder("surface frame");
    RenderPass pass = encoder.begin_render_pass(
        "surface frame", RenderPassDesc{{ColorAttachment{&*view, nullptr, LoadOp::Clear,
                                                         StoreOp::Store, Color{1, 0, 0, 1}}}});
    pass.end();
    auto commands = encoder.finish("surface frame");
    ASSERT_TRUE(commands.has_value()) << commands.error().message();
    ASSERT_TRUE(gpu->device.queue().submit(std::move(*commands)).has_value());
    // The pixels must be read before present, which gives the frame back to the surface.
    auto pixels = read_texture(gpu->device, current.texture);
    ASSERT_TRUE(pixels.has_value()) << pixels.error().message();
    // 40 * 24 * 4 = 3840 bytes, so the rows come back without padding between them.
    ASSERT_EQ(pixels->size(), 40u * 24u * 4u);
    // Blue, green, red, alpha.
    EXPECT_EQ(std::to_integer<int>((*pixels)[0]), 0);
    // The clear colour is red, 1, 0, 0, 1. In BGRA order its first texel reads 0, 0, 255, 255, so
    // red is at index 2; an RGBA order would put 255 at index 0.
    EXPECT_EQ(std::to_integer<int>((*pixels)[2]), 255);
    EXPECT_EQ(std::to_integer<int>((*pixels)[3]), 255);
    surface->present();
  }
}

TEST(SurfaceOnWindow, AConfigurationTheSurfaceRefusesComesBackAsAValidationError) {
  TestGpu* gpu = test_gpu();
  ASSERT_NE(gpu, nullptr) << test_gpu_error();
  TestWindow window(32, 32);
  auto surface = gpu->instance.create_surface(native(window));
  ASSERT_TRUE(surface.has_value());
  SurfaceConfiguration config;
  config.format = TextureFormat::Rgba16Float;
  // Equal to the window's size, which leaves the format as the reason to refuse.
  config.width = 32;
  config.height = 32;
  auto configured = surface->configure(gpu->device, config);
  ASSERT_FALSE(configured.has_value());
  EXPECT_EQ(configured.error().kind, GpuErrorKind::Validation) << configured.error().message();
}

// The frames of a surface at its window's size do not carry a view format, though Dawn takes
// it in the configuration; kSurfaceViewFormats must say so.
TEST(SurfaceOnWindow, FramesAtTheWindowsSizeCarryNoViewFormat) {
  TestGpu* gpu = test_gpu();
  ASSERT_NE(gpu, nullptr) << test_gpu_error();
  TestWindow window(32, 32);
  auto surface = gpu->instance.create_surface(native(window));
  ASSERT_TRUE(surface.has_value());
  auto caps = surface->capabilities(gpu->device);
  ASSERT_TRUE(caps.has_value());
  SurfaceConfiguration config;
  config.format = TextureFormat::Bgra8Unorm;
  config.view_formats = {TextureFormat::Bgra8UnormSrgb};
  // Must equal the window's size: Dawn blits frames of another size, and those do allow the view.
  config.width = 32;
  config.height = 32;
  config.alpha_mode = caps->alpha_modes.front();
  auto configured = surface->configure(gpu->device, config);
  ASSERT_TRUE(configured.has_value()) << configured.error().message();
  SurfaceTexture current = surface->current_texture(gpu->device);
  ASSERT_TRUE(current.texture);
  TextureViewDesc srgb;
  srgb.format = TextureFormat::Bgra8UnormSrgb;
  // With the constant false, this expects create_view to fail. If Dawn starts to accept the view,
  // the test fails and the constant has to be looked at again.
  EXPECT_EQ(current.texture.create_view("srgb view", srgb).has_value(), kSurfaceViewFormats);
  surface->present();
}

}  // namespace
}  // namespace grazeling_render::gpu
