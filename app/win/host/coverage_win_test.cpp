/*
 * Runs the system readers on real windows and on the test process itself. Windows are created,
 * restyled and read again, to show both what a record holds and where reading stops early. The
 * last test also takes a CPU sample and the Windows version, where values that depend on the
 * machine are checked only by bounds or presence.
 */
#include "app/win/host/coverage_win.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/win/host/ci_win.h"
#include "core/win/testing/test_window.h"

namespace grazeling::win::host {
namespace {

using grazeling_core::win::testing::TestWindow;

TEST(CoverageOnWine, WindowRecordsAreFilled) {
  TestWindow window(400, 300);
  ASSERT_NE(window.hwnd(), nullptr);
  const WindowRecord record = read_window_record(window.hwnd());
  EXPECT_TRUE(record.visible);
  EXPECT_FALSE(record.minimised);
  EXPECT_FALSE(record.tool_window);
  EXPECT_FALSE(record.layered);
  EXPECT_EQ(record.process_id, ::GetCurrentProcessId());
  EXPECT_EQ(record.class_name, u"GrazelingTestWindow");
  ASSERT_TRUE(record.rect);
  EXPECT_EQ(record.rect->right - record.rect->left, 400);
  EXPECT_EQ(record.rect->bottom - record.rect->top, 300);

  ::SetWindowLongPtrW(window.hwnd(), GWL_EXSTYLE, WS_EX_LAYERED);
  ::SetLayeredWindowAttributes(window.hwnd(), 0, 200, LWA_ALPHA);
  // A record is a snapshot, so the window has to be read again after its style changed.
  const WindowRecord layered = read_window_record(window.hwnd());
  EXPECT_TRUE(layered.layered);
  ASSERT_TRUE(layered.layered_look);
  EXPECT_TRUE(layered.layered_look->uses_alpha);
  EXPECT_EQ(layered.layered_look->alpha, 200);

  // A window that cannot cover is read no further than what rules it out.
  ::SetWindowLongPtrW(window.hwnd(), GWL_EXSTYLE, WS_EX_LAYERED | WS_EX_TOOLWINDOW);
  const WindowRecord tool = read_window_record(window.hwnd());
  EXPECT_TRUE(tool.tool_window);
  // The window is still layered, so the missing look shows that reading ended before that query.
  EXPECT_FALSE(tool.layered_look);
  EXPECT_TRUE(tool.class_name.empty());
  TestWindow hidden(400, 300, false);
  const WindowRecord unseen = read_window_record(hidden.hwnd());
  EXPECT_FALSE(unseen.visible);
  // The hidden window belongs to this process too; 0 is the default of a field that was never
  // filled.
  EXPECT_EQ(unseen.process_id, 0u);
  EXPECT_FALSE(unseen.rect);
}

TEST(CoverageOnWine, OwnWindowsNeverCoverButOthersProcessesCould) {
  TestWindow window(800, 600);
  const auto own = collect_covering_windows(120, ::GetCurrentProcessId());
  // With any other id passed as our own, the test window counts as foreign and may cover.
  const auto as_other = collect_covering_windows(120, ::GetCurrentProcessId() + 1);
  const ScreenRect rect = *read_window_record(window.hwnd()).rect;
  // The lists hold rectangles, not handles, so windows are matched by their bounds. The first
  // check needs no foreign window with the same bounds, while the second allows for one.
  EXPECT_EQ(std::ranges::count(own, rect), 0);
  EXPECT_GE(std::ranges::count(as_other, rect), 1) << "the same window, seen as another's";
}

TEST(CoverageOnWine, PowerAndCpuReadings) {
  const PowerReading power = read_power();
  // Expects the tests to run in a local session, not over remote desktop.
  EXPECT_FALSE(power.remote_session);
  MonitorSnapshot monitor;
  monitor.frames_drawn = 7;
  const std::array monitors{monitor};
  const CpuSample sample = take_cpu_sample(3.0, monitors);
  EXPECT_EQ(sample.time, 3.0);
  EXPECT_GT(sample.process_cpu, 0.0);
  // The time of one thread is part of the time of its process, so it cannot be larger.
  EXPECT_GE(sample.process_cpu, sample.thread_cpu);
  // One entry for each monitor passed in, taken from its frames_drawn.
  EXPECT_EQ(sample.frames, (std::vector<std::uint64_t>{7}));
  const nlohmann::json version = windows_version();
  EXPECT_TRUE(version.contains("build"));
  EXPECT_TRUE(version.contains("display_version"));
  EXPECT_TRUE(version.contains("product"));
  EXPECT_FALSE(version["build"].get<std::string>().empty()) << version.dump();
}

}  // namespace
}  // namespace grazeling::win::host
