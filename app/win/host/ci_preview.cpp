/*
 * The optional fields double as the state: which of them are set decides what a step asks for
 * next. The caller carries out each action and must report a successful resize through resized(),
 * or Resize is asked for again.
 */
#include "app/win/host/ci_preview.h"

namespace grazeling::win::host {

PreviewProgress::Action PreviewProgress::step(double now, std::uint64_t count) {
  if (count != 0 && !first_present_) first_present_ = now - tp_;
  if (!before_resize_) return count > 1 ? Action::Resize : Action::None;
  if (!marker_at_) {
    // Two more frames must follow the resize: resized at 3, the marker waits for 5.
    if (count < *before_resize_ + 2) return Action::None;
    marker_at_ = now;
    return Action::WriteMarker;
  }
  return now >= *marker_at_ + kPreviewHoldS ? Action::End : Action::None;
}

nlohmann::json PreviewProgress::report(std::uint64_t frames_now) const {
  nlohmann::json object = nlohmann::json::object();
  // Values not reached yet are written as null, so the keys are the same in every report.
  object["before_resize"] = before_resize_ ? nlohmann::json(*before_resize_) : nlohmann::json();
  object["frames_drawn"] = frames_now;
  object["passed"] = passed();
  object["seconds_to_first_present"] =
      first_present_ ? nlohmann::json(*first_present_) : nlohmann::json();
  object["seconds_to_resized_preview"] =
      marker_at_ ? nlohmann::json(*marker_at_ - tp_) : nlohmann::json();
  return object;
}

}  // namespace grazeling::win::host
