/*
 * Puts UI work into per-thread queues and then posts WM_UI_EVENT, which carries no data and only
 * asks for a pass that drains them. Each callback appends before it posts, so the work is there
 * when the message arrives. The queues and the window cell exist once per thread and must be used
 * on the UI thread, while the poster is shared by all threads under a mutex.
 */
#include "app/win/ui/glue.h"

#include <mutex>
#include <utility>

#include "core/simulation/play_scene.h"

namespace grazeling::win::ui {

namespace {

std::mutex poster_mutex;
std::shared_ptr<MessagePoster> the_poster;

thread_local std::optional<WindowHandle> the_app_window;

}  // namespace

BorrowCell<std::vector<UiEvent>>& ui_events() {
  thread_local BorrowCell<std::vector<UiEvent>> cell;
  return cell;
}

BorrowCell<std::vector<grazeling_core::PlayEvent>>& outgoing_play_events() {
  thread_local BorrowCell<std::vector<grazeling_core::PlayEvent>> cell;
  return cell;
}

BorrowCell<std::vector<MainWindowAction>>& window_actions() {
  thread_local BorrowCell<std::vector<MainWindowAction>> cell;
  return cell;
}

BorrowCell<std::vector<grazeling_net::duo::DuoEvent>>& deferred_link_events() {
  thread_local BorrowCell<std::vector<grazeling_net::duo::DuoEvent>> cell;
  return cell;
}

void set_ui_poster(std::shared_ptr<MessagePoster> poster) {
  std::lock_guard lock(poster_mutex);
  the_poster = std::move(poster);
}

// Hands out a shared reference, so the poster stays alive for the caller even if another thread
// replaces it, and posting happens outside the lock.
std::shared_ptr<MessagePoster> ui_poster() {
  std::lock_guard lock(poster_mutex);
  return the_poster;
}

void post_ui_event(WindowHandle window) {
  if (auto poster = ui_poster()) poster->post(window, WM_UI_EVENT, 0, 0);
}

void ui_refresh(WindowHandle window) {
  append(ui_events(), UiEvent{UiEvent::Refresh{}});
  post_ui_event(window);
}

void ui_set_mood(WindowHandle window, std::uint8_t mood) {
  append(ui_events(), UiEvent{UiEvent::SetMood{mood}});
  post_ui_event(window);
}

void ui_nudge(WindowHandle window, std::string member) {
  append(ui_events(), UiEvent{UiEvent::Nudge{std::move(member)}});
  post_ui_event(window);
}

void ui_play_events(WindowHandle window, std::vector<grazeling_core::PlayEvent> events) {
  outgoing_play_events().with([&](std::vector<grazeling_core::PlayEvent>& list) {
    // Bounded like the meadows' own queues while the pass that sends them is held up.
    for (auto& e : events) grazeling_core::simulation::keep_play_event(list, std::move(e));
  });
  events = {};
  post_ui_event(window);
}

std::function<void()> link_waker(WindowHandle window) {
  // The poster is taken now, so a relay thread never touches the UI's cells.
  return [window, poster = ui_poster()] {
    // Null if no poster was set when the waker was made; one set later does not reach this waker.
    if (poster) poster->post(window, WM_UI_EVENT, 0, 0);
  };
}

void set_app_window_cell(std::optional<WindowHandle> window) { the_app_window = window; }

std::optional<WindowHandle> app_window_cell() { return the_app_window; }

void wake_ui() {
  // The cell is per thread, so a call from a thread that never set it does nothing.
  if (the_app_window) post_ui_event(*the_app_window);
}

}  // namespace grazeling::win::ui
