/*
 * Runs links against a test relay, or against connectors, pollers and clocks of the test's own,
 * and checks both ends of the line. What a link hands its controller is gathered on the link
 * thread, while what the relay heard is fetched from the relay's own record of the room. Since
 * links work on their own threads, the tests poll for a state with a deadline before they check
 * it. Stream and poller wrappers forward to the platform's pieces and watch, stall or fail single
 * calls. Objects captured by reference in a sink or connector have to outlive the link thread that
 * calls them.
 */
#include "net/relay_connection.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/log_capture.h"
#include "core/testing/fixed_random.h"
#include "net/seal.h"
#include "net/testing/relay_control.h"
#include "net/testing/test_servers.h"

namespace grazeling_net::live {
namespace {

using grazeling_net::testing::relay_control;
using grazeling_net::testing::TestServers;
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// Natively the link runs over plain TCP, on Windows over TLS to the same relay.
#ifdef _WIN32
constexpr const char* kRelayListener = "relay_wss";
#else
constexpr const char* kRelayListener = "relay_ws";
#endif

// Asks the predicate every 20 ms on the calling thread until it holds or the time is up. The call
// after the loop catches a condition that came true during the last sleep, and it means the
// predicate runs at least once even with zero seconds.
template <typename Pred>
bool eventually(Pred pred, double seconds = 10.0) {
  const auto end = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                            std::chrono::duration<double>(seconds));
  while (SteadyClock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return pred();
}

// Collects what a link hands its controller.
struct Sink {
  // Guards the events: the sink appends on the link thread while the test reads on its own.
  std::mutex mutex;
  std::vector<LinkEvent> events;
  // The closure keeps a pointer to this object, so the Sink must stay where it is and outlive the
  // last call from the link. The tests declare it before the link for that reason.
  LinkSink sink() {
    return [this](LinkEvent e) {
      std::lock_guard lock(mutex);
      events.push_back(std::move(e));
    };
  }
  // With `own` true these are the echoes of the link's own events, with false those of other
  // members. Copies are returned, so a caller can loop over them without holding the lock.
  std::vector<LinkEvent::Event> received(bool own) {
    std::lock_guard lock(mutex);
    std::vector<LinkEvent::Event> out;
    for (const LinkEvent& e : events) {
      if (const auto* ev = std::get_if<LinkEvent::Event>(&e.value); ev && ev->own == own) out.push_back(*ev);
    }
    return out;
  }
  std::vector<std::vector<std::uint8_t>> payloads() {
    std::lock_guard lock(mutex);
    std::vector<std::vector<std::uint8_t>> out;
    for (const LinkEvent& e : events) {
      if (const auto* p = std::get_if<LinkEvent::Payload>(&e.value)) out.push_back(p->bytes);
    }
    return out;
  }
  std::size_t size() {
    std::lock_guard lock(mutex);
    return events.size();
  }
  // Whether a status handed on from the `from`-th event on was not ready: a drop shows here
  // however briefly it lasted.
  bool went_down_since(std::size_t from) {
    // `from` is an earlier result of size(): with 7 events seen then, the search begins at
    // events[7] and ignores the not-ready statuses from before the link first came up.
    std::lock_guard lock(mutex);
    for (std::size_t i = from; i < events.size(); ++i) {
      if (const auto* s = std::get_if<LinkEvent::Status>(&events[i].value); s && !s->status.ready) return true;
    }
    return false;
  }
};

// A room registered with the test relay under a fresh access value.
struct Room {
  // The order of the fields matters: members are initialised in the order they are declared, and
  // the id is derived from the text.
  std::string text;
  std::string id;
  std::string access;
  // The steady clock's count makes the room's text new for each Room, so the relay's record of one
  // test is not mixed with that of another using the same name. With `registered` false the relay
  // is never told of the room or its access value.
  explicit Room(const std::string& name, bool registered = true)
      : text("duo/" + name + std::to_string(SteadyClock::now().time_since_epoch().count())),
        id(seal::derive_room_keys(text).room),
        access("access-" + name) {
    if (registered) relay_control({{"op", "room"}, {"room", id}, {"access", access}});
  }
};

RelayEndpoint test_endpoint() {
  return RelayEndpoint{TestServers::get().host(), "/pair", "/v2",
                       TestServers::get().port(kRelayListener)};
}

// A config for the test relay with the platform's default connector, poller and random source;
// tests replace single fields before the start. `members` names the others whom the link accepts,
// and the test function holds its own copy because the link calls it after this function has
// returned.
RelayConfig config(const Room& room, std::string me, std::vector<std::string> members) {
  RelayConfig c;
  c.me = std::move(me);
  c.room = room.text;
  c.access = room.access;
  c.endpoint = test_endpoint();
  c.member_test = [members](std::string_view name) {
    return std::find(members.begin(), members.end(), name) != members.end();
  };
  c.clock = grazeling_core::simulation::system_clock();
  c.mood = 1;
  return c;
}

// Everything the relay noted for the room, in the relay's order. It is fetched anew on each call,
// so two calls can differ while a link runs.
nlohmann::json record(const Room& room) {
  return relay_control({{"op", "record"}, {"room", room.id}})["record"];
}

// Relay-side events of one kind for a room.
std::vector<nlohmann::json> record_of(const Room& room, std::string_view event) {
  std::vector<nlohmann::json> out;
  for (const auto& r : record(room)) {
    if (r["event"] == event) out.push_back(r);
  }
  return out;
}

// A fault switch for the room's new connections while it lives.
struct FaultGuard {
  // Must be set up before the link that is to meet the fault connects. The guard keeps its own
  // copy of the room id for the destructor, which clears the fault by sending a JSON null.
  FaultGuard(const Room& room, const char* fault) : room_(room.id) {
    relay_control({{"op", "fault"}, {"room", room_}, {"fault", fault}});
  }
  ~FaultGuard() { relay_control({{"op", "fault"}, {"room", room_}, {"fault", nullptr}}); }
  std::string room_;
};

// 443 is the default port of wss, so it is left out of the address, while 8443 has to be written.
// The "/pair" path plays no part in this address.
TEST(RelayAddress, CarriesThePortOnlyOff443) {
  EXPECT_EQ(relay_address({"relay.test", "/pair", "/v2", 443}), "wss://relay.test/v2");
  EXPECT_EQ(relay_address({"relay.test", "/pair", "/v3", 8443}), "wss://relay.test:8443/v3");
}

TEST(RelayConnection, TwoLinksMeetInARoomAndExchangeEvents) {
  Room room("meet");
  Sink sink_a, sink_b;
  auto a = start_relay_connection(config(room, "ana", {"bo"}), sink_a.sink());
  auto b = start_relay_connection(config(room, "bo", {"ana"}), sink_b.sink());
  ASSERT_TRUE(a && b);
  // Both sides must list the other before the first tap goes out, so that a tap which does not
  // arrive cannot be put down to a link that had not joined yet.
  ASSERT_TRUE(eventually([&] { return relay_status_snapshot(*a).peers.contains("bo") &&
                                      relay_status_snapshot(*b).peers.contains("ana"); }));
  EXPECT_TRUE(relay_status_snapshot(*a).ready);

  PlayEvent tap = PlayEvent::make(PlayEventKind::Tap, "ana", "bo");
  a->send_command(RelayCommand{RelayCommand::Event{tap}});
  ASSERT_TRUE(eventually([&] {
    for (const auto& e : sink_b.received(false)) {
      // The token tells this very tap from any other event the sink may hold.
      if (e.event.token == tap.token) return true;
    }
    return false;
  }));
  const PlayEvent rub = PlayEvent::make(PlayEventKind::Rub, "bo", "ana");
  b->send_command(RelayCommand{RelayCommand::Event{rub}});
  ASSERT_TRUE(eventually([&] {
    for (const auto& e : sink_a.received(false)) {
      if (e.event.token == rub.token) return true;
    }
    return false;
  }));
  // Own echoes came back, so a latency was measured; the relay's ping got its pong.
  EXPECT_FALSE(sink_a.received(true).empty());
  EXPECT_GE(relay_latency(*a), 0.0);
  EXPECT_FALSE(record_of(room, "pong").empty());

  // A record kept by the relay reaches a link that joins later.
  const std::vector<std::uint8_t> kept = {'F', 'L', 1, 2, 3};
  a->send_command(RelayCommand{RelayCommand::Publish{kept, Keep{"flock1", 60}}});
  ASSERT_TRUE(eventually([&] { return record_of(room, "text").size() >= 5; }));
  // The other link has the payload before the third one starts, so the live delivery is over by
  // then. What the newcomer receives must come from the relay's keeping.
  ASSERT_TRUE(eventually([&] { return !sink_b.payloads().empty(); }));
  Sink sink_c;
  auto c = start_relay_connection(config(room, "cy", {"ana", "bo"}), sink_c.sink());
  ASSERT_TRUE(c);
  ASSERT_TRUE(eventually([&] {
    for (const auto& p : sink_c.payloads()) {
      if (p == kept) return true;
    }
    return false;
  }));
  EXPECT_TRUE(stop_relay_connection(std::move(*c), milliseconds(800)));
  EXPECT_TRUE(stop_relay_connection(std::move(*a), milliseconds(800)));
  EXPECT_TRUE(stop_relay_connection(std::move(*b), milliseconds(800)));
}

// Runs the same farewell twice, once through an explicit stop and once by releasing the handle,
// because both must leave the same trail at the relay.
TEST(RelayConnection, StopWhileReadyWritesTheOutboxThenByeThenClose1000) {
  for (const bool drop_handle : {false, true}) {
    Room room(drop_handle ? "drop" : "stop");
    Sink sink;
    auto link = start_relay_connection(config(room, "ana", {}), sink.sink());
    ASSERT_TRUE(link);
    ASSERT_TRUE(eventually([&] { return relay_status_snapshot(*link).ready; }));
    const std::size_t before = record_of(room, "text").size();
    // Nothing waits for these three to be written, so the stop can come while they are still
    // queued. A link that closed without emptying its outbox would leave fewer texts in the
    // record.
    for (std::uint8_t i = 0; i < 3; ++i) {
      link->send_command(RelayCommand{RelayCommand::Publish{{'p', i}, std::nullopt}});
    }
    // Moving the handle into an inner scope destroys it at the closing brace. That tells the
    // thread to stop but waits for nothing, which is why the close is polled for below.
    if (drop_handle) {
      { RelayConnection released = std::move(*link); }
    } else {
      EXPECT_TRUE(stop_relay_connection(std::move(*link), milliseconds(800)));
    }
    ASSERT_TRUE(eventually([&] { return !record_of(room, "close").empty(); }));
    const auto events = record(room);
    // The three payloads (unless written in the last turn already), the bye, then close 1000.
    std::vector<std::string> tail;
    for (const auto& r : events) {
      if (r["event"] == "text" || r["event"] == "close") tail.push_back(r["event"]);
    }
    ASSERT_GE(tail.size(), before + 4) << drop_handle;
    EXPECT_EQ(tail.back(), "close");
    EXPECT_EQ(record_of(room, "close").back()["code"], 1000);
    // The count is exact, so a lost or repeated text fails too. If the relay had heard 1 text
    // before the payloads, it must end with 5: that one, the three payloads and the bye.
    EXPECT_EQ(std::count(tail.begin(), tail.end(), "text"), static_cast<long>(before + 4));
  }
}

// The platform's stream, passed through; tests override what they watch or change.
class ForwardingStream : public RelayStream {
 public:
  // Takes ownership of the real stream. It stays reachable for derived classes, which call it
  // directly after doing their own part.
  explicit ForwardingStream(std::unique_ptr<RelayStream> inner) : inner_(std::move(inner)) {}
  std::expected<std::size_t, TransportError> read(std::span<std::uint8_t> out) override {
    return inner_->read(out);
  }
  std::expected<void, TransportError> write(std::span<const std::uint8_t> bytes) override {
    return inner_->write(bytes);
  }
  std::expected<void, TransportError> flush() override { return inner_->flush(); }
  std::expected<void, TransportError> set_blocking(bool blocking) override {
    return inner_->set_blocking(blocking);
  }
  std::expected<void, TransportError> set_timeouts(milliseconds read, milliseconds write) override {
    return inner_->set_timeouts(read, write);
  }
  // Hands out the real socket, so the poller watches the one that the wrapped reads and writes
  // use.
  std::intptr_t native_socket() const override { return inner_->native_socket(); }

 protected:
  std::unique_ptr<RelayStream> inner_;
};

// The platform's stream, noting what the link does with it once its close frame is written.
class NotingStream final : public ForwardingStream {
 public:
  // Shared between the test and the stream, because the last note is written in the stream's
  // destructor on the link thread and read by the test after the stream is gone.
  struct Notes {
    std::mutex mutex;
    std::vector<std::string> seen;
    void add(std::string note) {
      std::lock_guard lock(mutex);
      seen.push_back(std::move(note));
    }
  };
  NotingStream(std::unique_ptr<RelayStream> inner, std::shared_ptr<Notes> notes)
      : ForwardingStream(std::move(inner)), notes_(std::move(notes)) {}
  // A derived destructor runs before the base releases its members, so the note is made just
  // before the real stream goes.
  ~NotingStream() override { notes_->add("released"); }

  std::expected<std::size_t, TransportError> read(std::span<std::uint8_t> out) override {
    auto n = inner_->read(out);
    // Reads from before the close frame was written are ignored, and so are reads that return an
    // error.
    if (closing_ && n) {
      // The relay's reply to close 1000: unmasked, the code's two bytes.
      const std::uint8_t reply[] = {0x88, 0x02, 0x03, 0xe8};
      const auto got = out.first(*n);
      // The reply may sit behind other frames in the same read, so the whole span is searched and
      // not just its start. The bytes are a final close frame (0x88) with a payload of 2 bytes,
      // 0x03e8, which is 1000. A read of zero bytes, the end of the stream, counts as the reply
      // too.
      if (*n == 0 || std::search(got.begin(), got.end(), std::begin(reply), std::end(reply)) != got.end()) {
        notes_->add("reply");
      }
    }
    return n;
  }
  std::expected<void, TransportError> write(std::span<const std::uint8_t> bytes) override {
    // 0x88 is the first byte of a final WebSocket close frame, and masking leaves that byte alone.
    // The check relies on the frame beginning its own write. The flag is set before the bytes go
    // out, so no reply can be read before it.
    if (!bytes.empty() && bytes[0] == 0x88) {
      closing_ = true;
      notes_->add("close sent");
    }
    return inner_->write(bytes);
  }

 private:
  std::shared_ptr<Notes> notes_;
  bool closing_ = false;
};

TEST(RelayConnection, AStopWaitsForTheRelaysCloseReplyBeforeReleasingTheSocket) {
  // Released with unread data, a socket is reset, and the reset can discard the last texts
  // before the relay has read them; so the link reads until the relay's reply.
  Room room("reply");
  auto notes = std::make_shared<NotingStream::Notes>();
  RelayConfig c = config(room, "ana", {});
  // The return type is spelled out because the two returns differ in type, an unexpected error and
  // a unique_ptr to the derived stream, and could not be deduced.
  c.connect = [notes, inner = default_connector()](std::string_view host, std::uint16_t port,
                                                   SteadyTime deadline)
      -> std::expected<std::unique_ptr<RelayStream>, TransportError> {
    auto stream = inner(host, port, deadline);
    if (!stream) return std::unexpected(stream.error());
    return std::make_unique<NotingStream>(std::move(*stream), notes);
  };
  auto link = start_relay_connection(std::move(c), [](const LinkEvent&) {});
  ASSERT_TRUE(link);
  ASSERT_TRUE(eventually([&] { return relay_status_snapshot(*link).ready; }));
  // An assertion, because the notes are complete only once the thread has finished; after a failed
  // stop the comparison below would say nothing.
  ASSERT_TRUE(stop_relay_connection(std::move(*link), milliseconds(800)));
  std::lock_guard lock(notes->mutex);
  // The whole list is compared, so a socket released before the reply or never released fails as
  // surely as a missing close.
  EXPECT_EQ(notes->seen, (std::vector<std::string>{"close sent", "reply", "released"}));
}

TEST(RelayConnection, BadAccessAndRefusalsAreTheStatusError) {
  Room unsafe("unsafe");
  RelayConfig c = config(unsafe, "ana", {});
  // The link itself turns down an access value with a line break. The relay's record must
  // therefore show no upgrade request at all, not a refused one.
  c.access = "line\nbreak";
  Sink sink;
  auto link = start_relay_connection(std::move(c), sink.sink());
  ASSERT_TRUE(link);
  // The last error is an optional: while it is empty the comparison with a text is false, so this
  // also waits for the first error to appear.
  ASSERT_TRUE(eventually([&] { return relay_last_error(*link) == "bad access"; }));
  EXPECT_TRUE(record_of(unsafe, "upgrade").empty());  // nothing reached the relay
  EXPECT_TRUE(stop_relay_connection(std::move(*link), milliseconds(800)));

  // Left unregistered, so the relay refuses the upgrade with 401 and the link puts that status
  // into its error text.
  Room unknown("unknown", false);
  auto refused = start_relay_connection(config(unknown, "ana", {}), sink.sink());
  ASSERT_TRUE(refused);
  ASSERT_TRUE(eventually(
      [&] { return relay_last_error(*refused) == "the relay refused the connection (401)"; }));
  EXPECT_TRUE(stop_relay_connection(std::move(*refused), milliseconds(800)));
}

TEST(RelayConnection, FirstSnapshotIsEmptyAndAFailedThreadStartNeverCallsTheSink) {
  Room room("snapshot");
  std::atomic<int> calls{0};
  RelayConfig c = config(room, "ana", {});
  // Never runs the body it is given. The error text must come back unchanged from
  // start_relay_connection, and the sink must stay untouched since no thread exists to call it.
  c.start_thread = [](std::function<void()>) -> std::expected<std::thread, std::string> {
    return std::unexpected(std::string("Resource temporarily unavailable"));
  };
  auto failed = start_relay_connection(std::move(c), [&](const LinkEvent&) { ++calls; });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "Resource temporarily unavailable");
  EXPECT_EQ(calls, 0);

  // A connector that never returns until told keeps the thread before its first connection.
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  RelayConfig held = config(room, "ana", {});
  held.connect = [&](std::string_view, std::uint16_t, SteadyTime)
      -> std::expected<std::unique_ptr<RelayStream>, TransportError> {
    std::unique_lock lock(m);
    // The predicate covers a wake without cause and a release that came before the wait began.
    // Once released it stays so, and later attempts of the link fail at once instead of hanging.
    cv.wait(lock, [&] { return release; });
    return std::unexpected(transport::transport_error(transport::ErrorKind::Other, "test"));
  };
  auto link = start_relay_connection(std::move(held), [](const LinkEvent&) {});
  ASSERT_TRUE(link);
  // The thread cannot get past its connector yet, so the snapshot must equal a default status.
  EXPECT_EQ(relay_status_snapshot(*link), LinkStatus{});
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  ASSERT_TRUE(eventually([&] { return relay_last_error(*link) == "test"; }));
  // The connector refers to the mutex, condition variable and flag on this stack frame, so the
  // thread has to be finished before they go.
  EXPECT_TRUE(stop_relay_connection(std::move(*link), milliseconds(800)));
}

// Hands every call to the real poller; tests override the calls they watch or bend.
class ForwardingPoller : public Poller {
 public:
  explicit ForwardingPoller(std::shared_ptr<Poller> inner) : inner_(std::move(inner)) {}
  std::expected<void, PollError> add(std::intptr_t s, std::uint64_t k, bool r, bool w) override {
    return inner_->add(s, k, r, w);
  }
  std::expected<void, PollError> modify(std::intptr_t s, std::uint64_t k, bool r, bool w) override {
    return inner_->modify(s, k, r, w);
  }
  void remove(std::intptr_t s) override { inner_->remove(s); }
  std::expected<void, PollError> wait(milliseconds t, std::vector<PollEvent>& e) override {
    return inner_->wait(t, e);
  }
  void wake() override { inner_->wake(); }

 private:
  std::shared_ptr<Poller> inner_;
};

// Counts wake-ups, and the waits begun (each after the commands were drained).
class CountingPoller final : public ForwardingPoller {
 public:
  using ForwardingPoller::ForwardingPoller;
  void wake() override {
    // Counted on the thread that sends the command, before the real wake, so the number is up to
    // date once send_command returns.
    ++wakes;
    ForwardingPoller::wake();
  }
  std::expected<void, PollError> wait(milliseconds t, std::vector<PollEvent>& e) override {
    // Counted before blocking, so the test sees a wait as soon as it begins and not when it ends.
    ++waits;
    return ForwardingPoller::wait(t, e);
  }
  // Atomic because the counters are raised on different threads: the wakes by the sender, the
  // waits by the link. The test reads both while the link runs.
  std::atomic<int> wakes{0};
  std::atomic<int> waits{0};
};

TEST(RelayConnection, ABurstOfCommandsPostsOneWake) {
  Room room("burst");
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  // Made outside the config so that the test keeps a pointer to the very poller the link uses.
  auto poller = std::make_shared<CountingPoller>(*make_poller());
  RelayConfig c = config(room, "ana", {});
  c.make_poller = [poller]() -> std::expected<std::shared_ptr<Poller>, std::string> { return poller; };
  c.connect = [&](std::string_view, std::uint16_t, SteadyTime)
      -> std::expected<std::unique_ptr<RelayStream>, TransportError> {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return release; });
    return std::unexpected(transport::transport_error(transport::ErrorKind::Other, "test"));
  };
  auto link = start_relay_connection(std::move(c), [](const LinkEvent&) {});
  ASSERT_TRUE(link);
  // The thread is held in the connector and drains nothing meanwhile. The first mood marks a wake
  // as pending and posts it; the other four find it pending and only join the queue, so five
  // commands make one wake.
  for (std::uint8_t mood = 0; mood < 5; ++mood) link->send_command(RelayCommand{RelayCommand::Mood{mood}});
  EXPECT_EQ(poller->wakes, 1);
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  // Once the thread has drained, the next command wakes it again.
  ASSERT_TRUE(eventually([&] { return relay_last_error(*link) == "test"; }));
  // The error alone is no proof that the commands were drained. A wait is begun after a drain,
  // which clears the pending mark, so the next command has to post a second wake; sent earlier, it
  // could still be covered by the first.
  ASSERT_TRUE(eventually([&] { return poller->waits > 0; })) << "the back-off began";
  link->send_command(RelayCommand{RelayCommand::Mood{2}});
  EXPECT_TRUE(eventually([&] { return poller->wakes == 2; }));
  EXPECT_TRUE(stop_relay_connection(std::move(*link), milliseconds(800)));
}

TEST(RelayConnection, StopWaitsHonourTheBackOffAndAHandshakeThatNeverEnds) {
  Room room("waits");
  {
    // A refused link is waiting out its back-off.
    RelayConfig c = config(room, "ana", {});
    c.access = "wrong";
    auto link = start_relay_connection(std::move(c), [](const LinkEvent&) {});
    ASSERT_TRUE(link);
    ASSERT_TRUE(eventually([&] { return relay_last_error(*link).has_value(); }));
    const auto start = SteadyClock::now();
    EXPECT_TRUE(stop_relay_connection(std::move(*link), milliseconds(800)));
    // Far below the 800 ms allowed, and below the first back-off of at least 1 s: the stop must
    // wake the thread out of its wait and not sit it out.
    EXPECT_LT(SteadyClock::now() - start, milliseconds(500));
  }
  {
    FaultGuard stall(room, "stall_handshake");
    auto link = start_relay_connection(config(room, "ana", {}), [](const LinkEvent&) {});
    ASSERT_TRUE(link);
    // Waits for the relay's own note, so that the stop lands inside the handshake and not before
    // the connection.
    ASSERT_TRUE(eventually([&] { return !record_of(room, "stalled").empty(); })) << "in the handshake";
    const auto start = SteadyClock::now();
    // The handshake may go on until the 15 s connect deadline, so the stop gives up after its 800
    // ms and reports false. The thread outlives this block, and the sink it was given captures
    // nothing of the test.
    EXPECT_FALSE(stop_relay_connection(std::move(*link), milliseconds(800)));
    const auto waited = SteadyClock::now() - start;
    EXPECT_GE(waited, milliseconds(790));
    EXPECT_LT(waited, milliseconds(2000));
  }
}

// Time that moves only when the link waits: a wait that sees nothing advances it by the
// whole wait, so heartbeats and back-offs of many seconds pass at once.
struct FakeTime {
  // Seconds read by both the wall clock and the monotonic one, so the two move together. Atomic
  // because the link thread advances it while other threads may read it.
  std::atomic<double> now{1767139200.0};
};
class FakeWallClock final : public Clock {
 public:
  explicit FakeWallClock(std::shared_ptr<FakeTime> t) : t_(std::move(t)) {}
  double now() const override { return t_->now; }

 private:
  std::shared_ptr<FakeTime> t_;
};
class FakeMonotonic final : public grazeling_core::log::MonotonicClock {
 public:
  explicit FakeMonotonic(std::shared_ptr<FakeTime> t) : t_(std::move(t)) {}
  std::chrono::nanoseconds now() const override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(t_->now));
  }

 private:
  std::shared_ptr<FakeTime> t_;
};
class WarpPoller final : public ForwardingPoller {
 public:
  WarpPoller(std::shared_ptr<Poller> inner, std::shared_ptr<FakeTime> t)
      : ForwardingPoller(std::move(inner)), t_(std::move(t)) {}
  std::expected<void, PollError> wait(milliseconds t, std::vector<PollEvent>& e) override {
    const std::size_t before = e.size();
    // Really waits up to 150 ms, which leaves the relay time to answer over the real socket. A
    // heartbeat wait of 15 s with no event thus costs 0.15 s and moves the fake time by 15; if an
    // event comes, the fake time stands still.
    auto r = ForwardingPoller::wait(std::min(t, milliseconds(150)), e);
    if (e.size() == before) t_->now = t_->now + t.count() / 1000.0;
    return r;
  }

 private:
  std::shared_ptr<FakeTime> t_;
};

// Succeeds for the session id, then fails: every jitter falls back.
class FailAfterFirst final : public grazeling_core::RandomSource {
 public:
  std::expected<void, grazeling_core::RandomError> fill(std::span<std::uint8_t> out) override {
    if (draws_++ == 0) {
      // Fixed bytes 1, 8, 15 and so on, which make the session id the same on each run.
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 7 + 1);
      return {};
    }
    return std::unexpected(grazeling_core::RandomError{"test"});
  }

 private:
  int draws_ = 0;
};

struct WarpedLink {
  std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
  std::mutex mutex;
  std::vector<double> attempts;  // fake instants of each connect
  RelayConfig make(const Room& room, grazeling_core::RandomSource* random) {
    RelayConfig c = config(room, "ana", {});
    c.clock = std::make_shared<FakeWallClock>(time);
    c.monotonic = std::make_shared<FakeMonotonic>(time);
    // The real poller is made here and wrapped later, when the link calls make_poller.
    auto inner = *make_poller();
    auto t = time;
    c.make_poller = [inner, t]() -> std::expected<std::shared_ptr<Poller>, std::string> {
      return std::make_shared<WarpPoller>(inner, t);
    };
    c.random = random;
    // Keeps a pointer to this object, so the WarpedLink must outlive the link thread; the tests
    // declare it before the link.
    c.connect = [this](std::string_view host, std::uint16_t port, SteadyTime deadline) {
      {
        // The lock ends before the real connect, which can take long, so that gaps() is not held
        // up meanwhile.
        std::lock_guard lock(mutex);
        attempts.push_back(time->now);
      }
      return default_connector()(host, port, deadline);
    };
    return c;
  }
  std::vector<double> gaps() {
    std::lock_guard lock(mutex);
    std::vector<double> out;
    // One gap fewer than attempts: connects at 0, 16 and 33 give 16 and 17. With no attempt or
    // just one the result is empty.
    for (std::size_t i = 1; i < attempts.size(); ++i) out.push_back(attempts[i] - attempts[i - 1]);
    return out;
  }
};

TEST(RelayConnection, WithoutReadyTheFirstHeartbeatFailsAndTheBackOffDoubles) {
  Room room("noready");
  FaultGuard fault(room, "no_ready");
  static FailAfterFirst random;
  WarpedLink warped;
  auto link = start_relay_connection(warped.make(room, &random), [](const LinkEvent&) {});
  ASSERT_TRUE(link);
  // Four gaps need five attempts. The 30 s are real time, of which the fake clock needs little.
  ASSERT_TRUE(eventually([&] { return warped.gaps().size() >= 4; }, 30.0));
  EXPECT_EQ(relay_last_error(*link), "connection lost");
  // Each attempt lasts one heartbeat (15 s), then waits 1, 2, 4 ... s plus the fallback jitter.
  const auto gaps = warped.gaps();
  // The fallback is a fraction of the full jitter. With every later random draw failing it is the
  // same each time, which makes the gaps predictable.
  const double jitter = kFallbackJitter * kRetryJitterS;
  for (std::size_t i = 0; i < 4; ++i) {
    // ldexp(1.0, i) is 2 to the power i, so the gaps without jitter are 16, 17, 19 and 23 s. A
    // back-off that was reset or failed to double would show from the second gap on.
    EXPECT_NEAR(gaps[i], kHeartbeatS + std::ldexp(1.0, static_cast<int>(i)) + jitter, 0.2) << i;
  }
  EXPECT_TRUE(stop_relay_connection(std::move(*link), milliseconds(800)));
}

TEST(RelayConnection, NoEchoForMoreThan34SecondsEndsTheConnection) {
  Room room("noecho");
  FaultGuard fault(room, "no_echo");
  static grazeling_core::testing::FixedRandom random = grazeling_core::testing::FixedRandom::then_stream({});
  WarpedLink warped;
  // In place before the link starts, so that no log line of the link is missed.
  grazeling_core::log::ScopedLogCapture log;
  auto link = start_relay_connection(warped.make(room, &random), [](const LinkEvent&) {});
  ASSERT_TRUE(link);
  ASSERT_TRUE(eventually([&] { return warped.gaps().size() >= 1; }, 30.0));
  // The next attempt is ready again at once, so the reason is read from the log.
  EXPECT_TRUE(log.contains("live: connection ended: connection lost"));
  // Ready at once, welcomes at 15 and 30 s unanswered, the check at 45 s fails.
  EXPECT_GE(warped.gaps()[0], 45.0);
  // The most a gap can be: 45 s until the failed check, 1 s of first back-off, the full jitter and
  // 0.2 s of tolerance.
  EXPECT_LT(warped.gaps()[0], 45.0 + 1.0 + kRetryJitterS + 0.2);
  EXPECT_TRUE(stop_relay_connection(std::move(*link), milliseconds(800)));
}

TEST(RelayConnection, FaultsEndOnlyTheConnectionAndTheLinkComesBack) {
  struct Case {
    const char* fault;
    const char* error;
  };
  for (const Case& c : {Case{"oversize", "message too big"}, Case{"close", "closed by the relay"},
                        Case{"refuse401", "the relay refused the connection (401)"}}) {
    Room room(c.fault);
    // Held in an optional so that the fault can be lifted while the link still runs. It is built
    // in place because the destructor of a temporary guard would clear the fault at once.
    std::optional<FaultGuard> fault(std::in_place, room, c.fault);
    auto link = start_relay_connection(config(room, "ana", {}), [](const LinkEvent&) {});
    ASSERT_TRUE(link);
    ASSERT_TRUE(eventually([&] { return relay_last_error(*link) == c.error; })) << c.fault;
    EXPECT_FALSE(relay_status_snapshot(*link).ready);
    fault.reset();
    ASSERT_TRUE(eventually([&] { return relay_status_snapshot(*link).ready; })) << c.fault;
    // Being ready again must also wipe the error of the failed connection.
    EXPECT_EQ(relay_last_error(*link), std::nullopt);
    EXPECT_TRUE(stop_relay_connection(std::move(*link), milliseconds(800)));
  }
}

TEST(RelayConnection, AReplayedFrameIsDroppedAndTheLinkStaysUp) {
  Room room("replay");
  Sink sink_a, sink_b;
  auto a = start_relay_connection(config(room, "ana", {"bo"}), sink_a.sink());
  ASSERT_TRUE(a);
  ASSERT_TRUE(eventually([&] { return relay_status_snapshot(*a).ready; }));
  const PlayEvent tap = PlayEvent::make(PlayEventKind::Tap, "ana", "bo");
  // Sent while the other member is absent, so the relay has a last delivery that the later link
  // has not seen.
  a->send_command(RelayCommand{RelayCommand::Event{tap}});
  // Its echo leaves the relay after the relay took the tap as its last delivery.
  ASSERT_TRUE(eventually([&] {
    for (const auto& e : sink_a.received(true)) {
      if (e.event.token == tap.token) return true;
    }
    return false;
  }));
  {
    // The relay replays its last delivery (the tap) to a link that joins now.
    FaultGuard fault(room, "replay");
    auto b = start_relay_connection(config(room, "bo", {"ana"}), sink_b.sink());
    ASSERT_TRUE(b);
    ASSERT_TRUE(eventually([&] { return relay_status_snapshot(*b).ready; }));
    // A fresh tap with a token of its own shows that the link still takes new events after the
    // replay.
    const PlayEvent again = PlayEvent::make(PlayEventKind::Tap, "ana", "bo");
    a->send_command(RelayCommand{RelayCommand::Event{again}});
    ASSERT_TRUE(eventually([&] {
      for (const auto& e : sink_b.received(false)) {
        if (e.event.token == again.token) return true;
      }
      return false;
    }));
    int taps = 0;
    for (const auto& e : sink_b.received(false)) taps += e.event.token == tap.token;
    // The old tap may arrive once, as it is new to this link, or not at all. Two would mean that a
    // repeated frame got through.
    EXPECT_LE(taps, 1);
    EXPECT_TRUE(relay_status_snapshot(*b).ready);
    EXPECT_TRUE(stop_relay_connection(std::move(*b), milliseconds(800)));
  }
  EXPECT_TRUE(stop_relay_connection(std::move(*a), milliseconds(800)));
}

TEST(RelayConnection, BothLinksComeBackAfterARelayRestart) {
  Room room("restart");
  Sink sink_a, sink_b;
  auto a = start_relay_connection(config(room, "ana", {"bo"}), sink_a.sink());
  auto b = start_relay_connection(config(room, "bo", {"ana"}), sink_b.sink());
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(eventually([&] { return relay_status_snapshot(*a).peers.contains("bo"); }));
  const std::vector<std::uint8_t> kept = {'k', 'e', 'p', 't'};
  a->send_command(RelayCommand{RelayCommand::Publish{kept, Keep{"m", 600}}});
  const PlayEvent before = PlayEvent::make(PlayEventKind::Tap, "ana", "bo");
  a->send_command(RelayCommand{RelayCommand::Event{before}});
  // Every event echoed before the restart has reached the other link.
  ASSERT_TRUE(eventually([&] {
    bool echoed = false, delivered = false;
    for (const auto& e : sink_a.received(true)) echoed |= e.event.token == before.token;
    for (const auto& e : sink_b.received(false)) delivered |= e.event.token == before.token;
    return echoed && delivered;
  }));
  // Marks where the restart begins, so the not-ready statuses from the first connect do not count
  // as the drop.
  const std::size_t before_restart = sink_a.size();
  relay_control({{"op", "restart"}, {"room", room.id}, {"down_s", 0.5}});
  // The drop has to be seen first: right after the restart order the old connection may still show
  // as ready, and the wait below would pass without any reconnect.
  ASSERT_TRUE(eventually([&] { return sink_a.went_down_since(before_restart); }))
      << relay_last_error(*a).value_or("no error");
  ASSERT_TRUE(eventually([&] { return relay_status_snapshot(*a).ready && relay_status_snapshot(*b).ready; },
                         20.0))
      << relay_last_error(*a).value_or("no error") << " / " << relay_last_error(*b).value_or("no error");
  // The kept record survived the restart and reaches a newcomer.
  Sink sink_c;
  auto c = start_relay_connection(config(room, "cy", {"ana", "bo"}), sink_c.sink());
  ASSERT_TRUE(c);
  ASSERT_TRUE(eventually([&] {
    for (const auto& p : sink_c.payloads()) {
      if (p == kept) return true;
    }
    return false;
  })) << relay_control({{"op", "record"}, {"room", room.id}}).dump();
  EXPECT_TRUE(stop_relay_connection(std::move(*c), milliseconds(800)));
  EXPECT_TRUE(stop_relay_connection(std::move(*a), milliseconds(800)));
  EXPECT_TRUE(stop_relay_connection(std::move(*b), milliseconds(800)));
}


// The platform's stream with a say on each text frame written: `on_text` may stall it or
// fail it.
class TextHookStream final : public ForwardingStream {
 public:
  using Hook = std::function<std::expected<void, TransportError>()>;
  TextHookStream(std::unique_ptr<RelayStream> inner, Hook on_text)
      : ForwardingStream(std::move(inner)), on_text_(std::move(on_text)) {}
  std::expected<void, TransportError> write(std::span<const std::uint8_t> bytes) override {
    // 0x81 is the first byte of a final WebSocket text frame. The upgrade request, pongs and the
    // close frame start differently and pass without the hook.
    if (!bytes.empty() && bytes[0] == 0x81) {
      // A failing hook returns before the real write, so the relay never hears that text. The hook
      // runs on the link thread, and a sleep in it stalls the whole link.
      if (auto r = on_text_(); !r) return r;
    }
    return inner_->write(bytes);
  }

 private:
  Hook on_text_;
};

// A connector whose `n`-th connection (from 0) writes its texts through `hook(n)`.
RelayConnector hooked_connector(std::function<TextHookStream::Hook(int)> hook) {
  // Shared, so that copies of the connector go on with the same count.
  auto count = std::make_shared<std::atomic<int>>(0);
  return [hook = std::move(hook), count, inner = default_connector()](
             std::string_view host, std::uint16_t port,
             SteadyTime deadline) -> std::expected<std::unique_ptr<RelayStream>, TransportError> {
    auto stream = inner(host, port, deadline);
    if (!stream) return std::unexpected(stream.error());
    // The number is taken after the connect succeeded: if the first attempt is refused and the
    // second gets through, the second is connection 0.
    return std::make_unique<TextHookStream>(std::move(*stream), hook((*count)++));
  };
}

// The texts the relay heard in a room, opened, in the order they came.
std::vector<std::pair<int, std::vector<std::uint8_t>>> opened_texts(const Room& room) {
  const auto keys = seal::derive_room_keys(room.text);
  std::vector<std::pair<int, std::vector<std::uint8_t>>> out;
  for (const auto& r : record_of(room, "text")) {
    std::string text = r["text"];
    // Cuts off the two fields before the sealed part. In "keep:m:600:abc" the search from 5 finds
    // the colon at 6, the one from 7 finds the colon at 10, and the text from 11 on is "abc".
    if (text.starts_with("keep:")) text = text.substr(text.find(':', text.find(':', 5) + 1) + 1);
    if (auto opened = seal::open_sealed(keys, text)) {
      out.emplace_back(r["conn"].get<int>(), std::vector<std::uint8_t>(opened->begin(), opened->end()));
    } else {
      // A text that does not open as sealed is passed on as it came, which is how "drop:m" can be
      // recognised by the callers.
      out.emplace_back(r["conn"].get<int>(), std::vector<std::uint8_t>(text.begin(), text.end()));
    }
  }
  return out;
}

TEST(RelayConnection, ANewLinkConnectsOnlyOnceThePreviousOneHasWrittenItsLast) {
  // A member pauses (its link stops, still writing its record) and leaves at once through a
  // new link: the drop must reach the relay after the record, or the relay keeps it again.
  Room room("after");
  // Stays false until the first link is ready, so the stall hits the farewell and not the joining.
  // Shared and atomic because the hook reads it on the link thread.
  auto slow = std::make_shared<std::atomic<bool>>(false);
  RelayConfig first = config(room, "ana", {});
  first.connect = hooked_connector([slow](int) -> TextHookStream::Hook {
    return [slow]() -> std::expected<void, TransportError> {
      if (*slow) std::this_thread::sleep_for(milliseconds(300));
      return {};
    };
  });
  auto a = start_relay_connection(std::move(first), [](const LinkEvent&) {});
  ASSERT_TRUE(a);
  ASSERT_TRUE(eventually([&] { return relay_status_snapshot(*a).ready; }));
  // Taken while the handle still exists; the shared pointer keeps the end readable after the
  // handle is gone.
  const std::shared_ptr<const LinkEnd> end = relay_end(*a);
  *slow = true;
  const std::vector<std::uint8_t> record = {'p', 'a', 'u', 's', 'e', 'd'};
  a->send_command(RelayCommand{RelayCommand::Publish{record, Keep{"m", 600}}});
  { RelayConnection released = std::move(*a); }

  RelayConfig second = config(room, "ana", {});
  // Without this the second link could connect at once and get its drop in while the first is
  // still held up by 300 ms per text. The record and the bye take about 600 ms, well within the 3
  // s a new link waits.
  second.after = end;
  auto b = start_relay_connection(std::move(second), [](const LinkEvent&) {});
  ASSERT_TRUE(b);
  b->send_command(RelayCommand{RelayCommand::Drop{"m"}});
  ASSERT_TRUE(eventually([&] {
    for (const auto& [conn, text] : opened_texts(room)) {
      if (text == std::vector<std::uint8_t>{'d', 'r', 'o', 'p', ':', 'm'}) return true;
    }
    return false;
  }));
  // A wait of zero just asks: once the drop was heard, the first link must already have written
  // its last frame.
  EXPECT_TRUE(end->wait_for(std::chrono::nanoseconds::zero()));
  std::vector<std::string> order;
  for (const auto& [conn, text] : opened_texts(room)) {
    if (text == record) order.push_back("record");
    if (text == std::vector<std::uint8_t>{'d', 'r', 'o', 'p', ':', 'm'}) order.push_back("drop");
  }
  // Equality also rules out a record that comes a second time after the drop.
  EXPECT_EQ(order, (std::vector<std::string>{"record", "drop"}));
  EXPECT_TRUE(stop_relay_connection(std::move(*b), milliseconds(800)));
}

TEST(RelayConnection, AFinishingLinkWhoseFarewellFailsSaysItOnItsNextConnection) {
  Room room("again");
  RelayConfig c = config(room, "ana", {});
  // The first connection cannot write a text: as if the relay went away under the farewell.
  c.connect = hooked_connector([](int n) -> TextHookStream::Hook {
    return [n]() -> std::expected<void, TransportError> {
      // Each text on connection 0 fails, so nothing of the farewell gets out there; from
      // connection 1 on the texts pass.
      if (n == 0) return std::unexpected(transport::transport_error(transport::ErrorKind::ConnectionReset, "reset"));
      return {};
    };
  });
  auto link = start_relay_connection(std::move(c), [](const LinkEvent&) {});
  ASSERT_TRUE(link);
  const std::vector<std::uint8_t> left = {'l', 'e', 'f', 't'};
  link->send_command(RelayCommand{RelayCommand::Publish{left, std::nullopt}});
  (void)finish_relay_connection(*link, milliseconds(0));
  // Finishing with no wait leaves the handle usable, so its end can be asked for here. The 15 s
  // leave room for the failed connection, its back-off and the second attempt.
  ASSERT_TRUE(eventually([&] { return relay_finished(*link); }, 15.0));
  int heard = 0;
  for (const auto& [conn, text] : opened_texts(room)) heard += text == left;
  // The failed write never reached the relay, so this one copy came over a later connection. Zero
  // would mean the text was lost with the first connection, two that it was sent again after
  // success.
  EXPECT_EQ(heard, 1);
  EXPECT_GE(record_of(room, "upgrade").size(), 2u);
  EXPECT_EQ(record_of(room, "close").back()["code"], 1000);
}

}  // namespace
}  // namespace grazeling_net::live
