#pragma once

namespace grazeling::win::ui {

// The whole life of the user-interface process after logging is set up: the command line,
// the single instance, start-up, the message loop and shutdown. Ends the process itself only
// for the measurement mode and its usage errors; otherwise returns and the process ends with 0.
void run_app();

}  // namespace grazeling::win::ui
