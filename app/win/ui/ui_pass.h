#pragma once
// The UI thread's one pass over everything that waits for the interface: the links' ticks,
// the choice of the link that feeds the meadows, play events both ways, the boxes that link
// events ask for, the queued UI events, the main window's snapshot and its actions. It may run
// again inside one of its own boxes; every queue is taken before it is worked on and no cell
// is held across a box, so a nested pass finds only newer work.
#include <cstdint>
#include <string_view>

namespace grazeling::win::ui {

struct AppState;

inline constexpr std::string_view kTrayTip = "tray";

// 1 the pair when a pairing is stored, else 2 the pasture while signed out and in one, else 0.
std::uint8_t wanted_link(const AppState& state);

void pump_ui_events();

}  // namespace grazeling::win::ui
