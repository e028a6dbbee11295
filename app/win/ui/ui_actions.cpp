/*
 * Carries out the small actions shared by several parts of the interface. Changes go through the
 * application state's cell, which skips the work when the state can't be had, while the mood and
 * nudge actions ask for a UI pass in either case.
 */
#include "app/win/ui/ui_actions.h"

#include "app/settings/settings_store.h"
#include "app/win/ui/app_state.h"
#include "app/win/ui/hud_snapshot.h"
#include "app/win/ui/ui_ports.h"
#include "core/mood.h"

namespace grazeling::win::ui {

using grazeling_core::Mood;

void open_main_window() {
  UiPorts* ports = ui_ports();
  if (!ports) return;
  // Built before the window is touched, so without a snapshot neither the window nor the host
  // hears of the request.
  auto snapshot = build_hud_snapshot();
  if (!snapshot) return;
  ports->create_or_restore_main_window(std::move(*snapshot));
  app_state_cell().with([&](AppState& state) {
    ports->send_host_command(state, host::command::MainWindowShown{});
  });
}

void set_my_mood(std::uint8_t value) {
  // The range check comes before the cast, so a stray byte can't become a mood outside the
  // enumeration.
  const Mood mood = value < grazeling_core::kMoodCount ? static_cast<Mood>(value) : Mood::Calm;
  app_state_cell().with([&](AppState& state) {
    if (state.duo) {
      state.duo->set_mood(mood);
      state.duo->refresh();
    }
    // The pair is told even when the mood is unchanged; the pasture only of a real change.
    if (state.circle && state.circle->mood() != mood) state.circle->set_mood(mood);
    // Any other value is stored as "calm".
    if (state.settings) {
      state.settings->set("circle.mood", std::string(grazeling_core::json_name(mood)));
    }
  });
  request_ui_pass();
}

void nudge_member(const std::string& member) {
  app_state_cell().with([&](AppState& state) {
    if (state.active_link == 2 && state.circle) state.circle->nudge(member);
  });
  request_ui_pass();
}

}  // namespace grazeling::win::ui
