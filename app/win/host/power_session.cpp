/*
 * Folds power broadcasts and session change codes into the flags of PowerSessionState. Both
 * handlers tell the caller whether to queue PowerChanged, but a handled broadcast answers true
 * even if no flag moved, whereas a session change must alter one.
 */
#include "app/win/host/power_session.h"

#include <cstring>

namespace grazeling::win::host {

bool PowerSessionState::on_power_broadcast(std::uint32_t event, PowerSetting setting,
                                           std::span<const std::uint8_t> data) {
  switch (event) {
    case kPbtApmSuspend: suspended = true; break;
    case kPbtApmResumeAutomatic: suspended = false; break;
    case kPbtPowerSettingChange: {
      if (data.empty()) return false;
      std::uint32_t value = data[0];
      // A record of 1 to 3 bytes counts by its first byte; a longer one by its first 32 bits, so
      // {0, 1, 0, 0} reads as 256, not 0.
      if (data.size() >= 4) std::memcpy(&value, data.data(), 4);
      // The display state is 0 off, 1 on, 2 dimmed: dimmed counts as on.
      if (setting == PowerSetting::ConsoleDisplayState) display_off = value == 0;
      if (setting == PowerSetting::PowerSavingStatus) energy_saver_on = value != 0;
      break;
    }
    default: break;
  }
  return true;
}

bool PowerSessionState::on_session_change(std::uint32_t code) {
  bool* flag = nullptr;
  bool value = false;
  switch (code) {
    case 1:  // console connect
    case 3:  // remote connect
      flag = &session_connected, value = true;
      break;
    case 2:  // console disconnect
    case 4:  // remote disconnect
      flag = &session_connected, value = false;
      break;
    case 7: flag = &session_locked, value = true; break;   // lock
    case 8: flag = &session_locked, value = false; break;  // unlock
    default: return false;
  }
  // Unknown codes have returned by now, so flag points at a member.
  if (*flag == value) return false;
  *flag = value;
  return true;
}

}  // namespace grazeling::win::host
