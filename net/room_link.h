#pragma once
// A controller's handle on its room's relay link, and how one is started.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/mood.h"
#include "core/play_event.h"
#include "core/simulation/clock.h"
#include "net/live_session.h"

namespace grazeling_net::live {

using grazeling_core::PlayEvent;
using grazeling_core::PlayEventKind;

// Set once a link's thread has written its last frame. The next link of the same member waits
// for it before connecting: a stopped link may still be writing its farewell, and a record it
// keeps must not land after what the new link sends (a member who pauses and then leaves at
// once would otherwise be kept again by the paused link's late record).
class LinkEnd {
 public:
  void set() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
  }
  // True once set; waits at most `wait` for it.
  bool wait_for(std::chrono::nanoseconds wait) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, wait, [&] { return ended_; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool ended_ = false;
};

// The room's running link as the client drives it: the relay connection in the program,
// a recorder in tests. The shared pasture and the pair each drive one.
class RoomLink {
 public:
  virtual ~RoomLink() = default;
  // A payload for the room, retained under the keep's key for its lifetime when one is given.
  virtual void publish(std::vector<std::uint8_t> payload, std::optional<Keep> keep) = 0;
  // Makes the relay forget a retained payload.
  virtual void drop(std::string key) = 0;
  virtual void event(PlayEvent event) = 0;
  // A self-addressed event of this kind carrying my mood.
  virtual void own_event(PlayEventKind kind) = 0;
  virtual void set_mood(std::uint8_t mood) = 0;
  virtual double latency() const = 0;
  // A copy of the link's shared status.
  virtual LinkStatus snapshot() const = 0;
  // Ends the link. With a wait, blocks at most that long for its thread to finish; without,
  // only tells it to stop.
  virtual void stop(std::optional<std::chrono::nanoseconds> wait) = 0;
  // Ends the link once all that was queued on it has been written to a ready relay, waiting
  // for "ready" (and reconnecting with the link's back-off) as long as it takes; blocks at
  // most `wait`, true when it ended within it. A link that writes at once finishes by stopping.
  virtual bool finish(std::chrono::nanoseconds wait) {
    stop(wait);
    return true;
  }
  // Whether a link told to finish has ended.
  virtual bool finished() const { return true; }
  // Set when the link's last frame is written; none for a link that writes nothing later.
  virtual std::shared_ptr<const LinkEnd> end() const { return nullptr; }
};

// What a link is started with.
struct LinkStart {
  std::string me;
  std::string room;    // the room text: "circle/{secret}" or "duo/{secret}"
  std::string access;  // a credential
  RelayEndpoint endpoint;
  MemberTest member_test;
  std::shared_ptr<const Clock> clock;
  std::uint8_t mood = grazeling_core::kNoMood;
  // The end of the member's previous link, if it may still be writing.
  std::shared_ptr<const LinkEnd> after;
};
using LinkStarter = std::function<std::expected<std::unique_ptr<RoomLink>, std::string>(
    LinkStart start, LinkSink sink)>;

// A link event as the controllers queue it: tagged with the generation of the link that
// produced it, so that events of a stopped or replaced link are told apart.
struct LinkItem {
  LinkEvent event;
  std::uint64_t generation = 0;
};

}  // namespace grazeling_net::live
