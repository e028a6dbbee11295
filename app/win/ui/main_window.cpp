/*
 * Turns pointer, keyboard, resize and snapshot events into changes of one MainWindowState record,
 * and works out from that record when the next frame is due. A press sets one of three flags
 * (kinfold, button or meadow), and the later move, release or loss of capture is routed by that
 * flag. Actions meant for the rest of the UI are queued in the record and the UI is woken; closing
 * the window moves the queue to the UI thread's list. Times are in seconds and points in DIPs
 * until converted to meadow units.
 */
#include "app/win/ui/main_window.h"

#include <algorithm>
#include <cmath>

#include "app/presentation/presentation.h"
#include "app/ring_layout/simulation_ring_scene.h"
#include "app/win/ui/status_texts.h"
#include "core/lang/lang.h"
#include "core/simulation/pointer.h"
#include "core/simulation/view_queries.h"

namespace grazeling::win::ui {

namespace {

namespace sim = grazeling_core::simulation;
using grazeling_core::lang::tr;
using ring_layout::kNoSlot;
using ring_layout::RingSlot;

// The rate while nothing happens; a quality value outside the named ones gets 30.
double quiet_fps(std::uint8_t quality) {
  switch (quality) {
    case kQualityPowerSaver: return 20.0;
    case kQualitySmooth: return 60.0;
    default: return 30.0;
  }
}

double active_fps(std::uint8_t quality) { return quality == kQualityPowerSaver ? 30.0 : 60.0; }

// Anything that still moves or was touched within the last 2 s asks for the active rate. A ring
// that has not started counts too, since its drops have yet to move.
bool busy(const MainWindowState& state, double now) {
  if (state.meadow_pressed) return true;
  if (const auto& ring = state.rings.current) {
    if (!ring->started || !ring_layout::all_settled(ring->group.drops)) return true;
  }
  if (!state.rings.leaving.empty()) return true;
  if (now - state.last_interaction < kBusyAfterInteractionS) return true;
  return state.simulation && sim::is_busy(*state.simulation);
}

// Simulation viewport units per DIP.
double view_factor(const sim::Simulation& meadow, DipSize client) {
  // The floor of 1 keeps a zero-width client from dividing by zero. With a viewport 1600 units
  // wide over 800 DIPs the factor is 2, so DIP point (100, 50) is meadow point (200, 100).
  return static_cast<double>(meadow.viewport.x) / std::max(client.width, 1.0);
}

struct MeadowPoint {
  float x = 0.0f, y = 0.0f;
};
MeadowPoint to_meadow(const sim::Simulation& meadow, DipSize client, double x, double y) {
  const float k = static_cast<float>(view_factor(meadow, client));
  return {static_cast<float>(x) * k, static_cast<float>(y) * k};
}

// Needs a simulation. The flag is what lets the later move, release or loss of capture reach the
// meadow.
void press_meadow(MainWindowState& state, MeadowPoint q) {
  sim::pointer_down(*state.simulation, q.x, q.y);
  state.meadow_pressed = true;
}

}  // namespace

// Each thread has a cell of its own, empty at first, so the record is found only on the thread
// that stored it.
BorrowCell<std::optional<MainWindowState>>& main_window_cell() {
  thread_local BorrowCell<std::optional<MainWindowState>> cell;
  return cell;
}

std::optional<double> next_frame_deadline(const MainWindowState& state, double now, bool iconic) {
  if (!state.visible || iconic) return std::nullopt;
  if (!state.drawn_once) return 0.0;
  double fps = 4.0;
  if (state.view) {
    // Counts as fading for 0.7 s although the fade runs 0.6 s, so its end is still drawn at the
    // active rate.
    const bool fading = state.fade_active && now - state.fade_start < kFadeActiveS;
    const std::uint8_t quality = state.snapshot.quality;
    fps = busy(state, now) || fading ? active_fps(quality) : quiet_fps(quality);
  }
  return state.last_frame + 1.0 / fps;
}

// The step is worked out before last_frame is overwritten. After a 5 s gap it is 0.1, and a clock
// that went back gives 0. std::clamp passes NaN through, hence the check on return.
double take_frame_step(MainWindowState& state, double now) {
  const double dt =
      state.drawn_once ? std::clamp(now - state.last_frame, 0.0, kMaxFrameStepS) : kFirstFrameStepS;
  state.drawn_once = true;
  state.last_frame = now;
  return std::isnan(dt) ? 0.0 : dt;
}

// Runs from 1 down to 0 over 0.6 s, so 0.3 s after the start it is 0.5.
std::optional<float> fade_alpha(MainWindowState& state, double now) {
  if (state.fade_active) {
    const double alpha = 1.0 - std::clamp((now - state.fade_start) / kFadeInS, 0.0, 1.0);
    if (alpha > 0.0) return static_cast<float>(alpha);
  }
  state.fade_active = false;
  return std::nullopt;
}

std::string button_label(const MainWindowSnapshot& snapshot) {
  return snapshot.paused ? tr("在桌面上继续", "Resume on Desktop") : tr("返回桌面", "Back to Desktop");
}

// The width follows the label, which changes with the paused state, so the hit area moves with the
// snapshot. Press, move and release all measure it afresh.
DipRect primary_button(const MainWindowState& state, DipSize client) {
  std::optional<double> label_width;
  if (state.text) {
    label_width = state.text->measure(button_label(state.snapshot), kButtonLabelSize).width;
  }
  return button_rect(client, label_width);
}

// Queued before the wake, so the woken pass finds the action.
void hand_over(MainWindowState& state, MainWindowAction action) {
  state.pending_actions.push_back(action);
  wake_ui();
}

void push_back_to_desktop(MainWindowState& state) { hand_over(state, kActionBackToDesktop); }

void dismiss_ring(MainWindowState& state, double now) {
  if (!state.simulation || !state.rings.current) return;
  ring_layout::SimulationRingScene scene(*state.simulation);
  scene.clear_hold();
  ring_layout::close_ring(state.rings, ring_layout::kPhaseDismissed);
  state.last_interaction = now;
}

PointerMove pointer_move(MainWindowState& state, const ClientArea& client, double x, double y,
                         bool left_down, double now) {
  PointerMove out;
  // Read before the code below can overwrite it; otherwise a move after a quiet second would look
  // recent and never ask for a wake.
  const double previous = state.last_interaction;
  if (!state.leave_tracked) {
    out.track_leave = true;
    state.leave_tracked = true;
  }
  const DipSize dips = client.dips();
  const DipRect button = primary_button(state, dips);
  const bool hover = contains(button, x, y);
  if (hover != state.button_hover) {
    state.button_hover = hover;
    state.last_interaction = now;
  }
  // While the primary button is held, the meadow and the ring see no movement and the cursor is
  // left as it is.
  if (!state.button_pressed) {
    out.set_cursor = true;
    out.hand = hover || contains(kinfold_rect(button), x, y);
    if (state.simulation) {
      sim::Simulation& meadow = *state.simulation;
      const MeadowPoint q = to_meadow(meadow, dips, x, y);
      // A drag needs a press that began on the meadow; a button held down from elsewhere only
      // moves the pointer.
      const bool dragging = left_down && state.meadow_pressed;
      bool interacted = true;
      if (!state.rings.current) {
        if (dragging) {
          sim::set_pointer(meadow, grazeling_core::Vec2{q.x, q.y});
          sim::pointer_drag(meadow, q.x, q.y);
        } else {
          sim::set_pointer(meadow, grazeling_core::Vec2{q.x, q.y});
          if (meadow.hover.kind != sim::HoverKind::Nothing) {
            out.hand = true;
          } else {
            // Moving over empty meadow is no interaction, so it does not raise the frame rate.
            interacted = false;
          }
        }
      } else {
        ring_layout::DropRing& ring = *state.rings.current;
        // The ring measures y upwards from the bottom edge: in a client 600 DIPs high, y = 100
        // becomes 500.
        const double rx = x, ry = dips.height - y;
        std::optional<RingSlot> found;
        if (dragging) {
          // In press mode a drag picks a slot by direction, otherwise by distance. A press-mode
          // ring with no drag looks up nothing, so its hover stays; a lookup that gives kNoSlot
          // clears it.
          found = ring.press_mode ? ring_layout::slot_by_angle(ring, rx, ry)
                                  : ring_layout::slot_by_distance(ring, rx, ry);
        } else if (!ring.press_mode) {
          found = ring_layout::slot_by_distance(ring, rx, ry);
        }
        if (found && *found != ring.group.hover) {
          ring.group.hover = *found;
          ring_layout::retarget_springs(ring.group, ring_layout::kHoverResponse);
        }
        if (!dragging && found && *found != kNoSlot) out.hand = true;
      }
      if (interacted) state.last_interaction = now;
    }
  }
  out.wake = now - previous > kQuietWakeS;
  return out;
}

void pointer_press(MainWindowState& state, const ClientArea& client, double x, double y, double now) {
  state.last_interaction = now;
  const DipSize dips = client.dips();
  const DipRect button = primary_button(state, dips);
  if (contains(kinfold_rect(button), x, y)) {
    state.kinfold_pressed = true;
    return;
  }
  if (contains(button, x, y)) {
    state.button_pressed = true;
    return;
  }
  // The bar swallows presses beside its buttons, so that they do not reach the meadow beneath it.
  if (contains(bar_rect(dips), x, y)) return;
  if (!state.simulation) return;
  const MeadowPoint q = to_meadow(*state.simulation, dips, x, y);
  if (!state.rings.current) {
    press_meadow(state, q);
    return;
  }
  ring_layout::SimulationRingScene scene(*state.simulation);
  const auto result =
      ring_layout::ring_press(state.rings, scene, x, dips.height - y, q.x, q.y, true);
  // A press on a drop belongs to the ring: the simulation gets no pointer_down, but the flag is
  // set so that the drag and release are followed. An ignored press, or one beside the ring with a
  // nonzero value, goes to the meadow as usual.
  if (result.code == ring_layout::kPressOnDrop) {
    state.meadow_pressed = true;
  } else if (result.code == ring_layout::kPressIgnored ||
             (result.code == ring_layout::kPressBeside && result.value != 0)) {
    press_meadow(state, q);
  }
}

void pointer_release(MainWindowState& state, const ClientArea& client, double x, double y,
                     double now) {
  state.last_interaction = now;
  const DipSize dips = client.dips();
  // A button acts only if the release is still over it, so sliding off cancels. The flag is
  // cleared either way.
  if (state.kinfold_pressed) {
    state.kinfold_pressed = false;
    if (contains(kinfold_rect(primary_button(state, dips)), x, y)) hand_over(state, kActionKinfold);
    return;
  }
  if (state.button_pressed) {
    state.button_pressed = false;
    if (contains(primary_button(state, dips), x, y)) hand_over(state, kActionBackToDesktop);
    return;
  }
  if (!state.meadow_pressed) return;
  state.meadow_pressed = false;
  if (!state.simulation) return;
  const MeadowPoint q = to_meadow(*state.simulation, dips, x, y);
  if (!state.rings.current) {
    sim::pointer_up(*state.simulation, q.x, q.y);
    return;
  }
  // In press mode the simulation hears of the release before the ring settles the choice.
  if (state.rings.current->press_mode) sim::pointer_up(*state.simulation, q.x, q.y);
  ring_layout::SimulationRingScene scene(*state.simulation);
  ring_layout::drag_release(state.rings, scene, x, dips.height - y);
}

// Button presses are dropped without an action, while a meadow press ends as a normal release.
// Once pointer_release has cleared the flags, a later call here does nothing.
void capture_lost(MainWindowState& state, const ClientArea& client, double x, double y, double now) {
  state.kinfold_pressed = false;
  if (state.button_pressed) {
    state.button_pressed = false;
  } else if (state.meadow_pressed) {
    pointer_release(state, client, x, y, now);
  }
}

void pointer_left(MainWindowState& state) {
  state.button_hover = false;
  // The system's leave notice comes once per request, so the next move has to ask again.
  state.leave_tracked = false;
  if (state.simulation) sim::set_pointer(*state.simulation, std::nullopt);
}

void refresh_snapshot(MainWindowState& state, MainWindowSnapshot snapshot) {
  if (state.view) {
    const auto& fresh = snapshot.desktop_scene;
    const host::DesktopScene& built = state.view->scene;
    // A snapshot without a scene counts as different too, and so drops the view.
    const bool same = fresh && fresh->gpu == built.gpu && fresh->scene == built.scene &&
                      fresh->width == built.width && fresh->height == built.height;
    if (!same) {
      state.view.reset();
      state.simulation.reset();
      state.drawn_once = false;
      state.bar_text.reset();
      state.label_layers.clear();
      state.retry_at = 0.0;
    }
  }
  // Has to compare against the old snapshot, before the move below replaces it.
  if (!state.snapshot.desktop_scene && snapshot.desktop_scene) state.drawn_once = false;
  state.snapshot = std::move(snapshot);
}

void on_resize(MainWindowState& state, PixelSize client_pixels) {
  if (state.view && state.view->surface) {
    MainWindowView& view = *state.view;
    const auto width = static_cast<std::uint32_t>(std::max(client_pixels.width, 1));
    const auto height = static_cast<std::uint32_t>(std::max(client_pixels.height, 1));
    if (width != view.configuration.width || height != view.configuration.height) {
      if (!presentation::reconfigure_surface(*view.gpu, *view.surface,
                                             presentation::SurfaceRole::Preview,
                                             view.configuration, width, height)) {
        // Only the view goes; the simulation stays, and install_view takes it up again with its
        // sheep. The reference above is dangling from here on.
        state.view.reset();
      }
    }
  }
  state.bar_text.reset();
  state.label_layers.clear();
}

void cancel_view_hold(MainWindowState& state) {
  if (!state.simulation) return;
  ring_layout::SimulationRingScene scene(*state.simulation);
  ring_layout::cancel_drag(state.rings, scene);
}

// The hold is cancelled first, while the simulation still exists, and the destroyed action is
// appended last, so whoever reads the list meets the pending actions before it.
void end_main_window(MainWindowState state) {
  cancel_view_hold(state);
  std::vector<MainWindowAction> actions = std::move(state.pending_actions);
  actions.push_back(kActionDestroyed);
  // The view, the caches and the meadow go before the actions are handed on.
  { MainWindowState gone = std::move(state); }
  window_actions().with([&](std::vector<MainWindowAction>& list) {
    list.insert(list.end(), actions.begin(), actions.end());
  });
  wake_ui();
}

// A pending retry outranks bake progress, which outranks the general waiting line.
std::string fallback_line(const MainWindowState& state) {
  if (state.retry_at > 0.0) {
    return tr("无法显示画面，正在重试。请更新显卡驱动后重启 Grazeling。",
              "Retrying display. Update your graphics driver and restart Grazeling.");
  }
  if (state.snapshot.bake_progress) return status_line(state.snapshot.bake_progress, false, false);
  return tr("正在准备草地…", "Getting the meadow ready…");
}

}  // namespace grazeling::win::ui
