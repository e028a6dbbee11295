#pragma once
// The host's own following of the pointer, as plain functions: the desktop press, which
// recognises a file dragged over the desktop and lets it press the grass as a guest, and the
// raw mouse registration that serves as a wake-up while the pointer rests.
#include <cstdint>
#include <span>

#include "app/win/host/events.h"

namespace grazeling::win::host {

enum class PressState : std::uint8_t { Idle, Elsewhere, Pressed, Dragging, FileDrag };

// How far the pointer moves before a press becomes a drag, each side exclusive.
struct DragDistance {
  std::int32_t x = 4;
  std::int32_t y = 4;
};
// The system's drag rectangle, with values below 3 taken as 2.
DragDistance effective_drag_distance(std::int32_t cx_drag, std::int32_t cy_drag);

// The virtual key of the primary button: the right one when the buttons are swapped.
int primary_button_key(bool buttons_swapped);

// What the press tracking asks the system.
class PressProbes {
 public:
  virtual ~PressProbes() = default;
  // The desktop (or one of our overlays) is the top-level window at the point.
  virtual bool desktop_under_point(ScreenPoint point) = 0;
  // The shell's drag image ("SysDragImage") exists and is visible.
  virtual bool drag_image_visible() = 0;
  virtual DragDistance drag_distance() = 0;
};

inline constexpr double kDragImageLookS = 0.05;

struct DesktopPress {
  PressState state = PressState::Idle;
  bool over_icon = false;
  ScreenPoint start;
  double drag_looked_at = -1.0;  // -1 forces a look
};

// What the file guest does in this step.
struct GuestStep {
  enum class Kind : std::uint8_t { None, Begin, Move, Release } kind = Kind::None;
  ScreenPoint start;  // Begin: where the guest begins before it moves to `at`
  ScreenPoint at;
  friend bool operator==(const GuestStep&, const GuestStep&) = default;
};

// One pump step of the press tracking. `busy`: some screen is not quiet or arms or shows a
// ring, so a press belongs to the meadow or the ring, never to the desktop.
GuestStep step_desktop_press(DesktopPress& press, bool button_down, ScreenPoint cursor, double t,
                             bool busy, std::span<const ScreenRect> icon_rects,
                             PressProbes& probes);

inline constexpr double kRawMouseRestS = 0.5;

enum class RawMouseAction : std::uint8_t { Keep, Register, Remove };

// `drawn`: some screen is revealed and not stopped.
RawMouseAction raw_mouse_action(bool drawn, bool interactive, bool registered, double t,
                                double cursor_moved_at);

}  // namespace grazeling::win::host
