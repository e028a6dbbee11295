/*
 * Opens the real tray menu and lets a timer close it, to show that a dismissed menu runs no
 * command, and reads a fixed instant through the ICU clock.
 */
#include "app/win/ui/tray_menu_win.h"

#include <gtest/gtest.h>

#include "app/win/ui/app_icu_win.h"
#include "app/win/ui/testing/ui_fakes.h"
#include "core/win/testing/test_window.h"

namespace grazeling::win::ui {
namespace {

using grazeling_core::win::testing::TestWindow;

bool g_timer_fired = false;

// Runs inside the menu's own message loop. The timer has no window, so the system chose its id,
// and that id is what stops it from firing again.
void CALLBACK close_menu(HWND, UINT, UINT_PTR id, DWORD) {
  g_timer_fired = true;
  KillTimer(nullptr, id);
  EndMenu();
}

class TrayMenuWinTest : public testing::UiFixture {};

TEST_F(TrayMenuWinTest, AClosedMenuRunsNothing) {
  TestWindow window(200, 100);
  with_state([&](AppState& s) { s.hwnd = window.hwnd(); });
  pasture->member = true;
  pasture->id = "me";
  pasture->rows().members = {grazeling_core::CircleMember{.id = "me", .name = "Ada"},
                             grazeling_core::CircleMember{.id = "b", .name = "Bo", .timeZone = "Asia/Tokyo"}};
  g_timer_fired = false;
  // Set before the menu opens, because show_tray_menu blocks until the menu is closed; without a
  // timer the test would hang.
  ASSERT_NE(SetTimer(nullptr, 0, 400, close_menu), 0u);
  show_tray_menu({50, 50});
  EXPECT_TRUE(g_timer_fired) << "the menu was tracked until the timer closed it";
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(passes_asked(), 0u);
  with_state([](AppState& s) { EXPECT_FALSE(s.quitting); });
}

TEST(IcuZoneClockTest, WithoutTheSystemCalendarThereIsNoLocalTime) {
  IcuZoneClock zones;
  // The instant is 00:07 UTC; Tokyo is nine hours ahead, hence 09:07.
  const auto time = zones.local_time("Asia/Tokyo", 1767139620000.0);
  if (icu_calendar()) {
    ASSERT_TRUE(time);
    EXPECT_EQ(time->hour, 9);
    EXPECT_EQ(time->minute, 7);
  } else {
    EXPECT_FALSE(time);
  }
}

}  // namespace
}  // namespace grazeling::win::ui
