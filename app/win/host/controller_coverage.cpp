// The controller's side of the resting policy: it reads the system, asks decide_coverage for
// the verdict and carries it out on the screens, the pointer, the hook and the deadlines.
#include <algorithm>

#include "app/win/host/controller.h"
#include "app/win/host/proxy.h"
#include "core/guests.h"
#include "core/log.h"

namespace grazeling::win::host {

// Reads the system into inputs, lets decide_coverage judge, and then carries the verdict out. The
// order counts: the screens are settled before the pointer, the hook and the deadlines follow.
void HostController::evaluate_coverage() {
  if (!started_) return;
  const double now = parts_.clock->now();
  CoverageInputs inputs;
  inputs.now = now;
  inputs.power = parts_.platform->read_power();
  // The notification state is asked for only when the last answer is older than kFullscreenQueryS;
  // handle_win_event sets its time to minus infinity to force a new query.
  if (now - fullscreen_queried_at_ > kFullscreenQueryS) {
    fullscreen_app_ = fullscreen_from_notification_state(parts_.platform->notification_state());
    fullscreen_queried_at_ = now;
  }
  inputs.fullscreen_app = fullscreen_app_;
  inputs.power_session = power_;
  inputs.paused = parts_.prefs->paused();
  inputs.quality = parts_.prefs->quality();
  inputs.interactive = parts_.prefs->interactive();
  inputs.hooks_installed = foreground_.installed;
  inputs.foreground_hooked = foreground_.hooked.has_value();
  inputs.raw_mouse_registered = raw_input_registered_;
  inputs.attach_check_pending = deadlines_.attach_check.has_value();

  const std::vector<CoverageScreen> screens = coverage_screens();
  std::vector<ScreenRect> covering;
  // Going through the windows is skipped when needs_window_scan says the verdict can do without;
  // covering then stays empty.
  if (needs_window_scan(inputs, screens.size())) {
    std::vector<float> dpis;
    for (const CoverageScreen& screen : screens) dpis.push_back(screen.dpi);
    covering = parts_.platform->covering_windows(min_cover_size(dpis));
  }
  const CoverageVerdict verdict = decide_coverage(inputs, screens, covering);

  saver_rates_ = verdict.rates.saver_rates;
  // coverage_screens lists the screens in the order of screens_, so index i of the verdict names
  // the same screen.
  for (std::size_t i = 0; i < verdict.screens.size(); ++i) {
    apply_screen_verdict(i, verdict.screens[i]);
  }
  // The flag follows the platform: after a failed removal it stays set, and the next evaluation
  // sees it in its inputs.
  if (verdict.remove_raw_mouse && parts_.platform->remove_raw_mouse()) {
    raw_input_registered_ = false;
  }
  if (verdict.reset_press) reset_press(true);
  switch (verdict.hook) {
    case CoverageVerdict::Hook::Keep: break;
    case CoverageVerdict::Hook::Remove:
      parts_.platform->unhook_foreground();
      foreground_.hooked.reset();
      break;
    case CoverageVerdict::Hook::HookForeground:
      retarget_foreground_hook(parts_.platform->foreground_window());
      break;
  }
  // This one is overwritten even with an empty value, which ends the periodic checks, while a
  // pending attach check survives a verdict that sets none.
  deadlines_.recheck_periodic = verdict.recheck_periodic;
  if (verdict.attach_check_at) deadlines_.attach_check = verdict.attach_check_at;
  if (verdict.refresh) queue(request::Refresh{});
}

void HostController::retarget_foreground_hook(WindowHandle window) {
  const std::uint32_t process = parts_.platform->window_process(window);
  if (!retarget_wanted(process, parts_.platform->own_process_id(), foreground_.hooked)) return;
  // The old process is forgotten before the new hook is tried, so hooked is empty if that fails
  // and the next evaluation knows it.
  if (foreground_.hooked) {
    parts_.platform->unhook_foreground();
    foreground_.hooked.reset();
  }
  if (parts_.platform->hook_foreground(process)) foreground_.hooked = process;
}

void HostController::set_hooks_installed(bool installed) {
  // Start and Stop both leave no foreground hook behind; without this line an existing one would
  // lose its record.
  if (foreground_.hooked) parts_.platform->unhook_foreground();
  foreground_ = ForegroundHook{installed, std::nullopt};
}

std::vector<CoverageScreen> HostController::coverage_screens() const {
  std::vector<CoverageScreen> out;
  for (const Screen& s : screens_) {
    out.push_back(CoverageScreen{s.monitor.monitor, s.monitor.work, static_cast<float>(s.monitor.dpi),
                                 s.run_state, s.interactive});
  }
  return out;
}

void HostController::apply_screen_verdict(std::size_t index, const ScreenVerdict& verdict) {
  Screen& screen = screens_[index];
  screen.interactive = verdict.interactive_now;
  // Comes before the check for a change, since an interaction may have to end while the run state
  // stays the same.
  if (verdict.end_interaction) {
    FrameContext context = frame_context();
    hide_proxy(screen, *context.system);
    end_interaction(screen, context);
  }
  if (!verdict.changed) return;
  screen.run_state = verdict.run_state;
  if (verdict.stopped_now) {
    screen.pace = 0;
    if (screen.file_drag_guest) {
      screen.file_drag_guest = false;
      if (!screen.simulation.flock) grazeling_core::guests::end_cursor_track(screen.simulation.guests);
    }
  }
  // The first frame after resting steps by the default step, not by the whole rest.
  if (verdict.restarted) screen.last_step = 0.0;
}

// Drawn means revealed and not Stopped; with no screens the answer is false.
bool HostController::some_screen_drawn() const {
  return std::ranges::any_of(screens_, [](const Screen& s) {
    return s.revealed && !std::holds_alternative<run_state::Stopped>(s.run_state);
  });
}

}  // namespace grazeling::win::host
