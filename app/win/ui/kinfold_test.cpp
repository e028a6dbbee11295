/*
 * Drives the account requests, the poll schedule and the sign-in, join and panel dialogs against a
 * fake platform that records what would have been shown, started, copied or stored. A test queues
 * dialog answers, starts a request, supplies the worker's outcome and then calls request_done,
 * which stands for the window message and acts on that outcome. Effects show in the fake's lists
 * and in the account state inside the world. The lists grow through a test, so an index such as
 * started[1] counts from the start of the test or the last clear.
 */
#include "app/win/ui/kinfold.h"

#include <gtest/gtest.h>

#include "app/testing/fake_kinfold.h"
#include "app/win/ui/app_state_ops.h"
#include "core/lang/lang.h"
#include "core/log_capture.h"

namespace grazeling::win::ui {
namespace {

using grazeling::testing::test_session;
using grazeling::testing::typed;
using Outcome = account::AccountOutcome;
using A = account::AccountAction;

// The two ids differ in their first digit alone, so a test that swaps them shows that the secret
// itself is compared and not just the presence of a seat.
constexpr std::string_view kSeatSecret = "7B29FC40-CA47-4067-B31D-00DD010662DA";
constexpr std::string_view kOtherSecret = "8B29FC40-CA47-4067-B31D-00DD010662DA";

// The secret must be valid UUID text, because the parse result is dereferenced without a check.
// The joined flag matters to both the schedule and the pairing: a joined seat pairs and is polled
// slowly, an unjoined one is still being waited for.
account::Seat seat(bool joined, std::string_view secret = kSeatSecret) {
  return {*grazeling_core::parse_uuid(secret), true, "seat-access", joined, std::nullopt};
}

// The now field is the service's clock, a fixed number unrelated to the fake's tick counter, so
// invite_watch_until and expires have to be built from it. With no argument the result is an
// account that may invite and has no seat.
account::Snapshot snapshot(std::optional<account::Seat> pair = std::nullopt) {
  account::Snapshot s;
  s.now = 1'767'139'200'000;
  s.can_invite = true;
  s.pair = std::move(pair);
  return s;
}

class KinfoldTest : public ::testing::Test {
 protected:
  // The expected texts are English, so the language is set before each test body and does not
  // depend on the machine or on an earlier test.
  KinfoldTest() { grazeling_core::lang::choose_language({"en"}); }

  // The at() call throws on a missing request, so a wrong index fails the test instead of reading
  // past the list.
  RequestKind started_kind(std::size_t i) { return request_kind(fake().started.at(i).request); }
  testing::FakeKinfold& fake() { return *world.fake; }
  // The worker's reply and the message that follows it.
  void reply(const Outcome& outcome) {
    // The outcome has to be in place before request_done runs, since that call takes what has
    // already arrived. With nothing waiting it leaves the request in flight.
    fake().answer(outcome);
    request_done();
  }
  // Keeps the order in which the boxes were shown, so comparing the whole list also catches a box
  // too many.
  std::vector<std::string> box_headings() {
    std::vector<std::string> out;
    for (const auto& b : fake().boxes) out.push_back(b.heading);
    return out;
  }

  testing::KinfoldWorld world;
};

// --- Requests ------------------------------------------------------------------------------

TEST_F(KinfoldTest, ASecondRefreshDuringASyncIsDropped) {
  world.sign_in();
  // This request gets no reply, so it is still in flight when the second one arrives. Both ask for
  // the same status, which is why the second can be dropped without losing anything.
  start_account_request({A::Sync{}});
  start_account_request({A::Sync{}});
  ASSERT_EQ(fake().started.size(), 1u);
  EXPECT_EQ(fake().started[0].session, test_session()) << "the worker gets a copy of the session";
  EXPECT_TRUE(world.account().show_failures);
}

TEST_F(KinfoldTest, APollNeverReplaces) {
  world.sign_in();
  start_account_request({A::Card{}});
  // The poll is put off rather than lost: pending_refresh remembers it until the user's request
  // has been answered.
  account_poll();
  ASSERT_EQ(fake().started.size(), 1u) << "the poll does not replace a user request";
  EXPECT_TRUE(world.account().pending_refresh);
}

TEST_F(KinfoldTest, AUserSyncMakesAPollInFlightTheUsers) {
  world.sign_in();
  account_poll();
  ASSERT_EQ(fake().started.size(), 1u);
  EXPECT_FALSE(world.account().show_failures);
  // A poll is itself a sync, so the user's sync needs no second worker. Turning show_failures on
  // is enough to make the running one report like a request of the user's own.
  start_account_request({A::Sync{}});
  EXPECT_EQ(fake().started.size(), 1u);
  EXPECT_TRUE(world.account().show_failures) << "the poll's failures are shown now";
}

TEST_F(KinfoldTest, AnotherUserRequestReplacesAPollAndTheOldReplyIsNeverRead) {
  world.sign_in();
  account_poll();
  start_account_request({A::IssueCode{}});
  ASSERT_EQ(fake().started.size(), 2u);
  EXPECT_EQ(started_kind(1), RequestKind::Other);
  // Replacing the request dropped its receiver, so send returns false. A 500 that was read would
  // set the reconnect mark, which is what the last check of this test looks for.
  EXPECT_FALSE(fake().started[0].replies.send(Outcome{Outcome::Failed{500}}))
      << "the old receiver is gone";
  // The replaced worker's done message can still be in the queue. It must find no reply for the
  // new request and leave that one waiting.
  request_done();
  EXPECT_TRUE(world.in_flight()) << "the new request is still waiting";
  EXPECT_FALSE(world.account().reconnect);
}

TEST_F(KinfoldTest, TwoRequestDoneMessagesForOneReplyHandleItOnce) {
  world.sign_in();
  start_account_request({A::IssueCode{}});
  fake().answer(Outcome{Outcome::Share{"123456"}});
  // The first call takes the outcome and the second finds none. Handling it again would copy the
  // code twice and show a second box.
  request_done();
  request_done();
  EXPECT_EQ(fake().copied, std::vector<std::string>{"123456"});
  EXPECT_EQ(fake().boxes.size(), 1u);
}

TEST_F(KinfoldTest, AWorkerThatCannotStartFailsItsRequestWithStatusZero) {
  world.sign_in();
  fake().refuse_threads = true;
  // The platform reports that no thread started, and the done message is then posted from the
  // calling side. The failure therefore waits for request_done like a worker's reply and is not
  // shown from inside start_account_request.
  start_account_request({A::Sync{}});
  EXPECT_EQ(fake().done_posts, 1);
  request_done();
  EXPECT_TRUE(world.account().reconnect);
  EXPECT_EQ(box_headings(),
            std::vector<std::string>{"Can’t sync. Check your connection and try again."});
}

TEST_F(KinfoldTest, NoLogLineCarriesASecret) {
  grazeling_core::log::ScopedLogCapture capture;
  const auto handoff = account::parse_signin_callback(std::string(account::kSigninPrefix) +
                                                      std::string(64, 'd'));
  ASSERT_NE(handoff, nullptr);
  browser_sign_in(handoff);
  reply(Outcome{Outcome::SignedIn{test_session()}});
  // Signing in starts a sync by itself, so this state answers that request although the test
  // starts none here.
  reply(Outcome{Outcome::State{snapshot(seat(true))}});
  start_account_request({A::Card{}});
  reply(Outcome{Outcome::Share{"https://web.test/account/#invite=" + std::string(40, 'e')}});
  // The share above has already set a poll going, so this sync takes over that request and the 401
  // answers it.
  start_account_request({A::Sync{}});
  reply(Outcome{Outcome::Failed{401}});
  EXPECT_FALSE(world.account().session) << "the 401 signed out";
  const std::vector<std::string> secrets = {test_session().token, handoff->launch,
                                            handoff->verifier, std::string(kSeatSecret),
                                            "seat-access", std::string(40, 'e')};
  for (const auto& line : capture.lines()) {
    for (const auto& secret : secrets) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
  // With no captured line the loops above would compare nothing and the test would pass without
  // proof.
  EXPECT_FALSE(capture.lines().empty());
}

// --- The poll schedule ---------------------------------------------------------------------

TEST(PollIntervalTest, Table) {
  // Larger than the greatest age in the table, 1'799'990, so kNow - age cannot wrap below zero.
  constexpr std::uint64_t kNow = 50'000'000;
  // The age is in local ticks and says how long ago the status arrived, while watch is a time on
  // the service's clock. Mixing the two would make a watch look long past or endless.
  const auto status_at = [](std::uint64_t age, std::optional<account::Seat> pair,
                            std::optional<std::uint64_t> watch = std::nullopt) {
    AccountState a;
    a.session = test_session();
    a.status = snapshot(std::move(pair));
    a.status->invite_watch_until = watch;
    a.status_tick = kNow - age;
    return a;
  };
  const std::uint64_t service_now = snapshot().now;
  AccountState none;
  none.session = test_session();
  none.status_tick = kNow;
  AccountState watching_locally = status_at(0, std::nullopt);
  // Unlike invite_watch_until this is a local tick. One millisecond ahead of kNow is enough for
  // the watch to be open.
  watching_locally.watch_until = kNow + 1;
  AccountState joined_watching = status_at(0, seat(true));
  joined_watching.watch_until = kNow + 1;
  AccountState reconnect = status_at(0, std::nullopt);
  reconnect.reconnect = true;
  // Of the 1'800'000 ms a status may last, 10 are left here. The lower bound raises that to 20.
  AccountState near_the_limit = status_at(1'799'990, std::nullopt);
  auto expiring_seat = seat(false);
  expiring_seat.expires = service_now + 60'000;
  // The service's present time is taken as the snapshot's now plus the status's age. A watch
  // ending at now + 5 is open at age 0 and gives 8000, but at age 10 the estimate is now + 10, so
  // the wait is 300000. The age also caps the wait: 1'800'000 - 1'600'000 = 200'000, which is
  // below the usual 300'000.
  const struct {
    const char* name;
    AccountState state;
    std::uint32_t expected;
  } cases[] = {
      {"no status", std::move(none), 30000},
      {"watching without a joined seat", std::move(watching_locally), 8000},
      {"the service still watches an invitation", status_at(0, std::nullopt, service_now + 5), 8000},
      {"an invitation watch that has passed", status_at(10, std::nullopt, service_now + 5), 300000},
      {"an unjoined seat that has not expired", status_at(0, expiring_seat), 8000},
      {"watching with a joined seat", std::move(joined_watching), 300000},
      {"a joined seat", status_at(0, seat(true)), 300000},
      {"capped at 30 minutes minus the age", status_at(1'600'000, seat(true)), 200000},
      {"at most 30 s after a failure", std::move(reconnect), 30000},
      {"at least 20 ms", std::move(near_the_limit), 20},
  };
  for (const auto& c : cases) EXPECT_EQ(poll_interval(c.state, kNow), c.expected) << c.name;
}

TEST_F(KinfoldTest, TheScheduleArmsTheTimerAndBringsThePairInLineWithTheSeat) {
  world.with([](AppState& state) { schedule_account_poll(state); });
  EXPECT_TRUE(fake().armed.empty()) << "nothing without a session";

  world.sign_in();
  // Applying a snapshot also runs the schedule, so this one call both arms the timer and sets the
  // pairing. The controller built at sign-in takes its first pairing without being rebuilt.
  apply_snapshot(snapshot(seat(true)), fake().now);
  ASSERT_EQ(fake().armed, std::vector<std::uint32_t>{300000});
  std::optional<grazeling_net::pairing::Pairing> held;
  world.with([&](AppState& state) { held = state.duo->pairing(); });
  ASSERT_TRUE(held) << "a joined seat pairs";
  EXPECT_EQ(held->secret, *grazeling_core::parse_uuid(kSeatSecret));
  EXPECT_EQ(held->access, "seat-access");
  EXPECT_FALSE(held->invite);
  EXPECT_TRUE(fake().built.empty());

  apply_snapshot(snapshot(seat(true)), fake().now);
  EXPECT_TRUE(fake().built.empty()) << "the same pairing changes nothing";

  // Same access text but another secret, which is enough to count as a different pairing. The
  // controller is rebuilt as signed in before it gets the new secret.
  apply_snapshot(snapshot(seat(true, kOtherSecret)), fake().now);
  EXPECT_EQ(fake().built, std::vector<bool>{true}) << "another seat rebuilds the controller first";
  world.with([&](AppState& state) { held = state.duo->pairing(); });
  ASSERT_TRUE(held);
  EXPECT_EQ(held->secret, *grazeling_core::parse_uuid(kOtherSecret));

  // The last snapshot was stamped with the tick before this step, so its age is now exactly
  // kStatusMaxAgeMs. The limit itself already counts as too old.
  fake().now += kStatusMaxAgeMs;
  world.with([](AppState& state) { schedule_account_poll(state); });
  world.with([&](AppState& state) { held = state.duo->pairing(); });
  EXPECT_FALSE(held) << "a status older than 30 minutes no longer pairs";
  EXPECT_EQ(fake().built.size(), 2u) << "rebuilt fresh while the status shows a joined seat";

  // The count of rebuilt controllers stays at 2 through both calls: an unpaired controller takes a
  // seat as it is, and losing the seat clears the pairing in place.
  apply_snapshot(snapshot(seat(true)), fake().now);
  apply_snapshot(snapshot(), fake().now);
  world.with([&](AppState& state) { held = state.duo->pairing(); });
  EXPECT_FALSE(held) << "no seat unpairs";
  EXPECT_EQ(fake().built.size(), 2u);
}

// --- Replies -------------------------------------------------------------------------------

TEST_F(KinfoldTest, A401WhileSignedInSignsOutFirst) {
  world.sign_in();
  start_account_request({A::Sync{}});
  // A 401 has two readings. With a session held it means the session is no longer accepted, so the
  // stored credential goes and the sign-out worker gets the old session; without one it means a
  // wrong code, as in the next test.
  reply(Outcome{Outcome::Failed{401}});
  EXPECT_FALSE(world.account().session);
  EXPECT_EQ(fake().credential_deletes, 1);
  EXPECT_EQ(fake().sign_outs, std::vector<account::Session>{test_session()});
  EXPECT_EQ(fake().built, std::vector<bool>{false}) << "the pair controller is rebuilt signed out";
  EXPECT_EQ(box_headings(), std::vector<std::string>{"Session expired. Sign in again."});
  EXPECT_TRUE(fake().boxes[0].warning);
}

TEST_F(KinfoldTest, A401ToACodeCheckReopensTheCodeStageAndCountsAWrongCode) {
  world.with([&](AppState& state) {
    // Planted as if a code had just been requested: the address, the tick of the request and no
    // wrong tries. Without it there would be no code stage to return to.
    state.account.email_code = EmailCode{"me@kinfold.test", fake().now, 0};
  });
  start_account_request({A::Login{"me@kinfold.test", "123456"}});
  reply(Outcome{Outcome::Failed{401}});
  ASSERT_EQ(fake().entries.size(), 1u);
  EXPECT_EQ(fake().entries[0].heading, "Enter your six-digit email code");
  EXPECT_EQ(fake().entries[0].prompt, "Incorrect or expired sign-in code.\nme@kinfold.test");
  EXPECT_TRUE(fake().entries[0].code && fake().entries[0].email);
  EXPECT_EQ(world.account().email_code->wrong, 1);
  EXPECT_TRUE(fake().boxes.empty());
}

TEST_F(KinfoldTest, FailureTextsAndTheReconnectMark) {
  const struct {
    std::uint16_t status;
    const char* text;
    bool reconnect;
  } cases[] = {
      {400, "Check the email, code or invitation.", false},
      {404, "Check the email, code or invitation.", false},
      {401, "Incorrect or expired sign-in code.", false},
      {409, "Pairing changed. Please refresh.", false},
      {410, "Try opening Grazeling again in the original browser.", false},
      {429, "Please wait before trying again.", false},
      {403, "Can’t sync. Check your connection and try again.", false},
      {0, "Can’t sync. Check your connection and try again.", true},
      {500, "Can’t sync. Check your connection and try again.", true},
      {503, "Can’t sync. Check your connection and try again.", true},
  };
  // No session is held, so the 401 row gives the sign-in code text instead of a sign-out. The rows
  // that set the reconnect mark come last, so no row that expects false runs after one that set
  // it.
  for (const auto& c : cases) {
    fake().boxes.clear();
    start_account_request({A::Card{}});
    reply(Outcome{Outcome::Failed{c.status}});
    EXPECT_EQ(box_headings(), std::vector<std::string>{c.text}) << c.status;
    EXPECT_EQ(world.account().reconnect, c.reconnect) << c.status;
  }
  fake().boxes.clear();
  account_poll();
  world.sign_in();
  account_poll();
  // The request was started by a poll, so show_failures is off and no box appears. The mark is
  // still set, and it shortens the next wait to kPollReconnectMs.
  reply(Outcome{Outcome::Failed{503}});
  EXPECT_TRUE(fake().boxes.empty()) << "a poll's failure is not shown";
  EXPECT_TRUE(world.account().reconnect);
  EXPECT_EQ(fake().armed.back(), kPollReconnectMs);
}

TEST_F(KinfoldTest, ASharedCodeOrLinkIsCopiedWatchedAndExplained) {
  world.sign_in();
  start_account_request({A::IssueCode{}});
  reply(Outcome{Outcome::Share{"654321"}});
  // The watch runs from the moment the reply is handled, and the fake's clock has not moved since.
  EXPECT_EQ(world.account().watch_until, fake().now + kShareWatchMs);
  EXPECT_EQ(fake().copied, std::vector<std::string>{"654321"});
  ASSERT_EQ(fake().boxes.size(), 1u);
  EXPECT_FALSE(fake().boxes[0].warning);
  EXPECT_EQ(fake().boxes[0].heading, "Copied. Send it to your partner.");
  EXPECT_EQ(fake().boxes[0].content, "Pairing codes expire 5 minutes after creation.\n\n654321");
  ASSERT_EQ(fake().started.size(), 2u) << "the poll runs";
  EXPECT_EQ(started_kind(1), RequestKind::Sync);
  // The watch is already open, but no status has arrived yet, and that case decides the interval
  // first. Once the state below is applied, the wait drops to kPollWatchingMs.
  EXPECT_EQ(fake().armed.back(), kPollWithoutStatusMs);

  reply(Outcome{Outcome::State{snapshot()}});
  EXPECT_EQ(fake().armed.back(), kPollWatchingMs) << "watching for the partner";
  // A failed copy changes the heading but leaves the link in the text, so the user can still get
  // at it. The line about validity follows what was shared, a code or a link.
  fake().copy_ok = false;
  const std::string link = "https://web.test/account/#invite=" + std::string(40, 'a');
  start_account_request({A::Card{}});
  reply(Outcome{Outcome::Share{link}});
  EXPECT_EQ(fake().boxes.back().heading, "Couldn’t copy. Try again.");
  EXPECT_EQ(fake().boxes.back().content,
            "Link valid for up to 7 days. Send it only to your partner.\n\n" + link);
}

TEST_F(KinfoldTest, ASessionIsStoredInstalledAndSynced) {
  start_account_request({A::Login{"me@kinfold.test", "123456"}});
  reply(Outcome{Outcome::SignedIn{test_session()}});
  // The whole string is compared, so it fixes the key order, the upper-case id and the lack of
  // spaces as well as the values.
  EXPECT_EQ(fake().written,
            std::vector<std::string>{R"({"email":"me@kinfold.test","id":"6B29FC40-CA47-4067-B31D-)"
                                     R"(00DD010662DA","token":"0123456789abcdef0123456789abcdef01)"
                                     R"(23456789abcdef0123456789abcdef"})"});
  EXPECT_EQ(world.account().session, test_session());
  EXPECT_EQ(fake().built, std::vector<bool>{true});
  EXPECT_EQ(fake().empty_rosters, 1);
  EXPECT_TRUE(fake().boxes.empty());
  ASSERT_EQ(fake().started.size(), 2u);
  EXPECT_EQ(started_kind(1), RequestKind::Sync);
  EXPECT_TRUE(world.account().show_failures);

  reply(Outcome{Outcome::State{snapshot(seat(true))}});
  EXPECT_EQ(box_headings(), std::vector<std::string>{"Kinfold · me@kinfold.test"})
      << "a status the user asked for opens the panel";
  EXPECT_EQ(fake().offers, std::vector<bool>{true}) << "paired: the start-at-sign-in offer";

  sign_out();
  // A credential that cannot be saved does not undo the sign-in. The user is told, and the session
  // stays in memory.
  fake().credential_ok = false;
  start_account_request({A::Login{"me@kinfold.test", "123456"}});
  reply(Outcome{Outcome::SignedIn{test_session()}});
  EXPECT_EQ(fake().boxes.back().heading, "Signed in for this session only.");
  EXPECT_EQ(fake().boxes.back().content, "Could not save to Windows Credential Manager.");
  EXPECT_EQ(world.account().session, test_session()) << "held for this run";
}

TEST_F(KinfoldTest, RepliesByRequestKind) {
  world.sign_in();
  start_account_request({A::Join{{account::Invitation::Code{"123456"}}}});
  reply(Outcome{Outcome::Joined{}});
  ASSERT_EQ(fake().started.size(), 2u);
  EXPECT_EQ(started_kind(1), RequestKind::Sync) << "a join is followed by a sync";
  reply(Outcome{Outcome::State{snapshot()}});
  fake().entries.clear();

  // The request carries just the 40-character token. After a 404 the dialog reopens with the full
  // link rebuilt around it, so the user can correct what was entered.
  const std::string link = "https://web.test/account/#invite=" + std::string(40, 'b');
  start_account_request({A::Join{{account::Invitation::Link{std::string(40, 'b')}}}});
  reply(Outcome{Outcome::Failed{404}});
  ASSERT_EQ(fake().entries.size(), 1u);
  EXPECT_EQ(fake().entries[0].initial, link);
  EXPECT_EQ(fake().entries[0].prompt,
            "Invitation expired or already used. Check it or ask your partner for a new one.");

  // The same request with a 409 gets a plain box, since other text would not help when the pairing
  // itself has changed.
  start_account_request({A::Join{{account::Invitation::Link{std::string(40, 'b')}}}});
  reply(Outcome{Outcome::Failed{409}});
  EXPECT_EQ(box_headings().back(), "Pairing changed. Please refresh.");

  sign_out();
  fake().entries.clear();
  start_account_request({A::RequestCode{"me@kinfold.test"}});
  reply(Outcome{Outcome::Failed{429}});
  ASSERT_EQ(fake().entries.size(), 1u);
  EXPECT_EQ(fake().entries[0].heading, "Invite or join · Sign in by email");
  EXPECT_EQ(fake().entries[0].initial, "me@kinfold.test");
  EXPECT_EQ(fake().entries[0].prompt, "Too many requests. Try again later.");
  // A 429 reopens the address dialog with its own text, while a 403 for the same request falls
  // back to the general box.
  start_account_request({A::RequestCode{"me@kinfold.test"}});
  reply(Outcome{Outcome::Failed{403}});
  EXPECT_EQ(box_headings().back(), "Can’t sync. Check your connection and try again.");

  fake().entries.clear();
  start_account_request({A::RequestCode{"me@kinfold.test"}});
  reply(Outcome{Outcome::CodeSent{"me@kinfold.test"}});
  ASSERT_EQ(fake().entries.size(), 1u) << "the code stage opens";
  EXPECT_EQ(fake().entries[0].heading, "Enter your six-digit email code");
  EXPECT_EQ(fake().entries[0].prompt, "Your code is valid for 5 minutes.\nme@kinfold.test");
  EXPECT_EQ(fake().entries[0].ok_text, "Sign in");
  // More than six, because spaces and hyphens between the digits are accepted and removed
  // afterwards.
  EXPECT_EQ(fake().entries[0].max_length, 32u);
  EXPECT_EQ(world.account().email_code->tick, fake().now);

  fake().entries.clear();
  // The code sent above is still held in email_code, so the dialog that opens is the code stage,
  // with that address on the second line of its prompt.
  start_account_request({A::HandoffFinish{}});
  reply(Outcome{Outcome::Failed{410}});
  ASSERT_FALSE(fake().entries.empty());
  EXPECT_EQ(fake().entries[0].prompt,
            "Try again from the browser you signed in with, or sign in by email.\nme@kinfold.test");
}

TEST_F(KinfoldTest, APendingRefreshRunsOnceTheReplyIsHandled) {
  world.sign_in();
  start_account_request({A::Card{}});
  account_poll();
  // The request fails, yet the postponed refresh still runs: the handling of the reply clears
  // pending_refresh and starts the sync whatever the outcome.
  reply(Outcome{Outcome::Failed{409}});
  ASSERT_EQ(fake().started.size(), 2u);
  EXPECT_EQ(started_kind(1), RequestKind::Sync);
  EXPECT_FALSE(world.account().pending_refresh);
}

// --- The panel and its dialogs -------------------------------------------------------------

TEST(EmailAddressTest, Table) {
  // One @ is required, with something before it and a dot after it. In a.b@c the dot stands before
  // the @, so it does not count.
  const struct {
    const char* address;
    bool ok;
  } cases[] = {
      {"a@b.c", true},       {"first.last@mail.example", true}, {"@b.c", false},
      {"a@bc", false},       {"a.b@c", false},                  {"a@b@c.d", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(email_address_ok(c.address), c.ok) << c.address;
  EXPECT_EQ(resend_wait_text(40), "Resend in 40 seconds.");
}

TEST_F(KinfoldTest, TheEmailDialogAsksForACodeAndWaitsBeforeSendingAnother) {
  fake().entry_answers = {typed("Me@Kinfold.TEST")};
  email_sign_in("", "");
  ASSERT_EQ(fake().started.size(), 1u);
  const auto* request = std::get_if<A::RequestCode>(&fake().started[0].request.value);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->email, "me@kinfold.test") << "ASCII letters lower-cased";
  EXPECT_EQ(fake().entries[0].ok_text, "Send code");
  EXPECT_EQ(fake().entries[0].max_length, 254u);
  EXPECT_EQ(fake().entries[0].prompt, std::nullopt);

  fake().entries.clear();
  // Each dialog takes 10'250 ms. The code stage and the address dialog use 20'500 of the 60'000,
  // leaving 39'500, shown as 40 seconds. The code stage then takes another 10'250, leaving 29'250,
  // shown as 30. The fourth answer is the code itself.
  fake().entry_answers = {{EntryKind::ChangeEmail, ""}, typed("me@kinfold.test"),
                          {EntryKind::Resend, ""}, typed("12 34-56")};
  fake().answer(Outcome{Outcome::CodeSent{"me@kinfold.test"}});
  fake().entry_delay_ms = 10'250;
  request_done();
  ASSERT_EQ(fake().entries.size(), 4u);
  EXPECT_EQ(fake().entries[1].initial, "me@kinfold.test") << "back to the address";
  EXPECT_EQ(fake().entries[2].prompt, "Resend in 40 seconds.\nme@kinfold.test")
      << "the same address within 60 s: the code stage with the seconds left, rounded up";
  EXPECT_EQ(fake().entries[3].prompt, "Resend in 30 seconds.\nme@kinfold.test")
      << "Resend before 60 s: the wait again";
  ASSERT_EQ(fake().started.size(), 2u);
  const auto* login = std::get_if<A::Login>(&fake().started[1].request.value);
  ASSERT_NE(login, nullptr) << "a code with a space and a hyphen is accepted";
  EXPECT_EQ(login->code, "123456");
  EXPECT_EQ(login->email, "me@kinfold.test");
}

TEST_F(KinfoldTest, TheResendWaitCountsFromTheCodeRequestNotItsReply) {
  start_account_request({A::RequestCode{"me@kinfold.test"}});
  // The tick is noted when the request starts. After 8 seconds of waiting for the service, 60 - 8
  // = 52 seconds remain.
  const std::uint64_t asked = fake().now;
  fake().now += 8'000;  // a slow service
  fake().entry_answers = {{EntryKind::Resend, ""}};
  reply(Outcome{Outcome::CodeSent{"me@kinfold.test"}});
  ASSERT_TRUE(world.account().email_code.has_value());
  EXPECT_EQ(world.account().email_code->tick, asked);
  ASSERT_EQ(fake().entries.size(), 2u);
  EXPECT_EQ(fake().entries[1].prompt, "Resend in 52 seconds.\nme@kinfold.test");
}

TEST_F(KinfoldTest, TheEmailDialogRejectsBadInputAndAsksForANewCodeAfterFiveWrongOnes) {
  fake().entry_answers = {typed("nobody"), typed("a@b@c.d")};
  email_sign_in("", "");
  // Two answers were queued for three dialogs. The third finds none and ends the loop, so no
  // request starts.
  ASSERT_EQ(fake().entries.size(), 3u);
  EXPECT_EQ(fake().entries[1].prompt, "Enter your email address.");
  EXPECT_EQ(fake().entries[1].initial, "nobody");
  EXPECT_TRUE(fake().started.empty());

  fake().entries.clear();
  world.with([&](AppState& state) {
    state.account.email_code = EmailCode{"me@kinfold.test", fake().now, 0};
  });
  fake().entry_answers = {typed("12345"), {EntryKind::Cancelled, ""}};
  email_sign_in("", "");
  ASSERT_EQ(fake().entries.size(), 2u);
  EXPECT_EQ(fake().entries[1].prompt, "Enter all six digits.\nme@kinfold.test");

  // Five wrong codes use up the held one. The dialog then goes back to the address, already filled
  // in, instead of offering the code stage again.
  for (int i = 0; i < 5; ++i) count_wrong_code();
  fake().entries.clear();
  email_sign_in("", "");
  ASSERT_EQ(fake().entries.size(), 1u);
  EXPECT_EQ(fake().entries[0].heading, "Invite or join · Sign in by email");
  EXPECT_EQ(fake().entries[0].initial, "me@kinfold.test");
  EXPECT_EQ(fake().entries[0].prompt, "Request a new code for this email.");

  world.sign_in();
  fake().entries.clear();
  email_sign_in("", "");
  EXPECT_TRUE(fake().entries.empty()) << "signed in: no dialog";
}

TEST_F(KinfoldTest, OpeningThePanelDuringABrowserSignInCancelsIt) {
  const auto handoff = account::parse_signin_callback(std::string(account::kSigninPrefix) +
                                                      std::string(64, 'a'));
  browser_sign_in(handoff);
  ASSERT_EQ(fake().opened.size(), 1u);
  EXPECT_EQ(fake().opened[0], account::desktop_link(*handoff, "https://web.test"));
  ASSERT_EQ(fake().started.size(), 1u);
  EXPECT_EQ(started_kind(0), RequestKind::BrowserSignIn);

  // The link is parsed afresh, as it would be when it arrives a second time, and the sign-in
  // already under way goes on.
  browser_sign_in(account::parse_signin_callback(std::string(account::kSigninPrefix) +
                                                 std::string(64, 'a')));
  EXPECT_EQ(fake().started.size(), 1u) << "the same link again changes nothing";

  open_kinfold_panel();
  // The cancelled flag is visible through the test's own pointer, because the sign-in holds the
  // same handoff object.
  EXPECT_TRUE(handoff->cancelled);
  EXPECT_FALSE(world.in_flight());
  ASSERT_EQ(fake().entries.size(), 1u);
  EXPECT_EQ(fake().entries[0].heading, "Invite or join · Sign in by email");
}

TEST_F(KinfoldTest, ANewLinkReplacesTheOldSignInAndABrowserThatWontOpenSaysSo) {
  const auto first = account::parse_signin_callback(std::string(account::kSigninPrefix) +
                                                    std::string(64, 'a'));
  browser_sign_in(first);
  browser_sign_in(account::parse_signin_callback(std::string(account::kSigninPrefix) +
                                                 std::string(64, 'b')));
  EXPECT_TRUE(first->cancelled);
  EXPECT_EQ(fake().started.size(), 2u);

  fake().browser_ok = false;
  browser_sign_in(account::parse_signin_callback(std::string(account::kSigninPrefix) +
                                                 std::string(64, 'c')));
  EXPECT_EQ(box_headings(),
            std::vector<std::string>{"Can’t open the default browser. Sign in with email."});
  // No worker starts when the browser will not open, since nobody could complete the sign-in it
  // would wait for.
  EXPECT_EQ(fake().started.size(), 2u);

  world.sign_in();
  browser_sign_in(account::parse_signin_callback(std::string(account::kSigninPrefix) +
                                                 std::string(64, 'd')));
  EXPECT_EQ(started_kind(2), RequestKind::Sync) << "signed in already: a sync";
}

TEST_F(KinfoldTest, TheJoinDialogLoopsUntilTheTextReads) {
  fake().entry_answers = {typed("nonsense"), typed("12 34 56")};
  join_dialog("", std::nullopt);
  ASSERT_EQ(fake().entries.size(), 2u);
  EXPECT_EQ(fake().entries[0].prompt, "Only links from the Grazeling website are accepted.");
  EXPECT_EQ(fake().entries[0].max_length, 256u);
  // The rejected text comes back as the initial value with a new prompt, so the user edits it
  // instead of typing it again. Spaces in a code are accepted.
  EXPECT_EQ(fake().entries[1].prompt, "Check the link or pairing code.");
  EXPECT_EQ(fake().entries[1].initial, "nonsense");
  ASSERT_EQ(fake().started.size(), 1u);
  EXPECT_EQ(started_kind(0), RequestKind::JoinCode);
}

TEST_F(KinfoldTest, ThePanelByState) {
  world.sign_in();
  // Answers are button indexes, so 0 picks Refresh. The panel that opens after the reply has no
  // answer queued and closes.
  fake().box_answers = {0};
  open_kinfold_panel();
  ASSERT_EQ(fake().boxes.size(), 1u);
  EXPECT_EQ(fake().boxes[0].content, "Waiting for account access. Check your connection and retry.");
  EXPECT_EQ(fake().boxes[0].buttons, (std::vector<std::string>{"Refresh", "Sign out", "Done"}));
  ASSERT_EQ(fake().started.size(), 1u) << "Refresh";
  reply(Outcome{Outcome::State{snapshot()}});  // the panel again, closed
  ASSERT_EQ(fake().boxes.size(), 2u);
  EXPECT_EQ(fake().boxes[1].buttons, (std::vector<std::string>{"Copy link", "Pair code", "Join",
                                                               "Refresh", "Sign out", "Done"}));

  apply_snapshot(snapshot(seat(true)), fake().now);
  // Index 1 is Unpair in the panel for a joined seat, and 0 then confirms the warning box.
  fake().box_answers = {1, 0};
  open_kinfold_panel();
  ASSERT_EQ(fake().boxes.size(), 4u);
  EXPECT_EQ(fake().boxes[2].buttons,
            (std::vector<std::string>{"Refresh", "Unpair", "Sign out", "Done"}));
  // Index 3 is Done, so the default button neither unpairs nor signs out.
  EXPECT_EQ(fake().boxes[2].default_index, 3u);
  EXPECT_EQ(fake().boxes[3].heading, "Unpair both accounts?");
  EXPECT_TRUE(fake().boxes[3].warning);
  const auto* leave = std::get_if<A::Leave>(&fake().started.back().request.value);
  // The request names the seat by its secret, taken from the status the panel was showing.
  ASSERT_NE(leave, nullptr);
  EXPECT_EQ(leave->secret, *grazeling_core::parse_uuid(kSeatSecret));

  fake().boxes.clear();
  open_kinfold_panel();
  EXPECT_TRUE(fake().boxes.empty()) << "a request in flight speaks for itself";
  EXPECT_TRUE(world.account().show_failures);
}

}  // namespace
}  // namespace grazeling::win::ui
