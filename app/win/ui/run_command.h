#pragma once
// Runs one command word of the tray menu or the start-at-sign-in question on the UI thread.
// Every command ends with a request for a UI pass; while signed in to the account, the pair
// and pasture actions only open the account panel, which handles them there.
#include <string>
#include <vector>

#include "app/win/ui/ui_command.h"

namespace grazeling::win::ui {

void run_command(UiCommand word);

// The member ids of the last built tray menu's member lines, in line order; Nudge's argument
// indexes it. UI thread only.
std::vector<std::string>& menu_member_ids();

}  // namespace grazeling::win::ui
