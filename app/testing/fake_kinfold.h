/*
 * Lets account UI code run in a test without real dialogs, threads or a browser. The fake platform
 * records each call in public fields and takes its results from flags and queues that the test
 * fills beforehand, while the world class installs it together with a poster and an application
 * record in the UI thread's shared places. A test drives the UI through the record, then completes
 * a started request with answer() and reads the recorded fields. The installed objects are shared
 * state of the thread, so the world's destructor has to clear them again.
 */
#pragma once
// For tests: a Kinfold platform that records what the account UI did outside itself and
// answers its dialogs from scripts, and an application record in the UI thread's cell with
// the real pair controller and pasture client on logged links.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/settings/settings_store.h"
#include "app/testing/logged_links.h"
#include "app/win/host/testing/counting_poster.h"
#include "app/win/ui/app_state.h"
#include "app/win/ui/glue.h"
#include "app/win/ui/kinfold.h"

namespace grazeling::testing {

namespace account = grazeling_net::account;
using grazeling::win::ui::AccountRequest;
using grazeling::win::ui::EntryKind;
using grazeling::win::ui::EntryResult;

class FakeKinfold final : public win::ui::KinfoldPlatform {
 public:
  // Keeps the reply channel of a request open until the test answers it, which lets the test
  // decide what happens while the request is in flight.
  struct Started {
    AccountRequest request;
    std::optional<account::Session> session;
    account::AccountReplies replies;
  };
  struct Box {
    bool warning = false;
    std::string heading;
    std::string content;
    std::vector<std::string> buttons;
    std::size_t default_index = 0;
  };
  struct Entry {
    std::string heading;
    std::optional<std::string> prompt;
    std::string initial;
    std::string ok_text;
    std::size_t max_length = 0;
    bool code = false;
    bool email = false;
  };

  explicit FakeKinfold(LoggedLinks links) : links_(std::move(links)) {}

  std::uint64_t tick() override { return now; }
  void arm_poll(std::uint32_t ms) override { armed.push_back(ms); }
  void stop_poll() override { ++poll_stops; }
  bool start_request(AccountRequest request, std::optional<account::Session> session,
                     account::AccountReplies replies) override {
    // A refused request leaves no entry in started, so answer() must not be used for it.
    if (refuse_threads) return false;
    started.push_back({std::move(request), std::move(session), std::move(replies)});
    return true;
  }
  void post_request_done() override { ++done_posts; }
  void start_sign_out(account::Session session) override { sign_outs.push_back(std::move(session)); }
  bool write_credential(const account::Session& session) override {
    // Recorded whether or not the write is said to succeed, so a test can see the attempt even
    // with credential_ok false.
    written.push_back(win::ui::session_blob(session));
    return credential_ok;
  }
  void delete_credential() override { ++credential_deletes; }
  bool open_browser(const std::string& url) override {
    opened.push_back(url);
    return browser_ok;
  }
  bool copy_text(std::string_view text) override {
    copied.emplace_back(text);
    return copy_ok;
  }
  std::size_t message_box(bool warning, std::string_view heading, std::string_view content,
                          std::span<const std::string> buttons, std::size_t default_index) override {
    boxes.push_back({warning, std::string(heading), std::string(content),
                     {buttons.begin(), buttons.end()}, default_index});
    // With no scripted answer the last button counts as chosen: of three buttons that is index 2.
    // Without buttons the result is 0, which avoids wrapping below zero in the unsigned
    // subtraction.
    if (box_answers.empty()) return buttons.empty() ? 0 : buttons.size() - 1;  // closed
    const auto answer = box_answers.front();
    box_answers.pop_front();
    return answer;
  }
  EntryResult entry_dialog(std::string_view heading, const std::optional<std::string>& prompt,
                           std::string_view initial, std::string_view ok_text,
                           std::size_t max_length, bool code, bool email) override {
    entries.push_back({std::string(heading), prompt, std::string(initial), std::string(ok_text),
                       max_length, code, email});
    // Moves the clock while the dialog is open, so code that compares a tick taken before it with
    // one taken after sees the time pass. An unscripted dialog then counts as cancelled.
    now += entry_delay_ms;  // the user takes a while to answer
    if (entry_answers.empty()) return {EntryKind::Cancelled, ""};
    auto answer = entry_answers.front();
    entry_answers.pop_front();
    return answer;
  }
  void offer_start_at_signin(bool force) override { offers.push_back(force); }
  std::unique_ptr<win::ui::PairLink> build_pair(bool signed_in) override {
    built.push_back(signed_in);
    return links_.pair();
  }
  void show_empty_roster(win::ui::AppState&) override { ++empty_rosters; }
  std::string origin() override { return "https://web.test"; }

  // The one reply of the request started last, and its WM_REQUEST_DONE.
  void answer(const account::AccountOutcome& outcome) {
    // Needs at least one started request, as back() on an empty vector is undefined.
    started.back().replies.send(outcome);
    // Letting go of the channel after sending marks the request as finished, so one request takes
    // only one answer.
    started.back().replies.reset();
  }

  std::uint64_t now = 10'000'000;
  std::vector<std::uint32_t> armed;
  int poll_stops = 0;
  bool refuse_threads = false;
  std::vector<Started> started;
  int done_posts = 0;
  std::vector<account::Session> sign_outs;
  std::vector<std::string> written;
  bool credential_ok = true;
  int credential_deletes = 0;
  bool browser_ok = true;
  std::vector<std::string> opened;
  bool copy_ok = true;
  std::vector<std::string> copied;
  std::vector<Box> boxes;
  // Indexes into the buttons of the coming boxes, used from the front, one for each box.
  std::deque<std::size_t> box_answers;
  std::vector<Entry> entries;
  std::deque<EntryResult> entry_answers;
  std::uint64_t entry_delay_ms = 0;
  std::vector<bool> offers;
  std::vector<bool> built;
  int empty_rosters = 0;

 private:
  LoggedLinks links_;
};

inline account::Session test_session(std::string email = "me@kinfold.test") {
  return {std::move(email), "6B29FC40-CA47-4067-B31D-00DD010662DA",
          "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"};
}

inline EntryResult typed(std::string text) { return {EntryKind::Text, std::move(text)}; }

// The record in the cell with the fake platform installed; both go when it ends.
class KinfoldWorld {
 public:
  KinfoldWorld() {
    auto platform = std::make_unique<FakeKinfold>(links);
    // The plain pointer is taken before ownership moves to the UI code. It stays usable until the
    // platform is replaced, which the destructor does.
    fake = platform.get();
    win::ui::set_kinfold_platform(std::move(platform));
    win::ui::set_ui_poster(poster);
    win::ui::AppState state;
    state.duo = links.pair();
    state.circle = links.pasture();
    state.settings = settings;
    // Stored last, so the platform and the poster are already in place when the record becomes
    // reachable.
    win::ui::app_state_cell().store(std::move(state));
  }
  ~KinfoldWorld() {
    // The record goes first, while the poster and the platform are still installed for anything
    // its members do as they are destroyed.
    win::ui::app_state_cell().take();
    win::ui::set_ui_poster(nullptr);
    win::ui::set_kinfold_platform(nullptr);
    // Discards events still waiting for the record, which would otherwise reach the world of the
    // next test.
    win::ui::take(win::ui::deferred_link_events());
  }
  // A copy would clear the thread's shared state a second time when it ended, possibly under a
  // world still in use.
  KinfoldWorld(const KinfoldWorld&) = delete;
  KinfoldWorld& operator=(const KinfoldWorld&) = delete;

  // Runs f on the record; the test fails when the cell is not free.
  template <class F>
  void with(F&& f) {
    // ASSERT_TRUE returns from this helper only. The test is marked as failed but goes on after
    // the call.
    ASSERT_TRUE(win::ui::app_state_cell().with(std::forward<F>(f)));
  }
  win::ui::AccountState account() {
    // Copies the listed fields and leaves in_flight out, so ask in_flight() for that. If the cell
    // is in use, the copy keeps its default values and no failure is reported.
    win::ui::AccountState copy;
    win::ui::app_state_cell().with([&](win::ui::AppState& state) {
      const auto& a = state.account;
      copy.status = a.status;
      copy.status_tick = a.status_tick;
      copy.reconnect = a.reconnect;
      copy.show_failures = a.show_failures;
      copy.pending_refresh = a.pending_refresh;
      copy.session = a.session;
      copy.email_code = a.email_code;
      copy.watch_until = a.watch_until;
    });
    return copy;
  }
  bool in_flight() {
    // Stays false when the cell is in use, so false alone does not prove that no request is
    // running.
    bool flying = false;
    win::ui::app_state_cell().with(
        [&](win::ui::AppState& state) { flying = state.account.in_flight.has_value(); });
    return flying;
  }
  void sign_in(account::Session session = test_session()) {
    // Puts the session straight into the record, without a request, a stored credential or a
    // dialog.
    with([&](win::ui::AppState& state) { state.account.session = std::move(session); });
  }

  LoggedLinks links;
  std::shared_ptr<settings::SettingsStore> settings = std::make_shared<settings::SettingsStore>();
  std::shared_ptr<win::host::CountingPoster> poster =
      std::make_shared<win::host::CountingPoster>();
  FakeKinfold* fake = nullptr;
};

}  // namespace grazeling::testing
