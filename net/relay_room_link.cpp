/*
 * Adapts a relay connection to the RoomLink interface. Controller calls become RelayCommand values
 * sent to the connection, while status questions are answered by the relay functions. The
 * connection sits in an optional that stop empties; from then on commands are dropped and queries
 * give resting values. The starter builds a fresh configuration for each link and hands back an
 * adapter only if the connection started.
 */
#include "net/relay_room_link.h"

#include <utility>

namespace grazeling_net::live {
namespace {

class RelayRoomLink final : public RoomLink {
 public:
  explicit RelayRoomLink(RelayConnection connection)
      : end_(relay_end(connection)), connection_(std::move(connection)) {}

  void publish(std::vector<std::uint8_t> payload, std::optional<Keep> keep) override {
    send(RelayCommand::Publish{std::move(payload), std::move(keep)});
  }
  void drop(std::string key) override { send(RelayCommand::Drop{std::move(key)}); }
  void event(PlayEvent event) override { send(RelayCommand::Event{std::move(event)}); }
  void own_event(PlayEventKind kind) override {
    send(RelayCommand::Kind{static_cast<std::uint8_t>(kind)});
  }
  void set_mood(std::uint8_t mood) override { send(RelayCommand::Mood{mood}); }
  double latency() const override { return connection_ ? relay_latency(*connection_) : 0.0; }
  LinkStatus snapshot() const override {
    return connection_ ? relay_status_snapshot(*connection_) : LinkStatus{};
  }
  // Keeps the connection even when the wait runs out, so finished can be asked again later. With
  // no connection there is nothing to wait for, and the answer is true.
  bool finish(std::chrono::nanoseconds wait) override {
    return !connection_ || finish_relay_connection(*connection_, wait);
  }
  bool finished() const override { return !connection_ || relay_finished(*connection_); }
  // Still available after stop, so it can be handed to the next link as LinkStart::after.
  std::shared_ptr<const LinkEnd> end() const override { return end_; }
  void stop(std::optional<std::chrono::nanoseconds> wait) override {
    if (!connection_) return;
    // The result is discarded: a caller of stop isn't told whether the thread ended within the
    // wait.
    if (wait) {
      (void)stop_relay_connection(std::move(*connection_), *wait);
    }
    connection_.reset();  // a release without a wait still tells the thread to stop
  }

 private:
  template <typename Command>
  void send(Command command) {
    if (connection_) connection_->send_command(RelayCommand{std::move(command)});
  }

  // Must stay declared before connection_: members are initialised in this order, and the
  // constructor reads the end from the connection before moving it.
  std::shared_ptr<const LinkEnd> end_;
  std::optional<RelayConnection> connection_;
};

}  // namespace

LinkStarter relay_link_starter(RelayConfig base) {
  return [base = std::move(base)](LinkStart start, LinkSink sink)
             -> std::expected<std::unique_ptr<RoomLink>, std::string> {
    // A copy, because the starter may be called again for a later link and needs base intact.
    // Fields not assigned below keep base's values.
    RelayConfig config = base;
    config.me = std::move(start.me);
    config.room = std::move(start.room);
    config.access = std::move(start.access);
    config.endpoint = std::move(start.endpoint);
    config.member_test = std::move(start.member_test);
    config.clock = std::move(start.clock);
    config.mood = start.mood;
    config.after = std::move(start.after);
    auto connection = start_relay_connection(std::move(config), std::move(sink));
    if (!connection) return std::unexpected(std::move(connection.error()));
    return std::make_unique<RelayRoomLink>(std::move(*connection));
  };
}

}  // namespace grazeling_net::live
