/*
 * Supplies an HttpsPost that passes its five arguments unchanged to post_json and returns its
 * result.
 */
#include "net/transport_win.h"

namespace grazeling_net::transport {

HttpsPost default_post() {
  return [](std::string_view host, std::uint16_t port, std::string_view path,
            std::string_view headers, std::string_view body) {
    return post_json(host, port, path, headers, body);
  };
}

}  // namespace grazeling_net::transport
