/*
 * Works out how fast each screen should draw from the windows above the desktop, the power and
 * session state and the settings. covers_desktop tells which windows count, coverage_of turns
 * their rectangles into a share of a screen, and pace_for turns that share into a run state.
 * decide_coverage joins these steps and compares the outcome with each screen's previous state.
 * Nothing here keeps state or calls the system: the time comes in as an argument, and the verdict
 * lists the actions left to the caller.
 */
#include "app/win/host/coverage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <variant>

namespace grazeling::win::host {
namespace {

// Windows of the desktop and the taskbar: under or beside the meadow, never over it.
constexpr std::array<std::u16string_view, 5> kShellClasses = {
    u"Progman", u"WorkerW", u"Shell_TrayWnd", u"Shell_SecondaryTrayWnd",
    u"NotifyIconOverflowWindow"};

// The nearest grid line; NaN and negative values give 0.
std::int32_t grid_line(float offset, float cell) {
  const float line = std::floor(offset / cell + 0.5f);
  // NaN fails every ordering comparison, so the negated test sends it to 0 as well; line <= 0
  // would let it through.
  if (!(line > 0.0f)) return 0;
  return saturate_i32(line);
}

}  // namespace

std::int32_t saturate_i32(float value) {
  if (std::isnan(value)) return 0;
  // The largest float below 2^31 already counts as the top of the range.
  if (value >= 2147483520.0f) return 2147483647;
  if (value < -2147483648.0f) return -2147483647 - 1;
  return static_cast<std::int32_t>(value);
}

std::int32_t min_cover_size(std::span<const float> dpis) {
  float scale = 1.0f;
  for (const float dpi : dpis) scale = std::max(scale, dpi / 96.0f);
  return saturate_i32(120.0f * scale);
}

bool covers_desktop(const WindowRecord& window, std::int32_t min_size,
                    std::uint32_t own_process_id) {
  if (!window.visible || window.minimised || window.tool_window) return false;
  if (window.layered) {
    // A layered window may let the desktop show through, so one without a known look counts as not
    // covering.
    if (window.click_through || !window.layered_look) return false;
    const LayeredLook& look = *window.layered_look;
    if (look.colour_key) return false;
    if (look.uses_alpha && look.alpha < kOpaqueAlpha) return false;
  }
  if (window.cloaked || window.process_id == own_process_id) return false;
  if (std::ranges::find(kShellClasses, std::u16string_view(window.class_name)) !=
      kShellClasses.end())
    return false;
  if (!window.rect) return false;
  // Widened to 64 bits because the difference of two int32 edges can overflow int32.
  const std::int64_t width = std::int64_t{window.rect->right} - window.rect->left;
  const std::int64_t height = std::int64_t{window.rect->bottom} - window.rect->top;
  return width > min_size && height > min_size;
}

ScreenRect coverage_area(const ScreenRect& monitor, const ScreenRect& work_area) {
  return is_empty(work_area) ? monitor : work_area;
}

float coverage_of(const ScreenRect& area, std::span<const ScreenRect> windows) {
  const float cell_width = static_cast<float>(area.right - area.left) / kCoverageColumns;
  const float cell_height = static_cast<float>(area.bottom - area.top) / kCoverageRows;
  // Marking cells instead of adding up areas makes overlapping windows count once.
  std::array<std::uint8_t, kCoverageCells> cells{};
  for (const ScreenRect& window : windows) {
    const ScreenRect clip{std::max(window.left, area.left), std::max(window.top, area.top),
                         std::min(window.right, area.right),
                         std::min(window.bottom, area.bottom)};
    if (is_empty(clip)) continue;
    const auto column = [&](std::int32_t x) {
      return grid_line(static_cast<float>(x - area.left), cell_width);
    };
    const auto row = [&](std::int32_t y) {
      return grid_line(static_cast<float>(y - area.top), cell_height);
    };
    const std::int32_t left = column(clip.left);
    const std::int32_t right = std::min(column(clip.right), kCoverageColumns);
    const std::int32_t top = row(clip.top);
    const std::int32_t bottom = std::min(row(clip.bottom), kCoverageRows);
    for (std::int32_t r = top; r < bottom; ++r)
      for (std::int32_t c = left; c < right; ++c) cells[r * kCoverageColumns + c] = 1;
  }
  const auto marked = std::ranges::count(cells, std::uint8_t{1});
  return static_cast<float>(marked) / static_cast<float>(kCoverageCells);
}

FrameRates frame_rates(settings::Quality quality, const PowerReading& power,
                       bool energy_saver_on) {
  using settings::Quality;
  // These outrank the chosen quality; plain battery power, further down, changes Smooth alone and
  // brings it to the Balanced rates.
  if (power.remote_session || power.battery_saver || energy_saver_on) return {30, 20, true};
  switch (quality) {
    case Quality::Saver:
      return {30, 20, true};
    case Quality::Smooth:
      return power.on_battery ? FrameRates{60, 30, false} : FrameRates{60, 60, false};
    case Quality::Balanced:
      break;
  }
  return {60, 30, false};
}

bool fullscreen_from_notification_state(std::optional<int> state) {
  // An absent state equals neither number, so it reads as not full screen.
  return state == 3 || state == 4;
}

bool resting_by_state(bool paused, const PowerSessionState& power) {
  return paused || power.display_off || !power.session_connected || power.session_locked ||
         power.suspended;
}

RunState pace_for(std::optional<float> coverage, bool rest_all, const FrameRates& rates) {
  if (rest_all) return run_state::Stopped{};
  if (coverage) {
    if (*coverage >= kStopCoverage) return run_state::Stopped{};
    if (*coverage >= kTrickleCoverage) return run_state::Trickle{};
  }
  return run_state::Running{rates.ambient, rates.active};
}

bool needs_window_scan(const CoverageInputs& inputs, std::size_t screen_count) {
  return screen_count > 0 && !resting_by_state(inputs.paused, inputs.power_session) &&
         !inputs.fullscreen_app;
}

CoverageVerdict decide_coverage(const CoverageInputs& inputs,
                                  std::span<const CoverageScreen> screens,
                                  std::span<const ScreenRect> covering) {
  CoverageVerdict verdict;
  verdict.rates =
      frame_rates(inputs.quality, inputs.power, inputs.power_session.energy_saver_on);
  const bool by_state = resting_by_state(inputs.paused, inputs.power_session);
  const bool rest_all = by_state || inputs.fullscreen_app;
  // A caller can use the same test to skip gathering windows; when it is false, covering is not
  // looked at.
  const bool scanned = needs_window_scan(inputs, screens.size());

  for (const CoverageScreen& screen : screens) {
    ScreenVerdict out;
    out.interactive_now = inputs.interactive;
    out.end_interaction = screen.interactive && !inputs.interactive;
    std::optional<float> coverage;
    if (scanned) coverage = coverage_of(coverage_area(screen.monitor, screen.work_area), covering);
    out.run_state = pace_for(coverage, rest_all, verdict.rates);
    out.changed = out.run_state != screen.run_state;
    const auto stopped = [](const RunState& s) {
      return std::holds_alternative<run_state::Stopped>(s);
    };
    // A change between Trickle and Running sets neither flag; restarted needs a screen that was
    // stopped before.
    if (out.changed) {
      out.stopped_now = stopped(out.run_state);
      out.end_interaction = out.end_interaction || out.stopped_now;
      out.restarted = stopped(screen.run_state);
    }
    verdict.drawn = verdict.drawn || !stopped(out.run_state);
    verdict.refresh = verdict.refresh || out.changed;
    verdict.screens.push_back(out);
  }

  if (!verdict.drawn || !inputs.interactive) {
    verdict.remove_raw_mouse = inputs.raw_mouse_registered;
    verdict.reset_press = true;
  }
  // One screen still drawing is enough to set drawn, so removal is asked for only when none draws.
  if (inputs.hooks_installed) {
    if (!verdict.drawn && inputs.foreground_hooked) verdict.hook = CoverageVerdict::Hook::Remove;
    if (verdict.drawn && !inputs.foreground_hooked)
      verdict.hook = CoverageVerdict::Hook::HookForeground;
  }
  // A full-screen app keeps a timed recheck going, while a pause, a locked session or a suspend
  // sets none here.
  if (!screens.empty() && !by_state)
    verdict.recheck_periodic =
        inputs.now + (inputs.fullscreen_app ? kRecheckFullscreenS : kRecheckPeriodicS);
  // A check already pending is left alone, so repeated verdicts do not keep pushing it back.
  if (verdict.drawn && !inputs.attach_check_pending)
    verdict.attach_check_at = inputs.now + kAttachCheckS;
  return verdict;
}

double earlier_recheck(std::optional<double> pending, double candidate) {
  return pending ? std::min(*pending, candidate) : candidate;
}

bool retarget_wanted(std::uint32_t target, std::uint32_t own_process_id,
                     std::optional<std::uint32_t> hooked) {
  // An empty hooked differs from every target, so a first hook is wanted; a target of 0 is
  // refused.
  return target != 0 && target != own_process_id && hooked != target;
}

}  // namespace grazeling::win::host
