/*
 * Wraps the performance counter, UTF-16 conversion, clipboard and last-input time, turning failed
 * system calls into plain return values.
 */
#include "app/win/ui/ui_utilities_win.h"

#include <cstring>

#include "app/win/ui/ui_utilities.h"
#include "core/win/wide.h"

namespace grazeling::win::ui {

double now_seconds() {
  LARGE_INTEGER frequency{}, counter{};
  // The zero test also guards the division below.
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart == 0) return 0.0;
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::wstring to_wide(std::string_view text) {
  auto wide = grazeling_core::win::wide_from_utf8(text);
  wide.push_back(L'\0');
  return wide;
}

bool copy_to_clipboard(HWND owner, std::string_view text) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  // CF_UNICODETEXT needs a terminating zero, which to_wide adds and the byte count includes.
  const auto wide = to_wide(text);
  const std::size_t bytes = wide.size() * sizeof(wchar_t);
  bool done = false;
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* target = GlobalLock(memory)) {
      std::memcpy(target, wide.data(), bytes);
      GlobalUnlock(memory);
      // On success the clipboard owns the memory.
      done = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    }
    // Reached with done false when locking or handing over failed; the block is then still ours.
    if (!done) GlobalFree(memory);
  }
  CloseClipboard();
  return done;
}

std::uint32_t idle_seconds() {
  LASTINPUTINFO info{};
  info.cbSize = sizeof(info);
  if (!GetLastInputInfo(&info)) return 0;
  // GetTickCount is used because dwTime is a 32-bit value of the same counter, so their difference
  // survives a wrap.
  return idle_seconds_between(GetTickCount(), info.dwTime);
}

}  // namespace grazeling::win::ui
