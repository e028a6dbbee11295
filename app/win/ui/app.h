#pragma once

namespace grazeling::win::ui {

// The whole life of the user-interface process after logging is set up. Ends the process itself
// on the measurement and usage-error paths; otherwise returns after shutdown.
void run_app();

}  // namespace grazeling::win::ui
