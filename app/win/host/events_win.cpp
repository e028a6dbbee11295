/*
 * Connects the system's WinEvent callbacks to the host event queue and reads window class names.
 * The queue and the watched window are both per thread, so the callbacks have to run on the UI
 * thread.
 */
#include "app/win/host/events_win.h"

#include "app/win/host/events.h"
#include "core/win/wide.h"

namespace grazeling::win::host {

void CALLBACK global_win_event_proc(HWINEVENTHOOK, DWORD event, HWND window, LONG object,
                                    LONG child, DWORD, DWORD) {
  if (auto queued = global_win_event(event, window, object, child)) push_host_event(*queued);
}

void CALLBACK desktop_win_event_proc(HWINEVENTHOOK, DWORD event, HWND window, LONG, LONG, DWORD,
                                     DWORD) {
  if (auto queued = desktop_win_event(event, window, watched_desktop_window())) {
    push_host_event(*queued);
  }
}

std::string window_class_name(HWND window) {
  wchar_t buffer[64] = {};
  // The buffer holds 63 characters and the terminator; a longer name arrives cut off.
  int length = ::GetClassNameW(window, buffer, 64);
  if (length <= 0) return {};
  return grazeling_core::win::utf8_from_wide_lossy(
      std::wstring_view(buffer, static_cast<std::size_t>(length)));
}

}  // namespace grazeling::win::host
