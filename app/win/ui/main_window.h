#pragma once
// The main window's decisions over its record: when the next frame is due, what a press, a
// move and a release of the pointer do on the meadow, its ring and the bar's two buttons, the
// keyboard's actions, the snapshot refresh, and what the window leaves behind when it goes.
// The window procedure (main_window_win.h) only reads the system and calls these.
#include <optional>
#include <string>

#include "app/win/ui/main_window_geometry.h"
#include "app/win/ui/main_window_state.h"

namespace grazeling::win::ui {

// The client area as the window procedure reads it: pixels and pixels per DIP.
struct ClientArea {
  PixelSize pixels;
  double scale = 1.0;
  DipSize dips() const { return client_size_dip(pixels, scale); }
};

inline constexpr double kFirstFrameStepS = 1.0 / 60.0;
inline constexpr double kMaxFrameStepS = 0.1;
inline constexpr double kBusyAfterInteractionS = 2.0;
inline constexpr double kFadeInS = 0.6;
inline constexpr double kFadeActiveS = 0.7;
inline constexpr double kQuietWakeS = 1.0;
inline constexpr float kButtonLabelSize = 13.0f;

// None while the window is hidden by a minimise; now (0) before the first frame; otherwise the
// last frame plus one frame at the rate the state asks for.
std::optional<double> next_frame_deadline(const MainWindowState& state, double now, bool iconic);

// The frame's step: 1/60 for the first frame, else the time since the last one within
// [0, 0.1]. Marks the frame drawn at `now`.
double take_frame_step(MainWindowState& state, double now);

// The fade element's alpha while the fade-in runs; once it has run out, none (and the fade
// is over).
std::optional<float> fade_alpha(MainWindowState& state, double now);

// "Back to Desktop", or "Resume on Desktop" while the desktop meadow is paused.
std::string button_label(const MainWindowSnapshot& snapshot);
// The primary button as measured by the state's text system.
DipRect primary_button(const MainWindowState& state, DipSize client);

// Appends the action to the pending ones and wakes the UI pass.
void hand_over(MainWindowState& state, MainWindowAction action);
// Enter: the UI takes the user back to the desktop.
void push_back_to_desktop(MainWindowState& state);
// Escape: a held sheep is let go without a choice and the ring leaves.
void dismiss_ring(MainWindowState& state, double now);

struct PointerMove {
  bool set_cursor = false;     // the cursor follows `hand` (not while the button is held)
  bool hand = false;           // the hand cursor, else the arrow
  bool track_leave = false;    // ask the system for a leave notification
  bool wake = false;           // the pointer moved after a quiet second: wake the UI
};
// WM_MOUSEMOVE at DIP point (x, y); `left_down` is the message's MK_LBUTTON.
PointerMove pointer_move(MainWindowState& state, const ClientArea& client, double x, double y,
                         bool left_down, double now);
// WM_LBUTTONDOWN at a DIP point (the caller takes the capture).
void pointer_press(MainWindowState& state, const ClientArea& client, double x, double y, double now);
// WM_LBUTTONUP at a DIP point (the caller releases the capture).
void pointer_release(MainWindowState& state, const ClientArea& client, double x, double y,
                     double now);
// WM_CAPTURECHANGED: a press in progress ends at the cursor's DIP point.
void capture_lost(MainWindowState& state, const ClientArea& client, double x, double y, double now);
// WM_MOUSELEAVE.
void pointer_left(MainWindowState& state);

// The UI's new snapshot: a view made for another desktop scene is dropped with its meadow and
// caches, and a scene that arrives makes a frame due at once.
void refresh_snapshot(MainWindowState& state, MainWindowSnapshot snapshot);

// After a resize: the view's surface follows the client size (a view whose surface cannot is
// dropped, to be made again by the next frame) and the text caches go, since their sizes
// depend on the scale.
void on_resize(MainWindowState& state, PixelSize client_pixels);

// A held sheep is let go without a choice and every ring goes at once.
void cancel_view_hold(MainWindowState& state);
// WM_DESTROY: a held sheep is let go and the rings go at once; the pending actions and a final
// 7 go to the UI thread's window actions.
void end_main_window(MainWindowState state);

// The line the window shows while it has no GPU view.
std::string fallback_line(const MainWindowState& state);

}  // namespace grazeling::win::ui
