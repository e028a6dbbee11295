// An HTTPS server's response bytes: the head alone and the whole response, cut short or not.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/transport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace tr = grazeling_net::transport;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  (void)tr::parse_response_head(in);
  (void)tr::parse_response(in, false);
  (void)tr::parse_response(in, true);
  return 0;
}
