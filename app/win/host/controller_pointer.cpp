// The controller follows the pointer itself on every pump step: the cursor and the primary
// button, the desktop press with its file guest, and the raw mouse wake-up.
#include "app/win/host/controller.h"
#include "core/log.h"

namespace grazeling::win::host {
namespace {

constexpr std::string_view kLogTarget = "grazeling::win::host::controller";

// The press tracking's questions, answered by the platform.
class PlatformProbes final : public PressProbes {
 public:
  PlatformProbes(HostPlatform& platform, const DesktopAttachment* attachment)
      : platform_(platform), attachment_(attachment) {}
  bool desktop_under_point(ScreenPoint point) override {
    return platform_.desktop_under_point(point, attachment_);
  }
  bool drag_image_visible() override { return platform_.drag_image_visible(); }
  DragDistance drag_distance() override { return platform_.drag_distance(); }

 private:
  HostPlatform& platform_;
  const DesktopAttachment* attachment_;
};

}  // namespace

void HostController::follow_cursor(double t) {
  if (std::optional<ScreenPoint> position = parts_.platform->cursor_position()) {
    if (!cursor_ || *cursor_ != *position) {
      cursor_ = position;
      cursor_moved_at_ = t;
    }
  } else if (cursor_) {
    cursor_.reset();
    cursor_moved_at_ = t;
  }
  const bool down = parts_.platform->primary_button_down();
  // A press elsewhere closes an open ring: the ring's own screens do that.
  button_was_down_ = down;
}

void HostController::track_desktop_press(double t) {
  if (!parts_.prefs->interactive() || (roster_ && roster_->flock)) return;
  if (!cursor_) {
    // Without a cursor no press can start; a release still ends one.
    if (!button_was_down_) reset_press(false);
    return;
  }
  PlatformProbes probes(*parts_.platform, attachment_ ? &*attachment_ : nullptr);
  const GuestStep step = step_desktop_press(press_, button_was_down_, *cursor_, t,
                                            some_screen_busy(), icon_rects_, probes);
  apply_guest_step(step, t);
}

void HostController::apply_guest_step(const GuestStep& step, double t) {
  if (step.kind != GuestStep::Kind::Release) return;
  // Dropped files change the desktop's icons.
  icons_.icons_requested = true;
  icons_.icons_due = icons_.icons_due ? std::min(*icons_.icons_due, t + 0.5) : t + 0.5;
}

bool HostController::some_screen_busy() const { return false; }

void HostController::update_raw_mouse(double t) {
  switch (raw_mouse_action(some_screen_drawn(), parts_.prefs->interactive(), raw_input_registered_,
                           t, cursor_moved_at_)) {
    case RawMouseAction::Keep: break;
    case RawMouseAction::Register:
      if (parts_.platform->register_raw_mouse()) raw_input_registered_ = true;
      break;
    case RawMouseAction::Remove:
      if (parts_.platform->remove_raw_mouse()) raw_input_registered_ = false;
      break;
  }
}

void HostController::reset_press(bool log_forgotten_drag) {
  if (log_forgotten_drag && press_.state == PressState::FileDrag) {
    grazeling_core::log::debug(kLogTarget, "file drag forgotten: nothing is drawn");
  }
  press_ = DesktopPress{};
}

}  // namespace grazeling::win::host
