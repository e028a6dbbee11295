#pragma once
// The room's link as the shared pasture and the pair hold it: the one link that runs, the
// generation its events carry, and how it is started, fed and stopped. UI thread only.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/channel.h"
#include "net/controller_events.h"
#include "net/room_link.h"

namespace grazeling_net::live {

class LinkSlot {
 public:
  LinkSlot() = default;
  explicit LinkSlot(LinkStarter starter) : starter_(std::move(starter)) {}

  // Starts a link unless one runs; its events reach the inbound queue tagged with a new
  // generation. The system's error text when none could be started.
  template <typename Inbound>
  std::expected<void, std::string> start(LinkStart start, const Sender<Inbound>& sender,
                                         const std::function<void()>& waker) {
    if (link_) return {};
    const std::uint64_t generation = ++generation_;
    if (!start.after) start.after = last_end_;
    auto started = starter_(std::move(start), queue_sink(sender, waker, generation));
    if (!started) return std::unexpected(std::move(started.error()));
    link_ = std::move(*started);
    return {};
  }

  // Stops and releases the link (see RoomLink::stop for the wait); true when one ran.
  bool stop(std::optional<std::chrono::nanoseconds> wait);
  // Hands the running link over without stopping it; the slot is then empty.
  std::unique_ptr<RoomLink> release();

  // Whether an item comes from the link that runs now.
  bool current(const LinkItem& item) const { return link_ && item.generation == generation_; }
  bool running() const { return link_ != nullptr; }
  RoomLink* get() const { return link_.get(); }
  std::uint64_t generation() const { return generation_; }

  // What the controllers feed a running link; nothing while none runs.
  void event(PlayEvent event);
  void own_event(PlayEventKind kind);
  void publish(std::vector<std::uint8_t> payload, std::optional<Keep> keep);
  void drop(std::string key);
  // The new mood goes to the link, and out as a "mood" event.
  void set_mood(std::uint8_t mood);

 private:
  LinkStarter starter_;
  std::unique_ptr<RoomLink> link_;
  std::uint64_t generation_ = 0;
  // The end of the link last stopped or handed over: the next one connects after it.
  std::shared_ptr<const LinkEnd> last_end_;
};

}  // namespace grazeling_net::live
