#pragma once
// The power and session state the listener window keeps from the system's notifications, read
// by the coverage policy.
#include <cstdint>
#include <span>

namespace grazeling::win::host {

inline constexpr std::uint32_t kPbtApmSuspend = 4;
inline constexpr std::uint32_t kPbtApmResumeAutomatic = 18;
inline constexpr std::uint32_t kPbtPowerSettingChange = 0x8013;

enum class PowerSetting : std::uint8_t { ConsoleDisplayState, PowerSavingStatus, Other };

struct PowerSessionState {
  bool display_off = false;
  bool session_connected = true;
  bool session_locked = false;
  bool energy_saver_on = false;
  bool suspended = false;

  // A power broadcast, with the setting and its data for a power-setting change. True when
  // PowerChanged is to be queued (every event except a setting record without data).
  bool on_power_broadcast(std::uint32_t event, PowerSetting setting = PowerSetting::Other,
                          std::span<const std::uint8_t> data = {});
  // A session change code. True when a flag changed (then PowerChanged is queued).
  bool on_session_change(std::uint32_t code);

  friend bool operator==(const PowerSessionState&, const PowerSessionState&) = default;
};

}  // namespace grazeling::win::host
