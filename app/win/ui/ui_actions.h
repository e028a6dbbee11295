#pragma once
// The small actions that the pass, the commands, the tray and the window procedure share.
#include <cstdint>
#include <string>

namespace grazeling::win::ui {

// Opens the main window with a fresh snapshot, or brings it forward, and tells the host; does
// nothing while the application record is absent or in use.
void open_main_window();
// Sets my mood in the pair, the pasture (when it differs there) and the settings; then a pass.
void set_my_mood(std::uint8_t mood);
// Nudges a pasture member while the pasture feeds the meadows; then a pass.
void nudge_member(const std::string& member);

}  // namespace grazeling::win::ui
