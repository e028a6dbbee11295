#pragma once
// For tests: where the local test servers of this run listen (written by the test fixture,
// see tests/servers).
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace grazeling_net::testing {

class TestServers {
 public:
  // Throws when the fixture has not written the file: the test cannot run without it.
  static const TestServers& get() {
    static const TestServers servers(GRAZELING_TEST_SERVERS_FILE);
    return servers;
  }

  std::uint16_t port(std::string_view name) const {
    return info_.at(std::string(name)).get<std::uint16_t>();
  }
  const std::string& host() const { return host_; }

 private:
  explicit TestServers(const char* path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(std::string("the test servers are not running: no ") + path);
    info_ = nlohmann::json::parse(in);
    host_ = info_.at("host").get<std::string>();
  }

  nlohmann::json info_;
  std::string host_;
};

}  // namespace grazeling_net::testing
