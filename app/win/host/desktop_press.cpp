/*
 * Follows the primary button over the desktop one pump step at a time, and decides when the raw
 * mouse is registered or removed. step_desktop_press keeps its state in the caller's DesktopPress,
 * so it must be called for the release too, or the next press would go on from the old state. A
 * press on an icon becomes a file drag by distance alone, while one off the icons also waits for
 * the shell's drag image.
 */
#include "app/win/host/desktop_press.h"

#include <algorithm>
#include <cstdlib>

namespace grazeling::win::host {
namespace {

bool within_drag(ScreenPoint start, ScreenPoint at, DragDistance distance) {
  // The subtraction is done in 64 bits so that far-apart coordinates do not overflow. With a
  // distance of 4, a move of 3 is still within, and 4 on either axis is a drag.
  return std::abs(static_cast<std::int64_t>(at.x) - start.x) < distance.x &&
         std::abs(static_cast<std::int64_t>(at.y) - start.y) < distance.y;
}

}  // namespace

DragDistance effective_drag_distance(std::int32_t cx_drag, std::int32_t cy_drag) {
  return {cx_drag < 3 ? 2 : cx_drag, cy_drag < 3 ? 2 : cy_drag};
}

int primary_button_key(bool buttons_swapped) { return buttons_swapped ? 0x02 : 0x01; }

GuestStep step_desktop_press(DesktopPress& press, bool button_down, ScreenPoint cursor, double t,
                             bool busy, std::span<const ScreenRect> icon_rects,
                             PressProbes& probes) {
  using Kind = GuestStep::Kind;
  if (!button_down) {
    const bool dragging_file = press.state == PressState::FileDrag;
    press.state = PressState::Idle;
    return dragging_file ? GuestStep{Kind::Release, {}, cursor} : GuestStep{};
  }
  switch (press.state) {
    case PressState::Idle:
      if (busy) {
        press.state = PressState::Elsewhere;
        return {};
      }
      press.state = PressState::Pressed;
      press.start = cursor;
      // The rectangles are tested first, so the probe runs just for a press on an icon.
      press.over_icon =
          std::ranges::any_of(icon_rects, [&](const ScreenRect& r) { return inside(r, cursor); }) &&
          probes.desktop_under_point(cursor);
      return {};
    case PressState::Elsewhere:
      return {};
    case PressState::Pressed:
      if (within_drag(press.start, cursor, probes.drag_distance())) return {};
      if (press.over_icon) {
        press.state = PressState::FileDrag;
        return {Kind::Begin, press.start, cursor};
      }
      press.state = PressState::Dragging;
      press.drag_looked_at = -1.0;
      return {};
    case PressState::Dragging:
      // After a failed look at 1.0 the next comes at 1.05; the -1.0 set on entry lets the first
      // look through at once for any t from 0 up.
      if (t - press.drag_looked_at < kDragImageLookS) return {};
      if (probes.drag_image_visible()) {
        press.state = PressState::FileDrag;
        return {Kind::Move, {}, cursor};
      }
      press.drag_looked_at = t;
      return {};
    case PressState::FileDrag:
      return {Kind::Move, {}, cursor};
  }
  return {};
}

RawMouseAction raw_mouse_action(bool drawn, bool interactive, bool registered, double t,
                                double cursor_moved_at) {
  if (!drawn || !interactive) return registered ? RawMouseAction::Remove : RawMouseAction::Keep;
  if (!registered && t - cursor_moved_at > kRawMouseRestS) return RawMouseAction::Register;
  return RawMouseAction::Keep;
}

}  // namespace grazeling::win::host
