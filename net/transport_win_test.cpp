#include "net/transport_win.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "net/testing/test_servers.h"

namespace grazeling_net::transport {
namespace {

using grazeling_net::testing::TestServers;
using SteadyClock = std::chrono::steady_clock;

constexpr std::string_view kBody = R"({"ping":"pong"})";

std::string text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

std::expected<HttpResponse, TransportError> post(std::string_view listener, std::string_view path,
                                                 std::string_view headers = "") {
  const TestServers& s = TestServers::get();
  return post_json(s.host(), s.port(listener), path, headers, kBody);
}

TEST(PostJson, RoundTripsTheExactRequestInEveryFraming) {
  const TestServers& s = TestServers::get();
  const std::string headers = "X-One: 1\r\nX-Two: 2\r\n";
  for (const std::string_view path : {"/echo/length", "/echo/chunked", "/echo/close"}) {
    const auto response = post("https_full", path, headers);
    ASSERT_TRUE(response.has_value()) << path << ": " << response.error().text;
    EXPECT_EQ(response->status, 200) << path;
    // The server answers with the bytes it received.
    EXPECT_EQ(text(response->body),
              request_head(s.host(), s.port("https_full"), path, headers, kBody.size()) +
                  std::string(kBody))
        << path;
  }
  const auto missing = post("https_full", "/nothing-here");
  ASSERT_TRUE(missing.has_value()) << missing.error().text;
  EXPECT_EQ(missing->status, 404);
}

TEST(PostJson, RefusesEveryCertificateThatDoesNotVerify) {
  for (const std::string_view listener :
       {"https_untrusted", "https_other_name", "https_no_intermediate"}) {
    const auto response = post(listener, "/echo/length");
    ASSERT_FALSE(response.has_value()) << listener;
    EXPECT_EQ(response.error().kind, ErrorKind::Other) << listener;
    EXPECT_TRUE(response.error().text.starts_with("TLS certificate")) << response.error().text;
  }
  // No request reached any of them; the one that verifies did get its own.
  const auto stats = post("https_full", "/stats");
  ASSERT_TRUE(stats.has_value()) << stats.error().text;
  const auto counts = nlohmann::json::parse(text(stats->body));
  for (const char* name : {"untrusted", "other_name", "no_intermediate"}) {
    EXPECT_FALSE(counts.contains(name)) << name;
  }
  EXPECT_GE(counts.value("full", 0), 1);
}

TEST(PostJson, ASilentServerTimesOutWithinTheDeadline) {
  const auto start = SteadyClock::now();
  const auto response = post("https_full", "/silent");
  const double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().kind, ErrorKind::TimedOut) << response.error().text;
  EXPECT_GT(elapsed, 10.0) << response.error().text;
  EXPECT_LT(elapsed, 12.5) << response.error().text;
}

TEST(PostJson, LimitsAndCutOffResponses) {
  struct Case {
    const char* path;
    ErrorKind kind;
    const char* text;
  };
  for (const Case& c : {Case{"/big", ErrorKind::InvalidData, "response too large"},
                        Case{"/headers33", ErrorKind::InvalidData, "too many headers"},
                        Case{"/reset/incomplete", ErrorKind::UnexpectedEof, "incomplete response"},
                        Case{"/close-before-head", ErrorKind::UnexpectedEof, "incomplete response"}}) {
    const auto response = post("https_full", c.path);
    ASSERT_FALSE(response.has_value()) << c.path;
    EXPECT_EQ(response.error().kind, c.kind) << c.path;
    EXPECT_EQ(response.error().text, c.text) << c.path;
  }
  // A reset after a body framed by the end of the stream is that end.
  const auto framed = post("https_full", "/reset/close-framed");
  ASSERT_TRUE(framed.has_value()) << framed.error().text;
  EXPECT_EQ(text(framed->body), "all of it");
}

TEST(ConnectTls, NamesThatDoNotResolveAndPortsWhereNothingListens) {
  const auto deadline = SteadyClock::now() + std::chrono::seconds(12);
  const auto unknown = connect_tls("grazeling-test.invalid", 443, deadline);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().kind, ErrorKind::NotFound);
  EXPECT_EQ(unknown.error().text, "no address");

  const TestServers& s = TestServers::get();
  const auto refused = connect_tls("127.0.0.1", s.port("refused_port"), deadline);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, WSAECONNREFUSED) << refused.error().text;

  const auto late = connect_tls("127.0.0.1", s.port("https_full"), SteadyClock::now());
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error().text, "timed out");
}

}  // namespace
}  // namespace grazeling_net::transport
