/*
 * Decides whether to offer starting at sign-in, reaching the registry and the question through the
 * steps it is given.
 */
#include "app/win/ui/start_at_signin.h"

#include <fmt/format.h>

#include "app/settings/settings_store.h"

namespace grazeling::win::ui {

std::string run_value_text(std::string_view program) {
  return fmt::format("\"{}\" --login", program);
}

void offer_start_at_signin(const std::optional<SigninOfferState>& state, bool force,
                           SigninOfferSteps& steps) {
  if (!state) return;
  auto& settings = state->settings;
  if (settings.tip_seen(kStartupTip)) return;
  if (state->quitting) return;
  // Returning before the mark leaves the offer open for a later automatic call.
  if (!force && (settings.paused() || !state->desktop_scene)) return;
  // A second call made while ask() is still waiting stops at the tip check.
  settings.set(settings::tip_key(kStartupTip), true);
  if (run_value_present(steps.read_run_value())) return;
  if (!steps.ask()) return;
  // The user may have turned it on meanwhile from the tray.
  if (run_value_present(steps.read_run_value())) return;
  steps.turn_on();
}

}  // namespace grazeling::win::ui
