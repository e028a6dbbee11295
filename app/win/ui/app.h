#pragma once

namespace grazeling::win::ui {

// The whole life of the user-interface process after logging is set up. The application is not
// built yet: for now this logs that and ends the process with a failure code.
void run_app();

}  // namespace grazeling::win::ui
