#pragma once
// The program's own minimal HTTP/1.1 client: one POST with a JSON body per connection over
// TLS, the whole response read into memory under one deadline. This header holds what is
// platform-free (the request head, the response parser, the error value); the socket and TLS
// parts live in transport_win.h.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace grazeling_net::transport {

enum class ErrorKind : std::uint8_t {
  NotFound,
  TimedOut,
  InvalidData,
  UnexpectedEof,
  Interrupted,
  WouldBlock,
  ConnectionReset,
  ConnectionAborted,
  Socket,  // any other Windows Sockets error; `code` holds it
  Other,
};

struct TransportError {
  ErrorKind kind = ErrorKind::Other;
  std::string text;
  int code = 0;  // the Windows Sockets error, when the error came from a socket call
  const std::string& message() const { return text; }
  friend bool operator==(const TransportError&, const TransportError&) = default;
};

TransportError transport_error(ErrorKind kind, std::string text);

struct HttpResponse {
  std::uint16_t status = 0;
  std::vector<std::uint8_t> body;
  friend bool operator==(const HttpResponse&, const HttpResponse&) = default;
};

struct Header {
  std::string name;
  std::string value;
};

inline constexpr double kRequestDeadlineS = 12.0;
inline constexpr std::size_t kReadChunkBytes = 4096;
inline constexpr std::size_t kResponseLimitBytes = 65536;
inline constexpr std::size_t kMaxHeaderLines = 32;

// The `Host` value: the bare host on 443, else "host:port".
std::string host_value(std::string_view host, std::uint16_t port);
// The whole request head; `headers` are complete lines, each ending in CR LF.
std::string request_head(std::string_view host, std::uint16_t port, std::string_view path,
                         std::string_view headers, std::size_t body_length);

// The status line and header lines of a response, and how many bytes they took.
struct ResponseHead {
  std::uint16_t status = 0;
  std::vector<Header> headers;
  std::size_t size = 0;
};
// Nothing while the head has not all arrived; an error of kind InvalidData carrying the
// parser's reason for a malformed head or one of more than kMaxHeaderLines lines.
std::expected<std::optional<ResponseHead>, TransportError> parse_response_head(
    std::string_view bytes);

// A complete response, nothing while more bytes are needed, or an error of kind InvalidData
// carrying the parser's reason. `at_end`: the peer has closed the stream.
using ParseResult = std::expected<std::optional<HttpResponse>, TransportError>;
ParseResult parse_response(std::span<const std::uint8_t> bytes, bool at_end);
ParseResult parse_response(std::string_view bytes, bool at_end);

// The first header of that name (ASCII case ignored), trimmed and lower-cased; nothing when
// absent or when its value is not UTF-8.
std::optional<std::string> find_header(std::span<const Header> headers, std::string_view name);

// One JSON POST over HTTPS, as the service clients make it; tests give their own.
using HttpsPost = std::function<std::expected<HttpResponse, TransportError>(
    std::string_view host, std::uint16_t port, std::string_view path, std::string_view headers,
    std::string_view body)>;
// The platform's: post_json on Windows; natively one that fails, as that build has no TLS.
HttpsPost default_post();

// What the read loop does with one result of a read.
enum class ReadStep : std::uint8_t { Retry, EndOfStream, Fail };
// After a read error: interrupted reads are retried; with data already received, a reset,
// abort or unexpected end of file is the end of the stream; anything else fails.
ReadStep after_read_error(ErrorKind kind, bool have_data);

}  // namespace grazeling_net::transport
