/*
 * Runs one live link to a relay on a thread of its own. start_relay_connection makes the poller,
 * two channels and the session, then starts the thread; the RelayConnection it returns talks to
 * that thread through commands, a shared status and a wake flag. run_relay_connection repeats
 * connect, upgrade, connected_loop and back-off until a stop, and the session lives on across
 * attempts. After a stop while connected, or a finish once the session is ready, farewell writes
 * what is left. The thread then signals its end through the LinkEnd and the done channel before it
 * is counted out.
 */
#include "net/relay_connection.h"

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "core/base64.h"
#include "core/thread_name.h"
#include "net/websocket.h"

namespace grazeling_net::live {
namespace {

namespace ws = websocket;
using grazeling_core::log::MonotonicClock;
using transport::ErrorKind;

constexpr std::string_view kTarget = "grazeling_net::live";
constexpr std::size_t kReadChunkBytes = 16384;
constexpr std::size_t kMaxUpgradeResponseBytes = 16384;

using Reason = std::optional<std::string>;

double seconds(const MonotonicClock& clock) {
  return std::chrono::duration<double>(clock.now()).count();
}

std::chrono::milliseconds millis_until(double from_s, double until_s) {
  // Rounds up, so the poller does not wake just before the due time and spin: 0.0004 s left
  // becomes 1 ms, not 0. A time already past gives 0, never a negative wait.
  const double left = std::max(0.0, until_s - from_s);
  return std::chrono::milliseconds(static_cast<long long>(std::ceil(left * 1000.0)));
}

ws::Mask new_mask(grazeling_core::RandomSource& random) {
  ws::Mask mask{};
  // Masks only keep intermediaries from reading frames as something else; a failing source
  // leaves them predictable, which the relay does not care about.
  if (!random.fill(mask)) mask = {0x5c, 0x36, 0xa5, 0x3c};
  return mask;
}

std::string new_key(grazeling_core::RandomSource& random) {
  std::array<std::uint8_t, 16> bytes{};
  if (!random.fill(bytes)) bytes.fill(0x42);
  return grazeling_core::base64_encode(std::span<const std::uint8_t>(bytes));
}

struct Connection {
  std::unique_ptr<RelayStream> stream;
  ws::FrameReader reader;
};

std::expected<void, TransportError> write_frame(Connection& c, ws::Opcode opcode,
                                                std::string_view payload,
                                                grazeling_core::RandomSource& random) {
  // Each frame gets a new mask, as RFC 6455 requires. The bytes may stay in the stream until a
  // flush, which is left to the callers.
  const auto frame = ws::client_frame(opcode, payload, new_mask(random));
  return c.stream->write(frame);
}

// Steps 5 and 6: the upgrade request and its answer, on the blocking socket.
Reason open_websocket(RelayState& state, Connection& c) {
  const std::string key = new_key(*state.random);
  const auto request =
      ws::upgrade_request(transport::host_value(state.endpoint.host, state.endpoint.port),
                          state.endpoint.version, key, state.access, state.session.room_keys().room);
  if (!request) return request.error();
  const std::string& text = *request;
  if (auto r = c.stream->write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}); !r) {
    return r.error().text;
  }
  if (auto r = c.stream->flush(); !r) {
    return r.error().kind == ErrorKind::TimedOut ? "timed out" : r.error().text;
  }
  std::string received;
  std::uint8_t chunk[4096];
  while (true) {
    auto n = c.stream->read(chunk);
    if (!n) {
      if (n.error().kind == ErrorKind::Interrupted) continue;
      // With a receive timeout set, a blocking POSIX socket reports its expiry as EAGAIN, so both
      // kinds count as a timeout.
      if (n.error().kind == ErrorKind::TimedOut || n.error().kind == ErrorKind::WouldBlock) {
        return "timed out";
      }
      return n.error().text;
    }
    if (*n == 0) return "end of stream";
    received.append(reinterpret_cast<const char*>(chunk), *n);
    // The answer may come in pieces, so each read checks all the bytes so far. An empty result
    // means it is not complete yet; otherwise it holds the position where the answer ends.
    auto checked = ws::check_upgrade_response(received, key);
    if (!checked) return checked.error();
    if (*checked) {
      // The relay may send frames right behind its answer. If the answer takes 150 of 170 bytes,
      // the last 20 go to the reader here; dropped, they would put it out of step with the stream.
      c.reader.feed(std::string_view(received).substr(**checked));
      return std::nullopt;
    }
    // Tested after the parse, so at most 16384 bytes are kept for another read, and with a
    // 4096-byte chunk the text never grows past 20480.
    if (received.size() > kMaxUpgradeResponseBytes) return "bad WebSocket upgrade";
  }
}

// Handles every whole message the reader holds; a reason when the connection must end.
std::optional<Reason> take_messages(RelayState& state, Connection& c) {
  // The result has two layers: an empty outer optional means go on, a Reason means end, and that
  // Reason may itself hold no text. The other steps of the connected loop answer in the same way.
  while (true) {
    auto message = c.reader.next();
    if (!message) return Reason(message.error());
    if (!*message) return std::nullopt;
    switch ((*message)->opcode) {
      case ws::Opcode::Text:
        state.session.on_text((*message)->payload);
        break;
      case ws::Opcode::Close:
        return Reason("closed by the relay");
      case ws::Opcode::Ping:
        // The pong is not flushed here; write_outbox flushes before it looks at the outbox, and so
        // takes it along.
        if (auto r = write_frame(c, ws::Opcode::Pong, (*message)->payload, *state.random); !r) {
          return Reason(r.error().text);
        }
        break;
      default:
        break;
    }
  }
}

// Step 8.1: reads until the socket has no more to give.
std::optional<Reason> read_available(RelayState& state, Connection& c) {
  std::vector<std::uint8_t> chunk(kReadChunkBytes);
  while (true) {
    // Taking messages before reading matters on the first call, when the upgrade may have left
    // whole frames in the reader that no further socket event would announce.
    if (auto end = take_messages(state, c)) return end;
    auto n = c.stream->read(chunk);
    if (!n) {
      if (n.error().kind == ErrorKind::WouldBlock) return std::nullopt;
      if (n.error().kind == ErrorKind::Interrupted) continue;
      return Reason(n.error().text);
    }
    if (*n == 0) return Reason("end of stream");
    c.reader.feed(std::span<const std::uint8_t>(chunk.data(), *n));
  }
}

// Step 8.5: pending output first, then the outbox from the front. Sets want_write when the
// socket would block.
std::optional<Reason> write_outbox(RelayState& state, Connection& c, bool& want_write) {
  want_write = false;
  auto flush = [&]() -> std::optional<Reason> {
    auto r = c.stream->flush();
    if (r) return std::nullopt;
    if (r.error().kind == ErrorKind::WouldBlock) {
      want_write = true;
      return std::nullopt;
    }
    return Reason(r.error().text);
  };
  if (auto end = flush()) return end;
  auto& outbox = state.session.outbox();
  // Stops at the first text the socket will not take whole, so the rest stays in the outbox
  // instead of piling up in the stream. That text is already popped; the flush at the start of the
  // next call moves it on.
  while (!want_write && !outbox.empty()) {
    const std::string text = std::move(outbox.front());
    outbox.pop_front();
    if (auto r = write_frame(c, ws::Opcode::Text, text, *state.random); !r) return Reason(r.error().text);
    if (auto end = flush()) return end;
  }
  return std::nullopt;
}

// Step 8: the connected loop; returns why it ended, or nothing after a stop (the farewell is
// then the caller's).
std::optional<Reason> connected_loop(RelayState& state, Connection& c, double t0, bool& stopped) {
  const std::intptr_t socket = c.stream->native_socket();
  double next_heartbeat = t0 + kHeartbeatS;
  bool want_write = false;
  // True at the start, to make the first pass read without waiting for an event: frames may
  // already lie in the reader.
  bool readable = true;
  while (true) {
    if (readable) {
      if (auto end = read_available(state, c)) return end;
    }
    // A finishing link ends at once when ready: the farewell writes the outbox.
    if (drain_commands(state) || (state.finishing && state.session.ready())) {
      state.session.publish_status(*state.status, state.sink);
      stopped = true;
      return std::nullopt;
    }
    double now = seconds(*state.monotonic);
    if (now >= next_heartbeat) {
      // Reason() ends the connection without a text; run_relay_connection then logs "connection
      // lost" in its place.
      if (!state.session.check_liveness()) return Reason();
      while (next_heartbeat <= now) next_heartbeat += kHeartbeatS;
    }
    if (state.session.take_overflow()) return Reason();
    // Comes after the messages, the commands and the liveness check, so that a text they put in
    // the outbox can leave before the thread sleeps.
    if (auto end = write_outbox(state, c, want_write)) return end;
    state.session.publish_status(*state.status, state.sink);
    if (auto r = state.poller->modify(socket, kSocketKey, true, want_write); !r) {
      return Reason(r.error().text);
    }
    state.events.clear();
    now = seconds(*state.monotonic);
    auto waited = state.poller->wait(millis_until(now, next_heartbeat), state.events);
    if (!waited && !waited.error().interrupted) return Reason(waited.error().text);
    readable = false;
    for (const PollEvent& e : state.events) {
      if (e.key == kSocketKey && e.readable) readable = true;
    }
  }
}

// After our close frame: reads, and drops, what the relay still sends until its own close
// frame or the end of the stream, for at most the farewell's read timeout. A socket released
// with unread data is reset rather than closed, and a reset can discard the texts just written
// before the relay has read them. False when the connection broke meanwhile: the relay may not
// have read every frame before our close.
bool await_close_reply(Connection& c) {
  const auto deadline = std::chrono::steady_clock::now() + kFarewellReadTimeout;
  std::uint8_t chunk[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    while (true) {
      auto message = c.reader.next();
      if (!message) return true;  // it spoke, if not well
      if (!*message) break;
      if ((*message)->opcode == ws::Opcode::Close) return true;
    }
    auto n = c.stream->read(chunk);
    if (!n) {
      if (n.error().kind == ErrorKind::Interrupted) continue;
      // A relay that is slow to answer is still there; a reset one may not have read it all.
      const ErrorKind kind = n.error().kind;
      return kind == ErrorKind::TimedOut || kind == ErrorKind::WouldBlock;
    }
    if (*n == 0) return true;
    c.reader.feed(std::span<const std::uint8_t>(chunk, *n));
  }
  return true;
}

// Step 11: after a stop while connected. True when the relay has read it all; otherwise the
// outbox is left as it was.
bool farewell(RelayState& state, Connection& c) {
  std::optional<std::string> bye;
  if (state.session.ready()) {
    bye = state.session.build_envelope(
        PlayEvent::make(PlayEventKind::Bye, state.session.me(), state.session.me()));
  }
  (void)c.stream->set_blocking(true);
  (void)c.stream->set_timeouts(kFarewellReadTimeout, kFarewellWriteTimeout);
  auto send = [&](std::string_view text) {
    return write_frame(c, ws::Opcode::Text, text, *state.random).has_value() &&
           c.stream->flush().has_value();
  };
  bool ok = true;
  const auto& outbox = state.session.outbox();
  // Sends by index and pops nothing, so a failure halfway leaves the outbox whole. It is cleared
  // only once every text, the bye if there is one, and the close frame are out and
  // await_close_reply has returned true.
  for (std::size_t i = 0; ok && i < outbox.size(); ++i) ok = send(outbox[i]);
  if (ok && bye) ok = send(*bye);
  const bool closed = c.stream->write(ws::close_frame(ws::kCloseNormal, new_mask(*state.random))) &&
                      c.stream->flush() && await_close_reply(c);
  if (!ok || !closed) return false;
  state.session.outbox().clear();
  return true;
}

}  // namespace

std::string relay_address(const RelayEndpoint& endpoint) {
  return fmt::format("wss://{}{}", transport::host_value(endpoint.host, endpoint.port),
                     endpoint.version);
}

bool drain_commands(RelayState& state) {
  // Cleared before the queue is read. A command sent after this line sets the flag and wakes the
  // poller again; cleared after the loop instead, the flag could hide a command that slipped in
  // between, and the thread would sleep on it.
  if (state.wake_pending) state.wake_pending->store(false);
  while (auto command = state.commands.try_receive()) {
    struct Apply {
      RelayState& state;
      bool operator()(RelayCommand::Event& c) {
        state.session.queue_event(c.event);
        return false;
      }
      bool operator()(RelayCommand::Kind& c) {
        if (c.kind <= static_cast<std::uint8_t>(PlayEventKind::Bye)) {
          state.session.queue_own_event(static_cast<PlayEventKind>(c.kind));
        }
        return false;
      }
      bool operator()(RelayCommand::Mood& c) {
        state.session.set_my_mood(c.mood);
        return false;
      }
      bool operator()(RelayCommand::Publish& c) {
        state.session.queue_payload(c.payload, c.keep);
        return false;
      }
      bool operator()(RelayCommand::Drop& c) {
        state.session.queue_drop(c.key);
        return false;
      }
      bool operator()(RelayCommand::Stop&) {
        // Returning true ends the draining at once: commands queued before the stop are applied,
        // those behind it stay unread.
        state.stopping = true;
        return true;
      }
      bool operator()(RelayCommand::Finish&) {
        // Unlike a stop, a finish lets later commands through; connected_loop acts on it once the
        // session is ready.
        state.finishing = true;
        return false;
      }
    };
    if (std::visit(Apply{state}, command->value)) return true;
  }
  // A closed channel can bring no more commands, so it counts as a stop. Nothing here resets
  // stopping, so each later call returns true as well.
  if (state.commands.closed()) state.stopping = true;
  return state.stopping;
}

namespace {

// Before the first connect: the member's previous link may still be writing its farewell.
// Commands wait meanwhile; true when a stop came.
bool await_previous_link(RelayState& state) {
  if (!state.after) return false;
  const double until = seconds(*state.monotonic) + kPreviousLinkWaitS;
  // Waits in steps of 20 ms so that a stop is noticed quickly; the time limit keeps a previous
  // link that hangs from holding this one back for good.
  while (!state.after->wait_for(std::chrono::milliseconds(20))) {
    if (drain_commands(state)) return true;
    if (seconds(*state.monotonic) >= until) {
      grazeling_core::log::info(kTarget, "live: the previous link is still writing; connecting anyway");
      return false;
    }
  }
  return false;
}

}  // namespace

void run_relay_connection(RelayState& state) {
  std::optional<double> next_attempt;
  while (true) {
    // 0. The member's previous link writes its last frame first.
    if (!next_attempt && await_previous_link(state)) break;
    // 1. The back-off.
    if (next_attempt) {
      bool stop = false;
      // A command can wake the poller early, so the time is checked again after each wait; the
      // command is applied and the rest of the back-off still runs.
      while (seconds(*state.monotonic) < *next_attempt) {
        if ((stop = drain_commands(state))) break;
        state.events.clear();
        (void)state.poller->wait(millis_until(seconds(*state.monotonic), *next_attempt), state.events);
      }
      if (stop) break;
    }
    // 2. to 7. Connecting.
    if (drain_commands(state)) break;
    state.session.note_connect_attempt();
    const double t0 = seconds(*state.monotonic);
    grazeling_core::log::debug(kTarget, "live: connecting");
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(kConnectDeadlineS));
    Reason reason;
    bool was_connected = false;
    bool stopped = false;
    Connection c;
    if (auto stream = state.connect(state.endpoint.host, state.endpoint.port, deadline); !stream) {
      reason = stream.error().text;
    } else {
      c.stream = std::move(*stream);
      reason = open_websocket(state, c);
      if (!reason) {
        // The upgrade ran on a blocking socket; from here on read_available relies on WouldBlock
        // to know when to stop.
        if (auto r = c.stream->set_blocking(false); !r) {
          reason = r.error().text;
        } else if (auto p = state.poller->add(c.stream->native_socket(), kSocketKey, true, false);
                   !p) {
          reason = p.error().text;
        } else {
          was_connected = true;
          if (auto end = connected_loop(state, c, t0, stopped)) reason = *end;
          // Taken out of the poller while the stream still owns the socket; once closed, its
          // number could be given to another.
          state.poller->remove(c.stream->native_socket());
        }
      }
    }
    if (stopped) {
      // A finishing link goes on until the relay has its farewell; a stopped one says it once.
      if (farewell(state, c) || state.stopping || !state.finishing) break;
      // Reached when a finishing link could not complete its farewell: the session is told to keep
      // what was not sent, and the loop goes on through the back-off to another try.
      state.session.keep_unsent();
      was_connected = false;  // its close frame is written
      reason = "connection lost";
    }
    // 9. The connection is lost.
    if (was_connected) {
      (void)c.stream->set_blocking(true);
      if (c.stream->write(ws::close_frame(ws::kCloseGoingAway, new_mask(*state.random)))) {
        (void)c.stream->flush();
      }
    }
    c.stream.reset();
    grazeling_core::log::info(kTarget, "live: connection ended: {}",
                              reason.value_or("connection lost"));
    const double delay = state.session.retry_delay(reason, retry_jitter(*state.random));
    state.session.publish_status(*state.status, state.sink);
    next_attempt = seconds(*state.monotonic) + delay;
  }
  // 10. The end of the thread.
  state.session.reset_link();
  state.session.publish_status(*state.status, state.sink);
}

namespace {

// The link threads still running, so that the end of the process can wait for them: a thread
// left running while the process's statics are destroyed can crash it on the way out.
struct RunningThreads {
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t count = 0;
};

RunningThreads& running_threads() {
  static auto* const threads = new RunningThreads;  // never destroyed: threads outlive statics
  return *threads;
}

void count_thread(int change) {
  RunningThreads& t = running_threads();
  {
    std::lock_guard lock(t.mutex);
    t.count = change > 0 ? t.count + 1 : t.count - 1;
  }
  t.ended.notify_all();
}

}  // namespace

bool await_relay_threads(std::chrono::nanoseconds wait) {
  RunningThreads& t = running_threads();
  std::unique_lock lock(t.mutex);
  return t.ended.wait_for(lock, wait, [&] { return t.count == 0; });
}

// The owner's half of a link. The thread never touches this struct: it holds its own ends of the
// channels and shares poller, status, wake_pending and end by pointer, which is why the struct may
// go while the thread still runs.
struct RelayConnection::Shared {
  Sender<RelayCommand> commands;
  Receiver<RelayDone> done;
  bool ended = false;  // the thread said it was done
  std::string me;
  std::shared_ptr<Poller> poller;
  std::shared_ptr<SharedLinkStatus> status;
  std::shared_ptr<std::atomic<bool>> wake_pending;
  std::shared_ptr<const LinkEnd> end;
  std::optional<std::thread> thread;

  void send(RelayCommand command) {
    if (!commands.send(std::move(command))) return;
    bool expected = false;
    // Just the first sender since the last drain wakes the poller: three quick commands can cost
    // one wake, and drain_commands takes all three. The command is queued first, so the woken
    // thread finds it.
    if (wake_pending->compare_exchange_strong(expected, true)) poller->wake();
  }

  void stop_and_detach() {
    // An empty thread marks a link already stopped, so a second call, such as the destructor's
    // after stop_relay_connection, does nothing.
    if (!thread) return;
    send(RelayCommand{RelayCommand::Stop{}});
    thread->detach();
    thread.reset();
  }
};

RelayConnection::RelayConnection(std::unique_ptr<Shared> shared) : shared_(std::move(shared)) {}
RelayConnection::RelayConnection(RelayConnection&&) noexcept = default;
RelayConnection& RelayConnection::operator=(RelayConnection&& other) noexcept {
  if (this != &other) {
    if (shared_) shared_->stop_and_detach();
    shared_ = std::move(other.shared_);
  }
  return *this;
}
RelayConnection::~RelayConnection() {
  if (shared_) shared_->stop_and_detach();
}

void RelayConnection::send_command(RelayCommand command) { shared_->send(std::move(command)); }
const std::string& RelayConnection::me() const { return shared_->me; }

std::expected<RelayConnection, std::string> start_relay_connection(RelayConfig config,
                                                                   LinkSink sink) {
  auto poller = config.make_poller();
  if (!poller) return std::unexpected(poller.error());
  auto [command_tx, command_rx] = make_channel<RelayCommand>();
  auto [done_tx, done_rx] = make_channel<RelayDone>();
  auto status = std::make_shared<SharedLinkStatus>();
  auto wake_pending = std::make_shared<std::atomic<bool>>(false);

  auto state = std::make_shared<RelayState>(RelayState{
      std::move(command_rx),
      new_link_session(config.me, config.room, std::move(config.member_test), config.clock,
                       *config.random, config.mood),
      std::move(config.endpoint), std::move(config.access), *poller, {}, status,
      std::move(sink), std::move(done_tx), std::move(config.connect), config.monotonic,
      config.random});
  state->events.reserve(kPollEventRoom);
  state->wake_pending = wake_pending;
  state->after = std::move(config.after);
  std::shared_ptr<const LinkEnd> end = state->end;

  auto body = [state]() mutable {
    grazeling_core::name_this_thread("grazeling-live");
    run_relay_connection(*state);
    // Order counts: the end is signalled and the done message sent while the state still exists,
    // and the thread lets go of its reference before being counted out, so that
    // await_relay_threads does not return ahead of these steps.
    state->end->set();
    state->done.send(RelayDone{});
    state->done.reset();
    state.reset();
    count_thread(-1);
  };
  auto start = config.start_thread ? config.start_thread
                                   : [](std::function<void()> f) -> std::expected<std::thread, std::string> {
    try {
      return std::thread(std::move(f));
    } catch (const std::system_error& e) {
      return std::unexpected(std::string(e.what()));
    }
  };
  // Counted before the start: a thread that ended at once would otherwise take 1 from a count of
  // 0, and the unsigned count would wrap. A failed start takes the 1 back below.
  count_thread(+1);
  auto thread = start(std::move(body));
  if (!thread) {
    count_thread(-1);
    return std::unexpected(thread.error());
  }

  auto shared = std::make_unique<RelayConnection::Shared>();
  shared->commands = std::move(command_tx);
  shared->done = std::move(done_rx);
  shared->me = std::move(config.me);
  shared->poller = std::move(*poller);
  shared->status = std::move(status);
  shared->wake_pending = std::move(wake_pending);
  shared->end = std::move(end);
  shared->thread = std::move(*thread);
  return RelayConnection(std::move(shared));
}

namespace {

bool wait_done(RelayConnection::Shared& s, std::chrono::nanoseconds wait) {
  // The thread sends one RelayDone, so its receipt is remembered; a later call could not receive
  // it again.
  if (s.ended) return true;
  const auto now = std::chrono::steady_clock::now();
  // Adding a wait near nanoseconds::max() to now would overflow, so a wait like that becomes one
  // without a deadline.
  const bool representable = wait < std::chrono::steady_clock::time_point::max() - now;
  s.ended = (representable ? s.done.receive_until(now + wait) : s.done.receive()).has_value();
  return s.ended;
}

}  // namespace

bool stop_relay_connection(RelayConnection&& connection, std::chrono::nanoseconds wait) {
  // held keeps the done channel alive for the wait. After false no done message has come in time,
  // and the detached thread may still be running.
  RelayConnection held = std::move(connection);
  RelayConnection::Shared& s = *held.shared_;
  s.stop_and_detach();
  return wait_done(s, wait);
}

bool finish_relay_connection(RelayConnection& connection, std::chrono::nanoseconds wait) {
  RelayConnection::Shared& s = *connection.shared_;
  // The thread is not detached here, so after false the connection is still usable and the call
  // can be repeated.
  s.send(RelayCommand{RelayCommand::Finish{}});
  return wait_done(s, wait);
}

bool relay_finished(const RelayConnection& connection) {
  return wait_done(*connection.shared_, std::chrono::nanoseconds::zero());
}

std::optional<std::string> relay_last_error(const RelayConnection& connection) {
  // Each getter loads the status anew, so an error and a latency from two calls may belong to
  // different moments; relay_status_snapshot gives them together.
  return connection.shared_->status->load().last_error;
}

double relay_latency(const RelayConnection& connection) {
  return connection.shared_->status->load().latency;
}

std::shared_ptr<const LinkEnd> relay_end(const RelayConnection& connection) {
  return connection.shared_->end;
}

LinkStatus relay_status_snapshot(const RelayConnection& connection) {
  return connection.shared_->status->load();
}

}  // namespace grazeling_net::live
