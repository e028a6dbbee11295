#include "app/win/ui/app_shutdown.h"

#include "net/relay_connection.h"

namespace grazeling::win::ui {

void stop_links_and_host(AppState& state, ShutdownSteps& steps) {
  if (state.duo) state.duo->stop_link(kPairStopWait);
  if (state.circle) {
    state.circle->set_pause(PastureFlag::Shutdown, true);
    state.circle->publish_me();
    state.circle->stop_link(kPastureStopWait);
  }
  steps.stop_host(state);
  steps.remove_tray(state.tray);
}

void shutdown_app(ShutdownSteps& steps) {
  steps.destroy_main_window();
  if (auto state = app_state_cell().take()) {
    stop_links_and_host(*state, steps);
    state->settings.reset();
    state->host.reset();
    state->duo.reset();
    state->account = {};
    state->circle.reset();
    state.reset();
  }
  // A stopped link still says its farewell on its own thread; the process must not end under
  // it. Each farewell is bounded by its write and read timeouts.
  (void)grazeling_net::live::await_relay_threads(kRelayThreadsExitWait);
  steps.close_mutex();
  steps.release_text();
  steps.uninitialise_com();
}

}  // namespace grazeling::win::ui
