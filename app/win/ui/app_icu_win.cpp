/*
 * Binds the system's ICU calendar functions at run time and asks ICU for its default time zone.
 * The outcome of the single lookup, found or not, is kept for the life of the process, and the
 * library stays loaded so that the function pointers remain valid.
 */
#include "app/win/ui/app_icu_win.h"

#include <windows.h>

#include "app/win/ui/app_start.h"
#include "core/win/wide.h"

namespace grazeling::win::ui {

namespace {

template <class F>
bool look_up(HMODULE library, const char* name, F& out) {
  out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  return out != nullptr;
}

std::optional<IcuCalendar> load_icu() {
  HMODULE library = LoadLibraryW(L"icu.dll");
  // Tried only when icu.dll cannot be loaded, not when that library lacks one of the names.
  if (!library) library = LoadLibraryW(L"icuin.dll");
  if (!library) return std::nullopt;
  IcuCalendar icu;
  if (look_up(library, "ucal_getDefaultTimeZone", icu.get_default_time_zone) &&
      look_up(library, "ucal_open", icu.open) && look_up(library, "ucal_setMillis", icu.set_millis) &&
      look_up(library, "ucal_get", icu.get) && look_up(library, "ucal_close", icu.close)) {
    return icu;
  }
  return std::nullopt;
}

}  // namespace

const std::optional<IcuCalendar>& icu_calendar() {
  static const std::optional<IcuCalendar> icu = load_icu();
  return icu;
}

std::optional<std::string> icu_default_time_zone() {
  const auto& icu = icu_calendar();
  if (!icu) return std::nullopt;
  char16_t buffer[128] = {};
  int status = 0;
  const std::int32_t length = icu->get_default_time_zone(buffer, 128, &status);
  // ICU reports the full length needed even when the buffer is too small, so a larger value would
  // make the view run past the buffer.
  if (length < 0 || length > 127) return std::nullopt;
  const std::u16string_view zone(buffer, static_cast<std::size_t>(length));
  if (!accept_icu_zone(status, zone)) return std::nullopt;
  // wchar_t has 16 bits on Windows, so the UTF-16 units can be viewed in place.
  return grazeling_core::win::utf8_from_wide_lossy(
      std::wstring_view(reinterpret_cast<const wchar_t*>(zone.data()), zone.size()));
}

}  // namespace grazeling::win::ui
