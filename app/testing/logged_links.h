/*
 * A LoggedLinks holds one log and one fixed clock, and the configs it makes share both. Every link
 * those configs start carries a label, so entries from the pair and the pasture can be told apart
 * in the common log. Tests may take a bare config, or a DuoLink or CircleLink already built on
 * one.
 */
#pragma once
// For tests: the pair controller and the pasture client on links that write what they are
// told into one log shared with the test's other steps, so that the order of everything
// shows; the pasture's invitation requests and the pair's requests run nowhere.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/simulation/clock.h"
#include "app/win/ui/link_adapters.h"
#include "net/circle.h"
#include "net/duo.h"
#include "net/testing/memory_keyed_store.h"

namespace grazeling::testing {

using Log = std::vector<std::string>;

// Truncates to whole milliseconds: 1.5 s reads "1500 ms" and 1,999,999 ns reads "1 ms". An absent
// wait reads "no wait", which keeps it distinct from a zero wait's "0 ms".
inline std::string wait_text(std::optional<std::chrono::nanoseconds> wait) {
  if (!wait) return "no wait";
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(*wait).count()) +
         " ms";
}

// Only publish and stop reach the log from here. Drops, events and mood changes are swallowed, so
// a test cannot see them in it.
class LoggedLink final : public grazeling_net::live::RoomLink {
 public:
  LoggedLink(std::shared_ptr<Log> log, std::string label)
      : log_(std::move(log)), label_(std::move(label)) {}
  void publish(std::vector<std::uint8_t>, std::optional<grazeling_net::live::Keep>) override {
    log_->push_back(label_ + " publish");
  }
  void drop(std::string) override {}
  void event(grazeling_core::PlayEvent) override {}
  void own_event(grazeling_core::PlayEventKind) override {}
  void set_mood(std::uint8_t) override {}
  double latency() const override { return 0.05; }
  grazeling_net::live::LinkStatus snapshot() const override { return {}; }
  void stop(std::optional<std::chrono::nanoseconds> wait) override {
    log_->push_back(label_ + " stop " + wait_text(wait));
  }

 private:
  std::shared_ptr<Log> log_;
  std::string label_;
};

struct LoggedLinks {
  std::shared_ptr<Log> log = std::make_shared<Log>();
  // Pair and pasture read this same clock, so their times agree within a test.
  std::shared_ptr<grazeling_core::simulation::FixedClock> clock =
      std::make_shared<grazeling_core::simulation::FixedClock>(1767139200.0);

  grazeling_net::live::LinkStarter starter(std::string label) const {
    // Captures copies of the log pointer and the label, not `this`, so a config can go on starting
    // links after the LoggedLinks is gone.
    return [log = log, label](grazeling_net::live::LinkStart, grazeling_net::live::LinkSink)
               -> std::expected<std::unique_ptr<grazeling_net::live::RoomLink>, std::string> {
      // Logged before the link exists, so a link's start comes ahead of its own publishes and
      // stops. The start data and the sink are ignored: nothing is ever reported back through the
      // sink.
      log->push_back(label + " start");
      return std::make_unique<LoggedLink>(log, label);
    };
  }

  // The default store is made anew on each call, so two configs share saved state only when the
  // caller passes the same store to both.
  grazeling_net::duo::DuoConfig duo_config(
      std::shared_ptr<grazeling_net::KeyedStore> store =
          std::make_shared<grazeling_net::testing::MemoryKeyedStore>()) const {
    auto c = grazeling_net::duo::duo_config({"relay.test", "/pair", "/v2", 443}, std::move(store),
                                            [] {});
    c.clock = clock;
    c.start_link = starter("pair");
    // Reports success but never calls the function it was given, so a request counts as started
    // and its work never happens.
    c.start_request = [](std::function<void()>) -> std::expected<void, std::string> { return {}; };
    return c;
  }

  grazeling_net::circle::CircleConfig circle_config(
      std::shared_ptr<grazeling_net::KeyedStore> store =
          std::make_shared<grazeling_net::testing::MemoryKeyedStore>()) const {
    auto c = grazeling_net::circle::circle_config(std::move(store), [] {});
    c.endpoint = {"relay.test", "/pair", "/v2", 443};
    c.clock = clock;
    // Same log as the pair's starter, under another label.
    c.start_link = starter("pasture");
    c.start_request = [](std::function<void()>) -> std::expected<void, std::string> { return {}; };
    return c;
  }

  // The same behind the UI's link interfaces.
  std::unique_ptr<win::ui::DuoLink> pair() const {
    // Uses the default store, so each pair begins with an empty one; pasture() can be given a
    // filled store instead.
    return std::make_unique<win::ui::DuoLink>(grazeling_net::duo::DuoController(duo_config()),
                                             grazeling_core::Mood::Calm);
  }
  std::unique_ptr<win::ui::CircleLink> pasture(
      std::shared_ptr<grazeling_net::KeyedStore> store =
          std::make_shared<grazeling_net::testing::MemoryKeyedStore>()) const {
    return std::make_unique<win::ui::CircleLink>(
        std::make_unique<grazeling_net::circle::CircleClient>(circle_config(std::move(store))),
        grazeling_core::Mood::Calm);
  }
};

// A complete pairing (no code) and a shared pasture's membership.
inline grazeling_net::pairing::Pairing test_pairing(std::string secret =
                                                        "6B29FC40-CA47-4067-B31D-00DD010662DA") {
  // The parsed value is dereferenced unchecked, so `secret` must be a well-formed UUID.
  return {*grazeling_core::parse_uuid(secret), "acc", true, std::nullopt, std::nullopt};
}
inline grazeling_net::circle::CircleKeep test_keep() {
  // This UUID differs from test_pairing's default in a single digit, so the two are not equal.
  return {*grazeling_core::parse_uuid("6B29FC40-CA47-C067-B31D-00DD010662DA"), "acc", false,
          "p-me"};
}

}  // namespace grazeling::testing
