/*
 * Checks the monitor arithmetic on hand-built MonitorInfo values, so the results don't depend on
 * the displays of the machine. The monitor helper makes the input for arrange_monitors,
 * screen_sizes and monitor_key, while the DPI, plate key and present target functions take plain
 * values. Together the cases fix the order of screens, the limit on the render size and the
 * changes that give a monitor a new key.
 */
#include "app/win/host/monitors.h"

#include <gtest/gtest.h>

namespace grazeling::win::host {
namespace {

// The handle stays null and the work area equals the monitor rectangle; a test that needs another
// work area sets it afterwards.
MonitorInfo monitor(std::string device, ScreenRect rect, bool primary = false,
                    std::uint32_t dpi = 96) {
  MonitorInfo m;
  m.device = std::move(device);
  m.monitor = rect;
  m.work = rect;
  m.primary = primary;
  m.dpi = dpi;
  return m;
}

TEST(Monitors, EmptyRectanglesGoAndThePrimaryComesFirstThenLeftThenTop) {
  // "left" and "below" share the left edge -1920, so their top edges 0 and 1080 decide. The
  // primary at 0 still precedes both, so its flag outranks position. "empty" has a height but no
  // width, and one zero side is enough to drop it.
  auto arranged = arrange_monitors({
      monitor("right", {1920, 0, 3840, 1080}),
      monitor("empty", {0, 0, 0, 1080}),
      monitor("below", {-1920, 1080, 0, 2160}),
      monitor("primary", {0, 0, 1920, 1080}, true),
      monitor("left", {-1920, 0, 0, 1080}),
  });
  std::vector<std::string> order;
  for (const MonitorInfo& m : arranged) order.push_back(m.device);
  EXPECT_EQ(order, (std::vector<std::string>{"primary", "left", "below", "right"}));
}

TEST(Monitors, DpiScaleAndRenderSize) {
  EXPECT_EQ(monitor_dpi(std::nullopt), 96u);
  EXPECT_EQ(monitor_dpi(40), 48u);
  EXPECT_EQ(monitor_dpi(144), 144u);

  struct Case {
    const char* name;
    ScreenRect rect;
    std::uint32_t dpi;
    float scale;
    std::uint32_t render_w, render_h;
  };
  // In the 5K case the long side shrinks by 3840 / 5120 = 0.75, and 2880 * 0.75 gives 2160.
  const Case cases[] = {
      {"5K renders at 3840 x 2160", {0, 0, 5120, 2880}, 96, 1.0f, 3840, 2160},
      {"1080p renders at its own size", {0, 0, 1920, 1080}, 96, 1.0f, 1920, 1080},
      {"72 DPI gives 0.75", {0, 0, 1280, 720}, 72, 0.75f, 1280, 720},
      {"48 DPI gives 0.5", {0, 0, 1280, 720}, 48, 0.5f, 1280, 720},
      {"a tall 4K monitor keeps its long side", {0, 0, 2160, 3840}, 192, 2.0f, 2160, 3840},
  };
  for (const Case& c : cases) {
    ScreenSizes s = screen_sizes(monitor("m", c.rect, true, c.dpi));
    EXPECT_FLOAT_EQ(s.scale, c.scale) << c.name;
    EXPECT_EQ(s.render_width, c.render_w) << c.name;
    EXPECT_EQ(s.render_height, c.render_h) << c.name;
    EXPECT_FLOAT_EQ(s.logical_width, (c.rect.right - c.rect.left) / c.scale) << c.name;
    // For 5K this is 3840 / 5120 = 0.75; for the tall monitor the logical width is 2160 / 2 =
    // 1080, which gives 2.
    EXPECT_FLOAT_EQ(s.pixels_per_unit, c.render_w / s.logical_width) << c.name;
  }
}

TEST(Monitors, AMovedResizedOrRescaledMonitorHasAnotherKey) {
  MonitorInfo m = monitor("\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true);
  EXPECT_EQ(monitor_key(m), "\\\\.\\DISPLAY1:0,0 1920x1080@96");
  MonitorInfo moved = m, resized = m, rescaled = m;
  moved.monitor = {10, 0, 1930, 1080};
  resized.monitor = {0, 0, 2560, 1440};
  rescaled.dpi = 120;
  for (const MonitorInfo& other : {moved, resized, rescaled}) {
    EXPECT_NE(monitor_key(other), monitor_key(m));
  }
  MonitorInfo work_changed = m;
  work_changed.work = {0, 0, 1920, 1040};
  EXPECT_EQ(monitor_key(work_changed), monitor_key(m)) << "the work area is not part of it";
}

TEST(Monitors, PlateKeyAndPresentTarget) {
  EXPECT_EQ(plate_key(2560, 1440, "golden"), "2560x1440-golden");
  EXPECT_EQ(present_target_from("HWND"), PresentTarget::Hwnd);
  EXPECT_EQ(present_target_from("hwnd"), PresentTarget::Hwnd);
  EXPECT_EQ(present_target_from("visual"), PresentTarget::Visual);
  // The leading space is not trimmed, so the value doesn't match.
  EXPECT_EQ(present_target_from(" hwnd"), PresentTarget::Visual);
  EXPECT_EQ(present_target_from(std::nullopt), PresentTarget::Visual);
}

}  // namespace
}  // namespace grazeling::win::host
