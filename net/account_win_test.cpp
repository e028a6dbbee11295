/*
 * Runs the account actions over real HTTPS against the local test servers, with the default post
 * function. A control channel to those servers plays the browser's part in a hand-off and reports
 * how many requests an e-mail address has caused. Most tests sign in or parse a callback first,
 * then follow the outcome of each action. Hand-off waits use a pretend clock, so only the requests
 * take real time.
 */
#include "net/account.h"

#include <gtest/gtest.h>

#include "core/base64.h"
#include "net/crypto.h"
#include "net/testing/relay_control.h"
#include "net/testing/test_servers.h"

namespace grazeling_net::account {
namespace {

using grazeling_net::testing::relay_control;
using grazeling_net::testing::TestServers;

AccountService local_service() {
  return AccountService{"https://localhost", TestServers::get().host(),
                        TestServers::get().port("https_control"), transport::default_post()};
}

// The service's own count, which can tell a refusal made locally from one that came back over the
// network.
int requests_for(const std::string& email) {
  return relay_control({{"op", "account_count"}, {"email", email}})["count"].get<int>();
}

// Asks for a code, then logs in with the one the test service accepts. A failed login is recorded
// and gives an empty session, so callers should check it before going on.
Session sign_in(const std::string& email) {
  const auto s = local_service();
  EXPECT_EQ(account_action(s, {AccountAction::RequestCode{email}}, std::nullopt),
            AccountOutcome{AccountOutcome::CodeSent{email}});
  const auto outcome = account_action(s, {AccountAction::Login{email, "246810"}}, std::nullopt);
  const auto* in = std::get_if<AccountOutcome::SignedIn>(&outcome.value);
  // An ASSERT would not compile here, because it returns without a value from a function that must
  // return a Session.
  EXPECT_NE(in, nullptr);
  return in ? in->session : Session{};
}

// The steps share one session and their order matters: logout has to come after everything that
// needs it, and the sync that follows shows that the service has dropped it.
TEST(AccountService, EachActionGivesItsOutcome) {
  const auto s = local_service();
  const Session session = sign_in("each@account.test");
  ASSERT_TRUE(is_valid_session(session));
  EXPECT_EQ(session.email, "each@account.test");

  const auto state = account_action(s, {AccountAction::Sync{}}, session);
  ASSERT_TRUE(std::holds_alternative<AccountOutcome::State>(state.value));
  EXPECT_TRUE(std::get<AccountOutcome::State>(state.value).snapshot.can_invite);
  // Leaving answers with a fresh snapshot, just as a sync does.
  const auto left = account_action(s, {AccountAction::Leave{*grazeling_core::parse_uuid(
                                          "6B29FC40-CA47-4067-B31D-00DD010662DA")}},
                                   session);
  ASSERT_TRUE(std::holds_alternative<AccountOutcome::State>(left.value));
  EXPECT_EQ(account_action(s, {AccountAction::Card{}}, session),
            AccountOutcome{AccountOutcome::Share{
                "https://localhost/account/#invite=0123456789abcdef0123456789abcdef01234567"}});
  EXPECT_EQ(account_action(s, {AccountAction::IssueCode{}}, session),
            AccountOutcome{AccountOutcome::Share{"654321"}});
  EXPECT_EQ(account_action(s, {AccountAction::Join{Invitation{Invitation::Code{"654321"}}}}, session),
            AccountOutcome{AccountOutcome::Joined{}});
  EXPECT_EQ(account_action(s, {AccountAction::Logout{}}, session),
            AccountOutcome{AccountOutcome::SignedOut{}});
  // The session is gone on the service's side now.
  EXPECT_EQ(account_action(s, {AccountAction::Sync{}}, session),
            AccountOutcome{AccountOutcome::Failed{401}});
  // A wrong code is refused by the service, and its 403 reaches the caller unchanged.
  EXPECT_EQ(account_action(s, {AccountAction::Login{"each@account.test", "000000"}}, std::nullopt),
            AccountOutcome{AccountOutcome::Failed{403}});
}

TEST(AccountService, AnInvalidLocalSessionSendsNothing) {
  const std::string email = "local@account.test";
  // The token has the right length, 63 + 1 = 64, but ends in an upper-case digit.
  Session bad{email, "6B29FC40-CA47-4067-B31D-00DD010662DA", std::string(63, 'a') + "A"};
  EXPECT_EQ(account_action(local_service(), {AccountAction::Sync{}}, bad),
            AccountOutcome{AccountOutcome::Failed{401}});
  // The service answers 401 to a dead session too, so only a count of 0 proves that this one was
  // stopped before sending. The address is used by no other test here, which keeps the count its
  // own.
  EXPECT_EQ(requests_for(email), 0);
}

// A clock that moves only when slept on. The functions it hands out point back to it, so it must
// outlive the Pacing.
struct FastPacing {
  double now = 0.0;
  Pacing pacing() {
    return Pacing{[this](double s) { now += s; }, [this] { return now; }};
  }
};

// Hashes the verifier's text, all 64 characters of it, not the 32 bytes those digits stand for;
// the check against desktop_link below depends on this.
std::string digest_of(const std::string& verifier) {
  return grazeling_core::base64url_encode(crypto::sha256(
      {reinterpret_cast<const std::uint8_t*>(verifier.data()), verifier.size()}));
}

// The hand-off keeps polling while the service says pending and turns into a session once the
// browser has confirmed the same launch id with the matching digest.
TEST(AccountService, TheHandoffSignsInOnceTheBrowserConfirms) {
  const auto s = local_service();
  const auto handoff = parse_signin_callback(std::string(kSigninPrefix) + std::string(63, '1') + "a");
  ASSERT_NE(handoff, nullptr);
  // Still pending at first; the browser confirms while the worker polls.
  FastPacing fast;
  Pacing pacing = fast.pacing();
  int polls = 0;
  // Replaces only the sleep; the clock still reads fast.now, so the time must be advanced here as
  // well. The third wait confirms as the browser would.
  pacing.sleep = [&](double seconds) {
    fast.now += seconds;
    if (++polls == 3) {
      relay_control({{"op", "browser"}, {"launch", handoff->launch}, {"digest", digest_of(handoff->verifier)}});
    }
  };
  const auto outcome = account_action(s, {AccountAction::HandoffFinish{handoff}}, std::nullopt, pacing);
  ASSERT_TRUE(std::holds_alternative<AccountOutcome::SignedIn>(outcome.value));
  EXPECT_TRUE(is_valid_session(std::get<AccountOutcome::SignedIn>(outcome.value).session));
  // No fourth wait took place, so the first poll after the confirmation was enough.
  EXPECT_EQ(polls, 3);
  // The link the browser gets carries that same digest.
  EXPECT_TRUE(desktop_link(*handoff, "https://localhost").ends_with("." + digest_of(handoff->verifier)));
}

// Three ways to end without a session: nobody confirms, the confirmation carries a digest of some
// other verifier, or the user cancels.
TEST(AccountService, AHandoffNeverConfirmedOrConfirmedForAnotherVerifierFails) {
  const auto s = local_service();
  const auto never = parse_signin_callback(std::string(kSigninPrefix) + std::string(63, '2') + "b");
  FastPacing fast;
  EXPECT_EQ(account_action(s, {AccountAction::HandoffFinish{never}}, std::nullopt, fast.pacing()),
            AccountOutcome{AccountOutcome::Failed{410}});
  EXPECT_GE(fast.now, 85.0);

  // Someone else's link: their launch id, confirmed with their own verifier's digest.
  const auto mine = parse_signin_callback(std::string(kSigninPrefix) + std::string(63, '3') + "c");
  // Confirmed before polling starts, so the launch id is known to the service and only the digest
  // is wrong.
  relay_control({{"op", "browser"}, {"launch", mine->launch}, {"digest", digest_of("someone else")}});
  FastPacing other;
  const auto outcome = account_action(s, {AccountAction::HandoffFinish{mine}}, std::nullopt, other.pacing());
  // Only the absence of a session is required; the status for a mismatch is left open.
  EXPECT_FALSE(std::holds_alternative<AccountOutcome::SignedIn>(outcome.value));

  const auto cancelled = parse_signin_callback(std::string(kSigninPrefix) + std::string(63, '4') + "d");
  FastPacing third;
  Pacing pacing = third.pacing();
  // Cancels from inside a wait, as the UI may do while the worker sleeps; the result is the same
  // 410 as for a hand-off that ran out of time.
  pacing.sleep = [&](double seconds) {
    third.now += seconds;
    cancel_handoff(*cancelled);
  };
  EXPECT_EQ(account_action(s, {AccountAction::HandoffFinish{cancelled}}, std::nullopt, pacing),
            AccountOutcome{AccountOutcome::Failed{410}});
}

}  // namespace
}  // namespace grazeling_net::account
