/*
 * Runs the desktop set-up against real windows and real drivers, under Wine with llvmpipe as the
 * Vulkan adapter. The tests steer it through a fake environment and judge it by the context
 * returned and the captured log lines. The last one goes on to configure, present and resize a
 * surface with the context it got. The results depend on the machine: a hardware Vulkan adapter or
 * a working Direct3D 12 would change them.
 */
#include "app/win/host/scene_glue.h"

#include <gtest/gtest.h>

#include "app/presentation/presentation.h"
#include "app/testing/fake_environment.h"
#include "app/win/host/testing/counting_poster.h"
#include "core/log_capture.h"
#include "core/win/testing/test_window.h"

namespace grazeling::win::host {
namespace {

using grazeling_core::log::ScopedLogCapture;
using grazeling_core::win::testing::TestWindow;

gpu::NativeWindow native(const TestWindow& window) {
  return {window.hwnd(), ::GetModuleHandleW(nullptr)};
}

// Gives the number of lines when the text is absent, so a caller must compare the result with
// lines().size() before it relies on the order.
std::size_t line_index(const ScopedLogCapture& capture, std::string_view text) {
  auto lines = capture.lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return i;
  }
  return lines.size();
}

TEST(DesktopGpuOnWine, WarpOpensVulkanOnTheSoftwareAdapterAfterDirect3D12Fails) {
  // The empty value must act like "1", because the set-up asks whether the variable exists and not
  // what it holds.
  for (const char* warp : {"1", ""}) {
    // A new capture for each round keeps the lines of the first from satisfying the checks of the
    // second.
    ScopedLogCapture capture;
    TestWindow window(64, 64);
    env::FakeEnvironment environment;
    environment.set("GRAZELING_WARP", warp);
    auto context = create_desktop_gpu(native(window), environment,
                                      std::make_shared<CountingPoster>());
    ASSERT_NE(context, nullptr) << "GRAZELING_WARP=\"" << warp << "\"";
    EXPECT_EQ(context->adapter().backend, gpu::Backend::Vulkan);
    EXPECT_EQ(context->adapter().type, gpu::AdapterType::Cpu);
    EXPECT_NE(context->adapter().name.find("llvmpipe"), std::string::npos);
    std::size_t dx12 = line_index(capture, "WARN  grazeling::win::host::scene_glue: no usable "
                                           "desktop adapter for Dx12, software=true");
    std::size_t taken = line_index(capture, "INFO  grazeling::win::host::scene_glue: GPU: "
                                            "AdapterInfo { name: \"llvmpipe");
    EXPECT_LT(dx12, capture.lines().size());
    EXPECT_LT(taken, capture.lines().size());
    // Warnings about back ends passed over are logged before the adapter taken. The two checks
    // above are needed first: a missing Dx12 line would fail there, and a missing "GPU:" line
    // would otherwise pass this one.
    EXPECT_LT(dx12, taken);
  }
}

TEST(DesktopGpuOnWine, WithoutWarpTheSoftwareAdapterIsNeverTaken) {
  ScopedLogCapture capture;
  TestWindow window(64, 64);
  env::FakeEnvironment environment;
  // With GRAZELING_WARP unset, software is false and llvmpipe is passed over; as no other adapter
  // passes, the result is null.
  EXPECT_EQ(create_desktop_gpu(native(window), environment, std::make_shared<CountingPoster>()),
            nullptr);
  EXPECT_TRUE(capture.contains("no usable desktop adapter for Vulkan, software=false"));
}

TEST(DesktopGpuOnWine, VulkanAloneMakesNoDirect3D12Attempt) {
  ScopedLogCapture capture;
  TestWindow window(64, 64);
  env::FakeEnvironment environment;
  environment.set("GRAZELING_WARP", "1").set("GRAZELING_BACKEND", "vulkan");
  auto context =
      create_desktop_gpu(native(window), environment, std::make_shared<CountingPoster>());
  ASSERT_NE(context, nullptr);
  // Both kinds of warning carry the back end's name, so a Dx12 attempt that failed would show up
  // in one of these lines.
  for (const std::string& line : capture.lines()) EXPECT_EQ(line.find("Dx12"), std::string::npos) << line;
}

TEST(DesktopGpuOnWine, ANullWindowGivesNone) {
  env::FakeEnvironment environment;
  environment.set("GRAZELING_WARP", "1");
  EXPECT_EQ(create_desktop_gpu(gpu::NativeWindow{nullptr, ::GetModuleHandleW(nullptr)},
                               environment, std::make_shared<CountingPoster>()),
            nullptr);
}

TEST(DesktopGpuOnWine, AWallpaperSurfaceConfiguresPresentsAndResizes) {
  TestWindow window(96, 64);
  env::FakeEnvironment environment;
  environment.set("GRAZELING_WARP", "1").set("GRAZELING_BACKEND", "vulkan");
  auto context =
      create_desktop_gpu(native(window), environment, std::make_shared<CountingPoster>());
  ASSERT_NE(context, nullptr);
  // The set-up has already released its own test surface, so this one has the window to itself.
  auto surface = context->instance().create_surface(native(window));
  ASSERT_TRUE(surface.has_value());
  using presentation::SurfaceRole;
  auto config = presentation::configure_surface(*context, *surface, SurfaceRole::Wallpaper, 96, 64);
  ASSERT_TRUE(config.has_value()) << config.error();
  // Whichever way the format was chosen, the meadow is drawn as sRGB.
  gpu::TextureFormat drawn = config->view_formats.empty() ? config->format : config->view_formats[0];
  EXPECT_TRUE(drawn == gpu::TextureFormat::Bgra8UnormSrgb ||
              drawn == gpu::TextureFormat::Rgba8UnormSrgb);
  gpu::SurfaceTexture frame = surface->current_texture(context->device());
  ASSERT_EQ(frame.status, gpu::SurfaceTextureStatus::Good);
  surface->present();

  // A copy, because reconfigure_surface updates the configuration it is given: the width goes from
  // 96 to 48 here.
  gpu::SurfaceConfiguration stored = *config;
  EXPECT_TRUE(presentation::reconfigure_surface(*context, *surface, SurfaceRole::Wallpaper, stored,
                                                48, 32));
  EXPECT_EQ(stored.width, 48u);
  frame = surface->current_texture(context->device());
  ASSERT_EQ(frame.status, gpu::SurfaceTextureStatus::Good);
  // The texture itself is measured too, which shows that the surface changed and not just the
  // stored numbers.
  EXPECT_EQ(frame.texture.width(), 48u);
  surface->present();

  // Capturing starts only now, so the warning found below must come from the refused resize.
  ScopedLogCapture capture;
  EXPECT_FALSE(presentation::reconfigure_surface(*context, *surface, SurfaceRole::Wallpaper, stored,
                                                 0, 32));
  // A zero width is refused before the stored configuration changes, so it still holds the 48 of
  // the last good resize.
  EXPECT_EQ(stored.width, 48u);
  EXPECT_TRUE(capture.contains("WARN  grazeling::presentation: invalid surface size: Wallpaper (0, 32), "));
}

}  // namespace
}  // namespace grazeling::win::host
