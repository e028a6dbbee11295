/*
 * Carries play events and member names between one play scene per thread and the meadows alive at
 * the moment. Each entry point has with_meadows gather the list and hands it, with the scene, to
 * the simulation's play functions.
 */
#include "app/win/ui/meadow_play.h"

#include "app/win/ui/main_window_state.h"
#include "core/simulation/members.h"

namespace grazeling::win::ui {

namespace {

namespace sim = grazeling_core::simulation;

// Runs f with the live meadows: the screens', then the main view's unless its state is in use.
template <class F>
void with_meadows(ScreenMeadows meadows, F&& f) {
  auto& cell = main_window_cell();
  // A caller may already be inside the cell; the screens' meadows are then served alone.
  if (cell.borrowed()) {
    f(sim::Meadows(meadows));
    return;
  }
  cell.with([&](std::optional<MainWindowState>& state) {
    // This pointer is good only while the cell is held, so f runs inside it.
    if (state && state->simulation) meadows.push_back(&*state->simulation);
    f(sim::Meadows(meadows));
  });
}

}  // namespace

sim::PlayScene& play_scene() {
  thread_local sim::PlayScene scene;
  return scene;
}

std::vector<grazeling_core::PlayEvent> take_meadow_play(ScreenMeadows screens) {
  auto& scene = play_scene();
  with_meadows(std::move(screens), [&](sim::Meadows meadows) { sim::flush_play_events(scene, meadows); });
  // Leaves an empty outbox behind, so each event is taken once.
  return std::exchange(scene.outbox, {});
}

void deliver_meadow_play(ScreenMeadows screens, const grazeling_net::live::PlayReceived& play,
                         const grazeling_core::Roster& roster) {
  const auto table = sim::members::member_table(roster);
  with_meadows(std::move(screens), [&](sim::Meadows meadows) {
    sim::deliver_play_event(play_scene(), play.event, play.own, meadows, &table);
  });
}

void apply_meadow_names(ScreenMeadows screens, const std::set<std::string>& names) {
  with_meadows(std::move(screens),
               [&](sim::Meadows meadows) { sim::set_member_names(play_scene(), names, meadows); });
}

}  // namespace grazeling::win::ui
