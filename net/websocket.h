#pragma once
// The client side of RFC 6455 as the relay connection speaks it: the upgrade request and its
// answer, masked client frames, and a reader that turns received bytes into whole messages.
// Our own framing, because the relay socket is read without blocking: a frame split across
// two reads must wait for its rest, which a reader that treats "no data yet" as a failure
// cannot do.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace grazeling_net::websocket {

inline constexpr std::size_t kMaxMessageBytes = 2048;
inline constexpr std::size_t kMaxFrameBytes = 2048;
inline constexpr std::uint16_t kCloseNormal = 1000;
inline constexpr std::uint16_t kCloseGoingAway = 1001;

enum class Opcode : std::uint8_t {
  Continuation = 0x0,
  Text = 0x1,
  Binary = 0x2,
  Close = 0x8,
  Ping = 0x9,
  Pong = 0xA,
};

using Mask = std::array<std::uint8_t, 4>;

// The Sec-WebSocket-Accept value that answers a Sec-WebSocket-Key.
std::string accept_value(std::string_view key);

// The upgrade request for `target` ("/v2") on `host` (the Host value, with ":port" off 443).
// Fails with "bad access" or "bad room" when a header value holds a byte outside 0x20..0x7E
// other than a tab.
std::expected<std::string, std::string> upgrade_request(std::string_view host,
                                                        std::string_view target,
                                                        std::string_view key,
                                                        std::string_view access,
                                                        std::string_view room);

// The answer to the upgrade: nothing while its head is incomplete, else the size of the head
// (bytes after it are already frames), or the reason it fails: another status gives
// "the relay refused the connection ({status})".
std::expected<std::optional<std::size_t>, std::string> check_upgrade_response(
    std::string_view bytes, std::string_view key);

// One whole frame from the client, FIN set, payload masked.
std::vector<std::uint8_t> client_frame(Opcode opcode, std::span<const std::uint8_t> payload,
                                       const Mask& mask);
std::vector<std::uint8_t> client_frame(Opcode opcode, std::string_view payload, const Mask& mask);
std::vector<std::uint8_t> close_frame(std::uint16_t code, const Mask& mask);

struct Message {
  Opcode opcode = Opcode::Text;  // Text, Binary, Close, Ping or Pong
  std::string payload;
  friend bool operator==(const Message&, const Message&) = default;
};

// Collects the server's frames. Messages come out whole (fragments joined); control frames
// come out as they arrive, also between the fragments of a message.
class FrameReader {
 public:
  void feed(std::span<const std::uint8_t> bytes);
  void feed(std::string_view bytes);
  // The next message, nothing while more bytes are needed, or why the stream is broken
  // (after which the reader stays broken).
  std::expected<std::optional<Message>, std::string> next();
  std::size_t buffered() const { return buffer_.size() - offset_; }
  // The bytes the reader holds, consumed ones included.
  std::size_t held() const { return buffer_.size(); }

 private:
  std::string buffer_;
  std::size_t offset_ = 0;
  std::optional<Opcode> partial_;  // the opcode of a message still waiting for fragments
  std::string message_;
  std::optional<std::string> broken_;
};

}  // namespace grazeling_net::websocket
