// The relay's bytes on a WebSocket: the upgrade response, then frames fed in pieces whose
// lengths the input picks; the reader must hold no more than the frame it waits for.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/websocket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ws = grazeling_net::websocket;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  (void)ws::check_upgrade_response(in, "dGhlIHNhbXBsZSBub25jZQ==");
  ws::FrameReader reader;
  std::size_t at = 0;
  while (at < in.size()) {
    // Each piece: one byte of length, then that many bytes (at least one).
    const std::size_t n = 1 + static_cast<std::uint8_t>(in[at]);
    ++at;
    const std::string_view piece = in.substr(at, n);
    at += piece.size();
    reader.feed(piece);
    while (true) {
      auto message = reader.next();
      if (!message) return 0;  // broken: the link closes
      if (!*message) break;
    }
    // What it keeps is at most one frame's header and payload and the piece just fed.
    if (reader.held() > ws::kMaxFrameBytes + 14 + 256) __builtin_trap();
  }
  return 0;
}
