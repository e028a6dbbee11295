/*
 * Checks the parts of the desktop set-up that need no real GPU: warning lines built from hand-made
 * attempts, the early return for a null window, the two handlers, and the choice of scene. The
 * handlers are called directly, with a counting poster and a log capture to show what each call
 * caused. The poster's counts add up through the handler test, so its steps depend on their order.
 */
#include "app/win/host/scene_glue.h"

#include <gtest/gtest.h>

#include "app/testing/fake_environment.h"
#include "app/win/host/testing/counting_poster.h"
#include "core/log_capture.h"

namespace grazeling::win::host {
namespace {

using grazeling_render::GpuAttempt;
using grazeling_render::GpuAttemptStep;

// The fixed vendor and description come back through driver() and driver_details(), which is why
// the expected lines read "mesa Mesa 25" after the adapter's name.
GpuAttempt attempt(gpu::Backend backend, GpuAttemptStep step, std::string outcome = "",
                   std::string name = "") {
  GpuAttempt a;
  a.backend = backend;
  a.step = step;
  a.outcome = std::move(outcome);
  a.adapter = name;
  a.info.name = name;
  a.info.vendor = "mesa";
  a.info.description = "Mesa 25";
  a.info.backend = backend;
  return a;
}

TEST(DesktopGpuWarnings, SayWhatEachBackEndLacked) {
  using gpu::Backend;
  struct Case {
    const char* name;
    std::vector<GpuAttempt> attempts;
    bool software;
    std::vector<std::string> lines;
  };
  // In the last case Dx12 gives just its outcome, with no "no usable" line. Vulkan's adapter a
  // gives the HWND line, and b, being Ok and last, adds nothing: two lines in all.
  const Case cases[] = {
      {"no Direct3D 12 adapter, then a Vulkan one",
       {attempt(Backend::Dx12, GpuAttemptStep::NoAdapter, "no adapter"),
        attempt(Backend::Vulkan, GpuAttemptStep::Ok, "ok", "llvmpipe")},
       true,
       {"no usable desktop adapter for Dx12, software=true"}},
      {"an adapter that cannot present, then none left",
       {attempt(Backend::Vulkan, GpuAttemptStep::CannotPresent, "cannot present", "gpu0")},
       false,
       {"Vulkan gpu0 mesa Mesa 25: unsupported HWND",
        "no usable desktop adapter for Vulkan, software=false"}},
      {"a software adapter passed over without GRAZELING_WARP",
       {attempt(Backend::Vulkan, GpuAttemptStep::PassedOver, "passed over", "llvmpipe")},
       false,
       {"no usable desktop adapter for Vulkan, software=false"}},
      {"a back end without a test surface is skipped",
       {attempt(Backend::Dx12, GpuAttemptStep::NoTestSurface, "cannot create test surface: bad"),
        attempt(Backend::Vulkan, GpuAttemptStep::CannotPresent, "cannot present", "a"),
        attempt(Backend::Vulkan, GpuAttemptStep::Ok, "ok", "b")},
       false,
       {"Dx12: cannot create test surface: bad", "Vulkan a mesa Mesa 25: unsupported HWND"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(desktop_gpu_warnings(c.attempts, c.software), c.lines) << c.name;
  }
}

TEST(DesktopGpu, ANullWindowGivesNone) {
  env::FakeEnvironment environment;
  environment.set("GRAZELING_WARP", "");
  auto poster = std::make_shared<CountingPoster>();
  // A value-initialized NativeWindow has a null hwnd, so the call returns before it reads the
  // environment or opens a device.
  EXPECT_EQ(create_desktop_gpu(gpu::NativeWindow{}, environment, poster), nullptr);
}

TEST(DesktopGpuHandlers, ALostDevicePostsToTheWindowAndErrorsAreLogged) {
  grazeling_core::log::ScopedLogCapture capture;
  auto poster = std::make_shared<CountingPoster>();
  // The address of a local serves as a window handle, since the handler merely passes it on to the
  // poster.
  int window = 0;
  auto lost = device_lost_handler(&window, poster);
  lost(gpu::GpuError{gpu::GpuErrorKind::DeviceLost, "driver reset"});
  ASSERT_EQ(poster->posted().size(), 1u);
  EXPECT_EQ(poster->posted()[0].window, &window);
  EXPECT_EQ(poster->posted()[0].message, WM_GPU_DEVICE_LOST);
  EXPECT_TRUE(capture.contains(
      "ERROR grazeling::win::host::scene_glue: GPU device lost (Unknown): driver reset"));

  // A refused post still counts as an attempt, so the count goes from 1 to 2 and the handler
  // carries on without a retry.
  poster->refuse(true);
  lost(gpu::GpuError{gpu::GpuErrorKind::DeviceLost, "again"});
  EXPECT_EQ(poster->attempts(), 2);

  lost(gpu::GpuError{gpu::GpuErrorKind::DeviceDestroyed, "Device was destroyed."});
  EXPECT_EQ(poster->attempts(), 2) << "a device released by the program asks for no rebuild";
  EXPECT_TRUE(capture.contains(
      "ERROR grazeling::win::host::scene_glue: GPU device lost (Destroyed): Device was destroyed."));

  gpu_error_handler()(gpu::GpuError{gpu::GpuErrorKind::Validation, "bad texture"});
  EXPECT_TRUE(capture.contains("GPU error: " +
                               gpu::GpuError{gpu::GpuErrorKind::Validation, "bad texture"}.message()));
  // Still 2: an uncaptured error is logged but posts nothing.
  EXPECT_EQ(poster->attempts(), 2);
}

TEST(ScenePalette, SelectableScenesStandAndEverythingElseIsGolden) {
  using grazeling_core::scene::scene_preset;
  // "Golden" shows that ids are case-sensitive; it ends up golden because it matches no scene, as
  // the empty id does.
  const std::pair<const char*, const char*> cases[] = {
      {"golden", "golden"},         {"first-snow", "first-snow"}, {"meadow-dusk", "meadow-dusk"},
      {"snow-dusk", "snow-dusk"},   {"day", "golden"},            {"", "golden"},
      {"Golden", "golden"},
  };
  for (auto [id, expected] : cases) {
    EXPECT_EQ(scene_palette(id), scene_preset(expected)) << id;
    // The id is checked as well, because the comparison above would also hold if both lookups fell
    // back to the same preset.
    EXPECT_EQ(scene_palette(id).id, expected) << id;
  }
  // "day" has a preset of its own, so its golden result above comes from the check against the
  // offered scenes, not from a failed lookup.
  EXPECT_NE(scene_palette("day"), scene_preset("day"));
}

}  // namespace
}  // namespace grazeling::win::host
