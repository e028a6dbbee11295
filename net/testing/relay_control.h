#pragma once
// For tests: the test relay's control requests (rooms and their access values, fault
// switches, restart, the record of what it received), posted as JSON to its control listener.
#include <string>

#include <nlohmann/json.hpp>

#include "net/testing/test_servers.h"
#include "net/transport.h"
#ifdef _WIN32
#include "net/transport_win.h"
#else
#include <chrono>
#include "net/relay_io.h"
#endif

namespace grazeling_net::testing {

inline nlohmann::json relay_control(const nlohmann::json& request) {
  const TestServers& servers = TestServers::get();
  const std::string body = request.dump();
#ifdef _WIN32
  auto response = transport::post_json(servers.host(), servers.port("https_control"), "/control",
                                       "", body);
  if (!response) throw std::runtime_error("relay control: " + response.error().text);
  return nlohmann::json::parse(response->body);
#else
  // Natively over plain TCP: the same request, framed by the end of the stream.
  const std::uint16_t port = servers.port("control");
  auto stream = live::default_connector()(servers.host(), port,
                                          std::chrono::steady_clock::now() + std::chrono::seconds(10));
  if (!stream) throw std::runtime_error("relay control: " + stream.error().text);
  const std::string text = transport::request_head(servers.host(), port, "/control", "", body.size()) + body;
  (void)(*stream)->write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  (void)(*stream)->flush();
  std::string received;
  std::uint8_t chunk[4096];
  while (true) {
    auto n = (*stream)->read(chunk);
    if (!n) throw std::runtime_error("relay control: " + n.error().text);
    if (*n == 0) break;
    received.append(reinterpret_cast<const char*>(chunk), *n);
    auto parsed = transport::parse_response(received, false);
    if (parsed && *parsed) return nlohmann::json::parse((*parsed)->body);
  }
  throw std::runtime_error("relay control: no answer");
#endif
}

}  // namespace grazeling_net::testing
