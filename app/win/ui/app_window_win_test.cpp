/*
 * Sends real messages to a real window and compares the handler calls they cause. The fixture
 * fills the table with handlers that each append a line to a log, so the tests check the calls,
 * their order and the message results together. No message loop is needed, since SendMessageW to a
 * window of the same thread runs the procedure before it returns.
 */
#include "app/win/ui/app_window_win.h"

#include <gtest/gtest.h>

#include <shellapi.h>
#include <wtsapi32.h>

#include <string>
#include <vector>

#include "app/win/ui/app_state.h"
#include "app/win/ui/tray.h"

namespace grazeling::win::ui {
namespace {

class AppWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = create_app_window(L"GrazelingAppProcedureTest");
    ASSERT_NE(window, nullptr);
    auto& h = app_window_handlers();
    // The table outlives a single test on this thread, so it is emptied first; entries not set
    // below stay empty and are skipped.
    h = {};
    h.open_main_window = [this] { log.push_back("open"); };
    h.pump_ui_events = [this] { log.push_back("pump"); };
    h.browser_sign_in = [this](std::shared_ptr<grazeling_net::account::Handoff> link) {
      log.push_back("sign in " + link->launch);
    };
    h.show_tray_menu = [this](ScreenPoint p) {
      log.push_back("menu " + std::to_string(p.x) + "," + std::to_string(p.y));
    };
    h.display = [this](bool on) { log.push_back(on ? "display on" : "display off"); };
    h.lock = [this](bool locked) { log.push_back(locked ? "locked" : "unlocked"); };
    h.end_session = [this] { log.push_back("end session"); };
    h.ring_pointer = [this](std::uint8_t phase, ScreenPoint p) {
      log.push_back("ring " + std::to_string(phase) + " " + std::to_string(p.x) + "," +
                    std::to_string(p.y));
    };
  }
  void TearDown() override {
    // The handlers capture this fixture, so they are removed before the window is destroyed, which
    // itself sends messages.
    app_window_handlers() = {};
    // Empties the cell, so that a state stored by one test does not make it look free in the next.
    app_state_cell().take();
    DestroyWindow(window);
  }
  // Builds the record as a second instance does, with the length in bytes and no terminator. With
  // null_data the length stays but the pointer is null.
  LRESULT copy_data(ULONG_PTR tag, const std::string& text, bool null_data = false) {
    COPYDATASTRUCT record{};
    record.dwData = tag;
    record.cbData = static_cast<DWORD>(text.size());
    record.lpData = null_data ? nullptr : const_cast<char*>(text.data());
    return SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
  }

  HWND window = nullptr;
  std::vector<std::string> log;
};

TEST_F(AppWindowTest, HandOverRecords) {
  const std::string launch(64, 'c');
  const std::string link = std::string(grazeling_net::account::kSigninPrefix) + launch;
  // The valid case: the prefix and 64 characters, with the right tag.
  EXPECT_EQ(copy_data(kHandoverTag, link), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"sign in " + launch}));
  log.clear();
  EXPECT_EQ(copy_data(kHandoverTag + 1, link), 0) << "wrong tag";
  EXPECT_EQ(copy_data(kHandoverTag, link, true), 0) << "null data";
  // Pads the link with x to exactly 129 bytes, whatever the length of the prefix.
  EXPECT_EQ(copy_data(kHandoverTag, link + std::string(129 - link.size(), 'x')), 0) << "129";
  EXPECT_EQ(copy_data(kHandoverTag, std::string(grazeling_net::account::kSigninPrefix) + "finish"), 0) << "not a link";
  EXPECT_EQ(SendMessageW(window, WM_COPYDATA, 0, 0), 0) << "no record";
  EXPECT_TRUE(log.empty());
}

TEST_F(AppWindowTest, PowerAndSessionMessages) {
  // The Windows struct declares a single data byte. The extra bytes behind it leave room for the
  // four that DataLength announces.
  struct {
    POWERBROADCAST_SETTING head;
    BYTE rest[3];
  } setting{};
  setting.head.PowerSetting = GUID_CONSOLE_DISPLAY_STATE;
  setting.head.DataLength = 4;
  // 0 stands for a display that is off, so this message logs "display off" and then "pump".
  setting.head.Data[0] = 0;
  EXPECT_EQ(SendMessageW(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE,
                         reinterpret_cast<LPARAM>(&setting)), 1);
  // The data still says 0, so just the GUID can be the reason that nothing is logged.
  setting.head.PowerSetting = GUID_ACDC_POWER_SOURCE;
  EXPECT_EQ(SendMessageW(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE,
                         reinterpret_cast<LPARAM>(&setting)), 1) << "another GUID";
  EXPECT_EQ(SendMessageW(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, 0), 1);
  EXPECT_EQ(SendMessageW(window, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0), 0);
  EXPECT_EQ(SendMessageW(window, WM_WTSSESSION_CHANGE, 1, 0), 0) << "another change";
  EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, 0), 1);
  // The first has wparam 0, a cancelled end, and logs nothing; the second logs the one "end
  // session".
  SendMessageW(window, WM_ENDSESSION, 0, 0);
  SendMessageW(window, WM_ENDSESSION, 1, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"display off", "pump", "locked", "pump",
                                           "end session"}));
}

TEST_F(AppWindowTest, TrayCallbacksAndTheUiEvent) {
  SendMessageW(window, WM_TRAY_CALLBACK, 0, NIN_KEYSELECT);
  // -20 is packed as the word 65516. The expected "menu -20,700" shows that the coordinates are
  // read as signed, as needed on a monitor left of the main one.
  SendMessageW(window, WM_TRAY_CALLBACK, MAKEWPARAM(-20, 700), WM_CONTEXTMENU);
  SendMessageW(window, WM_TRAY_CALLBACK, 0, WM_MOUSEMOVE);
  SendMessageW(window, WM_UI_EVENT, 0, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"open", "menu -20,700", "pump"}));
}

TEST_F(AppWindowTest, RingPointerNeedsAFreeState) {
  // The cell is still empty here, so the event must be dropped.
  SendMessageW(window, WM_RING_POINTER, 1, MAKELPARAM(-5, 9));
  EXPECT_TRUE(log.empty()) << "no state yet";
  AppState state;
  // Without this number in the state, the registered message sent at the end would match nothing.
  state.show_window = RegisterWindowMessageW(L"Grazeling.ShowWindow");
  app_state_cell().store(std::move(state));
  SendMessageW(window, WM_RING_POINTER, 1, MAKELPARAM(-5, 9));
  // Phase 7 is outside the known values and arrives as 0.
  SendMessageW(window, WM_RING_POINTER, 7, MAKELPARAM(3, 4));
  SendMessageW(window, WM_RING_OUTSIDE_CLICK, 0, 0);
  // Sent from inside a borrow: the cell is not free, so the log gets one outside click and not
  // two.
  app_state_cell().with([&](AppState&) { SendMessageW(window, WM_RING_OUTSIDE_CLICK, 0, 0); });
  SendMessageW(window, RegisterWindowMessageW(L"Grazeling.ShowWindow"), 0, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"ring 1 -5,9", "ring 0 3,4", "ring 3 0,0", "open"}));
}

TEST_F(AppWindowTest, OtherTimersAndMessagesGoToTheDefault) {
  // A timer with an unknown id is left to DefWindowProcW, which answers 0.
  EXPECT_EQ(SendMessageW(window, WM_TIMER, 4242, 0), 0);
  EXPECT_EQ(SendMessageW(window, WM_USER + 5, 0, 0), 0);
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace grazeling::win::ui
