#pragma once
// The tray menu on the screen: built from the state, tracked at the icon, its choice run.
#include "app/win/ui/app_messages.h"
#include "app/win/ui/tray_menu.h"

namespace grazeling::win::ui {

// The members' local times through the system's ICU calendar; none while ICU is absent.
class IcuZoneClock final : public ZoneClock {
 public:
  std::optional<HourMinute> local_time(std::string_view zone, double now_ms) override;
};

void show_tray_menu(ScreenPoint anchor);

}  // namespace grazeling::win::ui
