/*
 * Runs the monitor list and the system window tree against real windows under Wine. There is no
 * Progman there, so an ordinary test window plays the desktop parent.
 */
#include "app/win/host/desktop_win.h"

#include <gtest/gtest.h>

#include "app/win/host/monitors_win.h"
#include "core/win/testing/test_window.h"

namespace grazeling::win::host {
namespace {

TEST(MonitorsOnWindows, WineHasOnePrimaryMonitorTheSizeOfTheDisplay) {
  auto monitors = enumerate_monitors();
  ASSERT_FALSE(monitors.empty());
  EXPECT_TRUE(monitors[0].primary);
  EXPECT_GE(monitors[0].dpi, 48u);
  EXPECT_EQ(monitors[0].monitor.right - monitors[0].monitor.left, ::GetSystemMetrics(SM_CXSCREEN));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(monitors[0].device.rfind("\\\\.\\DISPLAY", 0), 0u) << monitors[0].device;
}

TEST(DesktopTreeOnWindows, PlacesAWindowAsAChildOfTheParentAtTheRectangle) {
  using grazeling_core::win::testing::TestWindow;
  TestWindow parent(300, 200);
  ::SetWindowPos(parent.hwnd(), nullptr, 100, 100, 300, 200, SWP_NOACTIVATE | SWP_NOZORDER);
  // Created hidden, so that the visibility check at the end shows that placing without `show`
  // leaves it hidden.
  TestWindow child(10, 10, /*visible=*/false);
  DesktopAttachment a;
  a.parent = parent.hwnd();
  WindowTree& tree = system_window_tree();
  ASSERT_TRUE(place_in_desktop(tree, child.hwnd(), a, {110, 120, 160, 150}, false));
  EXPECT_EQ(::GetAncestor(child.hwnd(), GA_PARENT), parent.hwnd());
  // The rectangle went in as screen coordinates and was converted to the parent's client area.
  // GetWindowRect reports screen coordinates again, so equal edges prove that the conversion used
  // the right parent.
  RECT r{};
  ::GetWindowRect(child.hwnd(), &r);
  EXPECT_EQ(r.left, 110);
  EXPECT_EQ(r.top, 120);
  EXPECT_EQ(r.right, 160);
  EXPECT_EQ(r.bottom, 150);
  EXPECT_FALSE(::IsWindowVisible(child.hwnd()));
  EXPECT_TRUE(tree.is_window(parent.hwnd()));
  EXPECT_EQ(tree.find_child(nullptr, nullptr, "Progman"), nullptr) << "Wine has no Progman";
}

}  // namespace
}  // namespace grazeling::win::host
