#include "app/win/ui/app_seams.h"

#include <cstdio>

#include "app/settings/settings_store.h"
#include "app/win/host/controller.h"
#include "app/win/ui/desktop_ring_win.h"
#include "app/win/ui/main_window_win.h"
#include "app/win/ui/app_state.h"
#include "app/win/ui/glue.h"
#include "app/win/ui/start_at_signin.h"
#include "app/win/ui/start_at_signin_win.h"
#include "core/log.h"

namespace grazeling::win::ui {

namespace {
constexpr std::string_view kLogTarget = "grazeling::win::ui::app";
}  // namespace

void app_tick() {
  const HWND main = main_window_handle();
  if (!main || GetForegroundWindow() != main) return;
  bool offer = false;
  app_state_cell().with([&](AppState& state) {
    offer = state.settings && !state.settings->tip_seen(kStartupTip);
  });
  if (offer) offer_start_at_signin(false);
}

void refresh_run_value() {
  if (run_value_present(read_run_value())) (void)set_start_at_signin(true);
}

HWND main_window_handle() { return main_window_hwnd(); }

void close_main_window() { destroy_main_window(); }

std::vector<grazeling_core::PlayEvent> take_meadow_play(host::HostController& host) {
  host.run_pump();
  return {};
}

void deliver_meadow_play(host::HostController& host, const grazeling_net::live::PlayReceived&) {
  host.run_pump();
}

void apply_meadow_names(host::HostController& host, const std::set<std::string>&, double) {
  host.run_pump();
}

void install_main_window_frame(host::HostController& host) { install_main_window_tick(host); }

void install_desktop_ring(host::HostController& host,
                          const std::shared_ptr<grazeling_render::GpuContext>& gpu, HWND window) {
  host.set_ring_window(std::make_shared<DesktopRing>(gpu, window));
}

bool read_stored_session() { return false; }

std::unique_ptr<PairLink> build_pair_controller(const settings::SettingsStore&, HWND, bool) {
  return make_pair_stand_in();
}

std::unique_ptr<PastureLink> build_pasture_client(HWND) { return make_pasture_stand_in(); }

void refresh_account_status() {}

void browser_sign_in(std::shared_ptr<grazeling_net::account::Handoff>) {
  // The link is a credential of the hand-off: it is never logged.
  grazeling_core::log::info(kLogTarget, "a sign-in link arrived; the account panel is not built yet");
}

void open_pairing_dialog() {}

void account_poll() {}

void request_done() {}

void suspend_links() {}

void resume_links() {}

void display_changed(bool) {}

void lock_changed(bool) {}

int run_measurement(const std::string&, double) {
  std::fputs("the measurement mode is not in this build yet\n", stderr);
  std::fflush(stderr);
  return 1;
}

}  // namespace grazeling::win::ui
