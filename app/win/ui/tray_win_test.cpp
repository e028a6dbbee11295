/*
 * Works against the real system: builds a popup menu and reads it back item by item, and puts an
 * icon in the notification area, changes, re-adds and removes it. The helpers read menu items by
 * position and ask the shell whether the icon's GUID is known. The icon test therefore needs a
 * running taskbar.
 */
#include "app/win/ui/tray_win.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <string>

#include "core/win/testing/test_window.h"

namespace grazeling::win::ui {
namespace {

using grazeling_core::win::testing::TestWindow;

// TRUE selects the item by position, which also reaches entries that share id 0. The buffer holds
// 127 characters and the ending zero.
std::wstring item_text(HMENU menu, UINT position) {
  wchar_t buffer[128] = {};
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_STRING;
  info.dwTypeData = buffer;
  info.cch = 128;
  EXPECT_TRUE(GetMenuItemInfoW(menu, position, TRUE, &info));
  return buffer;
}

MENUITEMINFOW item_info(HMENU menu, UINT position) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU;
  EXPECT_TRUE(GetMenuItemInfoW(menu, position, TRUE, &info));
  return info;
}

TEST(TrayWinTest, PopupMenuReadBack) {
  std::vector<TrayMenuItem> items;
  TrayMenuItem::Submenu sub{"Mood", {}};
  sub.children.push_back({TrayMenuItem::Item{"Calm", 17, 2}});
  // The word is code 17 with argument 1 in its second byte, 0x0111. Menu ids are separate from
  // these words, so this item still gets id 1001.
  sub.children.push_back({TrayMenuItem::Item{"Happy", 17 | (1 << 8), 0}});
  items.push_back({std::move(sub)});
  items.push_back({TrayMenuItem::Label{"Ann", true}});
  items.push_back({TrayMenuItem::Separator{}});
  items.push_back({TrayMenuItem::Item{"Tom & Jerry", 9, 1}});
  std::vector<std::uint32_t> commands;
  const auto menu = build_popup_menu(items, commands);
  ASSERT_TRUE(menu);
  EXPECT_EQ(commands, (std::vector<std::uint32_t>{17, 17 | (1 << 8), 9}));
  // Only the top level is counted: the submenu, the label, the separator and the last item.
  ASSERT_EQ(GetMenuItemCount(*menu), 4);

  const auto popup = item_info(*menu, 0);
  ASSERT_NE(popup.hSubMenu, nullptr);
  EXPECT_EQ(item_text(*menu, 0), L"Mood");
  const auto calm = item_info(popup.hSubMenu, 0);
  EXPECT_EQ(calm.wID, 1000u);
  EXPECT_TRUE(calm.fType & MFT_RADIOCHECK);
  EXPECT_TRUE(calm.fState & MFS_CHECKED);
  const auto happy = item_info(popup.hSubMenu, 1);
  EXPECT_EQ(happy.wID, 1001u);
  EXPECT_FALSE(happy.fState & MFS_CHECKED);

  const auto label = item_info(*menu, 1);
  EXPECT_EQ(label.wID, 0u);
  EXPECT_TRUE(label.fState & MFS_GRAYED);
  EXPECT_EQ(item_text(*menu, 1), L"\u25CF  Ann");
  EXPECT_TRUE(item_info(*menu, 2).fType & MFT_SEPARATOR);
  const auto tom = item_info(*menu, 3);
  // The two items inside the submenu took 1000 and 1001, as ids run depth first across levels.
  EXPECT_EQ(tom.wID, 1002u);
  EXPECT_TRUE(tom.fState & MFS_CHECKED);
  EXPECT_FALSE(tom.fType & MFT_RADIOCHECK);
  // The system keeps the text as it was given; the doubled ampersand becomes a single one only
  // when the menu is drawn.
  EXPECT_EQ(item_text(*menu, 3), L"Tom && Jerry");
  DestroyMenu(*menu);
}

// A probe for the icon: the shell accepts a change only for an icon it knows, so the result tells
// whether the GUID is registered. It overwrites the tooltip with its own text.
bool modify_by_guid(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window;
  data.uID = kTrayIconId;
  data.uFlags = NIF_GUID | NIF_TIP;
  data.guidItem = kTrayGuid;
  wcscpy(data.szTip, L"probe");
  return Shell_NotifyIconW(NIM_MODIFY, &data);
}

TEST(TrayWinTest, AddModifyReAddAndRemove) {
  TestWindow window(16, 16, false);
  TrayIcon tray;
  tray.window = window.hwnd();
  add_tray_icon(tray);
  ASSERT_TRUE(tray.added);
  EXPECT_TRUE(tray.owns_icon);
  ICONINFO info{};
  // GetIconInfo hands out new bitmaps that the caller must delete, which happens after the width
  // is read.
  ASSERT_TRUE(GetIconInfo(static_cast<HICON>(tray.icon.get()), &info));
  BITMAP bitmap{};
  // A black and white icon has no colour bitmap, so the mask serves for the width instead.
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
  EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(SM_CXSMICON));
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);

  set_tray_tooltip(tray, "Out grazing");
  EXPECT_TRUE(modify_by_guid(window.hwnd())) << "modified by its GUID";
  EXPECT_TRUE(show_balloon(tray, "Title", "Text"));

  // A weak reference doesn't keep the image alive, so it can show that the second add dropped the
  // last owner.
  const std::weak_ptr<void> first = tray.icon;
  add_tray_icon(tray);  // the taskbar came back
  EXPECT_TRUE(tray.added);
  EXPECT_TRUE(first.expired()) << "the old image is destroyed";
  EXPECT_TRUE(modify_by_guid(window.hwnd()));

  remove_tray_icon(tray);
  EXPECT_FALSE(tray.added);
  EXPECT_FALSE(tray.icon);
  EXPECT_FALSE(modify_by_guid(window.hwnd())) << "no icon is left behind";
}

}  // namespace
}  // namespace grazeling::win::ui
