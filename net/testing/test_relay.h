#pragma once
// For tests: the local test relay's endpoint, wss under Wine and plain ws natively.
#include <string>

#include "net/live_session.h"
#include "net/testing/test_servers.h"

namespace grazeling_net::testing {

#ifdef _WIN32
inline constexpr const char* kRelayListener = "relay_wss";
#else
inline constexpr const char* kRelayListener = "relay_ws";
#endif

// `path` is where the pairing service answers, `version` the relay's path.
inline live::RelayEndpoint test_relay_endpoint(std::string path = "/pair",
                                               std::string version = "/v2") {
  return live::RelayEndpoint{TestServers::get().host(), std::move(path), std::move(version),
                             TestServers::get().port(kRelayListener)};
}

}  // namespace grazeling_net::testing
