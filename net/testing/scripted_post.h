#pragma once
// For tests: a pairing service that answers posts from a script, oldest answer first, and
// keeps every body it was sent.
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "net/transport.h"

namespace grazeling_net::testing {

struct ScriptedPost {
  std::deque<std::expected<transport::HttpResponse, transport::TransportError>> answers;
  std::vector<std::string> bodies;

  void answer(std::uint16_t status, std::string_view body = "") {
    answers.push_back(
        transport::HttpResponse{status, std::vector<std::uint8_t>(body.begin(), body.end())});
  }
  // The post; the script must outlive it.
  transport::HttpsPost post() {
    return [this](std::string_view, std::uint16_t, std::string_view, std::string_view,
                  std::string_view body)
               -> std::expected<transport::HttpResponse, transport::TransportError> {
      bodies.emplace_back(body);
      auto next = std::move(answers.front());
      answers.pop_front();
      return next;
    };
  }
};

}  // namespace grazeling_net::testing
