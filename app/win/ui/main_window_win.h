#pragma once
// The main window "Grazeling.MainWindow": its creation, its window procedure, the frame drawn
// onto its GPU surface, the GDI line shown while it has none, and the entry points that the
// UI, the host's frame callback and the measurement's preview check call. UI thread only.
#include <windows.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/win/host/controller.h"
#include "app/win/ui/main_window_state.h"
#include "app/win/ui/text_system.h"

namespace grazeling::win::ui {

inline constexpr wchar_t kMainWindowClass[] = L"Grazeling.MainWindow";
inline constexpr UINT_PTR IDT_MODAL_REDRAW = 7;
inline constexpr double kFrameDueSlackS = 0.002;
inline constexpr double kModalRedrawSlackS = 0.004;

// Opens the main window, or brings the existing one forward (restored when minimised).
void create_or_restore(MainWindowSnapshot snapshot, std::shared_ptr<UiText> text);
// The window while one exists.
HWND main_window_hwnd();
// Frames presented since the window was made; none without a window or while its state is in
// use.
std::optional<std::uint64_t> main_window_frames_drawn();
// The UI's new snapshot for the window (nothing without a window or while its state is in use).
void refresh_main_window(MainWindowSnapshot snapshot);
// Destroys the window when there is one.
void destroy_main_window();
// Whether the window's state is not in use.
bool main_window_state_free();
// Without a GPU view, the whole client area is painted again (the fallback line).
void repaint_main_window_fallback();
// The bar's texts are drawn again, and now counts as an interaction.
void touch_main_window_bar();
// The actions the bar and the view's meadow handed over, emptied; none while the state is
// in use.
std::vector<MainWindowAction> take_main_window_actions();
// The view's meadow takes the members of the active link.
void sync_main_view(const grazeling_core::Roster& roster);

// The host's FrameDue callback: draws when the window's deadline lies at most 2 ms after
// `now`, then gives the next deadline; none without a window or while its state is in use.
std::optional<double> main_window_tick(double now);
// Puts main_window_tick in the controller's FrameDue slot.
void install_main_window_tick(host::HostController& host);

// Ctrl+W: WM_CLOSE to the window; the system's error when posting fails.
std::expected<void, DWORD> post_close(HWND window);

// Paints the line over black into `dc` for a client rectangle at `scale` pixels per DIP.
void paint_fallback(HDC dc, const RECT& client, const std::string& line, double scale);

LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace grazeling::win::ui
