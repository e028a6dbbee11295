/*
 * Puts the icon in the notification area, changes its tooltip, shows balloons, removes it, and
 * turns a menu plan into a Win32 popup menu. The icon calls start from one common record made by
 * icon_data, with flags saying which fields count. TrayIcon carries the state between calls: the
 * window, the image and whether the icon was added. add_tray_icon must come before the tooltip and
 * balloon calls, and may be called again when the icon has to be rebuilt.
 */
#include "app/win/ui/tray_win.h"

#include <shellapi.h>

#include <algorithm>

#include "app/win/ui/app_icon.h"
#include "core/lang/environment.h"
#include "core/win/wide.h"

namespace grazeling::win::ui {

namespace {

// CreateIconFromResourceEx requires this value as the version of the icon format.
constexpr DWORD kIconResourceVersion = 0x30000;

// The GUID is always filled in, but the shell looks at it only when the flags include NIF_GUID.
NOTIFYICONDATAW icon_data(const TrayIcon& tray, UINT flags) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = static_cast<HWND>(tray.window);
  data.uID = kTrayIconId;
  data.uFlags = flags;
  data.guidItem = kTrayGuid;
  return data;
}

HICON icon_handle(const TrayIcon& tray) { return static_cast<HICON>(tray.icon.get()); }

// Copies at most N - 1 units and always ends the text with a zero. It counts units, not
// characters, so the tooltip and balloon texts are cut to whole characters before they get here.
template <std::size_t N>
void copy_units(WCHAR (&out)[N], const std::u16string& text) {
  const auto n = std::min(text.size(), N - 1);
  std::copy_n(text.data(), n, reinterpret_cast<char16_t*>(out));
  out[n] = 0;
}

std::u16string utf16(std::string_view text) { return grazeling_core::lang::utf16_from_utf8(text); }

// The window's DPI, through the per-window call where the system has it.
UINT window_dpi(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  // Looked up by name at run time, so the program still starts on a system whose user32 lacks the
  // function. The static keeps the result, null included, and the lookup happens once.
  static const auto get_dpi = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  // 0 means unknown; tray_dpi turns it into 96.
  return get_dpi ? get_dpi(window) : 0;
}

int small_icon_width(UINT dpi) {
  using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
  static const auto metrics = reinterpret_cast<GetSystemMetricsForDpiFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
  // Without the per-DPI call the system-wide width is used and the DPI has no effect.
  return metrics ? metrics(SM_CXSMICON, dpi) : GetSystemMetrics(SM_CXSMICON);
}

// Null when there is no image for the size or the system refuses it. The deleter destroys the
// handle when the last shared reference goes.
std::shared_ptr<void> make_icon(int size) {
  const auto image = app_icon_image(size);
  if (!image) return nullptr;
  HICON icon = CreateIconFromResourceEx(
      reinterpret_cast<PBYTE>(const_cast<char*>(image->data())), static_cast<DWORD>(image->size()),
      TRUE, kIconResourceVersion, size, size, LR_DEFAULTCOLOR);
  if (!icon) return nullptr;
  return std::shared_ptr<void>(icon, [](void* h) { DestroyIcon(static_cast<HICON>(h)); });
}

// Adds the planned entries in order and calls itself for submenus. An entry that can't be added is
// left out; the ids come from the plan, so the others keep theirs.
void append_entries(HMENU menu, const std::vector<PopupEntry>& entries) {
  for (const auto& entry : entries) {
    const std::wstring text = grazeling_core::win::wide_from_utf8(entry.text);
    switch (entry.kind) {
      case PopupEntry::Kind::Text: {
        if (!AppendMenuW(menu, MF_STRING | (entry.checked ? MF_CHECKED : MF_UNCHECKED),
                         entry.id, text.c_str())) {
          break;
        }
        // The radio mark is part of the item's type, so a second call sets it once the item
        // exists. FALSE makes the lookup go by id rather than by position.
        if (entry.radio) {
          MENUITEMINFOW info{};
          info.cbSize = sizeof(info);
          info.fMask = MIIM_FTYPE;
          info.fType = MFT_STRING | MFT_RADIOCHECK;
          SetMenuItemInfoW(menu, entry.id, FALSE, &info);
        }
        break;
      }
      case PopupEntry::Kind::Popup: {
        HMENU child = CreatePopupMenu();
        if (!child) break;
        append_entries(child, entry.children);
        if (!AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(child),
                         text.c_str())) {
          // A child that was attached is destroyed together with its parent; one that was not has
          // no other owner and must be freed here.
          DestroyMenu(child);
        }
        break;
      }
      case PopupEntry::Kind::Separator:
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        break;
      case PopupEntry::Kind::Greyed:
        AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, text.c_str());
        break;
    }
  }
}

}  // namespace

void add_tray_icon(TrayIcon& tray) {
  const UINT dpi = tray_dpi(window_dpi(static_cast<HWND>(tray.window)));
  const int size = small_icon_width(dpi);
  tray.icon.reset();  // an owned icon is destroyed with its last reference
  tray.owns_icon = false;
  if (auto icon = make_icon(size)) {
    tray.icon = std::move(icon);
    tray.owns_icon = true;
  }

  // A GUID belongs to one icon at a time, so an icon still registered under it has to go before
  // the add. The result is ignored, as there is often nothing to delete.
  auto stale = icon_data(tray, NIF_GUID);
  Shell_NotifyIconW(NIM_DELETE, &stale);

  auto data = icon_data(tray, NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_GUID | NIF_SHOWTIP);
  data.uCallbackMessage = WM_TRAY_CALLBACK;
  data.hIcon = icon_handle(tray);
  copy_units(data.szTip, u"Grazeling");
  tray.added = Shell_NotifyIconW(NIM_ADD, &data);
  if (!tray.added) {
    data.uFlags &= ~NIF_GUID;
    tray.added = Shell_NotifyIconW(NIM_ADD, &data);
  }

  // The version is a property of an icon already in the area, so this follows the add and is
  // repeated with each one. It decides how the callback message packs its parameters.
  auto version = icon_data(tray, NIF_GUID);
  version.uVersion = NOTIFYICON_VERSION_4;
  Shell_NotifyIconW(NIM_SETVERSION, &version);
}

void set_tray_tooltip(const TrayIcon& tray, std::string_view status_line) {
  // With version 4 behaviour the shell hides the standard tooltip unless NIF_SHOWTIP is given, so
  // each tooltip update repeats the flag.
  auto data = icon_data(tray, NIF_TIP | NIF_GUID | NIF_SHOWTIP);
  copy_units(data.szTip, tray_tooltip(status_line));
  Shell_NotifyIconW(NIM_MODIFY, &data);
}

// Returns whether the shell accepted the request, not whether the user saw the balloon.
bool show_balloon(const TrayIcon& tray, std::string_view title, std::string_view text) {
  auto data = icon_data(tray, NIF_INFO | NIF_GUID);
  copy_units(data.szInfoTitle, cut_utf16(utf16(title), kBalloonTitleUnits));
  copy_units(data.szInfo, cut_utf16(utf16(text), kBalloonTextUnits));
  // NIIF_USER takes the picture from hBalloonIcon.
  data.dwInfoFlags = NIIF_USER | NIIF_NOSOUND;
  data.hBalloonIcon = tray.owns_icon ? icon_handle(tray) : nullptr;
  return Shell_NotifyIconW(NIM_MODIFY, &data);
}

// A second call does nothing more, since the flag and the image are already cleared. The icon
// leaves the shell before its image is released.
void remove_tray_icon(TrayIcon& tray) {
  if (tray.added) {
    auto data = icon_data(tray, NIF_GUID);
    Shell_NotifyIconW(NIM_DELETE, &data);
    tray.added = false;
  }
  tray.icon.reset();
  tray.owns_icon = false;
}

// The caller owns the returned menu and must call DestroyMenu on it, which frees the submenus too.
// An error is returned only when the top menu can't be created.
std::expected<HMENU, DWORD> build_popup_menu(const std::vector<TrayMenuItem>& items,
                                             std::vector<std::uint32_t>& commands) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return std::unexpected(GetLastError());
  append_entries(menu, plan_popup_menu(items, commands));
  return menu;
}

}  // namespace grazeling::win::ui
