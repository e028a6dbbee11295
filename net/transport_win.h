#pragma once
// The socket and TLS half of the transport: a TCP connection wrapped in a Schannel session,
// and the one-request HTTPS exchange on top of it.
#include <winsock2.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string_view>

#include "net/transport.h"

namespace grazeling_net::transport {

using Deadline = std::chrono::steady_clock::time_point;

// The Windows Sockets error `code` as a transport error of the matching kind.
TransportError socket_error(int code);

// A connected socket with its TLS session; owns both. Reads give decrypted bytes, writes are
// encrypted into a buffer that flush sends. On a non-blocking socket, read and flush give a
// WouldBlock error when the socket has nothing more to give or take, keeping what they hold.
class TlsStream {
 public:
  struct State;
  explicit TlsStream(std::unique_ptr<State> state);
  ~TlsStream();
  TlsStream(TlsStream&&) noexcept;
  TlsStream& operator=(TlsStream&&) noexcept;

  // Up to out.size() bytes; 0 means the peer has closed the stream.
  std::expected<std::size_t, TransportError> read(std::span<std::uint8_t> out);
  std::expected<void, TransportError> write(std::span<const std::uint8_t> data);
  std::expected<void, TransportError> flush();
  // True when encrypted output is still waiting to be sent.
  bool has_pending_output() const;

  SOCKET socket() const;
  std::expected<void, TransportError> set_blocking(bool blocking);
  std::expected<void, TransportError> set_receive_timeout(std::chrono::milliseconds timeout);
  std::expected<void, TransportError> set_send_timeout(std::chrono::milliseconds timeout);

 private:
  std::unique_ptr<State> state_;
};

// Resolves, connects within the deadline and runs the TLS handshake, verifying the server's
// chain against the system roots and its name against `host`. The socket's send and receive
// time-outs are set to the time left before the deadline.
std::expected<TlsStream, TransportError> connect_tls(std::string_view host, std::uint16_t port,
                                                     Deadline deadline);

// One POST of a JSON body, the whole exchange within kRequestDeadlineS.
std::expected<HttpResponse, TransportError> post_json(std::string_view host, std::uint16_t port,
                                                      std::string_view path,
                                                      std::string_view headers,
                                                      std::span<const std::uint8_t> body);
std::expected<HttpResponse, TransportError> post_json(std::string_view host, std::uint16_t port,
                                                      std::string_view path,
                                                      std::string_view headers,
                                                      std::string_view body);

}  // namespace grazeling_net::transport
