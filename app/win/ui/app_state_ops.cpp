/*
 * Turns system events and menu choices into calls on the links, settings and account held in the
 * application record. Every operation goes through with_state, which runs its lambda only when the
 * cell is filled and free, so an operation called from inside another does nothing. Results are
 * therefore set to false or no value first and overwritten in the lambda. Links and settings can
 * be null and are tested before use.
 */
#include "app/win/ui/app_state_ops.h"

#include "app/settings/settings_store.h"
#include "app/win/ui/app_state.h"
#include "app/win/ui/kinfold.h"
#include "app/win/ui/start_at_signin.h"

namespace grazeling::win::ui {

namespace {

constexpr std::uint8_t kJoiningWithCode = 1;

template <class F>
void with_state(F&& f) {
  app_state_cell().with(std::forward<F>(f));
}

}  // namespace

std::optional<std::string> join_with_code(std::string_view digits) {
  std::optional<std::string> error;
  with_state([&](AppState& state) {
    // Recorded before the link is asked, so it stands even when the code is refused.
    state.circle_request = kJoiningWithCode;
    if (state.circle) error = state.circle->join_with_code(digits);
  });
  return error;
}

void leave_pasture() {
  with_state([](AppState& state) {
    if (state.circle) state.circle->leave();
  });
}

bool start_at_signin_due() {
  bool due = false;
  with_state([&](AppState& state) {
    due = !state.account.in_flight && state.settings && !state.settings->tip_seen(kStartupTip);
  });
  return due;
}

void unpair() {
  with_state([](AppState& state) {
    if (state.duo) state.duo->unpair();
  });
}

void apply_snapshot(grazeling_net::account::Snapshot snapshot, std::uint64_t tick) {
  with_state([&](AppState& state) {
    auto& a = state.account;
    // Has to read the snapshot before the next line moves it away.
    if (snapshot.pair && snapshot.pair->joined) a.watch_until = 0;  // the partner has arrived
    a.status = std::move(snapshot);
    a.status_tick = tick;
    a.reconnect = false;
    // Comes last, when the record already holds the new status and tick.
    schedule_account_poll(state);
  });
}

void resume_links() {
  with_state([](AppState& state) {
    if (state.duo) state.duo->resume();
    if (state.circle) state.circle->resume();
  });
}

void suspend_links() {
  with_state([](AppState& state) {
    if (state.duo) state.duo->suspend();
    if (state.circle) state.circle->suspend();
  });
}

void set_display_off(bool off) {
  with_state([&](AppState& state) {
    if (state.duo) state.duo->set_asleep(off);
    // Display and lock are separate causes: unlocking while the display is off clears only Locked,
    // and the links stay stopped.
    if (state.circle) state.circle->set_pause(PastureFlag::Screen, off);
  });
}

void set_locked(bool locked) {
  with_state([&](AppState& state) {
    if (state.duo) state.duo->set_locked(locked);
    if (state.circle) state.circle->set_pause(PastureFlag::Locked, locked);
  });
}

bool email_code_valid(std::string_view address) {
  bool valid = false;
  with_state([&](AppState& state) {
    const auto& code = state.account.email_code;
    // Tests for a code first, as email_code may be empty.
    valid = code && code->address == address && code_still_valid(*code, kinfold_platform().tick());
  });
  return valid;
}

bool pairing_offer_due() {
  bool due = false;
  with_state([&](AppState& state) {
    due = state.account.session && !state.account.in_flight && state.duo &&
          state.duo->has_pairing();
  });
  return due;
}

void rename_me(const std::string& name) {
  with_state([&](AppState& state) {
    if (state.circle) state.circle->rename(name);
    if (state.settings) state.settings->set("circle.name", name);
  });
}

void update_presence(double idle_seconds) {
  with_state([&](AppState& state) {
    if (state.circle) state.circle->update_presence(idle_seconds);
  });
}

void count_wrong_code() {
  with_state([](AppState& state) {
    auto& code = state.account.email_code;
    // Held at 255: a one-byte count would wrap to 0 on the next step, and a code with too many
    // misses would pass as fresh.
    if (code && code->wrong < 255) ++code->wrong;
  });
}

}  // namespace grazeling::win::ui
