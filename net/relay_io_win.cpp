// On Windows the relay link runs over the TLS stream, and waits with one event per socket
// (WSAEventSelect) beside a wake event.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <mutex>

#include "core/win/wide.h"
#include "net/relay_io.h"
#include "net/transport_win.h"

namespace grazeling_net::live {
namespace {

// Owns the TLS stream and passes calls straight through, so a transport error reaches the caller
// unchanged.
class TlsRelayStream final : public RelayStream {
 public:
  explicit TlsRelayStream(transport::TlsStream stream) : stream_(std::move(stream)) {}

  std::expected<std::size_t, TransportError> read(std::span<std::uint8_t> out) override {
    return stream_.read(out);
  }
  std::expected<void, TransportError> write(std::span<const std::uint8_t> bytes) override {
    return stream_.write(bytes);
  }
  std::expected<void, TransportError> flush() override { return stream_.flush(); }
  std::expected<void, TransportError> set_blocking(bool blocking) override {
    return stream_.set_blocking(blocking);
  }
  std::expected<void, TransportError> set_timeouts(std::chrono::milliseconds read,
                                                   std::chrono::milliseconds write) override {
    // A failure here returns at once and leaves the send timeout as it was.
    if (auto r = stream_.set_receive_timeout(read); !r) return r;
    return stream_.set_send_timeout(write);
  }
  std::intptr_t native_socket() const override {
    return static_cast<std::intptr_t>(stream_.socket());
  }

 private:
  transport::TlsStream stream_;
};

// Reads the calling thread's last error, so it must run before another Win32 call can overwrite
// it.
PollError last_error() {
  return PollError{grazeling_core::win::system_error_text(::GetLastError()), false};
}

// The mutex guards socket_ and key_, which wait reads while add, modify and remove may change them
// from another thread. The two handles stay the same for the poller's whole life.
class EventPoller final : public Poller {
 public:
  // Takes ownership of both handles; the destructor closes them.
  EventPoller(HANDLE wake, HANDLE socket_event) : wake_(wake), socket_event_(socket_event) {}
  ~EventPoller() override {
    ::CloseHandle(wake_);
    ::CloseHandle(socket_event_);
  }

  // One socket at a time: the relay link registers only its own.
  std::expected<void, PollError> add(std::intptr_t socket, std::uint64_t key, bool read,
                                     bool write) override {
    return modify(socket, key, read, write);
  }
  std::expected<void, PollError> modify(std::intptr_t socket, std::uint64_t key, bool read,
                                        bool write) override {
    std::lock_guard lock(mutex_);
    // FD_CLOSE is selected even when read and write are both false, so a closing connection still
    // ends the wait.
    long mask = FD_CLOSE;
    if (read) mask |= FD_READ;
    if (write) mask |= FD_WRITE;
    // Replaces the socket's earlier mask and also switches the socket to non-blocking mode. On
    // failure socket_ and key_ keep their former values.
    if (::WSAEventSelect(static_cast<SOCKET>(socket), socket_event_, mask) != 0) {
      return std::unexpected(PollError{transport::socket_error(::WSAGetLastError()).text, false});
    }
    // Registering again re-records readiness that already holds (data waiting, room to send),
    // so nothing that arrived before this call is missed.
    socket_ = static_cast<SOCKET>(socket);
    key_ = key;
    return {};
  }
  void remove(std::intptr_t socket) override {
    std::lock_guard lock(mutex_);
    if (socket_ != static_cast<SOCKET>(socket)) return;
    ::WSAEventSelect(socket_, nullptr, 0);
    // Winsock refuses to make a socket blocking while an event selection is active on it, so the
    // selection has to be cancelled before this step.
    u_long blocking = 0;
    ::ioctlsocket(socket_, FIONBIO, &blocking);
    // Without a socket, wait reports no events. The reset below drops a signal the removed socket
    // may have left, which would end the next wait early.
    socket_ = INVALID_SOCKET;
    ::ResetEvent(socket_event_);
  }
  std::expected<void, PollError> wait(std::chrono::milliseconds timeout,
                                      std::vector<PollEvent>& events) override {
    const HANDLE handles[2] = {wake_, socket_event_};
    // A negative timeout becomes 0, a plain poll. The upper bound is one below INFINITE, so a huge
    // timeout can't turn into an endless wait.
    const DWORD ms = static_cast<DWORD>(std::clamp<long long>(timeout.count(), 0, INFINITE - 1));
    // The mutex is not held here, or modify and remove would block for as long as the wait lasts.
    // Either handle ends the wait, and a timeout goes on to the same check below.
    const DWORD r = ::WaitForMultipleObjects(2, handles, FALSE, ms);
    if (r == WAIT_FAILED) return std::unexpected(last_error());
    std::lock_guard lock(mutex_);
    if (socket_ == INVALID_SOCKET) return {};
    // The socket's state is looked at after every wake-up, so a readiness that coincides with
    // a wake is not lost.
    WSANETWORKEVENTS happened{};
    // Passing the event resets it together with the socket's recorded events, so each record is
    // reported once.
    if (::WSAEnumNetworkEvents(socket_, socket_event_, &happened) != 0) {
      return std::unexpected(PollError{transport::socket_error(::WSAGetLastError()).text, false});
    }
    const long e = happened.lNetworkEvents;
    if (e != 0) {
      // A close counts as readable, so the reader goes on to meet the end of the stream: FD_CLOSE
      // alone gives read true and write false.
      events.push_back({key_, (e & (FD_READ | FD_CLOSE)) != 0, (e & FD_WRITE) != 0});
    }
    return {};
  }
  // The event stays set until a wait consumes it, so a wake sent before the wait begins still ends
  // it. Several wakes in a row may merge into one.
  void wake() override { ::SetEvent(wake_); }

 private:
  HANDLE wake_;
  HANDLE socket_event_;
  std::mutex mutex_;
  SOCKET socket_ = INVALID_SOCKET;
  std::uint64_t key_ = 0;
};

}  // namespace

std::expected<std::shared_ptr<Poller>, std::string> make_poller() {
  const HANDLE wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (wake == nullptr) return std::unexpected(last_error().text);
  const HANDLE socket_event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (socket_event == nullptr) {
    // Taken before CloseHandle, which may change the last error.
    const PollError error = last_error();
    ::CloseHandle(wake);
    return std::unexpected(error.text);
  }
  return std::make_shared<EventPoller>(wake, socket_event);
}

RelayConnector default_connector() {
  return [](std::string_view host, std::uint16_t port,
            SteadyTime deadline) -> std::expected<std::unique_ptr<RelayStream>, TransportError> {
    auto stream = transport::connect_tls(host, port, deadline);
    if (!stream) return std::unexpected(stream.error());
    return std::make_unique<TlsRelayStream>(std::move(*stream));
  };
}

}  // namespace grazeling_net::live
