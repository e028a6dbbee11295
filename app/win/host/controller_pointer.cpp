// The controller follows the pointer itself on every pump step: the cursor and the primary
// button, the desktop press with its file guest, and the raw mouse wake-up.
#include "app/win/host/controller.h"
#include "app/win/host/screen_frame.h"
#include "core/guests.h"
#include "core/log.h"
#include "core/simulation/pointer.h"

namespace grazeling::win::host {
namespace {

constexpr std::string_view kLogTarget = "grazeling::win::host::controller";
namespace sim = grazeling_core::simulation;
// How long a file guest keeps the meadow at its active rate after it began, moved, dropped.
constexpr double kGuestBeginActiveS = 3.0;
constexpr double kGuestMoveActiveS = 2.0;
constexpr double kGuestDropActiveS = 4.0;
// The desktop under a dragged file is looked at no more often than this per screen.
constexpr double kGuestDesktopTestS = 0.15;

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

bool on_desktop(FrameContext& context, ScreenPoint p) {
  return context.system->desktop_under_point(context.process_id, p, context.attachment);
}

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
  if (down && !button_was_down_ && cursor_) {
    // A press anywhere else closes an open ring: off its screen, or on its screen but not on
    // the desktop (the ring's own window counts as desktop). A ring opened by a held press
    // reads that press's release instead.
    FrameContext context = frame_context();
    for (Screen& screen : screens_) {
      if (!screen.ring.current || screen.ring.current->press_mode) continue;
      if (!inside(screen.monitor.monitor, *cursor_) || !on_desktop(context, *cursor_)) {
        cancel_ring(screen, context, t);
      }
    }
  }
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

namespace {

bool stopped(const Screen& screen) {
  return std::holds_alternative<run_state::Stopped>(screen.run_state);
}

// The file guest begins where the press began.
void guest_begin(Screen& screen, FrameContext& context, ScreenPoint p, double t) {
  if (!inside(screen.monitor.monitor, p) || !on_desktop(context, p)) return;
  const grazeling_core::Vec2 m = to_logical(screen, p);
  sim::guest_at_point(screen.simulation, m.x, m.y);
  screen.file_drag_guest = true;
  save_guest_points(screen, *context.prefs);
  screen.active_until = t + kGuestBeginActiveS;
}

void guest_move(Screen& screen, FrameContext& context, ScreenPoint p, double t) {
  if (!inside(screen.monitor.monitor, p)) return;
  if (t - screen.hover_tested_at >= kGuestDesktopTestS) {
    screen.over_desktop = on_desktop(context, p);
    screen.hover_tested_at = t;
  }
  sim::Simulation& meadow = screen.simulation;
  if (screen.over_desktop) {
    screen.file_drag_guest = true;
    if (!meadow.flock) {
      const grazeling_core::Vec2 m = to_logical(screen, p);
      grazeling_core::guests::track_cursor(meadow.guests, m.x, m.y);
    }
    screen.active_until = t + kGuestMoveActiveS;
  } else if (screen.file_drag_guest) {
    screen.file_drag_guest = false;
    if (!meadow.flock) grazeling_core::guests::end_cursor_track(meadow.guests);
  }
}

void guest_release(Screen& screen, FrameContext& context, ScreenPoint p, double t) {
  const bool here = !stopped(screen) && inside(screen.monitor.monitor, p) && on_desktop(context, p);
  sim::Simulation& meadow = screen.simulation;
  if ((here || screen.file_drag_guest) && !meadow.flock) {
    sim::drop_guest(meadow, here ? std::optional(to_logical(screen, p)) : std::nullopt);
  }
  screen.file_drag_guest = false;
  screen.hover_tested_at = 0.0;
  if (here) {
    save_guest_points(screen, *context.prefs);
    screen.active_until = t + kGuestDropActiveS;
  }
}

}  // namespace

void HostController::apply_guest_step(const GuestStep& step, double t) {
  using Kind = GuestStep::Kind;
  if (step.kind == Kind::None) return;
  FrameContext context = frame_context();
  for (Screen& screen : screens_) {
    const bool pressable = screen.revealed && screen.interactive && !stopped(screen);
    if (step.kind == Kind::Release) {
      guest_release(screen, context, step.at, t);
      continue;
    }
    if (!pressable) continue;
    if (step.kind == Kind::Begin) guest_begin(screen, context, step.start, t);
    guest_move(screen, context, step.at, t);
  }
  if (step.kind != Kind::Release) return;
  // Dropped files change the desktop's icons.
  icons_.icons_requested = true;
  icons_.icons_due = icons_.icons_due ? std::min(*icons_.icons_due, t + 0.5) : t + 0.5;
}

bool HostController::some_screen_busy() const {
  return std::ranges::any_of(screens_, [](const Screen& s) {
    return !screen_quiet(s) || s.ring_press_armed || s.ring_shown;
  });
}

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
