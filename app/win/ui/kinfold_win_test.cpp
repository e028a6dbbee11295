/*
 * Runs the Windows account code against the real Credential Manager, real window messages and a
 * local test server. The credential test writes entries through the production functions and
 * through raw Win32 calls, so stored bytes and refused entries can be seen apart. The window
 * fixture swaps the shared handler table for counters, to show that the poll timer fires and that
 * a worker's reply reaches the window. The last test installs the real handlers and a platform
 * with scripted dialogs, then follows one account from email sign-in through a stored session to
 * sign-out. Handler table, platform and app state are shared by the process, so each test that
 * sets them clears them again.
 */
#include "app/win/ui/kinfold_win.h"

#include <wincred.h>

#include <gtest/gtest.h>

#include <chrono>

#include "app/settings/settings_store.h"
#include "app/testing/fake_kinfold.h"
#include "app/win/ui/app_messages.h"
#include "app/win/ui/app_window_win.h"
#include "app/win/ui/ui_utilities_win.h"
#include "net/testing/test_servers.h"

namespace grazeling::win::ui {
namespace {

using grazeling::testing::test_session;
using grazeling::testing::typed;

// A host of its own, so that no test touches the program's credential.
constexpr std::string_view kHost = "kinfold-test.invalid";

// An owned copy of the fields the test checks, usable after the buffer from CredReadW is freed.
struct RawCredential {
  std::string blob;
  std::wstring user;
  DWORD persist = 0;
};

// Goes round read_stored_session, which answers nullopt both for a missing entry and for a refused
// one. This answers nullopt only when CredReadW itself fails, so it can show that a refused entry
// still exists.
std::optional<RawCredential> raw_credential() {
  const std::wstring target = to_wide(credential_target(kHost));
  PCREDENTIALW c = nullptr;
  if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &c)) return std::nullopt;
  // The blob is counted bytes with no terminating zero, so its size must be passed along. UserName
  // can be null, as in the entries write_raw makes.
  RawCredential raw{std::string(reinterpret_cast<const char*>(c->CredentialBlob), c->CredentialBlobSize),
                    c->UserName ? std::wstring(c->UserName) : std::wstring(), c->Persist};
  CredFree(c);
  return raw;
}

// Stores any bytes under the test's target, with no check of the content. The blob is taken by
// value because CREDENTIALW wants non-const pointers. False means that Windows refused the write,
// and an earlier entry then stays as it was.
bool write_raw(std::string blob) {
  std::wstring target = to_wide(credential_target(kHost));
  CREDENTIALW c{};
  c.Type = CRED_TYPE_GENERIC;
  c.TargetName = target.data();
  c.CredentialBlobSize = static_cast<DWORD>(blob.size());
  c.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
  c.Persist = CRED_PERSIST_LOCAL_MACHINE;
  return CredWriteW(&c, 0) != FALSE;
}

TEST(KinfoldCredentialTest, TheSessionIsWrittenReadBackAndDeleted) {
  // An entry left by an interrupted run would make the first read fail.
  delete_stored_session(kHost);
  EXPECT_EQ(read_stored_session(kHost), std::nullopt);

  ASSERT_TRUE(write_stored_session(kHost, test_session()));
  const auto raw = raw_credential();
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->blob, session_blob(test_session()));
  // The ten characters `{"email":"` pin the stored layout: email is the first field and there is
  // no white space before it.
  EXPECT_EQ(raw->blob.substr(0, 10), R"({"email":")");
  EXPECT_EQ(raw->user, L"me@kinfold.test");
  EXPECT_EQ(raw->persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
  EXPECT_EQ(read_stored_session(kHost), test_session()) << "what the next start reads";

  const std::string blob = session_blob(test_session());
  // Trailing spaces are legal JSON white space, so the padding brings the blob to exactly the
  // limit without changing the session in it. The subtraction is unsigned and needs a blob no
  // longer than kMaxSessionBlob.
  ASSERT_TRUE(write_raw(blob + std::string(kMaxSessionBlob - blob.size(), ' ')));
  EXPECT_EQ(read_stored_session(kHost), test_session()) << "2560 bytes";
  // Windows may itself refuse a blob one byte over the limit, so the reader's own limit is checked
  // only when the write went through.
  if (write_raw(blob + std::string(kMaxSessionBlob + 1 - blob.size(), ' '))) {
    EXPECT_EQ(read_stored_session(kHost), std::nullopt) << "2561 bytes";
    EXPECT_TRUE(raw_credential()) << "left in place";
  }
  auto bad = test_session();
  // The blob is still well-formed JSON and only the token's first character differs, so the
  // refusal comes from the session check and not from the parser.
  bad.token[0] = 'A';
  ASSERT_TRUE(write_raw(session_blob(bad)));
  EXPECT_EQ(read_stored_session(kHost), std::nullopt) << "fails the session check";
  ASSERT_TRUE(write_raw("not json"));
  EXPECT_EQ(read_stored_session(kHost), std::nullopt);
  EXPECT_TRUE(raw_credential()) << "left in place";

  delete_stored_session(kHost);
  EXPECT_FALSE(raw_credential());
}

// A window with the procedure's table, answering timer 1986 and WM_REQUEST_DONE.
class KinfoldWindowTest : public ::testing::Test {
 protected:
  // The table is emptied first so that no handler from another test stays in it. Both lambdas hold
  // this fixture and must not outlive it.
  KinfoldWindowTest() {
    window = create_app_window(L"Grazeling.KinfoldWinTest");
    auto& h = app_window_handlers();
    h = {};
    h.account_poll = [this] { ++polls; };
    h.request_done = [this] { ++done; };
  }
  // The table outlives the fixture and DestroyWindow sends messages at once, so the handlers go
  // before the window does.
  ~KinfoldWindowTest() override {
    app_window_handlers() = {};
    DestroyWindow(window);
  }
  // Dispatches messages until `until` holds or the time is up.
  template <class F>
  bool pump_until(F&& until, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    // The limit is tested only between batches of messages, so a long batch can overrun it.
    const auto end = std::chrono::steady_clock::now() + limit;
    MSG message;
    while (!until() && std::chrono::steady_clock::now() < end) {
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      Sleep(5);
    }
    // Asks once more, so a condition met by the last batch still counts. `until` therefore has to
    // stand being called again after it was true.
    return until();
  }

  HWND window = nullptr;
  int polls = 0;
  int done = 0;
};

TEST_F(KinfoldWindowTest, TheScheduleArmsTimer1986WithItsInterval) {
  WindowsKinfold platform(window, account::AccountService{}, std::make_shared<settings::SettingsStore>(),
                          [](const std::string&) { return false; });
  AppState state;
  state.account.session = test_session();
  state.account.status = account::Snapshot{};
  // A status about to be too old: the next poll is due in 20 ms. The times are chosen, not
  // taken back from the tick count, which is smaller than the age on a machine just started.
  const std::uint64_t now = 2 * kStatusMaxAgeMs;
  // The status is 5 ms short of its maximum age, and the interval of 5 ms is raised to the minimum
  // of 20. With `now` at twice the maximum age, the tick comes to the maximum age plus 5 and
  // cannot wrap below zero.
  state.account.status_tick = now - (kStatusMaxAgeMs - 5);
  ASSERT_EQ(poll_interval(state.account, now), kPollMinimumMs);
  platform.arm_poll(poll_interval(state.account, now));
  EXPECT_TRUE(pump_until([&] { return polls > 0; })) << "timer 1986 came";
  platform.stop_poll();
  // Killing a timer does not take back a WM_TIMER already posted, so a last tick may still come.
  // The count is taken after this drain, and the next 300 ms would show a timer still running at
  // 20 ms.
  pump_until([] { return false; }, std::chrono::milliseconds(100));
  const int after_stop = polls;
  pump_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(polls, after_stop) << "stopped";
}

TEST_F(KinfoldWindowTest, AWorkerRepliesOnItsChannelAndPosts) {
  // Nothing listens on port 1: the request fails without an answer.
  account::AccountService service{"https://127.0.0.1", "127.0.0.1", 1, grazeling_net::transport::default_post()};
  WindowsKinfold platform(window, service, std::make_shared<settings::SettingsStore>(),
                          [](const std::string&) { return false; });
  auto [sender, receiver] = grazeling_net::make_channel<account::AccountOutcome>();
  ASSERT_TRUE(platform.start_request({account::AccountAction::Sync{}}, test_session(), sender));
  // Gives up the test's own hold on the sending end, leaving the worker's.
  sender.reset();
  ASSERT_TRUE(pump_until([&] { return done > 0; }, std::chrono::seconds(30)));
  // try_receive does not wait, so the worker has to put the outcome in the channel before it posts
  // the message. A status of 0 stands for no HTTP answer, unlike the 401 in the last test.
  EXPECT_EQ(receiver.try_receive(), account::AccountOutcome{account::AccountOutcome::Failed{0}});
  EXPECT_EQ(platform.origin(), "https://127.0.0.1");
}

// The program's platform with the dialogs answered from a script and the pair on logged
// links; workers, timer, credentials and the account service are the real ones.
class ScriptedWindows final : public WindowsKinfold {
 public:
  using WindowsKinfold::WindowsKinfold;
  // Logs the heading and picks the last button: three buttons give 2. The test for none keeps
  // size() - 1 from wrapping round.
  std::size_t message_box(bool, std::string_view heading, std::string_view,
                          std::span<const std::string> buttons, std::size_t) override {
    boxes.emplace_back(heading);
    return buttons.empty() ? 0 : buttons.size() - 1;  // closed
  }
  // Hands out the answers in the order they were queued. Once they run out a dialog counts as
  // cancelled, so an unexpected one ends the flow instead of waiting for a user.
  EntryResult entry_dialog(std::string_view heading, const std::optional<std::string>&,
                           std::string_view, std::string_view, std::size_t, bool, bool) override {
    entries.emplace_back(heading);
    if (answers.empty()) return {EntryKind::Cancelled, ""};
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void offer_start_at_signin(bool) override {}
  std::unique_ptr<PairLink> build_pair(bool) override { return links.pair(); }
  void show_empty_roster(AppState&) override {}

  grazeling::testing::LoggedLinks links;
  std::deque<EntryResult> answers;
  std::vector<std::string> boxes;
  std::vector<std::string> entries;
};

TEST(AccountService, KinfoldSignsInByEmailAndOut) {
  const auto& servers = grazeling_net::testing::TestServers::get();
  const account::AccountService service{"https://localhost", servers.host(),
                                        servers.port("https_control"),
                                        grazeling_net::transport::default_post()};
  delete_stored_session(service.host);
  HWND window = create_app_window(L"Grazeling.KinfoldEndToEnd");
  ASSERT_NE(window, nullptr);
  auto& h = app_window_handlers();
  h = {};
  h.request_done = request_done;
  h.account_poll = account_poll;
  auto owned = std::make_unique<ScriptedWindows>(window, service,
                                                 std::make_shared<settings::SettingsStore>(),
                                                 [](const std::string&) { return false; });
  // Taken before the pointer is moved away. The object itself stays put, so the reference holds
  // until the platform is replaced below.
  ScriptedWindows& platform = *owned;
  set_kinfold_platform(std::move(owned));
  {
    AppState state;
    state.duo = platform.links.pair();
    state.circle = platform.links.pasture();
    state.hwnd = window;
    app_state_cell().store(std::move(state));
  }
  // Copies what the test needs out of the cell, so the checks run after the access to the state
  // has ended.
  const auto account = [] {
    std::optional<account::Session> session;
    bool status = false;
    app_state_cell().with([&](AppState& state) {
      session = state.account.session;
      status = state.account.status.has_value();
    });
    return std::make_pair(session, status);
  };
  const auto pump_until = [](auto&& until) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    MSG message;
    while (!until() && std::chrono::steady_clock::now() < end) {
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      Sleep(5);
    }
    return until();
  };

  const std::string email = "kinfold-e2e@account.test";
  // The code is typed with a space, so the flow has to accept digits in two groups. Both answers
  // are queued before the sign-in opens its first dialog.
  platform.answers = {typed(email), typed("246 810")};
  email_sign_in("", "");
  // The code goes out, the code stage takes the code, the session comes, a sync follows and
  // its status opens the panel.
  ASSERT_TRUE(pump_until([&] { return account().second; })) << "signed in and synced";
  EXPECT_EQ(platform.entries, (std::vector<std::string>{"Invite or join · Sign in by email",
                                                        "Enter your six-digit email code"}));
  // This copy outlives the sign-out and is used afterwards to ask the service about the old
  // session.
  const auto session = account().first;
  ASSERT_TRUE(session);
  EXPECT_EQ(session->email, email);
  EXPECT_EQ(platform.boxes, std::vector<std::string>{"Kinfold · " + email});

  // The next start reads it.
  EXPECT_EQ(read_stored_session(service.host), session);

  sign_out();
  EXPECT_FALSE(account().first);
  EXPECT_EQ(read_stored_session(service.host), std::nullopt);
  // The service forgets the session once the sign-out thread has been through.
  EXPECT_TRUE(pump_until([&] {
    // Each pass sends a real request from this thread with the old session, until the service
    // answers 401.
    return account::account_action(service, {account::AccountAction::Sync{}}, session) ==
           account::AccountOutcome{account::AccountOutcome::Failed{401}};
  }));

  // The state goes first because its links were made by the platform's `links`. The window goes
  // last, when the table no longer has handlers to call.
  app_state_cell().take();
  set_kinfold_platform(nullptr);
  app_window_handlers() = {};
  DestroyWindow(window);
}

}  // namespace
}  // namespace grazeling::win::ui
