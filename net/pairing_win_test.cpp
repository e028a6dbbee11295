/*
 * Runs pairing_request through its default transport against the test server instead of a scripted
 * closure. A test first sets a switch over the relay's control channel, where it needs one, and
 * then makes its requests under the same scope, because a switch set for another scope would not
 * affect them.
 */
#include "net/pairing.h"

#include <gtest/gtest.h>

#include "net/testing/relay_control.h"
#include "net/testing/test_servers.h"

namespace grazeling_net::pairing {
namespace {

using grazeling_net::testing::relay_control;
using grazeling_net::testing::TestServers;

// Each test has its own scope of the service, so their switches do not meet.
RelayEndpoint service(const char* scope) {
  // The scope becomes part of the pairing path, which is how the server tells the tests apart.
  return RelayEndpoint{TestServers::get().host(), std::string("/pair/") + scope, "/v2",
                       TestServers::get().port("https_control")};
}

// The count says how many requests the switch affects: with 3, the fourth create goes through.
void set_switch(const char* scope, const char* name, int count) {
  relay_control({{"op", "pairing"}, {"scope", scope}, {"switch", name}, {"count", count}});
}

TEST(PairingService, ACodeIsCreatedAfterThreeTakenOnesAndClaimedOnce) {
  // Three refusals are the most a create survives, as it makes four tries in all.
  set_switch("create", "create409", 3);
  const auto host = pairing_request(std::nullopt, service("create"), 1000.0);
  ASSERT_TRUE(host.has_value()) << host.error().debug();
  ASSERT_TRUE(host->invite.has_value());
  EXPECT_EQ(host->expires, 1300.0);

  // Passing a code instead of nullopt turns the call into a claim.
  const auto partner = pairing_request(host->invite, service("create"), 1000.0);
  ASSERT_TRUE(partner.has_value()) << partner.error().debug();
  EXPECT_EQ(partner->secret, host->secret);
  EXPECT_EQ(partner->access, host->access);
  EXPECT_FALSE(partner->host);

  // The first claim used up the code, so the same call now fails.
  const auto again = pairing_request(host->invite, service("create"), 1000.0);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(pairing_error_text(again.error()), "Invalid, used or expired code.");
}

TEST(PairingService, FourTakenCodesAndRefusals) {
  // One refusal more than in the test above exhausts the tries.
  set_switch("busy", "create409", 4);
  const auto busy = pairing_request(std::nullopt, service("busy"), 0.0);
  ASSERT_FALSE(busy.has_value());
  EXPECT_EQ(busy.error(), RequestError{RequestError::Status{409}});
  EXPECT_EQ(pairing_error_text(busy.error()), "Pairing is temporarily unavailable.");

  // A single 409 is enough here, because a claim is not retried.
  set_switch("claim", "claim409", 1);
  EXPECT_EQ(pairing_request("123456", service("claim"), 0.0).error(),
            RequestError{RequestError::Status{409}});

  set_switch("limited", "status429", 1);
  EXPECT_EQ(pairing_request("123456", service("limited"), 0.0).error(),
            RequestError{RequestError::Status{429}});

  // Each name serves as both scope and switch. The client itself refuses these answers, hence
  // status 0 for both.
  for (const char* name : {"no_access", "other_secret"}) {
    set_switch(name, name, 1);
    EXPECT_EQ(pairing_request(std::nullopt, service(name), 0.0).error(),
              RequestError{RequestError::Status{0}})
        << name;
  }
}

TEST(PairingService, AThreadDeliversTheOutcomeThenWakes) {
  std::optional<PairingOutcome> got;
  int wakes = 0;
  // The checks follow without waiting, so both callbacks must have run by the time the call
  // returns.
  run_pairing_thread(std::nullopt, service("thread"), 0.0,
                     [&](PairingOutcome o) {
                       got = std::move(o);
                       // True reports that the outcome was taken, and only then is the wake
                       // callback run.
                       return true;
                     },
                     [&] { ++wakes; });
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->has_value());
  EXPECT_EQ(wakes, 1);
  // A controller that is gone gets nothing and nobody is woken.
  run_pairing_thread(std::nullopt, service("thread"), 0.0, [](PairingOutcome) { return false; },
                     [&] { ++wakes; });
  EXPECT_EQ(wakes, 1);
}

}  // namespace
}  // namespace grazeling_net::pairing
