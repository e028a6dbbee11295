/*
 * Checks the Windows helpers against the real clipboard and clocks, so it needs a desktop session
 * and replaces what the clipboard held.
 */
#include "app/win/ui/ui_utilities_win.h"

#include <gtest/gtest.h>

#include "core/win/testing/test_window.h"

namespace grazeling::win::ui {
namespace {

TEST(UiUtilitiesWinTest, ToWideEndsWithOneZero) {
  const auto wide = to_wide("a😀");
  // U+1F600 less 0x10000 is 0xF600: its top ten bits, 0x3D, give 0xD83D and its low ten, 0x200,
  // give 0xDE00.
  EXPECT_EQ(wide, (std::wstring{L'a', 0xD83D, 0xDE00, L'\0'}));
}

TEST(UiUtilitiesWinTest, ClipboardHoldsTextOutsideTheBmpAsSurrogatePairs) {
  grazeling_core::win::testing::TestWindow window(64, 64, false);
  ASSERT_TRUE(copy_to_clipboard(window.hwnd(), "sheep 🐑"));
  ASSERT_TRUE(OpenClipboard(window.hwnd()));
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(data, nullptr);
  const auto* text = static_cast<const wchar_t*>(GlobalLock(data));
  ASSERT_NE(text, nullptr);
  // Copied before unlocking, since emptying the clipboard frees the memory.
  const std::wstring held(text);
  GlobalUnlock(data);
  EmptyClipboard();
  CloseClipboard();
  EXPECT_EQ(held, (std::wstring{L's', L'h', L'e', L'e', L'p', L' ', 0xD83D, 0xDC11}));
}

TEST(UiUtilitiesWinTest, ClocksRead) {
  const double first = now_seconds();
  EXPECT_GT(first, 0.0);
  EXPECT_GE(now_seconds(), first);
  // The last input of a fresh session is some time in the past, never a wrapped huge value.
  EXPECT_LT(idle_seconds(), 100u * 24u * 3600u);
}

}  // namespace
}  // namespace grazeling::win::ui
