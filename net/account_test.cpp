/*
 * Checks the account client without a network: the record readers, the invitation and sign-in
 * links, the actions and the request worker. A fake service takes the place of the HTTPS post,
 * hands out prepared answers in order and keeps what was sent, so tests can compare paths, bodies
 * and headers or show that nothing went out. Randomness and time are replaced too, which makes the
 * verifier predictable and lets a hand-off run out its 85 seconds at once.
 */
#include "net/account.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/testing/fixed_random.h"

namespace grazeling_net::account {
namespace {

using grazeling_core::testing::FixedRandom;
using transport::HttpResponse;
using transport::TransportError;

constexpr std::string_view kOrigin = "https://web.test";
// Meets the token rule exactly, 64 lower-case hexadecimal digits, so a test can break one
// character and know what caused the refusal.
const std::string kToken(64, 'a');
const Session kSession{"ana@example.test", "6B29FC40-CA47-4067-B31D-00DD010662DA", kToken};

// Covers two separate gates: is_valid_session judges the contents, read_session only the shape.
// The id may be upper-case or in braces, but the token must be lower-case and full length, and an
// empty e-mail is refused.
TEST(Session, CheckAndReader) {
  EXPECT_TRUE(is_valid_session(kSession));
  Session upper = kSession;
  upper.token[10] = 'A';
  EXPECT_FALSE(is_valid_session(upper));
  Session short_token = kSession;
  short_token.token.pop_back();
  EXPECT_FALSE(is_valid_session(short_token));
  Session braced = kSession;
  braced.id = "{6b29fc40-ca47-4067-b31d-00dd010662da}";
  EXPECT_TRUE(is_valid_session(braced));
  EXPECT_FALSE(is_valid_session({"", kSession.id, kToken}));

  // The unknown "name" key is skipped, and the one-letter token is read without complaint, because
  // the reader leaves the token's form to is_valid_session.
  const auto read = read_session(Json::parse(
      R"({"email":"a@b.test","id":"6B29FC40-CA47-4067-B31D-00DD010662DA","token":"t","name":"x"})"));
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->token, "t");
  EXPECT_EQ(read_session(Json::parse(R"({"email":"a","id":"b"})")).error(), "missing field `token`");
  // Array values are matched by position: email, id, token. Two or four values are refused, since
  // a session has no optional field.
  EXPECT_EQ(read_session(Json::parse(R"(["a","b","c"])"))->id, "b");
  EXPECT_FALSE(read_session(Json::parse(R"(["a","b"])")).has_value());
  EXPECT_FALSE(read_session(Json::parse(R"(["a","b","c","d"])")).has_value());
  EXPECT_EQ(read_session(Json::parse("3")).error(), "invalid type: integer `3`, expected struct Session");
}

// A seat's secret must parse as a UUID, and the error text begins with the field's name. The array
// form carries `expires` as its fifth value.
TEST(Seat, ReaderNeedsAUuidSecret) {
  const auto bad = read_seat(Json::parse(R"({"secret":"x","host":true,"access":"a","joined":false})"));
  EXPECT_EQ(bad.error(), "secret: not a UUID");
  const auto seat = read_seat(Json::parse(
      R"(["6b29fc40-ca47-4067-b31d-00dd010662da",true,"a",false,7])"));
  ASSERT_TRUE(seat.has_value()) << seat.error();
  EXPECT_EQ(seat->expires, 7u);
  // A negative expiry is an error rather than a seat without expiry.
  EXPECT_FALSE(read_seat(Json::parse(
                             R"({"secret":"6b29fc40-ca47-4067-b31d-00dd010662da","host":true,)"
                             R"("access":"a","joined":false,"expires":-1})"))
                   .has_value());
}

// A null pair and an absent inviteWatchUntil both come out empty, while the unknown "x" is
// ignored.
TEST(Snapshot, PairNullIsNoSeat) {
  const auto s = read_snapshot(Json::parse(R"({"now":5,"canInvite":true,"pair":null,"x":1})"));
  ASSERT_TRUE(s.has_value()) << s.error();
  EXPECT_EQ(s->pair, std::nullopt);
  EXPECT_EQ(s->invite_watch_until, std::nullopt);
  EXPECT_EQ(read_snapshot(Json::parse(R"({"canInvite":true})")).error(), "missing field `now`");
  // A fraction is not rounded to a whole number; the snapshot is refused.
  EXPECT_FALSE(read_snapshot(Json::parse(R"({"now":1.5,"canInvite":true})")).has_value());
}

// Each row gives a typed or pasted text and the invitation it must yield, with nullopt for a
// refusal.
TEST(InviteInput, CodesAndLinks) {
  const std::string token = "0123456789abcdef0123456789abcdef01234567";
  struct Case {
    std::string input;
    std::optional<Invitation> expected;
  };
  const std::vector<Case> cases = {
      {" 12 34-56 ", Invitation{Invitation::Code{"123456"}}},
      {"12\u00a034\u300056", Invitation{Invitation::Code{"123456"}}},
      {"12345", std::nullopt},
      {"1234567", std::nullopt},
      {"https://web.test/account/#invite=" + token, Invitation{Invitation::Link{token}}},
      {"https://web.test/account/#invite=" + token + " ", Invitation{Invitation::Link{token}}},
      {"https://web.test/zh-hans/account/#invite=" + token, Invitation{Invitation::Link{token}}},
      {"https://web.test/pt-br/account#invite=" + token, Invitation{Invitation::Link{token}}},
      {"https://web.test/EN/account/#invite=" + token, std::nullopt},
      {"https://web.test/en/x/account/#invite=" + token, std::nullopt},
      {"https://web.test/account/#invite=" + token + token.substr(0, 24), std::nullopt},
      {"https://other.test/account/#invite=" + token, std::nullopt},
      {"https://web.test/account/#invite=" + token.substr(0, 39) + "G", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_invite_input(c.input, kOrigin), c.expected) << c.input;
  // The way back: a link invitation becomes the full address without a language part, and a code
  // stays bare digits.
  EXPECT_EQ(invitation_text(Invitation{Invitation::Link{token}}, kOrigin),
            "https://web.test/account/#invite=" + token);
  EXPECT_EQ(invitation_text(Invitation{Invitation::Code{"123456"}}, kOrigin), "123456");
}

// The callback must match as a whole: one digit more or less, upper-case digits, other text or a
// different path gives a null pointer.
TEST(SigninCallback, ExactlyThePrefixAnd64HexDigits) {
  const std::string launch(64, 'c');
  auto random = FixedRandom::counting(0);
  const auto h = parse_signin_callback(std::string(kSigninPrefix) + launch, random);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->launch, launch);
  // The counting source yields bytes 0, 1, 2, 3 and so on, which in hexadecimal begin 00010203; 32
  // bytes make the 64 digits.
  EXPECT_EQ(h->verifier.substr(0, 8), "00010203");
  EXPECT_EQ(h->verifier.size(), 64u);
  EXPECT_EQ(parse_signin_callback(std::string(kSigninPrefix) + "finish", random), nullptr);
  EXPECT_EQ(parse_signin_callback(std::string(kSigninPrefix) + launch + "0", random), nullptr);
  EXPECT_EQ(parse_signin_callback(std::string(kSigninPrefix) + std::string(64, 'C'), random), nullptr);
  EXPECT_EQ(parse_signin_callback(std::string(kSigninPrefix) + std::string(63, 'c'), random), nullptr);
  EXPECT_EQ(parse_signin_callback("com.quorvex.grazeling://signon/" + launch, random), nullptr);
  // Without random bytes there can be no verifier, so even a well-formed callback gives no
  // hand-off.
  auto failing = FixedRandom::failing("x");
  EXPECT_EQ(parse_signin_callback(std::string(kSigninPrefix) + launch, failing), nullptr);

  const std::string link = desktop_link(*h, kOrigin);
  const std::string start = "https://web.test/account/#desktop=" + launch + ".";
  ASSERT_TRUE(link.starts_with(start));
  // A SHA-256 digest has 32 bytes, or 256 bits; at 6 bits a character that takes 43 characters of
  // Base64 without padding.
  EXPECT_EQ(link.size() - start.size(), 43u);
  EXPECT_EQ(link.find(h->verifier), std::string::npos);  // the verifier itself never leaves
}

// A service that answers from a list and records the requests.
struct FakeService {
  // Used strictly in order, one for each request. A request beyond the list makes at() throw, so a
  // fake without answers also catches unexpected sending.
  std::vector<std::pair<std::uint16_t, std::string>> answers;
  std::vector<std::pair<std::string, std::string>> requests;  // path, body
  std::vector<std::string> headers;
  // The returned service's post function holds a pointer to this fake, so the fake must outlive
  // the service and stay where it is.
  AccountService service() {
    return AccountService{std::string(kOrigin), "web.test", 443,
                          [this](std::string_view, std::uint16_t, std::string_view path,
                                 std::string_view h, std::string_view body)
                              -> std::expected<HttpResponse, TransportError> {
                            // Recorded before the answer is looked up, which is why the index
                            // below is the size less one. The views are copied into strings
                            // because they need not outlast the call.
                            requests.emplace_back(path, body);
                            headers.emplace_back(h);
                            const auto& [status, text] = answers.at(requests.size() - 1);
                            return HttpResponse{status, {text.begin(), text.end()}};
                          }};
  }
};

// A missing session and one whose token has an upper-case digit both end as 401 on the spot; the
// empty request list shows that the status did not come from the service.
TEST(AccountAction, SessionActionsWithoutAValidSessionSendNothing) {
  FakeService fake;
  Session bad = kSession;
  bad.token[0] = 'F';
  EXPECT_EQ(account_action(fake.service(), {AccountAction::Sync{}}, std::nullopt),
            AccountOutcome{AccountOutcome::Failed{401}});
  EXPECT_EQ(account_action(fake.service(), {AccountAction::Logout{}}, bad),
            AccountOutcome{AccountOutcome::Failed{401}});
  EXPECT_TRUE(fake.requests.empty());
}

TEST(AccountAction, RequestsCarryTheHeadersAndTheAccount) {
  FakeService fake{{{200, R"({"now":1,"canInvite":false})"}}, {}, {}};
  const auto outcome = account_action(fake.service(), {AccountAction::Sync{}}, kSession);
  ASSERT_TRUE(std::holds_alternative<AccountOutcome::State>(outcome.value));
  EXPECT_EQ(fake.requests[0].first, "/auth/access/");
  // Both sides are compared as parsed JSON, so the order of keys in the body does not matter. The
  // account entry is the session's e-mail.
  EXPECT_EQ(Json::parse(fake.requests[0].second),
            Json({{"action", "sync"}, {"present", "1"}, {"account", kSession.email}}));
  // Every header line ends in CRLF, the last one included.
  EXPECT_EQ(fake.headers[0], "Origin: https://web.test\r\nX-Grazeling-Desktop: 1\r\n"
                             "Authorization: Bearer " + kToken + "\r\n");
}

// A 200 alone is not success. An invitation token with upper-case digits, a five-digit code, a
// session whose id is not a UUID and a body that is not JSON each give status 0, while a 503 is
// passed on as it is.
TEST(AccountAction, AnswersThatLackWhatTheActionNeedsFail) {
  FakeService fake{{{200, R"({"invitation":{"token":"0123456789ABCDEF0123456789abcdef01234567"}})"},
                    {200, R"({"pairCode":{"code":"12345"}})"},
                    {200, R"({"email":"a","id":"x","token":")" + kToken + R"("})"},
                    {200, "not json"},
                    {503, ""}},
                   {}, {}};
  // The calls below must keep the order of the answers above, since the fake pairs them by count.
  const auto s = fake.service();
  EXPECT_EQ(account_action(s, {AccountAction::Card{}}, kSession), AccountOutcome{AccountOutcome::Failed{0}});
  EXPECT_EQ(account_action(s, {AccountAction::IssueCode{}}, kSession), AccountOutcome{AccountOutcome::Failed{0}});
  EXPECT_EQ(account_action(s, {AccountAction::Login{"a", "1"}}, std::nullopt),
            AccountOutcome{AccountOutcome::Failed{0}});
  EXPECT_EQ(account_action(s, {AccountAction::RequestCode{"a"}}, std::nullopt),
            AccountOutcome{AccountOutcome::Failed{0}});
  EXPECT_EQ(account_action(s, {AccountAction::Join{Invitation{Invitation::Code{"123456"}}}}, kSession),
            AccountOutcome{AccountOutcome::Failed{503}});
}

TEST(AccountAction, AHandoffStillPendingAt85SecondsGivesUp) {
  FakeService fake;
  // At 2 seconds a wait, 43 waits reach 86 seconds, so 60 pending answers are more than the
  // hand-off can use.
  for (int i = 0; i < 60; ++i) fake.answers.emplace_back(200, R"({"pending":true})");
  double now = 0.0;
  // Only sleeping moves this clock, so the test takes no real time and the end time can be checked
  // closely.
  const Pacing pacing{[&](double s) { now += s; }, [&] { return now; }};
  auto random = FixedRandom::counting(0);
  const auto handoff = parse_signin_callback(std::string(kSigninPrefix) + std::string(64, 'a'), random);
  EXPECT_EQ(account_action(fake.service(), {AccountAction::HandoffFinish{handoff}}, std::nullopt, pacing),
            AccountOutcome{AccountOutcome::Failed{410}});
  EXPECT_GE(now, 85.0);
  // The limit may be overshot by one poll interval at most; the small extra absorbs floating-point
  // error.
  EXPECT_LT(now, 85.0 + kHandoffPollS + 0.001);
  EXPECT_EQ(Json::parse(fake.requests[0].second),
            Json({{"action", "finish"}, {"launch", handoff->launch}, {"verifier", handoff->verifier}}));
  // {"pending": false} is read as the session, which it is not.
  FakeService answered{{{200, R"({"pending":false})"}}, {}, {}};
  // The clock already stands past 85 from the run before, yet the answer is still read, so the
  // limit is not a fixed point on the clock.
  EXPECT_EQ(account_action(answered.service(), {AccountAction::HandoffFinish{handoff}}, std::nullopt, pacing),
            AccountOutcome{AccountOutcome::Failed{0}});
  // Cancelled before it starts, a hand-off ends as 410 without a single request.
  cancel_handoff(*handoff);
  FakeService none;
  EXPECT_EQ(account_action(none.service(), {AccountAction::HandoffFinish{handoff}}, std::nullopt, pacing),
            AccountOutcome{AccountOutcome::Failed{410}});
  EXPECT_TRUE(none.requests.empty());
}

// The worker posts only after a successful send, so the window is not woken for an outcome that
// nobody can receive.
TEST(RequestWorker, AGoneReceiverGetsNothingPosted) {
  FakeService fake{{{200, "{}"}, {200, "{}"}}, {}, {}};
  auto [tx, rx] = make_channel<AccountOutcome>();
  int posts = 0;
  request_worker(fake.service(), {AccountAction::RequestCode{"a@b"}}, std::nullopt, tx, [&] { ++posts; });
  EXPECT_EQ(posts, 1);
  // Taken out before close(), which would drop whatever is still queued.
  EXPECT_EQ(rx.try_receive(), AccountOutcome{AccountOutcome::CodeSent{"a@b"}});
  rx.close();
  // The action itself still runs and uses the second answer; only the send fails, so the count
  // stays at 1.
  request_worker(fake.service(), {AccountAction::RequestCode{"a@b"}}, std::nullopt, tx, [&] { ++posts; });
  EXPECT_EQ(posts, 1);
}

// Pins the relay's version, path and port, which the client and the service must agree on.
TEST(Endpoints, AccountRelayIsV3OnTheRelayPath) {
  const auto e = account_endpoint();
  EXPECT_EQ(e.version, "/v3");
  EXPECT_EQ(e.path, "/pair");
  EXPECT_EQ(e.port, 443);
  EXPECT_TRUE(web_origin().starts_with("https://"));
}

}  // namespace
}  // namespace grazeling_net::account
