/*
 * Hands the UI thread its one application record and asks the window for a pass when links have
 * news.
 */
#include "app/win/ui/app_state.h"

#include <cstdlib>

#include "app/win/ui/glue.h"

namespace grazeling::win::ui {

std::optional<AppState> AppStateCell::take() {
  if (borrowed_) std::abort();
  // A moved-from optional would still hold a value, so the cell is emptied explicitly.
  return std::exchange(state_, std::nullopt);
}

AppStateCell& app_state_cell() {
  thread_local AppStateCell cell;
  return cell;
}

void request_ui_pass() {
  std::optional<host::WindowHandle> window;
  app_state_cell().with([&](AppState& state) { window = state.hwnd; });
  if (window) post_ui_event(*window);
}

void defer_link_event(grazeling_net::duo::DuoEvent event) {
  append(deferred_link_events(), std::move(event));
  request_ui_pass();
}

}  // namespace grazeling::win::ui
