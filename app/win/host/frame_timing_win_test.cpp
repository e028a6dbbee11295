#include <windows.h>
#include <dwmapi.h>

#include <gtest/gtest.h>

#include "app/win/host/frame_timing.h"

namespace grazeling::win::host {
namespace {

// Wine reports a refresh rate of 0 Hz: the default period must stay.
TEST(FrameTimingOnWindows, AZeroRefreshPeriodKeepsOneSixtieth) {
  DWM_TIMING_INFO info{};
  info.cbSize = sizeof(info);
  bool reported = SUCCEEDED(::DwmGetCompositionTimingInfo(nullptr, &info));
  FrameTiming timing;
  refresh_timing(timing, 3.0);
  EXPECT_DOUBLE_EQ(timing.read_at, 3.0);
  if (!reported || info.qpcRefreshPeriod == 0) {
    EXPECT_DOUBLE_EQ(timing.period, 1.0 / 60.0);
    EXPECT_DOUBLE_EQ(timing.vblank, 0.0);
  } else {
    EXPECT_GE(timing.period, 0.002);
    EXPECT_LE(timing.period, 0.05);
  }
}

}  // namespace
}  // namespace grazeling::win::host
