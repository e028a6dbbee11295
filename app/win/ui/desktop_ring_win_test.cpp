/*
 * Checks the ring window against real windows and a real GPU context, from creation to
 * destruction. The fixture gives the ring an application window, and the tests read the messages
 * posted to it straight from the thread's queue. Window messages are sent, and the mouse hook is
 * called, directly, so those checks do not wait for physical input. Rendering is different: a
 * frame may come back some calls later, so the tests that look at pixels render repeatedly until a
 * bitmap arrives.
 */
#include "app/win/ui/desktop_ring_win.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/win/ui/app_messages.h"
#include "core/log_capture.h"
#include "core/win/testing/test_window.h"
#include "render/test_context.h"

namespace grazeling::win::ui {
namespace {

using grazeling_core::win::testing::TestWindow;

// A message of `kind` waiting for the window, taken off its queue.
std::optional<MSG> take_message(HWND window, UINT kind) {
  MSG msg;
  // Using kind as both ends of the filter leaves other messages queued, and messages of the same
  // kind come off in the order they were posted. An empty queue gives nullopt without waiting.
  if (!PeekMessageW(&msg, window, kind, kind, PM_REMOVE)) return std::nullopt;
  return msg;
}

RingWindowConfig config_for(HWND owner, host::ScreenRect rect) {
  RingWindowConfig c;
  c.screen = "\\\\.\\DISPLAY1";
  c.owner = owner;
  c.rect = rect;
  // The view size follows from the rectangle: {30, 40, 430, 340} gives 400 by 300. With a scale of
  // 1, no conversion is needed between view units and pixels.
  c.view_width = rect.right - rect.left;
  c.view_height = rect.bottom - rect.top;
  c.scale = 1.0f;
  return c;
}

// A settled ring of the six drops around (150, 150) of ring space.
ring_layout::RingLayout one_ring() {
  ring_layout::RingLayout layout;
  ring_layout::DropRing ring;
  ring.centre_x = ring.natural_x = 150.0;
  ring.centre_y = ring.natural_y = 150.0;
  ring.radius = 70.0;
  ring.natural_radius = 64.0;
  for (ring_layout::RingSlot slot = 0; slot < 6; ++slot) {
    ring_layout::RingDrop d;
    d.slot = slot;
    // 1.0472 is about a third of pi, so the drops stand 60 degrees apart. Their positions are
    // offsets from the centre: slot 0 lies at (70, 0), which is (220, 150) in ring space, and slot
    // 1 at about (35, 60.6).
    d.x.position = 70.0 * std::cos(slot * 1.0472);
    d.y.position = 70.0 * std::sin(slot * 1.0472);
    d.scale.position = 1.0;
    d.opacity.position = 1.0;
    ring.group.drops.push_back(d);
  }
  layout.current = ring;
  return layout;
}

class RingWindowOnWine : public ::testing::Test {
 protected:
  void SetUp() override {
    gpu_ = grazeling_render::test_support::shared_test_context();
    ASSERT_NE(gpu_, nullptr);
    ring_ = std::make_unique<DesktopRing>(gpu_, app_.hwnd());
  }
  void TearDown() override {
    // The ring goes first, while the application window it posts to still exists; the loop then
    // empties what the test left in that window's queue.
    ring_.reset();
    MSG msg;
    while (PeekMessageW(&msg, app_.hwnd(), 0, 0, PM_REMOVE)) {
    }
  }

  TestWindow app_{10, 10, false};
  TestWindow owner_{10, 10, false};
  std::shared_ptr<grazeling_render::GpuContext> gpu_;
  std::unique_ptr<DesktopRing> ring_;
};

TEST_F(RingWindowOnWine, NothingHappensBeforeTheFirstWindow) {
  // set_interactive returns at once without a window, so no hook may be installed for it.
  ring_->set_interactive(true);
  EXPECT_FALSE(ring_hook_installed());
  EXPECT_EQ(ring_->window(), nullptr);
  EXPECT_FALSE(ring_->render(one_ring())) << "no window";
}

TEST_F(RingWindowOnWine, ALayeredToolWindowThatTakesNoClicksAndNoFocus) {
  ASSERT_TRUE(ring_->ensure_window(config_for(owner_.hwnd(), {0, 0, 400, 300})));
  HWND window = ring_->window();
  ASSERT_NE(window, nullptr);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  EXPECT_STREQ(name, kDesktopRingClass);
  const LONG_PTR ex = GetWindowLongPtrW(window, GWL_EXSTYLE);
  for (const LONG_PTR flag : {LONG_PTR{WS_EX_LAYERED}, LONG_PTR{WS_EX_TOOLWINDOW}, LONG_PTR{WS_EX_NOACTIVATE}, LONG_PTR{WS_EX_TRANSPARENT}}) {
    EXPECT_NE(ex & flag, 0) << std::hex << flag;
  }
  EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & WS_POPUP, WS_POPUP);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(GetWindow(window, GW_OWNER), owner_.hwnd());
  RECT rc{};
  GetWindowRect(window, &rc);
  EXPECT_EQ(rc.right - rc.left, 400);
  // A message sent to a window of the same thread runs its procedure before SendMessageW returns,
  // so the result is the procedure's own answer.
  EXPECT_EQ(SendMessageW(window, WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
  EXPECT_EQ(SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), HTCLIENT), 1);

  // The same screen keeps the window; another rectangle makes a new one.
  ASSERT_TRUE(ring_->ensure_window(config_for(owner_.hwnd(), {0, 0, 400, 300})));
  EXPECT_EQ(ring_->window(), window);
  // Same size, shifted by 10 pixels: the position alone is enough to replace the window, and the
  // old handle must be dead afterwards.
  ASSERT_TRUE(ring_->ensure_window(config_for(owner_.hwnd(), {10, 0, 410, 300})));
  EXPECT_NE(ring_->window(), window);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(RingWindowOnWine, InteractiveClearsClickThroughAndHoldsTheHookExactlyThatLong) {
  ASSERT_TRUE(ring_->ensure_window(config_for(owner_.hwnd(), {0, 0, 400, 300})));
  HWND window = ring_->window();
  // The style bit, the hook and the shared flag have to change together. A hook that outlived the
  // interactive state would go on reporting clicks elsewhere.
  ring_->set_interactive(true);
  EXPECT_EQ(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TRANSPARENT, 0);
  EXPECT_TRUE(ring_hook_installed());
  EXPECT_TRUE(ring_->shared().interactive);
  ring_->set_interactive(false);
  EXPECT_NE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TRANSPARENT, 0);
  EXPECT_FALSE(ring_hook_installed());
}

TEST_F(RingWindowOnWine, ClicksOnTheWindowAreForwardedInScreenCoordinates) {
  ASSERT_TRUE(ring_->ensure_window(config_for(owner_.hwnd(), {30, 40, 430, 340})));
  HWND window = ring_->window();
  // Nothing has been rendered, so the client origin is still the rectangle's corner at (30, 40),
  // and client point (10, 20) is screen point (40, 60).
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
  EXPECT_EQ(GetCapture(), window);
  SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(11, 22));
  SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(12, 24));
  EXPECT_EQ(GetCapture(), nullptr);
  const struct {
    WPARAM phase;
    // Listed in the order sent: press, move, release. A missing or reordered message shows up as a
    // wrong phase.
    int x, y;
  } want[] = {{1, 40, 60}, {0, 41, 62}, {2, 42, 64}};
  for (const auto& w : want) {
    const auto msg = take_message(app_.hwnd(), WM_RING_POINTER);
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->wParam, w.phase);
    // The cast to short restores the sign of a packed coordinate, which a plain LOWORD would lose
    // on a screen left of or above the primary one.
    EXPECT_EQ(static_cast<short>(LOWORD(msg->lParam)), w.x);
    EXPECT_EQ(static_cast<short>(HIWORD(msg->lParam)), w.y);
  }
}

TEST_F(RingWindowOnWine, AClickElsewhereIsAnOutsideClickAndOneOnTheRingIsNot) {
  TestWindow other(100, 100);
  // The other window covers x 500 to 600 and y 400 to 500, clear of the ring's 300 by 200 pixels,
  // so (550, 450) cannot hit the ring.
  SetWindowPos(other.hwnd(), HWND_TOPMOST, 500, 400, 100, 100, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  ASSERT_TRUE(ring_->ensure_window(config_for(owner_.hwnd(), {0, 0, 300, 200})));
  ring_->set_interactive(true);
  MSLLHOOKSTRUCT event{};
  event.pt = {550, 450};
  // Calls the hook procedure with a made-up event. The ring must have been made interactive first,
  // since the procedure ignores clicks while disarmed.
  ring_mouse_hook(HC_ACTION, WM_RBUTTONDOWN, reinterpret_cast<LPARAM>(&event));
  EXPECT_TRUE(take_message(app_.hwnd(), WM_RING_OUTSIDE_CLICK)) << "a right click on another window";
  event.pt = {150, 100};
  // The ring sits at the bottom of the window order, so something else on the desktop may cover
  // this point. The check runs only if the ring is really what lies there.
  if (WindowFromPoint(event.pt) == ring_->window()) {
    ring_mouse_hook(HC_ACTION, WM_LBUTTONDOWN, reinterpret_cast<LPARAM>(&event));
    EXPECT_FALSE(take_message(app_.hwnd(), WM_RING_OUTSIDE_CLICK)) << "a click on the ring";
  }
  ring_mouse_hook(HC_ACTION, WM_MOUSEMOVE, reinterpret_cast<LPARAM>(&event));
  EXPECT_FALSE(take_message(app_.hwnd(), WM_RING_OUTSIDE_CLICK)) << "moves are not clicks";
  ring_->set_interactive(false);
  // The same point that counted as an outside click before; now that the ring is disarmed, nothing
  // may be posted.
  event.pt = {550, 450};
  ring_mouse_hook(HC_ACTION, WM_LBUTTONDOWN, reinterpret_cast<LPARAM>(&event));
  EXPECT_FALSE(take_message(app_.hwnd(), WM_RING_OUTSIDE_CLICK)) << "disarmed";
}

// Renders until the window holds a bitmap newer than `after`; bounded by a deadline.
bool render_until_shown(DesktopRing& ring, const ring_layout::RingLayout& layout, std::uint64_t after = 0) {
  const DWORD until = GetTickCount() + 10000;
  while (GetTickCount() < until) {
    // A true result can mean that no frame has come back yet, so the frame number decides when to
    // stop. A false result is a real failure and ends the wait early.
    if (!ring.render(layout)) return false;
    if (ring.layered_bitmap().frame > after) return true;
  }
  return false;
}

// The pixel of a layered bitmap at window pixel (x, y) of the screen.
const std::uint8_t* bitmap_at(const LayeredBitmapView& b, double x, double y) {
  const auto ix = static_cast<std::size_t>(x - b.bounds.left);
  const auto iy = static_cast<std::size_t>(y - b.bounds.top);
  // The bitmap starts at the ring's bounds, not at the screen's corner. With bounds starting at x
  // = 60, x = 150 is column 90; at four bytes per pixel, index 3 of the result is alpha. The point
  // must lie within the bounds, because the index is unsigned.
  return &b.pixels[(iy * b.width + ix) * 4];
}

TEST_F(RingWindowOnWine, WithoutACompositionSurfaceTheRingIsALayeredBitmapAtItsBounds) {
  grazeling_core::log::ScopedLogCapture logs;
  ASSERT_TRUE(ring_->ensure_window(config_for(owner_.hwnd(), {30, 40, 430, 340})));
  EXPECT_EQ(ring_->present_path(), RingPresentPath::Layered);
  EXPECT_TRUE(logs.contains("desktop menu window 400x300 at 30,40 drawing through a layered bitmap"));
  HWND window = ring_->window();
  EXPECT_EQ(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_NOREDIRECTIONBITMAP, 0)
      << "a layered bitmap needs the window's own bitmap";
  BYTE alpha = 0;
  DWORD flags = 0;
  // The call fails for a window that never had SetLayeredWindowAttributes applied, which is what
  // UpdateLayeredWindow needs in order to work.
  EXPECT_FALSE(GetLayeredWindowAttributes(window, nullptr, &alpha, &flags)) << "no layered attributes were set";

  const ring_layout::RingLayout layout = one_ring();
  ASSERT_TRUE(render_until_shown(*ring_, layout));
  const LayeredBitmapView bitmap = ring_->layered_bitmap();
  const auto bounds = ring_bounds(layout, config_for(owner_.hwnd(), {30, 40, 430, 340}));
  ASSERT_TRUE(bounds);
  EXPECT_EQ(bitmap.bounds, *bounds);
  EXPECT_EQ(bitmap.width, static_cast<std::uint32_t>(bounds->right - bounds->left));
  EXPECT_GE(bitmap.updates, 1u);
  RECT placed{};
  GetWindowRect(window, &placed);
  // The layered update has moved and shrunk the window from the configured rectangle to the ring's
  // bounds.
  EXPECT_EQ(placed.left, 30 + bounds->left) << "the bitmap stands at the ring's bounds";
  EXPECT_EQ(placed.top, 40 + bounds->top);
  EXPECT_EQ(placed.right - placed.left, bounds->right - bounds->left);
  ASSERT_FALSE(ring_->shared().circles.empty());
  for (const auto& c : ring_->shared().circles) EXPECT_GT(bitmap_at(bitmap, c.x, c.y)[3], 20) << "drop at " << c.x;
  // The drops are round and lie on a circle, so they leave the corner of their bounding rectangle
  // transparent.
  EXPECT_EQ(bitmap_at(bitmap, bounds->left + 1, bounds->top + 1)[3], 0) << "the corner stays clear";

  // The hand shows over a drop: the circles are screen-relative, wherever the window stands.
  const DropCircle& drop = ring_->shared().circles.front();
  SetCursorPos(30 + static_cast<int>(drop.x), 40 + static_cast<int>(drop.y));
  SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), HTCLIENT);
  POINT at{};
  // The desktop may refuse or alter the cursor move, so the cursor shape is checked only if the
  // pointer arrived at the expected x.
  if (GetCursorPos(&at) && at.x == 30 + static_cast<int>(drop.x)) {
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
  }

  // An empty layout has no bounds, so render fails before it draws and the earlier bitmap remains
  // for hide to clear.
  EXPECT_FALSE(ring_->render({})) << "no ring";
  ring_->hide();
  EXPECT_FALSE(IsWindowVisible(ring_->window()));
  EXPECT_TRUE(IsWindow(ring_->window())) << "the window stays";
  EXPECT_FALSE(ring_hook_installed());
  EXPECT_TRUE(ring_->shared().circles.empty());
  EXPECT_FALSE(ring_->backdrop_grabbed());
  // With the layered state released, layered_bitmap returns a default view whose counters are
  // zero.
  EXPECT_EQ(ring_->layered_bitmap().updates, 0u) << "hide released the bitmap";

  ASSERT_EQ(ring_->window(), window);
  // hide kept the window for reuse; reset must destroy it even though the GPU context is the same.
  ring_->reset(gpu_);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(ring_->window(), nullptr);
}

TEST_F(RingWindowOnWine, AReadBackThatFailsOnceSkipsThatFrameAndTheNextShowsTheRing) {
  // Removes the fixture's ring first, so that just the ring with the fault callback exists during
  // the test.
  ring_.reset();
  int faults = 0;
  ring_ = std::make_unique<DesktopRing>(gpu_, app_.hwnd(), [&](std::uint64_t frame) {
    // Frame numbers start at 1. Failing that one leaves render returning true with no bitmap
    // shown, so render_until_shown goes on to a later frame.
    if (frame != 1) return false;
    ++faults;
    return true;
  });
  ASSERT_TRUE(ring_->ensure_window(config_for(owner_.hwnd(), {0, 0, 400, 300})));
  ASSERT_TRUE(render_until_shown(*ring_, one_ring()));
  EXPECT_EQ(faults, 1);
  const LayeredBitmapView bitmap = ring_->layered_bitmap();
  EXPECT_GT(bitmap.frame, 1u) << "the first frame was skipped";
  // The loop stops at the first bitmap shown, so a second update would mean that the failed frame
  // had reached the window too.
  EXPECT_EQ(bitmap.updates, 1u);
  const DropCircle& drop = ring_->shared().circles.at(0);
  EXPECT_GT(bitmap_at(bitmap, drop.x, drop.y)[3], 20);
}

TEST_F(RingWindowOnWine, LabelSizesComeFromTheTextSystem) {
  // No window is made here: labels are measured with the text system the constructor sets up.
  const auto clouds = ring_->label_size(5);
  EXPECT_GT(clouds.width, 40.0);
  EXPECT_GT(clouds.height, 8.0);
  EXPECT_LT(ring_->label_size(0).width, clouds.width) << "\"Calm\" is shorter";
}

TEST_F(RingWindowOnWine, DestroyingTheRingDestroysItsWindow) {
  ASSERT_TRUE(ring_->ensure_window(config_for(owner_.hwnd(), {0, 0, 400, 300})));
  HWND window = ring_->window();
  // Left interactive on purpose, so that the destructor itself has to disarm and remove the hook
  // before the window goes.
  ring_->set_interactive(true);
  ring_.reset();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(ring_hook_installed());
}

}  // namespace
}  // namespace grazeling::win::ui
