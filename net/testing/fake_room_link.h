#pragma once
// For tests: a room link that records every command of its controller, and the log of them
// that outlives the link.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/room_link.h"

namespace grazeling_net::testing {

using grazeling_core::PlayEvent;
using grazeling_core::PlayEventKind;

// What the client told its links, in order, across restarts.
struct LinkLog {
  struct Publish {
    std::string text;
    std::optional<live::Keep> keep;
  };
  std::vector<Publish> publishes;
  std::vector<std::string> drops;
  std::vector<PlayEvent> events;
  std::vector<PlayEventKind> own_events;
  std::vector<std::uint8_t> moods;
  std::vector<std::optional<std::chrono::nanoseconds>> stops;
  std::vector<live::LinkStart> starts;
  live::LinkSink sink;
  double latency = 0.05;
  live::LinkStatus status;  // what snapshot() reports
  bool finishes = true;     // what finish() and finished() answer
};

class FakeLink final : public live::RoomLink {
 public:
  explicit FakeLink(std::shared_ptr<LinkLog> log) : log_(std::move(log)) {}
  void publish(std::vector<std::uint8_t> payload, std::optional<live::Keep> keep) override {
    log_->publishes.push_back({std::string(payload.begin(), payload.end()), std::move(keep)});
  }
  void drop(std::string key) override { log_->drops.push_back(std::move(key)); }
  void event(PlayEvent event) override { log_->events.push_back(std::move(event)); }
  void own_event(PlayEventKind kind) override { log_->own_events.push_back(kind); }
  void set_mood(std::uint8_t mood) override { log_->moods.push_back(mood); }
  double latency() const override { return log_->latency; }
  live::LinkStatus snapshot() const override { return log_->status; }
  void stop(std::optional<std::chrono::nanoseconds> wait) override { log_->stops.push_back(wait); }
  bool finish(std::chrono::nanoseconds wait) override {
    log_->stops.push_back(wait);
    return log_->finishes;
  }
  bool finished() const override { return log_->finishes; }

 private:
  std::shared_ptr<LinkLog> log_;
};

// Starts recorder links that all write to `log`, which keeps the last link's sink.
inline live::LinkStarter recording_starter(std::shared_ptr<LinkLog> log) {
  return [log](live::LinkStart start, live::LinkSink sink)
             -> std::expected<std::unique_ptr<live::RoomLink>, std::string> {
    log->starts.push_back(start);
    log->sink = std::move(sink);
    return std::make_unique<FakeLink>(log);
  };
}

}  // namespace grazeling_net::testing
