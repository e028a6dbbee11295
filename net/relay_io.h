#pragma once
// What the relay connection's loop runs over: a byte stream to the relay (TLS on Windows,
// plain TCP natively for tests), a readiness poller with a wake-up, and the monotonic clock.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/transport.h"

namespace grazeling_net::live {

using transport::TransportError;
using SteadyTime = std::chrono::steady_clock::time_point;

// A connected byte stream. On a non-blocking stream, read and flush give an error of kind
// WouldBlock when the socket has nothing more to give or take; both keep what they hold.
class RelayStream {
 public:
  virtual ~RelayStream() = default;
  // Up to out.size() bytes; 0 when the peer has closed the stream.
  virtual std::expected<std::size_t, TransportError> read(std::span<std::uint8_t> out) = 0;
  // Buffers the bytes; flush sends them.
  virtual std::expected<void, TransportError> write(std::span<const std::uint8_t> bytes) = 0;
  virtual std::expected<void, TransportError> flush() = 0;
  virtual std::expected<void, TransportError> set_blocking(bool blocking) = 0;
  virtual std::expected<void, TransportError> set_timeouts(std::chrono::milliseconds read,
                                                           std::chrono::milliseconds write) = 0;
  virtual std::intptr_t native_socket() const = 0;
};

// Connects to host and port within the deadline; the stream's time-outs are set to the time
// left.
using RelayConnector = std::function<std::expected<std::unique_ptr<RelayStream>, TransportError>(
    std::string_view host, std::uint16_t port, SteadyTime deadline)>;

struct PollEvent {
  std::uint64_t key = 0;
  bool readable = false;
  bool writable = false;
};

struct PollError {
  std::string text;
  bool interrupted = false;
};

// Readiness of sockets registered under keys; `wake` (any thread) ends a wait early.
class Poller {
 public:
  virtual ~Poller() = default;
  virtual std::expected<void, PollError> add(std::intptr_t socket, std::uint64_t key, bool read,
                                             bool write) = 0;
  virtual std::expected<void, PollError> modify(std::intptr_t socket, std::uint64_t key,
                                                bool read, bool write) = 0;
  // Also returns the socket to blocking mode where registering changed it.
  virtual void remove(std::intptr_t socket) = 0;
  // Waits at most `timeout` and appends what became ready (a wake adds no event).
  virtual std::expected<void, PollError> wait(std::chrono::milliseconds timeout,
                                              std::vector<PollEvent>& events) = 0;
  virtual void wake() = 0;
};

// The platform's poller.
std::expected<std::shared_ptr<Poller>, std::string> make_poller();

// The platform's connector: TLS on Windows, plain TCP natively.
RelayConnector default_connector();

}  // namespace grazeling_net::live
