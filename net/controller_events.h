#pragma once
// What the shared-pasture client and the pair controller have in common around their links:
// the events both hand to the UI, the sink that queues a link's events tagged with its
// generation, and the request threads.
#include <cstdint>
#include <expected>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/play_event.h"
#include "core/roster.h"
#include "net/channel.h"
#include "net/room_link.h"

namespace grazeling_net::live {

// A play event for the meadows, echoes of my own included.
struct PlayReceived {
  PlayEvent event;
  double relay_time = 0.0;
  bool own = false;
  friend bool operator==(const PlayReceived&, const PlayReceived&) = default;
};
// Who is present in the room changed.
struct OnlineChanged {
  std::set<std::string> ids;
  friend bool operator==(const OnlineChanged&, const OnlineChanged&) = default;
};
// The roster to show changed.
struct RosterChanged {
  grazeling_core::Roster roster;
  friend bool operator==(const RosterChanged&, const RosterChanged&) = default;
};
// The pending request failed, or was refused at once.
struct RequestFailed {
  std::string text;
  friend bool operator==(const RequestFailed&, const RequestFailed&) = default;
};
// The controller's state changed; the UI redraws what shows it.
struct StateChanged {
  friend bool operator==(const StateChanged&, const StateChanged&) = default;
};

// Pushes StateChanged unless the list already ends with one.
template <typename Event>
void mark_changed(std::vector<Event>& events) {
  if (events.empty() || !std::holds_alternative<StateChanged>(events.back().value)) {
    events.push_back(Event{StateChanged{}});
  }
}

// The link's sink: each event goes on the controller's queue tagged with the link's
// generation, then the UI thread is woken; once the controller is gone events are dropped.
template <typename Inbound>
LinkSink queue_sink(Sender<Inbound> sender, std::function<void()> waker, std::uint64_t generation) {
  return [sender = std::move(sender), waker = std::move(waker),
          generation](LinkEvent event) mutable {
    if (sender.send(Inbound{LinkItem{std::move(event), generation}}) && waker) waker();
  };
}

// Starts a detached thread of that name on the body; the system's error text when it cannot.
std::expected<void, std::string> start_request_thread(std::string_view name,
                                                      std::function<void()> body);

}  // namespace grazeling_net::live
