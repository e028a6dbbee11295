#pragma once
// The system's ICU calendar, looked up once per process: five entry points, all or none.
#include <cstdint>
#include <optional>
#include <string>

namespace grazeling::win::ui {

struct IcuCalendar {
  using UCalendar = void;
  using GetDefaultTimeZone = std::int32_t(__cdecl*)(char16_t* result, std::int32_t capacity,
                                                    int* status);
  using Open = UCalendar*(__cdecl*)(const char16_t* zone, std::int32_t length,
                                    const char* locale, int type, int* status);
  using SetMillis = void(__cdecl*)(UCalendar* calendar, double millis, int* status);
  using Get = std::int32_t(__cdecl*)(const UCalendar* calendar, int field, int* status);
  using Close = void(__cdecl*)(UCalendar* calendar);

  GetDefaultTimeZone get_default_time_zone = nullptr;
  Open open = nullptr;
  SetMillis set_millis = nullptr;
  Get get = nullptr;
  Close close = nullptr;
};

// "icu.dll", else "icuin.dll"; nothing when a library or one of the names is missing.
const std::optional<IcuCalendar>& icu_calendar();

// ICU's default zone when it is available and its answer is taken.
std::optional<std::string> icu_default_time_zone();

}  // namespace grazeling::win::ui
