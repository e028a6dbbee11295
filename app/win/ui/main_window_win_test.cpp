/*
 * Runs the real main window on the test's own thread: messages are sent straight to it,
 * main_window_tick is called by hand, and pump delivers what was posted or still has to be
 * painted. Results are read from the window, from the state behind main_window_cell, and from the
 * action queue, which keeps its entries after the window is gone. The fixture empties that queue
 * and destroys the window around each test, so one test's actions don't reach the next. The pixel
 * checks copy GDI output into a bitmap in memory and count lit pixels in bands of rows.
 */
#include "app/win/ui/main_window_win.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/win/host/ci_report.h"
#include "app/win/host/controller_win.h"
#include "app/win/host/testing/counting_poster.h"
#include "app/win/ui/main_window.h"
#include "app/win/ui/main_window_geometry.h"
#include "app/win/ui/main_window_preview_win.h"
#include "app/win/ui/ui_utilities_win.h"
#include "core/simulation/testing/small_meadow.h"
#include "render/compositor/test_frames.h"
#include "render/test_context.h"

namespace grazeling::win::ui {
namespace {

namespace sim = grazeling_core::simulation;

// Drains this thread's queue and returns at once when it is empty. Painting and posted messages
// such as the close from Ctrl+W happen only in here, whereas SendMessageW has finished its work by
// the time it returns.
void pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// The primary monitor's area without the taskbar, which the expected size and position of a new
// window are computed from.
PixelRect work_area() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(GetDesktopWindow(), MONITOR_DEFAULTTOPRIMARY), &monitor);
  return {monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right, monitor.rcWork.bottom};
}

// Counts the pixels of a 24-bit DIB band that are not black.
int lit_pixels(const std::vector<std::uint8_t>& bgr, int width, int top, int bottom) {
  int lit = 0;
  // DIB rows are padded to a multiple of 4 bytes: a width of 723 needs 2169 bytes and takes 2172,
  // while 400 needs exactly 1200.
  const int stride = (width * 3 + 3) & ~3;
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = &bgr[static_cast<std::size_t>(y) * stride + x * 3];
      // The three channels together must exceed 60, so a very dark pixel such as 20, 20, 20 still
      // counts as black.
      if (p[0] + p[1] + p[2] > 60) ++lit;
    }
  }
  return lit;
}

// A 24-bit picture of width × height that `draw` paints into through a memory DC; its rows.
template <class Draw>
std::vector<std::uint8_t> picture(int width, int height, Draw draw) {
  BITMAPINFO bmi{};
  // The negative height makes the rows run from the top down, so row y of the result is row y of
  // the client area.
  bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 24, BI_RGB};
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP dib = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  // Without a bitmap the result is empty; callers assert that it isn't before they index into it.
  if (dib == nullptr) {
    DeleteDC(dc);
    return {};
  }
  HGDIOBJ old = SelectObject(dc, dib);
  draw(dc);
  // GDI may batch drawing calls, so they must be finished before the bitmap's memory is read
  // directly.
  GdiFlush();
  const int stride = (width * 3 + 3) & ~3;
  std::vector<std::uint8_t> rows(static_cast<const std::uint8_t*>(bits),
                                 static_cast<const std::uint8_t*>(bits) + stride * height);
  // The rows were copied above because deleting the bitmap frees `bits`. The bitmap has to leave
  // the DC first, as one that is still selected can't be deleted.
  SelectObject(dc, old);
  DeleteObject(dib);
  DeleteDC(dc);
  return rows;
}

class MainWindowOnWine : public ::testing::Test {
 protected:
  void SetUp() override {
    set_ui_poster(poster_);
    set_app_window_cell(reinterpret_cast<host::WindowHandle>(0x51));
    take(window_actions());
  }
  // The order matters: destroying the window queues kActionDestroyed, so the queue is emptied
  // after that, and the poster is taken away last.
  void TearDown() override {
    destroy_main_window();
    pump();
    take(window_actions());
    set_ui_poster(nullptr);
    set_app_window_cell(std::nullopt);
  }
  // f runs while the state is in use, so calls that need it free, such as main_window_tick or
  // DestroyWindow, belong outside. A failed assertion in here leaves only the lambda; the test
  // itself goes on.
  template <class F>
  void with_window_state(F&& f) {
    main_window_cell().with([&](std::optional<MainWindowState>& slot) {
      ASSERT_TRUE(slot);
      f(*slot);
    });
  }

  std::shared_ptr<host::CountingPoster> poster_ = std::make_shared<host::CountingPoster>();
};

TEST_F(MainWindowOnWine, OpensAtTheFormulasSizeCentredWithItsMinimumTrackSize) {
  EXPECT_EQ(main_window_hwnd(), nullptr);
  EXPECT_FALSE(main_window_tick(now_seconds())) << "no window, no deadline";
  create_or_restore({}, nullptr);
  HWND window = main_window_hwnd();
  ASSERT_NE(window, nullptr);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  EXPECT_STREQ(name, kMainWindowClass);
  EXPECT_TRUE(IsWindowVisible(window));

  const PixelRect work = work_area();
  const CreationSize size = creation_client_size(work, std::max(GetDpiForSystem(), 96u), view_aspect(std::nullopt));
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, size.client_pixels.width);
  EXPECT_EQ(client.bottom, size.client_pixels.height);
  RECT frame{};
  GetWindowRect(window, &frame);
  const PixelPoint origin = centred_origin(work, {frame.right - frame.left, frame.bottom - frame.top});
  EXPECT_EQ(frame.left, origin.x);
  EXPECT_EQ(frame.top, origin.y);

  MINMAXINFO info{};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // The pair keeps the view's shape: 660 × 9 / 16 is 371.25, taken as 371.
  EXPECT_EQ(info.ptMinTrackSize.x, 660);
  EXPECT_EQ(info.ptMinTrackSize.y, 371);

  // Dragging the bottom edge keeps 16:9 by moving the right edge.
  RECT drag = frame;
  // At 16:9, 90 more rows call for 160 more columns; the check asks only that the right edge moved
  // outwards.
  drag.bottom += 90;
  SendMessageW(window, WM_SIZING, WMSZ_BOTTOM, reinterpret_cast<LPARAM>(&drag));
  EXPECT_GT(drag.right, frame.right);

  create_or_restore({}, nullptr);
  EXPECT_EQ(main_window_hwnd(), window) << "the second opening brings the same window forward";
}

TEST_F(MainWindowOnWine, WithoutADesktopSceneThePaintShowsTheFallbackLine) {
  constexpr int kW = 400, kH = 300;
  const RECT rc{0, 0, kW, kH};
  const auto pixels =
      picture(kW, kH, [&](HDC dc) { paint_fallback(dc, rc, "Getting the meadow ready…", 1.0); });
  ASSERT_FALSE(pixels.empty());
  // The line sits centred in the client area raised by 60 at its bottom: around y = 120.
  EXPECT_GT(lit_pixels(pixels, kW, 105, 135), 50);
  EXPECT_EQ(lit_pixels(pixels, kW, 0, 90), 0);
  EXPECT_EQ(lit_pixels(pixels, kW, 160, kH), 0);

  // The window's own first frame has no view: it asks for the fallback painting.
  create_or_restore({}, nullptr);
  HWND window = main_window_hwnd();
  ASSERT_NE(window, nullptr);
  // The tick is called by hand before any pump, so the frame it draws is the window's first, and
  // the deadline it returns can be compared with the `now` it was given.
  const double now = now_seconds();
  const auto next = main_window_tick(now);
  ASSERT_TRUE(next);
  EXPECT_NEAR(*next, now + 0.25, 0.05) << "four frames a second without a view";
  RECT update{};
  // This has to be checked before pump, because painting validates the region and leaves nothing
  // to update.
  EXPECT_TRUE(GetUpdateRect(window, &update, FALSE)) << "invalidated for the fallback";
  pump();
  with_window_state([](MainWindowState& s) {
    EXPECT_TRUE(s.drawn_once);
    EXPECT_EQ(fallback_line(s), "Getting the meadow ready…");
  });
  // What the window painted: the line in the band above the middle, black elsewhere.
  RECT client{};
  GetClientRect(window, &client);
  const int w = client.right, h = client.bottom;
  HDC window_dc = GetDC(window);
  const auto shown = picture(w, h, [&](HDC dc) { BitBlt(dc, 0, 0, w, h, window_dc, 0, 0, SRCCOPY); });
  ReleaseDC(window, window_dc);
  ASSERT_FALSE(shown.empty());
  // Same rule as for the picture above: a client height of 300 gives (300 - 60) / 2 = 120.
  const int centre = (h - 60) / 2;
  EXPECT_GT(lit_pixels(shown, w, centre - 15, centre + 15), 50);
  EXPECT_EQ(lit_pixels(shown, w, 0, centre - 40), 0);
}

TEST_F(MainWindowOnWine, DestroyingLeavesThePendingActionsAndSeven) {
  create_or_restore({}, nullptr);
  HWND window = main_window_hwnd();
  ASSERT_NE(window, nullptr);
  SendMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
  with_window_state([](MainWindowState& s) {
    EXPECT_EQ(s.pending_actions, (std::vector<MainWindowAction>{kActionBackToDesktop}));
    // Pushed straight into the state, so it wakes nobody: the poster below still counts only the
    // post made by Enter.
    s.pending_actions.push_back(kActionKinfold);
  });
  EXPECT_EQ(poster_->posted().size(), 1u) << "Enter woke the UI";
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(main_window_hwnd(), nullptr);
  // The window's pending actions move to the queue in their order, and kActionDestroyed follows as
  // the last one.
  EXPECT_EQ(take(window_actions()),
            (std::vector<MainWindowAction>{kActionBackToDesktop, kActionKinfold, kActionDestroyed}));
}

TEST_F(MainWindowOnWine, CtrlWPostsAClose) {
  create_or_restore({}, nullptr);
  HWND window = main_window_hwnd();
  ASSERT_NE(window, nullptr);
  SendMessageW(window, WM_KEYDOWN, 'W', 0);
  pump();
  EXPECT_TRUE(IsWindow(window)) << "W alone does nothing";
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  const BYTE control = keys[VK_CONTROL];
  // SetKeyboardState changes this thread's key table, where the high bit 0x80 means that a key is
  // down. The old value goes back before pump so that Ctrl doesn't stay pressed for later
  // messages.
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  SendMessageW(window, WM_KEYDOWN, 'W', 0);
  keys[VK_CONTROL] = control;
  SetKeyboardState(keys);
  // The close was posted, not sent, so the window lives until the queue is drained.
  pump();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(post_close(window)) << "posting to a window that is gone fails";
}

TEST_F(MainWindowOnWine, ClosingWhileASheepIsHeldEndsTheHoldAndRemovesTheRings) {
  create_or_restore({}, nullptr);
  HWND window = main_window_hwnd();
  ASSERT_NE(window, nullptr);
  with_window_state([](MainWindowState& s) {
    s.simulation = sim::testing::small_meadow();
    const auto i = sim::testing::add_sheep(*s.simulation, sim::testing::ground_at(*s.simulation, 0.5f, 0.7f));
    s.simulation->picked_sheep = s.simulation->sheep[i].id;
    s.rings.current.emplace();
    // One ring is already leaving, so when Escape sends the current one after it, two are
    // expected.
    s.rings.leaving.emplace_back();
  });
  // Escape lets the sheep go without a choice and sends the ring away.
  SendMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
  with_window_state([](MainWindowState& s) {
    EXPECT_FALSE(s.simulation->picked_sheep);
    EXPECT_FALSE(s.rings.current);
    EXPECT_EQ(s.rings.leaving.size(), 2u);
    // The sheep is picked up again so that the window is destroyed in the middle of a hold. The
    // queue must then hold kActionDestroyed alone: neither Escape nor the destruction reports a
    // choice.
    s.simulation->picked_sheep = s.simulation->sheep[0].id;
  });
  DestroyWindow(window);
  EXPECT_EQ(main_window_hwnd(), nullptr);
  EXPECT_EQ(take(window_actions()), (std::vector<MainWindowAction>{kActionDestroyed}));
}

TEST_F(MainWindowOnWine, RealFramesOnTheWindowsSurfaceAndAfterAResize) {
  auto gpu = grazeling_render::test_support::shared_test_context();
  ASSERT_NE(gpu, nullptr);
  grazeling_render::test_support::PlateSpec plate_spec;
  // 64 × 36 has the same 16:9 shape as the 1280 × 720 scene below, at a small rendering cost.
  plate_spec.width = 64;
  plate_spec.height = 36;
  auto plate = grazeling_render::test_support::make_test_plate(*gpu, plate_spec);
  ASSERT_TRUE(plate) << plate.error();
  MainWindowSnapshot snapshot;
  snapshot.desktop_scene = host::DesktopScene{grazeling_core::scene::scene_preset("golden"), gpu,
                                              std::make_shared<grazeling_render::BakedPlate>(std::move(*plate)),
                                              1280.0f, 720.0f};
  create_or_restore(snapshot, nullptr);
  HWND window = main_window_hwnd();
  ASSERT_NE(window, nullptr);
  // Ticks until the window has presented `frames` frames in total, or gives up after 30 seconds. A
  // tick ahead of its deadline draws nothing, hence the short sleep between attempts. Running out
  // of time isn't reported here, so callers check the count afterwards.
  const auto run_until = [&](std::uint64_t frames) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (main_window_frames_drawn().value_or(0) < frames && std::chrono::steady_clock::now() < give_up) {
      pump();
      const auto due = main_window_tick(now_seconds());
      ASSERT_TRUE(due);
      Sleep(5);
    }
  };
  run_until(3);
  ASSERT_GE(main_window_frames_drawn().value_or(0), 3u);
  with_window_state([](MainWindowState& s) {
    ASSERT_TRUE(s.view);
    EXPECT_EQ(s.retry_at, 0.0);
    EXPECT_EQ(s.view->configuration.format, gpu::TextureFormat::Bgra8UnormSrgb);
  });
  // 723 × 493 is the outer size with frame and caption, so the surface is compared with the client
  // rectangle read back below. Two further frames are awaited so that drawing is shown to go on
  // after the resize.
  ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 723, 493, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
  pump();
  const std::uint64_t before = *main_window_frames_drawn();
  run_until(before + 2);
  EXPECT_GE(*main_window_frames_drawn(), before + 2);
  RECT client{};
  GetClientRect(window, &client);
  with_window_state([&](MainWindowState& s) {
    ASSERT_TRUE(s.view);
    EXPECT_EQ(s.view->configuration.width, static_cast<std::uint32_t>(client.right));
    EXPECT_EQ(s.view->configuration.height, static_cast<std::uint32_t>(client.bottom));
  });
}

TEST_F(MainWindowOnWine, ThePreviewCheckOpensResizesAndClosesTheWindow) {
  // The variable is set only while the controller is created, and it is removed before the
  // assertion so that a failure can't leave it set for other tests.
  SetEnvironmentVariableW(L"GRAZELING_WARP", L"1");
  auto controller = host::create_host_controller(std::make_shared<host::CiPrefs>(settings::Quality::Balanced));
  SetEnvironmentVariableW(L"GRAZELING_WARP", nullptr);
  ASSERT_NE(controller, nullptr);
  // Declared after the controller, so the preview is destroyed first even when an assertion ends
  // the test early.
  auto preview = open_preview_window(*controller);
  ASSERT_NE(preview, nullptr);
  HWND window = main_window_hwnd();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(preview->presented_frames(), 0u) << "no desktop scene yet: nothing presented";
  ASSERT_TRUE(preview->resize(723, 493));
  RECT frame{};
  GetWindowRect(window, &frame);
  EXPECT_EQ(frame.right - frame.left, 723);
  EXPECT_EQ(frame.bottom - frame.top, 493);
  // Releasing the preview is what destroys the window, with no pump needed.
  preview.reset();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(take(window_actions()), (std::vector<MainWindowAction>{kActionDestroyed}));
}

}  // namespace
}  // namespace grazeling::win::ui
