/*
 * Works out when a screen draws next and how much time that frame covers, as plain calculations on
 * the caller's fields. draws_frames guards next_frame_time through frame_rate, so a rate of 0
 * yields no time and never reaches the division. Frame, blank and fade times must be seconds of
 * one clock.
 */
#include "app/win/host/frame_schedule.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace grazeling::win::host {

std::uint32_t frame_rate(const FrameSchedule& screen) {
  if (std::holds_alternative<run_state::Stopped>(screen.run_state)) return 0;
  const auto* running = std::get_if<run_state::Running>(&screen.run_state);
  if (running == nullptr) return kTrickleFps;
  const bool ambient = screen.settled && screen.active_passed && !screen.has_rings;
  return ambient ? running->ambient : running->active;
}

bool draws_frames(const FrameSchedule& screen) {
  return screen.revealed && screen.has_surface && frame_rate(screen) != 0;
}

std::optional<double> next_frame_time(const FrameSchedule& screen, const FrameTiming& timing) {
  const double period = timing.period;
  const double vblank = timing.vblank;
  if (!draws_frames(screen)) return std::nullopt;
  const std::uint32_t rate = frame_rate(screen);
  // std::round takes halves away from zero.
  const double n = std::max(std::round((1.0 / rate) / period), 1.0);
  double next = screen.last_frame + n * period;
  if (screen.quiet && screen.not_before > next) next = screen.not_before;
  // Applied after the back-off, so a fade ending at 10.005 beats a not_before of 12.0.
  if (screen.fade_until) next = std::min(*screen.fade_until, next);
  if (vblank == 0.0) return next;
  // Picks the nearest blank, which may lie up to half a period before `next`.
  const double k = std::round((next - vblank) / period);
  return k * period + vblank + kVblankLateS;
}

bool frame_too_early(std::uint32_t pace, double now, double last_frame) {
  return pace != 0 && now - last_frame < kEarliestShare / pace;
}

MeadowStep meadow_step(double last_step, double now) {
  const double raw = last_step == 0.0 ? kDefaultStepS : now - last_step;
  const double dt = std::clamp(raw, 0.0, kLongestStepS);
  // The lower bound of 1 keeps dt / count defined when dt is 0.
  const auto count = static_cast<std::uint32_t>(std::max(std::ceil(30.0 * dt), 1.0));
  return {dt, count};
}

double next_backoff(double backoff, bool good) {
  return good ? 0.0 : std::min(std::max(2.0 * backoff, 1.0), 15.0);
}

}  // namespace grazeling::win::host
