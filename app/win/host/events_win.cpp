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
  int length = ::GetClassNameW(window, buffer, 64);
  if (length <= 0) return {};
  std::wstring name(buffer, static_cast<std::size_t>(length));
  for (std::size_t i = 0; i < name.size(); ++i) {
    bool high = name[i] >= 0xD800 && name[i] <= 0xDBFF;
    bool low = name[i] >= 0xDC00 && name[i] <= 0xDFFF;
    if (high && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
      ++i;
    } else if (high || low) {
      name[i] = 0xFFFD;
    }
  }
  return grazeling_core::win::utf8_from_wide(name).value_or(std::string());
}

}  // namespace grazeling::win::host
