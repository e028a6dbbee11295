/*
 * Pins down both directions of the WebSocket client: the exact bytes it sends, and the messages or
 * error texts FrameReader gives for hand-built server bytes. server_frame builds the reader's
 * unmasked input, and the fixed kMask makes the client's masked output predictable. A reader is
 * driven by feed and then next; where one feed can complete a message, next is called until it
 * gives nothing. The errors are compared as text, so changing their wording breaks these tests.
 */
#include "net/websocket.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace grazeling_net::websocket {
namespace {

// Four different bytes, so a payload byte masked with the wrong one shows up: byte i is XORed with
// kMask[i % 4].
constexpr Mask kMask = {0x11, 0x22, 0x33, 0x44};

// A frame as the server sends it: unmasked.
std::string server_frame(std::uint8_t first_byte, std::string_view payload) {
  // The first byte holds FIN (0x80) and the opcode: 0x81 is a whole text, 0x01 the first fragment
  // of one, 0x80 its final continuation.
  std::string f(1, static_cast<char>(first_byte));
  if (payload.size() < 126) {
    f += static_cast<char>(payload.size());
  } else {
    // 126 announces a 16-bit length, high byte first: 2049 becomes 0x08 0x01. Payloads must stay
    // below 65536 bytes, as the 64-bit form is not built here.
    f += static_cast<char>(126);
    f += static_cast<char>(payload.size() >> 8);
    f += static_cast<char>(payload.size() & 0xFF);
  }
  return f + std::string(payload);
}

TEST(WebSocket, AcceptValueOfTheRfcExample) {
  EXPECT_EQ(accept_value("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocket, UpgradeRequestCarriesTheCredentialsAndRefusesUnsafeValues) {
  const auto request = upgrade_request("relay.test:8443", "/v2", "k==", "secret", "ROOM");
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(*request,
            "GET /v2 HTTP/1.1\r\nHost: relay.test:8443\r\nUpgrade: websocket\r\n"
            "Connection: Upgrade\r\nSec-WebSocket-Key: k==\r\nSec-WebSocket-Version: 13\r\n"
            "Authorization: Bearer secret\r\nX-Meadow: ROOM\r\n\r\n");
  // A CR LF inside the value would end the header and start another one.
  EXPECT_EQ(upgrade_request("h", "/v2", "k", "a\r\nX-Evil: 1", "r").error(), "bad access");
  // The error names the room, which also shows that the tab in the access value was accepted.
  EXPECT_EQ(upgrade_request("h", "/v2", "k", "tab\tis fine", "r\x7f").error(), "bad room");
  EXPECT_TRUE(upgrade_request("h", "/v2", "k", "a", "").has_value());
}

TEST(WebSocket, UpgradeResponseChecks) {
  const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
  const std::string good =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";
  // The first 40 bytes end inside the Upgrade header, so the result is a success holding nothing,
  // not an error.
  EXPECT_EQ(check_upgrade_response(good.substr(0, 40), key), std::nullopt);
  // The seven bytes of the "ready" frame follow the head and are not counted in its size.
  EXPECT_EQ(check_upgrade_response(good + "\x81\x05ready", key), good.size());
  EXPECT_EQ(check_upgrade_response("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n", key)
                .error(),
            "the relay refused the connection (401)");
  std::string wrong = good;
  // Only the case of one letter changes; base64 is case-sensitive, so the answer no longer fits
  // the key.
  wrong.replace(wrong.find("s3pP"), 4, "S3pP");
  EXPECT_FALSE(check_upgrade_response(wrong, key).has_value());
}

TEST(WebSocket, ClientFramesAreMaskedWithTheRightLength) {
  const auto small = client_frame(Opcode::Text, "Hi", kMask);
  // Two header bytes, four mask bytes, two payload bytes; the payload therefore starts at index 6.
  ASSERT_EQ(small.size(), 2u + 4u + 2u);
  EXPECT_EQ(small[0], 0x81);
  EXPECT_EQ(small[1], 0x80 | 2);
  EXPECT_EQ(small[6], 'H' ^ 0x11);
  EXPECT_EQ(small[7], 'i' ^ 0x22);
  const auto medium = client_frame(Opcode::Text, std::string(300, 'x'), kMask);
  EXPECT_EQ(medium[1], 0x80 | 126);
  // The length sits in bytes 2 and 3: 300 is 1 * 256 + 44. The mask moves to bytes 4 to 7.
  EXPECT_EQ((medium[2] << 8) | medium[3], 300);
  EXPECT_EQ(medium.size(), 4u + 4u + 300u);
  const auto close = close_frame(1000, kMask);
  EXPECT_EQ(close[0], 0x88);
  // 1000 is 0x03E8, sent high byte first; a second XOR with the mask uncovers it.
  EXPECT_EQ(close[6] ^ 0x11, 0x03);
  EXPECT_EQ(close[7] ^ 0x22, 0xE8);
}

TEST(FrameReader, JoinsFragmentsAndWaitsForSplitFrames) {
  const std::string stream = server_frame(0x81, "ready") + server_frame(0x01, "12:") +
                             server_frame(0x89, "p") + server_frame(0x80, "abc") +
                             server_frame(0x88, "\x03\xe8");
  // Fed one byte at a time, the reader gives the same messages as fed whole.
  FrameReader reader;
  std::vector<Message> got;
  for (char c : stream) {
    reader.feed(std::string_view(&c, 1));
    // A failed result means a broken stream, an empty one that more bytes are needed; only the
    // latter ends the loop.
    while (true) {
      auto m = reader.next();
      ASSERT_TRUE(m.has_value()) << m.error();
      if (!*m) break;
      got.push_back(**m);
    }
  }
  const std::vector<Message> expected = {{Opcode::Text, "ready"},
                                         {Opcode::Ping, "p"},
                                         {Opcode::Text, "12:abc"},
                                         {Opcode::Close, "\x03\xe8"}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(reader.buffered(), 0u);
}

TEST(FrameReader, HoldsOnlyTheUnreadFrameWhenReadsEndInsideTheNext) {
  const std::string frame = server_frame(0x82, std::string(100, 'x'));
  ASSERT_EQ(frame.size(), 102u);
  constexpr int kFrames = 2000;
  std::string stream;
  for (int i = 0; i < kFrames; ++i) stream += frame;
  FrameReader reader;
  std::size_t fed = 0, messages = 0, most = 0;
  // Each read ends one byte into the frame after the one it completes.
  for (std::size_t end = frame.size() + 1; fed < stream.size(); end += frame.size()) {
    // The first read brings 103 bytes, later ones 102, and the last is cut to the 101 that remain.
    const std::size_t until = std::min(end, stream.size());
    reader.feed(std::string_view(stream).substr(fed, until - fed));
    fed = until;
    // Measured after feed and before next, when the buffer is at its fullest.
    most = std::max(most, reader.held());
    while (true) {
      auto m = reader.next();
      ASSERT_TRUE(m.has_value()) << m.error();
      if (!*m) break;
      ++messages;
    }
  }
  EXPECT_EQ(messages, std::size_t{kFrames});
  // A reader that kept consumed bytes would grow towards 204000; the limit here is 204.
  EXPECT_LE(most, 2 * frame.size());
}

TEST(FrameReader, BrokenStreams) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  // Each stream breaks one rule. The two fragments fit the limit singly but join to 1500 + 549 =
  // 2049 bytes. 0xC1 is a whole text with a reserved bit, 0x09 a ping without FIN. The masked
  // frame gives its length, 7, because the literal contains zero bytes.
  const std::vector<Case> cases = {
      {"a 2049-byte message", server_frame(0x81, std::string(2049, 'a')), "message too big"},
      {"fragments past 2048 bytes",
       server_frame(0x01, std::string(1500, 'a')) + server_frame(0x80, std::string(549, 'b')),
       "message too big"},
      {"a masked server frame", std::string("\x81\x81\x00\x00\x00\x00x", 7),
       "bad WebSocket frame: masked by the server"},
      {"reserved bits", server_frame(0xC1, "x"), "bad WebSocket frame: reserved bits set"},
      {"a continuation without a message", server_frame(0x80, "x"),
       "bad WebSocket frame: continuation without a message"},
      {"a fragmented ping", server_frame(0x09, "x"), "bad WebSocket frame: control frame"},
      {"an unknown opcode", server_frame(0x83, "x"), "bad WebSocket frame: unknown opcode"},
  };
  for (const Case& c : cases) {
    FrameReader reader;
    reader.feed(c.bytes);
    auto m = reader.next();
    ASSERT_FALSE(m.has_value()) << c.name;
    EXPECT_EQ(m.error(), c.error) << c.name;
    EXPECT_FALSE(reader.next().has_value()) << c.name << " stays broken";
  }
  // Exactly 2048 bytes is still a message.
  FrameReader reader;
  // The limit is inclusive: 2048 passes where 2049 failed above.
  reader.feed(server_frame(0x81, std::string(2048, 'a')));
  auto m = reader.next();
  ASSERT_TRUE(m.has_value() && m->has_value());
  EXPECT_EQ((*m)->payload.size(), 2048u);
}

}  // namespace
}  // namespace grazeling_net::websocket
