/*
 * Sends mouse messages to real proxy windows and checks the host events that come out, then tests
 * the desktop lookup and the cursors. SendMessageW runs the window procedure before it returns, so
 * the events can be taken right after. The event queue outlives a test, which is why the proxy
 * tests empty it at the end, and the stroke tests at the start too.
 */
#include "app/win/host/proxy_win.h"

#include <gtest/gtest.h>

#include "app/win/host/cursors_win.h"
#include "app/win/host/events.h"
#include "core/win/testing/test_window.h"

namespace grazeling::win::host {
namespace {

using grazeling_core::win::testing::TestWindow;

LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

// The index is the event's place in the HostEvent variant; in the lists below 0 is GrabDown, 1
// GrabMove, 2 GrabUp and 3 GrabLost.
std::vector<std::size_t> kinds(const std::vector<HostEvent>& events) {
  std::vector<std::size_t> out;
  for (const HostEvent& e : events) out.push_back(e.index());
  return out;
}

TEST(ProxyOnWindows, APressMoveAndReleaseGiveGrabDownMoveUp) {
  take_host_events();
  HWND proxy = create_proxy_window(nullptr);
  ASSERT_NE(proxy, nullptr);
  ::SetWindowPos(proxy, nullptr, 100, 50, 40, 40, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  ::SendMessageW(proxy, WM_LBUTTONDOWN, MK_LBUTTON, at(5, 6));
  EXPECT_EQ(captured_proxy(), proxy);
  ::SendMessageW(proxy, WM_MOUSEMOVE, MK_LBUTTON, at(-30, 7));  // outside: the capture holds
  ::SendMessageW(proxy, WM_LBUTTONUP, 0, at(-40, 8));
  auto events = take_host_events();
  EXPECT_EQ(kinds(events), (std::vector<std::size_t>{0, 1, 2}));
  ASSERT_EQ(events.size(), 3u);
  // The popup has no border, so its client area starts at 100, 50, and adding 5, 6 gives 105, 56.
  // The release at -40, 8 lies outside and gives 60, 58.
  EXPECT_EQ(std::get<event::GrabDown>(events[0]).point, (ScreenPoint{105, 56}));
  EXPECT_TRUE(std::get<event::GrabMove>(events[1]).captured);
  EXPECT_EQ(std::get<event::GrabUp>(events[2]).point, (ScreenPoint{60, 58}));
  EXPECT_EQ(captured_proxy(), nullptr);
  ::DestroyWindow(proxy);
  auto destroyed = take_host_events();
  ASSERT_EQ(destroyed.size(), 1u);
  EXPECT_EQ(std::get<event::WindowDestroyed>(destroyed[0]).window, proxy);
}

TEST(ProxyOnWindows, ACaptureTakenByAnotherWindowGivesGrabLostAndNoGrabUp) {
  take_host_events();
  HWND proxy = create_proxy_window(nullptr);
  ASSERT_NE(proxy, nullptr);
  TestWindow other(20, 20);
  ::SendMessageW(proxy, WM_LBUTTONDOWN, MK_LBUTTON, at(1, 1));
  ::SetCapture(other.hwnd());
  ::SendMessageW(proxy, WM_LBUTTONUP, 0, at(1, 1));
  // SetCapture on the other window sends WM_CAPTURECHANGED to the proxy, which clears captured;
  // the button up that follows finds nothing to end.
  auto events = take_host_events();
  EXPECT_EQ(kinds(events), (std::vector<std::size_t>{0, 3}));
  ::ReleaseCapture();
  ::DestroyWindow(proxy);
  take_host_events();
}

TEST(ProxyOnWindows, TheDesktopAndOwnOverlaysCountAsDesktop) {
  TestWindow desktop(200, 200);
  ::SetWindowPos(desktop.hwnd(), HWND_TOP, 0, 0, 200, 200, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  DesktopAttachment attachment;
  attachment.progman = desktop.hwnd();
  attachment.icons_host = desktop.hwnd();
  attachment.parent = desktop.hwnd();
  const std::uint32_t self = ::GetCurrentProcessId();
  // The handles in the attachment are compared before process and class, so an ordinary test
  // window passes as the desktop.
  EXPECT_TRUE(desktop_under_point(self, 50, 50, &attachment));
  EXPECT_FALSE(desktop_under_point(self, 50, 50, nullptr));

  HWND proxy = create_proxy_window(nullptr);
  ::SetWindowPos(proxy, HWND_TOPMOST, 20, 20, 30, 30, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  // The proxy covers 20 to 50 both ways and is not in the attachment, so it counts through its
  // process and class name.
  EXPECT_TRUE(desktop_under_point(self, 30, 30, &attachment)) << "over an own proxy";
  TestWindow own_other(60, 60);
  ::SetWindowPos(own_other.hwnd(), HWND_TOPMOST, 100, 100, 60, 60, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  EXPECT_FALSE(desktop_under_point(self, 120, 120, &attachment)) << "an ordinary window";
  // With a different process id the same window is refused before its class name is read.
  EXPECT_FALSE(desktop_under_point(self + 1, 120, 120, &attachment))
      << "a window of another process";
  ::DestroyWindow(proxy);
  take_host_events();
}

TEST(CursorsOnWindows, HandsAreBuiltOnceWithTheirHotSpot) {
  HCURSOR hover = hover_cursor();
  ASSERT_NE(hover, nullptr);
  // The second call returns the same handle, so callers share one cursor.
  EXPECT_EQ(hover_cursor(), hover);
  EXPECT_NE(grab_cursor(), hover);
  // GetIconInfo makes new bitmaps that the caller must delete, hence the clean-up at the end.
  ICONINFO info{};
  ASSERT_TRUE(::GetIconInfo(grab_cursor(), &info));
  // The size depends on the system DPI, so the expected hot spot is worked out rather than fixed.
  int size = cursor_size(::GetSystemMetricsForDpi(SM_CXCURSOR, ::GetDpiForSystem()));
  HotSpot expected = hand_hot_spot(size);
  EXPECT_EQ(static_cast<int>(info.xHotspot), expected.x);
  EXPECT_EQ(static_cast<int>(info.yHotspot), expected.y);
  EXPECT_FALSE(info.fIcon);
  if (info.hbmColor) ::DeleteObject(info.hbmColor);
  if (info.hbmMask) ::DeleteObject(info.hbmMask);
}

}  // namespace
}  // namespace grazeling::win::host
