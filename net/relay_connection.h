#pragma once
// One running relay link: the thread "grazeling-live" that keeps a WebSocket to the relay
// open for a room's LinkSession (connect, authenticate, read, write, heartbeat, back off and
// reconnect), and the controller's handle on it (commands, stop, status).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/log.h"
#include "core/os_random.h"
#include "net/channel.h"
#include "net/live_session.h"
#include "net/relay_io.h"
#include "net/room_link.h"

namespace grazeling_net::live {

inline constexpr double kConnectDeadlineS = 15.0;
inline constexpr double kHeartbeatS = 15.0;
inline constexpr std::size_t kPollEventRoom = 1024;
inline constexpr std::uint64_t kSocketKey = 1;
inline constexpr std::chrono::milliseconds kFarewellWriteTimeout{1000};
inline constexpr std::chrono::milliseconds kFarewellReadTimeout{300};
// The most a new link waits for the member's previous link to write its last frame: a
// farewell of a few texts within their write timeouts, then the relay's close reply.
inline constexpr double kPreviousLinkWaitS = 3.0;

struct RelayCommand {
  struct Event {
    PlayEvent event;
  };
  struct Kind {
    std::uint8_t kind = 0;
  };
  struct Mood {
    std::uint8_t mood = grazeling_core::kNoMood;
  };
  struct Publish {
    std::vector<std::uint8_t> payload;
    std::optional<Keep> keep;
  };
  struct Drop {
    std::string key;
  };
  struct Stop {};
  // Stop once all that is queued is written to a ready relay.
  struct Finish {};
  std::variant<Event, Kind, Mood, Publish, Drop, Stop, Finish> value;
};

struct RelayDone {};

// Everything the thread owns; moved into it at start.
struct RelayState {
  Receiver<RelayCommand> commands;
  LinkSession session;
  RelayEndpoint endpoint;
  std::string access;
  std::shared_ptr<Poller> poller;
  std::vector<PollEvent> events;
  std::shared_ptr<SharedLinkStatus> status;
  LinkSink sink;
  Sender<RelayDone> done;
  RelayConnector connect;
  std::shared_ptr<const grazeling_core::log::MonotonicClock> monotonic;
  grazeling_core::RandomSource* random = nullptr;  // lives for the process
  // Set by a sender that woke the poller; cleared before every drain, so no wake is lost.
  std::shared_ptr<std::atomic<bool>> wake_pending;
  // A Finish came: the connection ends as soon as the relay is ready and the outbox written.
  bool finishing = false;
  // A Stop came or every sender is gone.
  bool stopping = false;
  // The member's previous link, waited for before the first connect; this link's own end.
  std::shared_ptr<const LinkEnd> after;
  std::shared_ptr<LinkEnd> end = std::make_shared<LinkEnd>();
};

// Applies every waiting command in order; true at a Stop or when every sender is gone.
bool drain_commands(RelayState& state);

// The body of "grazeling-live": runs until stopped.
void run_relay_connection(RelayState& state);

// The relay's address for an endpoint: "wss://host[:port]version".
std::string relay_address(const RelayEndpoint& endpoint);

struct RelayConfig {
  std::string me;
  std::string room;
  std::string access;
  RelayEndpoint endpoint;
  MemberTest member_test;
  std::shared_ptr<const Clock> clock;
  std::uint8_t mood = grazeling_core::kNoMood;
  // The platform pieces; tests give their own.
  RelayConnector connect = default_connector();
  std::function<std::expected<std::shared_ptr<Poller>, std::string>()> make_poller =
      live::make_poller;
  std::shared_ptr<const grazeling_core::log::MonotonicClock> monotonic =
      grazeling_core::log::steady_clock();
  grazeling_core::RandomSource* random = &grazeling_core::os_random_source();
  // The end of the member's previous link (see LinkEnd).
  std::shared_ptr<const LinkEnd> after;
  // Starts the thread on the body; the system's error text when it cannot.
  std::function<std::expected<std::thread, std::string>(std::function<void()>)> start_thread;
};

class RelayConnection {
 public:
  struct Shared;
  explicit RelayConnection(std::unique_ptr<Shared> shared);
  RelayConnection(RelayConnection&&) noexcept;
  RelayConnection& operator=(RelayConnection&&) noexcept;
  // Releasing without a stop still tells the thread to stop (it says goodbye if it can);
  // nothing waits.
  ~RelayConnection();

  // Puts the command on the channel and wakes the thread unless a wake is pending; a command
  // for a thread that has ended is dropped.
  void send_command(RelayCommand command);
  const std::string& me() const;

 private:
  friend bool stop_relay_connection(RelayConnection&& connection, std::chrono::nanoseconds wait);
  friend bool finish_relay_connection(RelayConnection& connection, std::chrono::nanoseconds wait);
  friend bool relay_finished(const RelayConnection& connection);
  friend std::optional<std::string> relay_last_error(const RelayConnection& connection);
  friend double relay_latency(const RelayConnection& connection);
  friend LinkStatus relay_status_snapshot(const RelayConnection& connection);
  friend std::shared_ptr<const LinkEnd> relay_end(const RelayConnection& connection);
  std::unique_ptr<Shared> shared_;
};

std::expected<RelayConnection, std::string> start_relay_connection(RelayConfig config,
                                                                   LinkSink sink);
// Sends Stop and waits up to `wait` for the thread to finish; true when it did.
bool stop_relay_connection(RelayConnection&& connection, std::chrono::nanoseconds wait);
// Sends Finish and waits up to `wait` for the thread to finish; true when it did. The
// connection goes on trying after the wait; relay_finished says when it is done.
bool finish_relay_connection(RelayConnection& connection, std::chrono::nanoseconds wait);
bool relay_finished(const RelayConnection& connection);
std::optional<std::string> relay_last_error(const RelayConnection& connection);
double relay_latency(const RelayConnection& connection);
LinkStatus relay_status_snapshot(const RelayConnection& connection);
// Set once the thread has written its last frame.
std::shared_ptr<const LinkEnd> relay_end(const RelayConnection& connection);
// Waits up to `wait` until no link thread of the process runs (stopped links finish their
// farewell on their own); true when none does.
bool await_relay_threads(std::chrono::nanoseconds wait);

}  // namespace grazeling_net::live
