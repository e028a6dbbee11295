#pragma once
// For tests: posts to the local pairing service, whatever host and port the caller names
// (in the program the service sits beside the relay; here it has its own listener). TLS under
// Wine; natively plain HTTP to the same routes, as that build has no TLS client.
#include <chrono>
#include <string>

#include "net/testing/test_servers.h"
#include "net/transport.h"
#ifdef _WIN32
#include "net/transport_win.h"
#else
#include "net/relay_io.h"
#endif

namespace grazeling_net::testing {

inline transport::HttpsPost service_post() {
  return [](std::string_view, std::uint16_t, std::string_view path, std::string_view headers,
            std::string_view body) -> std::expected<transport::HttpResponse, transport::TransportError> {
    const TestServers& servers = TestServers::get();
#ifdef _WIN32
    return transport::post_json(servers.host(), servers.port("https_control"), path, headers, body);
#else
    const std::uint16_t port = servers.port("control");
    auto stream = live::default_connector()(
        servers.host(), port, std::chrono::steady_clock::now() + std::chrono::seconds(10));
    if (!stream) return std::unexpected(stream.error());
    const std::string text =
        transport::request_head(servers.host(), port, path, headers, body.size()) + std::string(body);
    if (auto w = (*stream)->write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}); !w) {
      return std::unexpected(w.error());
    }
    if (auto f = (*stream)->flush(); !f) return std::unexpected(f.error());
    std::string received;
    std::uint8_t chunk[4096];
    for (;;) {
      auto n = (*stream)->read(chunk);
      if (!n) return std::unexpected(n.error());
      auto parsed = transport::parse_response(received.append(reinterpret_cast<const char*>(chunk), *n),
                                              *n == 0);
      if (!parsed) return std::unexpected(parsed.error());
      if (*parsed) return std::move(**parsed);
      if (*n == 0) return std::unexpected(transport::TransportError{transport::ErrorKind::Other, "no answer"});
    }
#endif
  };
}

}  // namespace grazeling_net::testing
