#include "app/win/ui/app_state_ops.h"

#include "app/settings/settings_store.h"
#include "app/win/ui/app_state.h"

namespace grazeling::win::ui {

std::optional<std::string> join_with_code(std::string_view digits) {
  std::optional<std::string> error;
  app_state_cell().with([&](AppState& state) {
    state.circle_request = 1;
    if (state.circle) error = state.circle->join_with_code(digits);
  });
  return error;
}

void leave_pasture() {
  app_state_cell().with([](AppState& state) {
    if (state.circle) state.circle->leave();
  });
}

void unpair() {
  app_state_cell().with([](AppState& state) {
    if (state.duo) state.duo->unpair();
  });
}

void rename_me(const std::string& name) {
  app_state_cell().with([&](AppState& state) {
    if (state.circle) state.circle->rename(name);
    if (state.settings) state.settings->set("circle.name", name);
  });
}

}  // namespace grazeling::win::ui
