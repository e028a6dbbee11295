/*
 * Feeds PowerSessionState hand-made events and checks both the flags and the answer that decides
 * whether PowerChanged is queued. Each test starts from a default state, connected and unlocked,
 * and its steps build on one another, so their order matters.
 */
#include "app/win/host/power_session.h"

#include <gtest/gtest.h>

namespace grazeling::win::host {
namespace {

TEST(PowerSessionState, DisplayAndSaverSettings) {
  PowerSessionState state;
  // Four-byte records are little-endian 32-bit values; on_short has a single byte and takes the
  // shorter path.
  const std::uint8_t off[] = {0, 0, 0, 0}, dimmed[] = {2, 0, 0, 0}, on_short[] = {1};
  EXPECT_TRUE(state.on_power_broadcast(kPbtPowerSettingChange, PowerSetting::ConsoleDisplayState, off));
  EXPECT_TRUE(state.display_off);
  EXPECT_TRUE(state.on_power_broadcast(kPbtPowerSettingChange, PowerSetting::ConsoleDisplayState, dimmed))
      << "dimmed still queues PowerChanged";
  EXPECT_FALSE(state.display_off) << "dimmed counts as on";
  // Set by hand because the dimmed record has just cleared it; otherwise the next check would pass
  // even if the short record were ignored.
  state.display_off = true;
  EXPECT_TRUE(state.on_power_broadcast(kPbtPowerSettingChange, PowerSetting::ConsoleDisplayState, on_short));
  EXPECT_FALSE(state.display_off) << "a short record is read from its first byte";
  EXPECT_TRUE(state.on_power_broadcast(kPbtPowerSettingChange, PowerSetting::PowerSavingStatus, on_short));
  EXPECT_TRUE(state.energy_saver_on);

  // Here display_off is false and energy_saver_on true. The zero record sent below would flip
  // either of them if it were taken for that setting, so equality shows that Other is left alone.
  PowerSessionState before = state;
  EXPECT_FALSE(state.on_power_broadcast(kPbtPowerSettingChange, PowerSetting::ConsoleDisplayState, {}))
      << "a record of length 0 queues nothing";
  EXPECT_TRUE(state.on_power_broadcast(kPbtPowerSettingChange, PowerSetting::Other, off));
  EXPECT_EQ(state, before) << "other settings change no flag";
}

TEST(PowerSessionState, SuspendAndResume) {
  PowerSessionState state;
  EXPECT_TRUE(state.on_power_broadcast(kPbtApmSuspend));
  EXPECT_TRUE(state.suspended);
  EXPECT_TRUE(state.on_power_broadcast(10));  // another power event: queued, no flag
  EXPECT_TRUE(state.suspended);
  EXPECT_TRUE(state.on_power_broadcast(kPbtApmResumeAutomatic));
  EXPECT_FALSE(state.suspended);
}

TEST(PowerSessionState, SessionChangesQueueOnlyWhenAFlagChanges) {
  PowerSessionState state;
  EXPECT_TRUE(state.on_session_change(7));
  EXPECT_TRUE(state.session_locked);
  EXPECT_FALSE(state.on_session_change(7)) << "a lock while locked queues nothing";
  EXPECT_TRUE(state.on_session_change(8));
  EXPECT_FALSE(state.on_session_change(1)) << "already connected";
  // Code 4 clears the same flag that code 1 would set: console and remote connections share
  // session_connected.
  EXPECT_TRUE(state.on_session_change(4));
  EXPECT_FALSE(state.session_connected);
  EXPECT_TRUE(state.on_session_change(3));
  EXPECT_FALSE(state.on_session_change(5)) << "other codes are ignored";
}

}  // namespace
}  // namespace grazeling::win::host
