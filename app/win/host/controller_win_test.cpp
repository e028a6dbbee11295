/*
 * Drives the real controller through its public calls and checks what reaches the Windows message
 * queue, the frame callback and the screen. Each controller test creates a controller on the test
 * thread, which thereby plays the UI thread: it owns the listener window, and posted messages wait
 * there until something pumps them. Some tests rely on that and take messages out without
 * dispatching them, so that a posted wake can be counted. The last test needs no controller and
 * reads the results of icon scans from the host message queue.
 */
#include "app/win/host/controller_win.h"

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

#include "app/win/host/events_win.h"
#include "app/win/host/icons_win.h"
#include "app/win/ui/dialogs.h"
#include "core/win/testing/test_window.h"

namespace grazeling::win::host {
namespace {

// Fixed settings with setters that discard their input, so no test depends on or alters stored
// preferences. The theme name is also the scene id that the first test expects.
class MemoryPrefs final : public settings::PrefsStore {
 public:
  settings::Quality quality() const override { return settings::Quality::Balanced; }
  bool interactive() const override { return true; }
  bool paused() const override { return false; }
  std::string theme() const override { return "meadow-dusk"; }
  void set_theme(std::string_view) override {}
  std::vector<settings::Point> files(float, float) const override { return {}; }
  void set_files(float, float, std::span<const settings::Point>) override {}
};

class ControllerOnWindows : public ::testing::Test {
 protected:
  void SetUp() override { ::SetEnvironmentVariableW(L"GRAZELING_WARP", L"1"); }
  void TearDown() override { ::SetEnvironmentVariableW(L"GRAZELING_WARP", nullptr); }
};

// This thread's listener window: tests run in parallel processes, each with its own.
HWND find_listener() {
  HWND found = nullptr;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM out) -> BOOL {
        wchar_t title[32] = {};
        ::GetWindowTextW(window, title, 32);
        if (window_class_name(window) == "GrazelingHostListener" &&
            std::wstring_view(title) == L"Grazeling host") {
          *reinterpret_cast<HWND*>(out) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Takes (without dispatching) the queued messages of one kind for the window.
int take_messages(HWND window, UINT message) {
  int count = 0;
  MSG msg;
  while (::PeekMessageW(&msg, window, message, message, PM_REMOVE)) ++count;
  return count;
}

void run_messages_for(double seconds) {
  double until = host_clock()->now() + seconds;
  while (host_clock()->now() < until) {
    MSG msg;
    // A null window takes messages for every window of this thread. Once the queue is empty, the
    // wait below lasts until input or for 1 ms, so the end time is checked again even when nothing
    // arrives.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
  }
}

// Wine does not count a process's handles, so the threads and the windows of this process
// stand for what a controller leaves behind.
int thread_count() {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry = {sizeof(entry)};
  int count = 0;
  for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
    count += entry.th32OwnerProcessID == ::GetCurrentProcessId();
  }
  ::CloseHandle(snapshot);
  return count;
}

int window_count() {
  int count = 0;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND, LPARAM counter) -> BOOL {
        ++*reinterpret_cast<int*>(counter);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count;
}

TEST_F(ControllerOnWindows, ConstructionAndDestructionLeaveNothingBehind) {
  // A first controller warms up Dawn's and the driver's own handles.
  create_host_controller(std::make_shared<MemoryPrefs>()).reset();
  // The baselines come after the warm-up controller is gone; any threads the driver keeps running
  // would otherwise be charged to the second controller.
  int threads_before = thread_count();
  int windows_before = window_count();
  {
    auto controller = create_host_controller(std::make_shared<MemoryPrefs>());
    ASSERT_NE(controller, nullptr);
    HWND listener = find_listener();
    ASSERT_NE(listener, nullptr);
    EXPECT_FALSE(::IsWindowVisible(listener));
    EXPECT_EQ(window_class_name(listener), "GrazelingHostListener");
    EXPECT_EQ(controller->scene().id, "meadow-dusk");
    EXPECT_NEAR(controller->frame_timing().period, 1.0 / 60.0, 1e-4);
    // Exactly one more thread is allowed, whereas the window check leaves room for other windows
    // beside the listener.
    EXPECT_EQ(thread_count(), threads_before + 1) << "the pacer";
    EXPECT_GT(window_count(), windows_before) << "the listener";
  }
  EXPECT_EQ(find_listener(), nullptr);
  EXPECT_EQ(thread_count(), threads_before) << "the pacer was joined";
  EXPECT_EQ(window_count(), windows_before);
}

TEST_F(ControllerOnWindows, TwoExpiriesWhileTheUiThreadSleepsPostOneTick) {
  auto controller = create_host_controller(std::make_shared<MemoryPrefs>());
  ASSERT_NE(controller, nullptr);
  HWND listener = find_listener();
  double now = host_clock()->now();
  // The timer is due in 5 ms, and the loop below sleeps without pumping, so the tick stays in the
  // queue with its pending flag set.
  controller->platform().set_timer(now + 0.005);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!controller->tick_pending()->load() && std::chrono::steady_clock::now() < give_up) ::Sleep(5);
  ASSERT_TRUE(controller->tick_pending()->load()) << "the first expiry posted its tick";
  controller->platform().set_timer(host_clock()->now() + 0.005);
  ::Sleep(60);  // the second expiry, which must post nothing more
  EXPECT_EQ(take_messages(listener, WM_PACER_TICK), 1);
  // Removing the message is not handling it: the listener procedure never saw the tick, so the
  // flag must still be set.
  EXPECT_TRUE(controller->tick_pending()->load());
}

TEST_F(ControllerOnWindows, TheTimerWakesThePumpAtTheEarliestDeadline) {
  auto controller = create_host_controller(std::make_shared<MemoryPrefs>());
  ASSERT_NE(controller, nullptr);
  std::vector<double> calls;
  double asked = 0.0;
  // The first call asks for another frame 50 ms later and the second asks for none, so exactly two
  // calls show that the deadline was kept and that nothing ran afterwards.
  controller->set_ui_callback(FrameDueCallback([&](double now) -> std::optional<double> {
    calls.push_back(now);
    if (calls.size() > 1) return std::nullopt;
    asked = now + 0.05;
    return asked;
  }));
  push_host_event(event::Command{command::MainWindowShown{}});
  run_messages_for(0.3);
  ASSERT_EQ(calls.size(), 2u);
  // Up to 1 ms early and less than 30 ms late pass: a request for 10.050 accepts a second call
  // from 10.049 up to 10.080.
  EXPECT_GE(calls[1], asked - 0.001);
  EXPECT_LT(calls[1], asked + 0.03);
}

TEST_F(ControllerOnWindows, AWorkerMessageFromAnotherThreadWakesTheListenerOnce) {
  auto controller = create_host_controller(std::make_shared<MemoryPrefs>());
  ASSERT_NE(controller, nullptr);
  HWND listener = find_listener();
  std::thread worker([] {
    post_host_message(message::BakeProgress{});
    post_host_message(message::BakeProgress{});
  });
  // Both posts are finished before the count, so one queued wake means that the second was folded
  // into the first.
  worker.join();
  EXPECT_EQ(take_messages(listener, WM_HOST_MESSAGES), 1);
  int refreshes = 0;
  controller->set_ui_callback(RefreshCallback([&] { ++refreshes; }));
  // The wake was taken without dispatching, so the pump is run by hand. Two refreshes show that
  // folding the wakes lost neither message.
  controller->run_pump();
  EXPECT_EQ(refreshes, 2);
}

// Whether the window's client area, as drawn, holds text: mostly light with some dark pixels.
// A window that never painted reads back black.
bool shows_text(HWND window) {
  RECT client{};
  if (!::GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return false;
  const int width = client.right, height = client.bottom;
  BITMAPINFO bmi{};
  // The negative height puts the top row first, and 32-bit rows need no padding, so the pixels can
  // be walked as one run of 4 bytes each.
  bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
  void* bits = nullptr;
  HDC source = ::GetDC(window);
  HDC memory = ::CreateCompatibleDC(source);
  HBITMAP dib = ::CreateDIBSection(memory, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  int light = 0, dark = 0;
  if (dib != nullptr) {
    HGDIOBJ old = ::SelectObject(memory, dib);
    ::BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
    ::GdiFlush();
    // GDI may batch its drawing; the flush has to come before the bits are read directly.
    const auto* p = static_cast<const std::uint8_t*>(bits);
    for (int i = 0; i < width * height; ++i, p += 4) {
      // Adds the three colour bytes and ignores the fourth. White gives 765 and black 0; a grey of
      // 128 gives 384 and counts as neither.
      const int sum = p[0] + p[1] + p[2];
      light += sum > 600;
      dark += sum < 200;
    }
    ::SelectObject(memory, old);
    ::DeleteObject(dib);
  }
  ::DeleteDC(memory);
  ::ReleaseDC(window, source);
  // At 300 by 100 pixels this takes more than 10000 light and more than 20 dark ones. A blank
  // white box fails on the dark count, an unpainted black one on the light count.
  return light > width * height / 3 && dark > 20;
}

TEST_F(ControllerOnWindows, ADialogPaintsWhileFramesComeBackToBack) {
  auto controller = create_host_controller(std::make_shared<MemoryPrefs>());
  ASSERT_NE(controller, nullptr);
  // A main window on a machine too slow for its frame rate: each frame takes 20 ms and the
  // next one is due at once.
  std::atomic<int> frames{0};
  controller->set_ui_callback(FrameDueCallback([&](double) -> std::optional<double> {
    ++frames;
    ::Sleep(20);
    return host_clock()->now();
  }));
  push_host_event(event::Command{command::MainWindowShown{}});
  // Pumps once before the box opens; message_box then holds this thread until the box closes,
  // which is why another thread has to watch.
  controller->run_pump();

  // Another thread looks at the box as it is drawn, then closes it.
  const DWORD ui_thread = ::GetCurrentThreadId();
  std::atomic<bool> painted{false};
  std::thread watcher([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    HWND box = nullptr;
    while (std::chrono::steady_clock::now() < until && !painted) {
      if (box == nullptr) {
        ::EnumThreadWindows(
            ui_thread,
            [](HWND window, LPARAM out) -> BOOL {
              if (window_class_name(window) != "#32770" || !::IsWindowVisible(window)) return TRUE;
              *reinterpret_cast<HWND*>(out) = window;
              return FALSE;
            },
            reinterpret_cast<LPARAM>(&box));
      } else if (shows_text(box)) {
        painted = true;
      }
      ::Sleep(50);
    }
    // Either message is there to end the modal loop on the UI thread, so the test finishes even
    // when nothing was painted; WM_QUIT covers a box that was never found.
    if (box != nullptr) {
      ::PostMessageW(box, WM_CLOSE, 0, 0);
    } else {
      ::PostThreadMessageW(ui_thread, WM_QUIT, 0, 0);
    }
  });
  const std::vector<std::string> buttons = {"Invite or join", "Play solo"};
  grazeling::win::ui::message_box(
      nullptr, false, "Welcome to your meadow",
      "Invite a friend or join their invitation to share a meadow.", buttons, 0);
  watcher.join();
  EXPECT_TRUE(painted) << "the box was never drawn while frames ran";
  EXPECT_GT(frames.load(), 3) << "frames ran while the box was open";
}

TEST(DesktopIconScanOnWindows, AMissingOrHiddenViewGivesAnEmptyListAndWinesShellAFailure) {
  take_host_messages();
  DesktopIconScan::run(nullptr, 3);
  grazeling_core::win::testing::TestWindow hidden(32, 32, /*visible=*/false);
  DesktopIconScan::run(hidden.hwnd(), 4);
  grazeling_core::win::testing::TestWindow shown(32, 32);
  DesktopIconScan::run(shown.hwnd(), 5);
  auto messages = take_host_messages();
  ASSERT_EQ(messages.size(), 3u);
  auto& missing = std::get<message::IconRects>(messages[0]);
  EXPECT_EQ(missing.generation, 3u);
  // A present but empty list means that the scan worked and found no icons; an absent list means
  // that it failed.
  ASSERT_TRUE(missing.rects.has_value());
  EXPECT_TRUE(missing.rects->empty());
  auto& hidden_view = std::get<message::IconRects>(messages[1]);
  ASSERT_TRUE(hidden_view.rects.has_value());
  EXPECT_TRUE(hidden_view.rects->empty());
  // Wine's Shell has no desktop browser.
  auto& shell = std::get<message::IconRects>(messages[2]);
  EXPECT_EQ(shell.generation, 5u);
  EXPECT_FALSE(shell.rects.has_value());
}

}  // namespace
}  // namespace grazeling::win::host
