// Natively the relay link runs over plain TCP (for the tests against the local relay) and a
// poll() poller woken through an eventfd.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "net/relay_io.h"

namespace grazeling_net::live {
namespace {

using transport::ErrorKind;
using transport::transport_error;

TransportError errno_error(int code) {
  ErrorKind kind = ErrorKind::Socket;
  switch (code) {
    case EINTR: kind = ErrorKind::Interrupted; break;
    case EAGAIN: kind = ErrorKind::WouldBlock; break;
    case ECONNRESET: kind = ErrorKind::ConnectionReset; break;
    case ECONNABORTED: kind = ErrorKind::ConnectionAborted; break;
    case ETIMEDOUT: kind = ErrorKind::TimedOut; break;
    default: break;
  }
  return TransportError{kind, fmt::format("{} (os error {})", std::strerror(code), code), code};
}

int remaining_ms(SteadyTime deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
}

timeval to_timeval(std::chrono::milliseconds ms) {
  return {static_cast<time_t>(ms.count() / 1000), static_cast<suseconds_t>((ms.count() % 1000) * 1000)};
}

class TcpStream final : public RelayStream {
 public:
  explicit TcpStream(int fd) : fd_(fd) {}
  ~TcpStream() override { ::close(fd_); }

  std::expected<std::size_t, TransportError> read(std::span<std::uint8_t> out) override {
    const ssize_t n = ::recv(fd_, out.data(), out.size(), 0);
    if (n < 0) return std::unexpected(errno == EWOULDBLOCK ? errno_error(EAGAIN) : errno_error(errno));
    return static_cast<std::size_t>(n);
  }
  std::expected<void, TransportError> write(std::span<const std::uint8_t> bytes) override {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    return {};
  }
  std::expected<void, TransportError> flush() override {
    while (sent_ < pending_.size()) {
      const ssize_t n = ::send(fd_, pending_.data() + sent_, pending_.size() - sent_, MSG_NOSIGNAL);
      if (n < 0) return std::unexpected(errno == EWOULDBLOCK ? errno_error(EAGAIN) : errno_error(errno));
      sent_ += static_cast<std::size_t>(n);
    }
    pending_.clear();
    sent_ = 0;
    return {};
  }
  std::expected<void, TransportError> set_blocking(bool blocking) override {
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) < 0) {
      return std::unexpected(errno_error(errno));
    }
    return {};
  }
  std::expected<void, TransportError> set_timeouts(std::chrono::milliseconds read,
                                                   std::chrono::milliseconds write) override {
    const timeval r = to_timeval(read), w = to_timeval(write);
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r) != 0 ||
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &w, sizeof w) != 0) {
      return std::unexpected(errno_error(errno));
    }
    return {};
  }
  std::intptr_t native_socket() const override { return fd_; }

 private:
  int fd_;
  std::vector<std::uint8_t> pending_;
  std::size_t sent_ = 0;
};

std::expected<int, TransportError> connect_one(const addrinfo& a, SteadyTime deadline) {
  const int fd = ::socket(a.ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (fd < 0) return std::unexpected(errno_error(errno));
  auto fail = [fd](TransportError e) -> std::expected<int, TransportError> {
    ::close(fd);
    return std::unexpected(std::move(e));
  };
  if (::connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) return fail(errno_error(errno));
    pollfd p{fd, POLLOUT, 0};
    const int n = ::poll(&p, 1, remaining_ms(deadline));
    if (n < 0) return fail(errno_error(errno));
    if (n == 0) return fail(transport_error(ErrorKind::TimedOut, "timed out"));
    int so_error = 0;
    socklen_t len = sizeof so_error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len);
    if (so_error != 0) return fail(errno_error(so_error));
  }
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

class PollPoller final : public Poller {
 public:
  explicit PollPoller(int wake_fd) : wake_fd_(wake_fd) {}
  ~PollPoller() override { ::close(wake_fd_); }

  std::expected<void, PollError> add(std::intptr_t socket, std::uint64_t key, bool read,
                                     bool write) override {
    std::lock_guard lock(mutex_);
    entries_.push_back({static_cast<int>(socket), key, read, write});
    return {};
  }
  std::expected<void, PollError> modify(std::intptr_t socket, std::uint64_t key, bool read,
                                        bool write) override {
    std::lock_guard lock(mutex_);
    for (Entry& e : entries_) {
      if (e.fd == socket) e = {e.fd, key, read, write};
    }
    return {};
  }
  void remove(std::intptr_t socket) override {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.fd == socket; });
  }
  std::expected<void, PollError> wait(std::chrono::milliseconds timeout,
                                      std::vector<PollEvent>& events) override {
    std::vector<pollfd> fds{{wake_fd_, POLLIN, 0}};
    std::vector<Entry> entries;
    {
      std::lock_guard lock(mutex_);
      entries = entries_;
    }
    for (const Entry& e : entries) {
      fds.push_back({e.fd, static_cast<short>((e.read ? POLLIN : 0) | (e.write ? POLLOUT : 0)), 0});
    }
    const int n = ::poll(fds.data(), fds.size(),
                         static_cast<int>(std::clamp<long long>(timeout.count(), 0, 1 << 30)));
    if (n < 0) return std::unexpected(PollError{std::strerror(errno), errno == EINTR});
    if (fds[0].revents & POLLIN) {
      std::uint64_t count;
      [[maybe_unused]] const auto r = ::read(wake_fd_, &count, sizeof count);
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      const short r = fds[i].revents;
      if (r == 0) continue;
      events.push_back({entries[i - 1].key, (r & (POLLIN | POLLHUP | POLLERR)) != 0,
                        (r & (POLLOUT | POLLERR)) != 0});
    }
    return {};
  }
  void wake() override {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto r = ::write(wake_fd_, &one, sizeof one);
  }

 private:
  struct Entry {
    int fd;
    std::uint64_t key;
    bool read, write;
  };
  int wake_fd_;
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace

std::expected<std::shared_ptr<Poller>, std::string> make_poller() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  return std::make_shared<PollPoller>(fd);
}

RelayConnector default_connector() {
  return [](std::string_view host, std::uint16_t port,
            SteadyTime deadline) -> std::expected<std::unique_ptr<RelayStream>, TransportError> {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string h(host), service = std::to_string(port);
    const int rc = ::getaddrinfo(h.c_str(), service.c_str(), &hints, &list);
    if (rc == EAI_NONAME || rc == EAI_NODATA) {
      return std::unexpected(transport_error(ErrorKind::NotFound, "no address"));
    }
    if (rc != 0) return std::unexpected(transport_error(ErrorKind::Other, ::gai_strerror(rc)));
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(list, &::freeaddrinfo);
    TransportError error = transport_error(ErrorKind::NotFound, "no address");
    for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
      if (remaining_ms(deadline) == 0) return std::unexpected(transport_error(ErrorKind::TimedOut, "timed out"));
      auto fd = connect_one(*a, deadline);
      if (!fd) {
        error = fd.error();
        continue;
      }
      auto stream = std::make_unique<TcpStream>(*fd);
      const int on = 1;
      ::setsockopt(*fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      const std::chrono::milliseconds left(remaining_ms(deadline));
      if (left.count() == 0) return std::unexpected(transport_error(ErrorKind::TimedOut, "timed out"));
      if (auto r = stream->set_timeouts(left, left); !r) return std::unexpected(r.error());
      return stream;
    }
    return std::unexpected(error);
  };
}

}  // namespace grazeling_net::live
