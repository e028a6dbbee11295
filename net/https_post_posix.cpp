/*
 * Supplies an HttpsPost that ignores its arguments, sends nothing and returns an error of kind
 * Other on each call.
 */
#include "net/transport.h"

namespace grazeling_net::transport {

HttpsPost default_post() {
  return [](std::string_view, std::uint16_t, std::string_view, std::string_view,
            std::string_view) -> std::expected<HttpResponse, TransportError> {
    return std::unexpected(transport_error(ErrorKind::Other, "no HTTPS transport in this build"));
  };
}

}  // namespace grazeling_net::transport
