#pragma once
// The three doors into the desktop host: events queued on the UI thread (window procedures,
// WinEvent hooks, the UI's commands), messages queued by worker threads, and the host's own
// requests to the UI; with the wake-ups that announce the first two to the listener window.
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/win/host/messages.h"
#include "core/play_event.h"
#include "core/roster.h"
#include "render/baked_plate.h"

namespace grazeling::win::host {

// Screen coordinates in physical pixels.
struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(ScreenPoint, ScreenPoint) = default;
};

// A rectangle in screen pixels.
struct ScreenRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(ScreenRect, ScreenRect) = default;
};

// The left and top edges are inside, the right and bottom ones are not.
inline bool inside(const ScreenRect& r, ScreenPoint p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

namespace command {
struct Start {};
struct Stop {};
struct PrefsChanged {};
struct ResetScenes {};
struct SetScene {
  std::string id;
};
struct SetView {
  std::shared_ptr<const grazeling_core::Roster> roster;  // boxed: rosters are large
};
struct MainWindowShown {};
}  // namespace command

using HostCommand =
    std::variant<command::Start, command::Stop, command::PrefsChanged, command::ResetScenes,
                 command::SetScene, command::SetView, command::MainWindowShown>;

namespace event {
struct GrabDown {
  WindowHandle window;
  ScreenPoint point;
};
struct GrabMove {
  WindowHandle window;
  bool captured;  // the proxy holds the mouse capture
  ScreenPoint point;
};
struct GrabUp {
  WindowHandle window;
  ScreenPoint point;
};
struct GrabLost {
  WindowHandle window;
};
struct GrabRightClick {
  WindowHandle window;
};
struct WindowDestroyed {
  WindowHandle window;
};
struct WinEvent {
  std::uint32_t event;
  std::int32_t object;
  std::int32_t child;
  WindowHandle window;
};
struct RawMouse {
  std::uint16_t button_flags;  // the raw button transitions; 0 for plain movement
};
struct RingPointer {
  std::uint32_t phase;  // 0 move, 1 down, 2 up, 3 click outside
  ScreenPoint point;
};
struct Command {
  HostCommand command;
};
struct DisplayChanged {};
struct TaskbarCreated {};
struct GpuLost {};
struct PowerChanged {};
}  // namespace event

// In tag order.
using HostEvent =
    std::variant<event::GrabDown, event::GrabMove, event::GrabUp, event::GrabLost,
                 event::GrabRightClick, event::WindowDestroyed, event::WinEvent, event::RawMouse,
                 event::RingPointer, event::Command, event::DisplayChanged, event::TaskbarCreated,
                 event::GpuLost, event::PowerChanged>;

namespace message {
struct IconRects {
  std::uint64_t generation = 0;
  std::expected<std::vector<ScreenRect>, std::string> rects;  // or the scan's failure
};
struct BakeProgress {};
struct BakeDone {
  std::uint64_t job_id = 0;
  std::string plate_key;
  std::expected<std::shared_ptr<const grazeling_render::BakedPlate>, std::string> plate;
};
}  // namespace message

using HostMessage = std::variant<message::IconRects, message::BakeProgress, message::BakeDone>;

namespace request {
struct Refresh {};
struct SetMood {
  std::uint8_t mood = 0;
};
struct Nudge {
  std::string member_id;
};
struct FrameDue {
  double now = 0.0;
};
struct PlayEvents {
  std::vector<grazeling_core::PlayEvent> events;
};
}  // namespace request

// In tag order; the index is also the callback slot of the kind.
using HostRequest = std::variant<request::Refresh, request::SetMood, request::Nudge,
                                 request::FrameDue, request::PlayEvents>;
inline constexpr std::size_t kHostRequestKinds = std::variant_size_v<HostRequest>;

// The marker object of a WinEvent that says the watched desktop window itself changed.
inline constexpr std::int32_t kDesktopWindowMarker = static_cast<std::int32_t>(0x800001c0u);
inline constexpr std::uint32_t kEventSystemDesktopSwitch = 0x20;

// The host event queue of the UI thread, with its wake-up flag. Pushes coalesce against the
// last queued event only.
class HostEventQueue {
 public:
  explicit HostEventQueue(std::shared_ptr<MessagePoster> poster) : poster_(std::move(poster)) {}

  // Queues with coalescing, then asks for a wake-up (also when the event was dropped).
  void push(HostEvent event);
  // Posts WM_HOST_EVENTS to the listener unless one is already posted; a refused post lets
  // the next call try again. Nothing without a listener.
  void request_wake();
  // Clears the wake-up flag, then hands out every queued event in order.
  std::vector<HostEvent> take();
  bool empty() const { return events_.empty(); }
  // The pump clears the flag before it posts again for events left queued.
  void clear_wake_posted() { wake_posted_ = false; }
  bool wake_posted() const { return wake_posted_; }

  void set_listener(WindowHandle listener) { listener_ = listener; }
  WindowHandle listener() const { return listener_; }

 private:
  std::shared_ptr<MessagePoster> poster_;
  std::deque<HostEvent> events_;
  bool wake_posted_ = false;
  WindowHandle listener_ = nullptr;
};

// Whether `next` is dropped or replaces the last queued event (the coalescing rules).
enum class Coalesce : std::uint8_t { Append, Drop, ReplaceLast };
Coalesce coalesce(const HostEvent& last, const HostEvent& next);

// The worker message list shared by every thread. Posting wakes the listener only on the
// change from empty to non-empty, so a burst costs one window message.
class WorkerMessageList {
 public:
  explicit WorkerMessageList(std::shared_ptr<MessagePoster> poster) : poster_(std::move(poster)) {}

  void post(HostMessage message);
  std::vector<HostMessage> take();
  void set_listener(WindowHandle listener);

 private:
  std::shared_ptr<MessagePoster> poster_;
  std::mutex mutex_;
  std::vector<HostMessage> messages_;  // guarded by mutex_
  WindowHandle listener_ = nullptr;    // guarded by mutex_
};

// The program's own queues: the UI thread's event queue and the process's worker list, posting
// with PostMessageW (set up by the first call on each).
HostEventQueue& host_event_queue();
WorkerMessageList& worker_messages();

void push_host_event(HostEvent event);
void request_host_wake();
std::vector<HostEvent> take_host_events();
// Any thread.
void post_host_message(HostMessage message);
std::vector<HostMessage> take_host_messages();

// What the two WinEvent callbacks queue for a notification, if anything: the global hooks
// pass a desktop switch and whole-window notifications; the desktop hooks pass only
// notifications for the watched desktop window, marked with kDesktopWindowMarker.
std::optional<event::WinEvent> global_win_event(std::uint32_t event, WindowHandle window,
                                                std::int32_t object, std::int32_t child);
std::optional<event::WinEvent> desktop_win_event(std::uint32_t event, WindowHandle window,
                                                 WindowHandle watched);

// The desktop window whose own notifications the desktop hooks report (UI thread).
void set_watched_desktop_window(WindowHandle window);
WindowHandle watched_desktop_window();

}  // namespace grazeling::win::host
