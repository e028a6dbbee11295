#pragma once
// How work reaches the UI pass: the UI thread's queues, the host's UI callbacks that fill them,
// the link waker that relay threads call, and the requests for a pass. Only the posted
// WM_UI_EVENT crosses threads; every queue belongs to the UI thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/win/host/messages.h"
#include "app/win/ui/borrow_cell.h"
#include "core/play_event.h"
#include "net/duo.h"

namespace grazeling::win::ui {

using host::MessagePoster;
using host::WindowHandle;

inline constexpr std::uint32_t WM_UI_EVENT = host::kWmApp + 0x51;

struct UiEvent {
  struct Refresh {
    friend bool operator==(const Refresh&, const Refresh&) = default;
  };
  struct SetMood {
    std::uint8_t mood = 0;
    friend bool operator==(const SetMood&, const SetMood&) = default;
  };
  struct Nudge {
    std::string member;
    friend bool operator==(const Nudge&, const Nudge&) = default;
  };
  std::variant<Refresh, SetMood, Nudge> value;
  friend bool operator==(const UiEvent&, const UiEvent&) = default;
};

// A control-bar action byte the main window leaves behind when it is destroyed.
using MainWindowAction = std::uint8_t;

BorrowCell<std::vector<UiEvent>>& ui_events();
BorrowCell<std::vector<grazeling_core::PlayEvent>>& outgoing_play_events();
BorrowCell<std::vector<MainWindowAction>>& window_actions();
// Pair events the last pass could not apply (the state or the host was in use).
BorrowCell<std::vector<grazeling_net::duo::DuoEvent>>& deferred_link_events();

// What posts WM_UI_EVENT; the program sets the window poster once, tests a recording one.
void set_ui_poster(std::shared_ptr<MessagePoster> poster);
std::shared_ptr<MessagePoster> ui_poster();

// Posts WM_UI_EVENT (0, 0) to the window; a refused post is dropped, the work stays queued.
void post_ui_event(WindowHandle window);

// The host's UI callbacks, each bound to the application window by start-up.
void ui_refresh(WindowHandle window);
void ui_set_mood(WindowHandle window, std::uint8_t mood);
void ui_nudge(WindowHandle window, std::string member);
void ui_play_events(WindowHandle window, std::vector<grazeling_core::PlayEvent> events);

// A thread-safe waker for the relay threads: posts WM_UI_EVENT to the window, uses no queue.
std::function<void()> link_waker(WindowHandle window);

// The application window through which the main window wakes the UI without the app state.
void set_app_window_cell(std::optional<WindowHandle> window);
std::optional<WindowHandle> app_window_cell();
// WM_UI_EVENT through that cell when it is set.
void wake_ui();

}  // namespace grazeling::win::ui
