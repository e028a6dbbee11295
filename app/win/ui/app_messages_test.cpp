/*
 * Tests the window message decoders with literal values on both sides of their limits, such as the
 * largest hand-over and the first one too large, and with input they must refuse.
 */
#include "app/win/ui/app_messages.h"

#include <gtest/gtest.h>

namespace grazeling::win::ui {
namespace {

TEST(AppMessagesTest, HandoverRecord) {
  const std::string bytes128(128, 'a');
  const std::string bytes129(129, 'a');
  // 0xC3 opens a two-byte sequence, but 0x28 is not a continuation byte, so this is not valid
  // UTF-8.
  const std::string invalid = "\xC3\x28";
  EXPECT_EQ(handover_text(true, kHandoverTag, 128, bytes128.data()), bytes128);
  EXPECT_EQ(handover_text(true, kHandoverTag, 129, bytes129.data()), std::nullopt);
  // The value is one below kHandoverTag.
  EXPECT_EQ(handover_text(true, 0x47524159, 5, "hello"), std::nullopt) << "wrong tag";
  EXPECT_EQ(handover_text(false, kHandoverTag, 5, "hello"), std::nullopt) << "no record";
  EXPECT_EQ(handover_text(true, kHandoverTag, 5, nullptr), std::nullopt) << "null data";
  EXPECT_EQ(handover_text(true, kHandoverTag, 2, invalid.data()), std::nullopt);
  // An empty text is a valid hand-over and differs from nothing, provided the pointer is not null.
  EXPECT_EQ(handover_text(true, kHandoverTag, 0, ""), "");
}

TEST(AppMessagesTest, DisplayPowerSetting) {
  auto other = kConsoleDisplayState;
  // One flipped bit is enough to make this a different setting.
  other[0] ^= 1;
  EXPECT_EQ(display_on_from_setting(kConsoleDisplayState, 4, 0), false);
  EXPECT_EQ(display_on_from_setting(kConsoleDisplayState, 4, 1), true);
  EXPECT_EQ(display_on_from_setting(kConsoleDisplayState, 4, 2), true) << "dimmed is on";
  // Without data the first byte means nothing, so its 0 must not be taken for a display that is
  // off.
  EXPECT_EQ(display_on_from_setting(kConsoleDisplayState, 0, 0), std::nullopt);
  EXPECT_EQ(display_on_from_setting(other, 4, 0), std::nullopt);
}

TEST(AppMessagesTest, TrayCallbacks) {
  EXPECT_EQ(tray_action(0x400), TrayAction::OpenWindow);
  EXPECT_EQ(tray_action(0x401), TrayAction::OpenWindow) << "NIN_KEYSELECT acts as a click";
  EXPECT_EQ(tray_action(0x405), TrayAction::OpenWindow);
  EXPECT_EQ(tray_action(0x7B), TrayAction::ShowMenu);
  EXPECT_EQ(tray_action(0x00010400), TrayAction::OpenWindow) << "only the low word counts";
  EXPECT_EQ(tray_action(0x200), TrayAction::None);
  // The low word 0x0014 is 20; the high word 0xFFF6 is 65526 - 65536 = -10.
  EXPECT_EQ(signed_point(0xFFF6'0014), (ScreenPoint{20, -10}));
  EXPECT_EQ(signed_point(0x0001'FFFF), (ScreenPoint{-1, 1}));
}

TEST(AppMessagesTest, RingPhase) {
  EXPECT_EQ(ring_phase(0), 0);
  EXPECT_EQ(ring_phase(1), 1);
  EXPECT_EQ(ring_phase(2), 2);
  EXPECT_EQ(ring_phase(3), 0);
}

}  // namespace
}  // namespace grazeling::win::ui
