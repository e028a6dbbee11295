// The controller's side of the screens' frames: when each is due, and what their frames leave
// for the interface.
#include "app/win/host/controller.h"
#include "app/win/host/screen_frame.h"

#include <set>

#include "core/simulation/play_scene.h"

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
  std::vector<grazeling_core::simulation::OutgoingRequest> notes;
  if (!due.empty()) {
    FrameContext context = frame_context();
    context.notes = &notes;
    for (std::size_t index : due) draw_screen_frame(screens_[index], context, t, false);
  }
  hand_on_notes(std::move(notes));
}

void HostController::hand_on_notes(std::vector<grazeling_core::simulation::OutgoingRequest> notes) {
  namespace sim = grazeling_core::simulation;
  // A press between frames leaves its note and its name on a screen that was not drawn.
  for (Screen& screen : screens_) {
    std::ranges::move(screen.simulation.outgoing, std::back_inserter(notes));
    screen.simulation.outgoing.clear();
    for (std::string& name : std::exchange(screen.simulation.nudge_names, {})) {
      notes.emplace_back(std::in_place_type<sim::NudgeRequest>, std::move(name));
    }
  }
  std::set<std::string> nudged;
  for (auto& note : notes) {
    if (auto* mood = std::get_if<sim::MoodRequest>(&note)) {
      queue(request::SetMood{static_cast<std::uint8_t>(mood->mood)});
    } else if (auto* nudge = std::get_if<sim::NudgeRequest>(&note)) {
      if (nudged.insert(nudge->member).second) queue(request::Nudge{std::move(nudge->member)});
    }
  }
}

void HostController::exchange_play() {
  namespace sim = grazeling_core::simulation;
  if (play_scene_ == nullptr) return;
  std::vector<sim::Simulation*> meadows;
  for (Screen& screen : screens_) meadows.push_back(&screen.simulation);
  sim::flush_play_events(*play_scene_, meadows);
  if (play_scene_->outbox.empty()) return;
  queue(request::PlayEvents{std::exchange(play_scene_->outbox, {})});
}

}  // namespace grazeling::win::host
