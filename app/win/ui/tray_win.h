#pragma once
// The notification-area icon: added sized for the window's DPI, its tooltip and balloons, its
// removal, and popup menus built from menu descriptions. UI thread only.
#include <windows.h>

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "app/win/ui/tray.h"
#include "app/win/ui/tray_menu_item.h"

namespace grazeling::win::ui {

// {6F1E2B7A-59D4-4C8E-9A3B-2D7C1E0F4A61}
inline constexpr GUID kTrayGuid = {
    0x6f1e2b7a, 0x59d4, 0x4c8e, {0x9a, 0x3b, 0x2d, 0x7c, 0x1e, 0x0f, 0x4a, 0x61}};

// (Re)creates the icon's image and adds it; an icon left by an earlier process is removed
// first, so there is never a second one.
void add_tray_icon(TrayIcon& tray);
// Rewrites the tooltip: "Grazeling", a line feed and the status line.
void set_tray_tooltip(const TrayIcon& tray, std::string_view status_line);
bool show_balloon(const TrayIcon& tray, std::string_view title, std::string_view text);
void remove_tray_icon(TrayIcon& tray);

// The popup menu for the items; `commands` receives each item's command (id 1000 + index).
std::expected<HMENU, DWORD> build_popup_menu(const std::vector<TrayMenuItem>& items,
                                             std::vector<std::uint32_t>& commands);

}  // namespace grazeling::win::ui
