// The controller's side of the screens' frames: when each is due, and what their frames leave
// for the interface.
#include "app/win/host/controller.h"
#include "app/win/host/screen_frame.h"

namespace grazeling::win::host {

std::optional<double> HostController::next_frame(const Screen& screen, double now) {
  const FrameSchedule schedule = frame_schedule(screen, now);
  // A resting screen needs no display timing: reading it would call into the compositor
  // every 2 s for nothing.
  if (!draws_frames(schedule)) return std::nullopt;
  if (now - timing_.read_at > kTimingStaleS) refresh_timing(timing_, now);
  return next_frame_time(schedule, timing_);
}

void HostController::draw_screens(std::span<const std::size_t> due, double t) {
  if (due.empty()) return;
  std::vector<grazeling_core::simulation::OutgoingRequest> notes;
  FrameContext context = frame_context();
  context.notes = &notes;
  for (std::size_t index : due) draw_screen_frame(screens_[index], context, t, false);
  for (auto& note : notes) {
    if (auto* mood = std::get_if<grazeling_core::simulation::MoodRequest>(&note)) {
      queue(request::SetMood{static_cast<std::uint8_t>(mood->mood)});
    } else if (auto* nudge = std::get_if<grazeling_core::simulation::NudgeRequest>(&note)) {
      queue(request::Nudge{std::move(nudge->member)});
    }
  }
}

}  // namespace grazeling::win::host
