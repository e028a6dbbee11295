#include "net/websocket.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/base64.h"
#include "net/crypto.h"
#include "net/transport.h"

namespace grazeling_net::websocket {
namespace {

constexpr std::string_view kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

bool header_safe(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x20 && b <= 0x7E) || b == '\t';
  });
}

bool is_control(std::uint8_t opcode) { return (opcode & 0x8) != 0; }

}  // namespace

std::string accept_value(std::string_view key) {
  std::string input(key);
  input += kAcceptGuid;
  const auto digest = crypto::sha1(
      {reinterpret_cast<const std::uint8_t*>(input.data()), input.size()});
  return grazeling_core::base64_encode(std::span<const std::uint8_t>(digest));
}

std::expected<std::string, std::string> upgrade_request(std::string_view host,
                                                        std::string_view target,
                                                        std::string_view key,
                                                        std::string_view access,
                                                        std::string_view room) {
  if (!header_safe(access)) return std::unexpected("bad access");
  if (!header_safe(room)) return std::unexpected("bad room");
  return fmt::format(
      "GET {} HTTP/1.1\r\nHost: {}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: {}\r\nSec-WebSocket-Version: 13\r\nAuthorization: Bearer {}\r\n"
      "X-Meadow: {}\r\n\r\n",
      target, host, key, access, room);
}

std::expected<std::optional<std::size_t>, std::string> check_upgrade_response(
    std::string_view bytes, std::string_view key) {
  auto parsed = transport::parse_response_head(bytes);
  if (!parsed) return std::unexpected(parsed.error().text);
  if (!*parsed) return std::nullopt;
  const transport::ResponseHead& head = **parsed;
  if (head.status != 101) {
    return std::unexpected(fmt::format("the relay refused the connection ({})", head.status));
  }
  const auto upgrade = transport::find_header(head.headers, "upgrade");
  const auto connection = transport::find_header(head.headers, "connection");
  if (upgrade != "websocket" || !connection || connection->find("upgrade") == std::string::npos) {
    return std::unexpected("bad WebSocket upgrade");
  }
  // The accept value is Base64 and so case-sensitive: read it as sent.
  std::optional<std::string> accept;
  for (const transport::Header& h : head.headers) {
    if (transport::find_header(std::span(&h, 1), "sec-websocket-accept")) {
      accept = h.value;
      break;
    }
  }
  if (accept != accept_value(key)) {
    return std::unexpected("bad Sec-WebSocket-Accept");
  }
  return head.size;
}

std::vector<std::uint8_t> client_frame(Opcode opcode, std::span<const std::uint8_t> payload,
                                       const Mask& mask) {
  std::vector<std::uint8_t> frame;
  frame.reserve(payload.size() + 14);
  frame.push_back(static_cast<std::uint8_t>(0x80 | static_cast<std::uint8_t>(opcode)));
  const std::uint64_t n = payload.size();
  if (n < 126) {
    frame.push_back(static_cast<std::uint8_t>(0x80 | n));
  } else if (n <= 0xFFFF) {
    frame.push_back(0x80 | 126);
    frame.push_back(static_cast<std::uint8_t>(n >> 8));
    frame.push_back(static_cast<std::uint8_t>(n));
  } else {
    frame.push_back(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8) frame.push_back(static_cast<std::uint8_t>(n >> shift));
  }
  frame.insert(frame.end(), mask.begin(), mask.end());
  for (std::size_t i = 0; i < payload.size(); ++i) frame.push_back(payload[i] ^ mask[i % 4]);
  return frame;
}

std::vector<std::uint8_t> client_frame(Opcode opcode, std::string_view payload, const Mask& mask) {
  return client_frame(opcode, {reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()},
                      mask);
}

std::vector<std::uint8_t> close_frame(std::uint16_t code, const Mask& mask) {
  const std::uint8_t payload[2] = {static_cast<std::uint8_t>(code >> 8),
                                   static_cast<std::uint8_t>(code)};
  return client_frame(Opcode::Close, payload, mask);
}

void FrameReader::feed(std::span<const std::uint8_t> bytes) {
  feed(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void FrameReader::feed(std::string_view bytes) {
  // Consumed frames go before the new bytes land: a peer whose reads keep ending inside the
  // next frame would otherwise make the buffer hold everything it ever sent.
  buffer_.erase(0, offset_);
  offset_ = 0;
  buffer_.append(bytes);
}

std::expected<std::optional<Message>, std::string> FrameReader::next() {
  auto fail = [this](std::string why) -> std::expected<std::optional<Message>, std::string> {
    broken_ = why;
    return std::unexpected(std::move(why));
  };
  if (broken_) return std::unexpected(*broken_);
  while (true) {
    const std::string_view in = std::string_view(buffer_).substr(offset_);
    if (in.size() < 2) return std::nullopt;
    const auto b0 = static_cast<std::uint8_t>(in[0]);
    const auto b1 = static_cast<std::uint8_t>(in[1]);
    const bool fin = (b0 & 0x80) != 0;
    const std::uint8_t opcode = b0 & 0x0F;
    if ((b0 & 0x70) != 0) return fail("bad WebSocket frame: reserved bits set");
    if ((b1 & 0x80) != 0) return fail("bad WebSocket frame: masked by the server");
    std::uint64_t length = b1 & 0x7F;
    std::size_t header = 2;
    if (length == 126) {
      if (in.size() < 4) return std::nullopt;
      length = (std::uint64_t{static_cast<std::uint8_t>(in[2])} << 8) | static_cast<std::uint8_t>(in[3]);
      header = 4;
    } else if (length == 127) {
      if (in.size() < 10) return std::nullopt;
      length = 0;
      for (int i = 2; i < 10; ++i) length = (length << 8) | static_cast<std::uint8_t>(in[i]);
      header = 10;
    }
    const bool control = is_control(opcode);
    if (control && (!fin || length > 125)) return fail("bad WebSocket frame: control frame");
    if (opcode != 0x0 && opcode != 0x1 && opcode != 0x2 && !control) {
      return fail("bad WebSocket frame: unknown opcode");
    }
    if (opcode >= 0xB) return fail("bad WebSocket frame: unknown opcode");
    if (length > kMaxFrameBytes) return fail("message too big");
    if (!control) {
      if (opcode == 0x0 && !partial_) return fail("bad WebSocket frame: continuation without a message");
      if (opcode != 0x0 && partial_) return fail("bad WebSocket frame: message inside a message");
      if (message_.size() + length > kMaxMessageBytes) return fail("message too big");
    }
    if (in.size() - header < length) return std::nullopt;
    const std::string_view payload = in.substr(header, static_cast<std::size_t>(length));
    offset_ += header + static_cast<std::size_t>(length);
    if (control) return Message{static_cast<Opcode>(opcode), std::string(payload)};
    if (opcode != 0x0) partial_ = static_cast<Opcode>(opcode);
    message_.append(payload);
    if (!fin) continue;
    Message m{*partial_, std::move(message_)};
    message_.clear();
    partial_.reset();
    return m;
  }
}

}  // namespace grazeling_net::websocket
