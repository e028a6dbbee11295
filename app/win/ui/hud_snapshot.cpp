/*
 * Copies what the main window's bar shows out of the application state in a single borrow, so that
 * its values belong together. The account record is first reduced to a small label state, from
 * which the button text is chosen without further access to the application. The roster comes from
 * the active link, or holds just the user's own outfit when there is none.
 */
#include "app/win/ui/hud_snapshot.h"

#include "app/settings/settings_store.h"
#include "app/win/ui/app_start.h"
#include "app/win/ui/app_state.h"
#include "app/win/ui/ui_ports.h"
#include "core/lang/lang.h"

namespace grazeling::win::ui {

using grazeling_core::lang::tr;

// The order of the checks is the priority: a running request hides everything else, and being
// signed out hides the need to reconnect.
std::string kinfold_label(const KinfoldLabelState& state, std::uint64_t now_tick) {
  if (state.browser_sign_in) return tr("网页登录中 · 改用邮箱", "Use email instead");
  if (state.busy) return tr("请稍候…", "One moment…");
  if (!state.signed_in) {
    // The tick must not lie after now_tick: the unsigned difference would wrap and the code would
    // count as expired.
    const bool code_pending = state.code_requested_tick &&
                              state.wrong_codes <= kMaxWrongCodes &&
                              now_tick - *state.code_requested_tick < kCodeValidMs;
    return code_pending ? tr("输入验证码 →", "Enter code →") : tr("邀请或加入 →", "Invite or join →");
  }
  if (state.must_renew) return tr("重新连接", "Reconnect");
  // Until the first status arrives the plain name is shown; the invitation appears only once a
  // status says the seat is not joined.
  if (!state.has_snapshot || state.seat_joined) return "Kinfold →";
  return tr("邀请或加入 →", "Invite or join →");
}

KinfoldLabelState kinfold_label_state(const AccountState& account) {
  KinfoldLabelState label;
  if (account.in_flight) {
    label.browser_sign_in = account.in_flight->kind == RequestKind::BrowserSignIn;
    // Background polls run with show_failures off and so leave the label alone.
    label.busy = !label.browser_sign_in && account.show_failures;
  }
  label.signed_in = account.session.has_value();
  if (account.email_code) {
    label.code_requested_tick = account.email_code->tick;
    label.wrong_codes = account.email_code->wrong;
  }
  label.must_renew = account.reconnect;
  label.has_snapshot = account.status.has_value();
  label.seat_joined = seat_joined(account.status);
  return label;
}

// The result is still owned by the state and may be null even for 1 or 2, so callers check it and
// do not keep it beyond their borrow.
LinkSettings* link_for(const AppState& state, std::uint8_t link) {
  if (link == 1) return state.duo.get();
  if (link == 2) return state.circle.get();
  return nullptr;
}

grazeling_core::Roster active_roster(const AppState& state, std::uint8_t link) {
  if (const LinkSettings* shown = link_for(state, link)) return shown->roster();
  // No link: the meadows still dress the user's own sheep.
  grazeling_core::Roster empty;
  if (state.settings) empty.my_outfit = my_outfit(state.settings->get("look"));
  return empty;
}

std::optional<HudSnapshot> build_hud_snapshot() {
  UiPorts* ports = ui_ports();
  if (!ports) return std::nullopt;
  // Filled only inside the callback, so it stays empty when the callback does not run.
  std::optional<HudSnapshot> snapshot;
  app_state_cell().with([&](AppState& state) {
    HudSnapshot s;
    s.roster = active_roster(state, state.active_link);
    s.kinfold_label = kinfold_label(kinfold_label_state(state.account), ports->tick_ms());
    s.desktop_scene = ports->host_status(state).desktop_scene;
    s.paused = state.settings && state.settings->paused();
    s.bake_progress = ports->host_status(state).bake_progress;
    s.quality = state.settings ? static_cast<std::uint8_t>(state.settings->quality()) : 1;
    snapshot = std::move(s);
  });
  return snapshot;
}

}  // namespace grazeling::win::ui
