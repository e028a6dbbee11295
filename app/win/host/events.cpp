/*
 * Queues what reaches the desktop host and wakes its listener window, and filters WinEvent
 * notifications before they are queued. UI events go through a per-thread queue without a lock,
 * where a push is first merged with the last entry. Worker messages go through one process-wide
 * list guarded by a mutex. In both, taking empties the container and so allows the next wake-up to
 * be posted.
 */
#include "app/win/host/events.h"

#include "app/win/host/window_poster.h"

namespace grazeling::win::host {

Coalesce coalesce(const HostEvent& last, const HostEvent& next) {
  if (auto* move = std::get_if<event::GrabMove>(&next)) {
    // Only the newest point matters within one run of moves: (1, 1) followed by (2, 2) leaves (2,
    // 2). A change of window or capture starts a new entry.
    auto* before = std::get_if<event::GrabMove>(&last);
    return before && before->window == move->window && before->captured == move->captured
               ? Coalesce::ReplaceLast
               : Coalesce::Append;
  }
  if (auto* win = std::get_if<event::WinEvent>(&next)) {
    auto* before = std::get_if<event::WinEvent>(&last);
    // Object and child are not compared, so the entry already queued stands for later ones that
    // differ only there.
    return before && before->event == win->event && before->window == win->window
               ? Coalesce::Drop
               : Coalesce::Append;
  }
  if (auto* raw = std::get_if<event::RawMouse>(&next)) {
    auto* before = std::get_if<event::RawMouse>(&last);
    // Plain movement carries no data, so one entry is enough. Button transitions are kept even
    // when equal, and they also separate the movements around them.
    return raw->button_flags == 0 && before && before->button_flags == 0 ? Coalesce::Drop
                                                                         : Coalesce::Append;
  }
  if (std::holds_alternative<event::DisplayChanged>(next) ||
      std::holds_alternative<event::PowerChanged>(next)) {
    return last.index() == next.index() ? Coalesce::Drop : Coalesce::Append;
  }
  return Coalesce::Append;
}

void HostEventQueue::push(HostEvent event) {
  Coalesce how = events_.empty() ? Coalesce::Append : coalesce(events_.back(), event);
  // The old entry goes first and the new one is then appended below, which keeps its place at the
  // end.
  if (how == Coalesce::ReplaceLast) events_.pop_back();
  if (how != Coalesce::Drop) events_.push_back(std::move(event));
  request_wake();
}

void HostEventQueue::request_wake() {
  // Events stay queued without a listener. Setting one later does not post by itself; the next
  // push or request does.
  if (listener_ == nullptr || wake_posted_) return;
  wake_posted_ = true;
  if (!poster_->post(listener_, WM_HOST_EVENTS, 0, 0)) wake_posted_ = false;
}

std::vector<HostEvent> HostEventQueue::take() {
  // An event pushed after this needs a wake-up of its own.
  wake_posted_ = false;
  std::vector<HostEvent> out(std::make_move_iterator(events_.begin()),
                             std::make_move_iterator(events_.end()));
  events_.clear();
  return out;
}

void WorkerMessageList::post(HostMessage message) {
  WindowHandle wake = nullptr;
  {
    std::lock_guard lock(mutex_);
    // Must be read before the append, after which the list is never empty. If there was no
    // listener at that moment, later posts stay silent too until the list has been taken.
    bool was_empty = messages_.empty();
    messages_.push_back(std::move(message));
    if (was_empty) wake = listener_;
  }
  // Posted outside the lock; a refused post is made up for by the next empty-to-non-empty
  // change, and every pump drains the whole list anyway.
  if (wake != nullptr) poster_->post(wake, WM_HOST_MESSAGES, 0, 0);
}

std::vector<HostMessage> WorkerMessageList::take() {
  std::vector<HostMessage> out;
  std::lock_guard lock(mutex_);
  // Swapping with an empty vector keeps the lock short and leaves the list empty, so the next post
  // wakes the listener again.
  out.swap(messages_);
  return out;
}

void WorkerMessageList::set_listener(WindowHandle listener) {
  std::lock_guard lock(mutex_);
  listener_ = listener;
}

HostEventQueue& host_event_queue() {
  // Each thread gets its own queue, so an event pushed from another thread would not reach the UI
  // thread's queue. Workers post messages instead.
  thread_local HostEventQueue queue(window_poster());
  return queue;
}

WorkerMessageList& worker_messages() {
  // Never deleted, so a worker that is still posting during process exit finds the list intact.
  static WorkerMessageList* list = new WorkerMessageList(window_poster());
  return *list;
}

void push_host_event(HostEvent event) { host_event_queue().push(std::move(event)); }
void request_host_wake() { host_event_queue().request_wake(); }
std::vector<HostEvent> take_host_events() { return host_event_queue().take(); }
void post_host_message(HostMessage message) { worker_messages().post(std::move(message)); }
std::vector<HostMessage> take_host_messages() { return worker_messages().take(); }

std::optional<event::WinEvent> global_win_event(std::uint32_t event, WindowHandle window,
                                                std::int32_t object, std::int32_t child) {
  // A desktop switch passes even with a null window. For the rest, object 0 and child 0 mean the
  // window itself rather than a part of it.
  if (event == kEventSystemDesktopSwitch || (window != nullptr && object == 0 && child == 0)) {
    return event::WinEvent{event, object, child, window};
  }
  return std::nullopt;
}

std::optional<event::WinEvent> desktop_win_event(std::uint32_t event, WindowHandle window,
                                                 WindowHandle watched) {
  // The null check comes first because a null window would otherwise equal an unset watched
  // window.
  if (window == nullptr || window != watched) return std::nullopt;
  return event::WinEvent{event, kDesktopWindowMarker, 0, window};
}

namespace {
// Per thread, so the window must be set on the thread where the desktop callback reads it.
thread_local WindowHandle watched_window = nullptr;
}

void set_watched_desktop_window(WindowHandle window) { watched_window = window; }
WindowHandle watched_desktop_window() { return watched_window; }

}  // namespace grazeling::win::host
