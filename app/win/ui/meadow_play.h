#pragma once
// The UI thread's play scene and its live meadows: the play events the meadows made leave
// through it, and a peer's events and the member names reach every meadow through it. The
// meadows are the screens' (given by the caller, from the host), then the main view's while
// the main window's state is free.
#include <set>
#include <string>
#include <vector>

#include "core/play_event.h"
#include "core/roster.h"
#include "core/simulation/play_scene.h"
#include "net/controller_events.h"

namespace grazeling::win::ui {

grazeling_core::simulation::PlayScene& play_scene();

// Brings every meadow's member names up to the scene's, moves their pending events into the
// outbox and takes it.
using ScreenMeadows = std::vector<grazeling_core::simulation::Simulation*>;

std::vector<grazeling_core::PlayEvent> take_meadow_play(ScreenMeadows screens);
// A peer's event for every meadow, with the roster the host shows (an echo of my own is
// skipped: the meadows applied it when they made it).
void deliver_meadow_play(ScreenMeadows screens, const grazeling_net::live::PlayReceived& play,
                         const grazeling_core::Roster& roster);
void apply_meadow_names(ScreenMeadows screens, const std::set<std::string>& names);

}  // namespace grazeling::win::ui
