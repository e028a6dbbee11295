/*
 * Turns the cursor points and button events of one monitor into changes to its simulation, its
 * input proxy and the ring window. Points arrive as physical screen pixels, pass through
 * to_logical for the simulation (y down) and then through to_ring_space for the ring (y up). A
 * press runs through press_down, press_move and press_up; the release may leave a ring open, which
 * ring_pointer then serves from the ring window's own events. Between calls the Screen record
 * holds the state: ring.current, button_held, ring_press_armed and ring_shown decide which path an
 * event takes, so they must be kept in step with the ring window's interactive flag.
 */
#include "app/win/host/screen_host.h"

#include <cmath>
#include <limits>

#include "app/ring_layout/ring_slow_factor.h"
#include "app/ring_layout/simulation_ring_scene.h"
#include "app/win/host/proxy.h"
#include "core/log.h"
#include "core/simulation/new_simulation.h"
#include "core/simulation/play_scene.h"
#include "core/simulation/pointer.h"
#include "core/simulation/view_queries.h"

namespace grazeling::win::host {
namespace {

constexpr std::string_view kLogTarget = "grazeling::win::host::screen_host";

namespace sim = grazeling_core::simulation;
using grazeling_core::Vec2;

// Seconds added to `now` for active_until. A later call overwrites the deadline instead of
// extending it: a press at 20.0 sets 23.0, and a ring closed at 20.5 brings it back to 22.5.
constexpr double kPressActiveS = 3.0;
constexpr double kRingClosedActiveS = 2.0;
constexpr double kHoverActiveS = 1.5;
// Limits test_hover only; update_hover asks about the desktop each time it gets a point inside the
// monitor.
constexpr double kHoverRetestS = 0.15;
constexpr double kRingInset = 6.0;

bool stopped(const Screen& screen) { return std::holds_alternative<run_state::Stopped>(screen.run_state); }

// The desktop test of a cursor point inside the monitor: never over an icon, else whatever
// lies under the point.
void test_desktop(Screen& screen, FrameContext& context, ScreenPoint point, double now) {
  bool on_icon = false;
  for (const ScreenRect& icon : context.icon_rects) on_icon = on_icon || inside(icon, point);
  // The icon check stands first so that && skips the system call when an icon already answers.
  screen.over_desktop =
      !on_icon && context.system->desktop_under_point(context.process_id, point, context.attachment);
  // Stamped for icon answers too, so test_hover counts its interval from the last test of either
  // kind.
  screen.hover_tested_at = now;
}

// Stores the pointer (present or not) as a move, recording when it changed.
void store_pointer(sim::Simulation& meadow, std::optional<Vec2> p) {
  // Must be worked out before the fields below are overwritten. No pointer before and none now is
  // no change, and neither is the same position again, so pointer_changed_at then keeps its older
  // time.
  const bool changed = meadow.pointer_present != p.has_value() ||
                       (p && meadow.pointer_present && !(meadow.pointer == *p));
  // Stamped with the meadow's own scene_time, not with the `now` that the callers use for their
  // deadlines.
  if (changed) meadow.pointer_changed_at = meadow.scene_time;
  meadow.pointer_present = p.has_value();
  if (p) meadow.pointer = *p;
}

// The ring no longer takes the pointer: an armed press keeps the ring window's input.
void ring_closed(Screen& screen, FrameContext& context, double now) {
  if (!screen.ring_press_armed && context.ring_window != nullptr) context.ring_window->set_interactive(false);
  context.system->set_arrow_cursor();
  // With no cursor stored, test_hover returns at once until update_hover brings a new point.
  screen.cursor.reset();
  screen.active_until = now + kRingClosedActiveS;
}

}  // namespace

std::string screen_plate_key(const Screen& screen, std::string_view scene_id) {
  return plate_key(screen.render_width, screen.render_height, scene_id);
}

// `revealed` stays false here, so update_hover ignores the screen until that flag is set.
Screen make_screen(const MonitorInfo& monitor, const grazeling_core::scene::ScenePreset& preset,
                   std::uint64_t seed, const settings::PrefsStore& prefs, PresentTarget present_target) {
  Screen screen;
  const ScreenSizes sizes = screen_sizes(monitor);
  screen.monitor = monitor;
  screen.scale = sizes.scale;
  screen.logical_width = sizes.logical_width;
  screen.logical_height = sizes.logical_height;
  screen.render_width = sizes.render_width;
  screen.render_height = sizes.render_height;
  screen.pixels_per_unit = sizes.pixels_per_unit;
  screen.simulation = sim::new_simulation(sizes.logical_width, sizes.logical_height, preset, seed);
  std::vector<Vec2> points;
  // The guest points are looked up by logical size, the same key that save_guest_points writes.
  // Screens of equal logical size therefore read the same list.
  for (const settings::Point& p : prefs.files(sizes.logical_width, sizes.logical_height)) {
    points.push_back({p.x, p.y});
  }
  sim::add_guests(screen.simulation, points);
  screen.present_target = present_target;
  screen.interactive = prefs.interactive();
  screen.plate_spec = {sizes.render_width, sizes.render_height, 64, 7};
  return screen;
}

// The monitor's origin comes off before the division, so the result is relative to this monitor.
// With left 1920 and scale 1.5, x 2220 becomes 300 / 1.5 = 200. The scale must not be zero.
Vec2 to_logical(const Screen& screen, ScreenPoint point) {
  return {static_cast<float>(point.x - screen.monitor.monitor.left) / screen.scale,
          static_cast<float>(point.y - screen.monitor.monitor.top) / screen.scale};
}

// Takes logical coordinates, not screen pixels, so callers run to_logical first. With a logical
// height of 1080, y 300 becomes 780; flipping again gives 300 back.
ring_layout::RingPoint to_ring_space(const Screen& screen, float x, float y) {
  return {static_cast<double>(x), static_cast<double>(screen.logical_height) - static_cast<double>(y)};
}

ring_layout::LabelSize ring_label_size(RingWindow& ring_window, ring_layout::RingSlot slot) {
  return ring_window.label_size(slot);
}

// update_hover relies on this: while one of the four is set, a hover must not overwrite the
// pointer that the press is steering.
bool meadow_busy(const sim::Simulation& meadow) {
  return meadow.pull.has_value() || meadow.held_sheep.has_value() || meadow.picked_sheep.has_value() ||
         meadow.carried.has_value();
}

void update_hover(Screen& screen, FrameContext& context, std::int32_t x, std::int32_t y, double now) {
  // Returning here leaves the cursor, over_desktop, the pointer and the proxy just as they were.
  if (!screen.interactive || !screen.revealed || stopped(screen) || meadow_busy(screen.simulation) ||
      screen.ring.current) {
    return;
  }
  const ScreenPoint point{x, y};
  // Stored even for a point outside the monitor; test_hover checks the bounds again before it uses
  // it.
  screen.cursor = point;
  if (inside(screen.monitor.monitor, point)) {
    test_desktop(screen, context, point, now);
    const Vec2 p = to_logical(screen, point);
    // Stores the pointer and, with nothing held, what lies under it.
    sim::set_pointer(screen.simulation, screen.over_desktop ? std::optional<Vec2>(p) : std::nullopt);
    if (screen.over_desktop) screen.active_until = now + kHoverActiveS;
    // Comes after set_pointer, because the proxy is placed by what now lies under the pointer.
    place_input_proxy(screen, context, now);
  } else if (screen.over_desktop) {
    // Runs once on leaving the monitor. When the last point inside was not over the desktop, the
    // pointer was already cleared there and further points outside do nothing.
    screen.over_desktop = false;
    sim::set_pointer(screen.simulation, std::nullopt);
    place_input_proxy(screen, context, now);
  }
}

// Covers a cursor that rests while things change beneath it: a sheep may walk under it or a window
// may cover the desktop without any mouse event. It checks neither the run state nor the ring
// itself, so when to call it is the caller's choice.
void test_hover(Screen& screen, FrameContext& context, double now) {
  if (!screen.cursor || !inside(screen.monitor.monitor, *screen.cursor)) return;
  // Between two desktop tests the last over_desktop answer is used again, but the pointer is still
  // set on each call so that the hover follows the moving meadow.
  if (now - screen.hover_tested_at >= kHoverRetestS) test_desktop(screen, context, *screen.cursor, now);
  const sim::Hover before = screen.simulation.hover;
  const Vec2 p = to_logical(screen, *screen.cursor);
  sim::set_pointer(screen.simulation, screen.over_desktop ? std::optional<Vec2>(p) : std::nullopt);
  // The proxy is placed again only when the hover differs from the one before set_pointer.
  if (!(screen.simulation.hover == before)) place_input_proxy(screen, context, now);
}

void press_down(Screen& screen, FrameContext& context, ScreenPoint point, double now) {
  screen.active_until = now + kPressActiveS;
  // A press beside an open ring is spent on closing it. button_held stays false, so the matching
  // press_up does not try to place a new ring, and cancel_ring replaces the 3 s deadline with 2 s.
  if (screen.ring.current) {
    cancel_ring(screen, context, now);
    return;
  }
  screen.button_held = true;
  const Vec2 p = to_logical(screen, point);
  sim::pointer_down(screen.simulation, p.x, p.y);
}

void press_move(Screen& screen, ScreenPoint point, double now) {
  screen.active_until = now + kPressActiveS;
  const Vec2 p = to_logical(screen, point);
  if (!screen.ring.current) {
    store_pointer(screen.simulation, p);
    sim::pointer_drag(screen.simulation, p.x, p.y);
    return;
  }
  ring_layout::DropRing& ring = *screen.ring.current;
  // A ring that is not in press mode gets its moves through ring_pointer instead.
  if (!ring.press_mode) return;
  const ring_layout::RingPoint r = to_ring_space(screen, p.x, p.y);
  const ring_layout::RingSlot slot = ring_layout::slot_by_angle(ring, r.x, r.y);
  // The springs are retargeted only when the slot changes, not on each move within one slot.
  if (slot != ring.group.hover) {
    ring.group.hover = slot;
    ring_layout::retarget_springs(ring.group, ring_layout::kHoverResponse);
  }
}

void press_up(Screen& screen, FrameContext& context, ScreenPoint point, double now) {
  screen.active_until = now + kPressActiveS;
  // Read and cleared in one step before any return, so no path out of this function leaves the
  // button marked as held.
  const bool held = std::exchange(screen.button_held, false);
  // The sheep may have been picked without a frame having placed its ring yet. Placing it now,
  // before the checks below, lets this same release act on that ring.
  if (!screen.ring.current && held) place_screen_ring(screen, context, true, now);
  const Vec2 p = to_logical(screen, point);
  // Tested afresh, because the call above may have made a ring.
  if (!screen.ring.current) {
    store_pointer(screen.simulation, p);
    sim::pointer_up(screen.simulation, p.x, p.y);
    place_input_proxy(screen, context, now);
    return;
  }
  if (!screen.ring.current->press_mode) return;  // presses on the ring window go their own way
  store_pointer(screen.simulation, p);
  // The simulation's press ends before the ring judges the release.
  sim::pointer_up(screen.simulation, p.x, p.y);
  ring_layout::SimulationRingScene scene(screen.simulation);
  const ring_layout::RingPoint r = to_ring_space(screen, p.x, p.y);
  const std::uint8_t result = ring_layout::drag_release(screen.ring, scene, r.x, r.y);
  // Depends on the numeric order of the result codes: values up to kReleaseDismissed mean that the
  // ring is finished. kReleaseTooClose leaves the ring open, so the proxy gives way and the ring
  // window takes the pointer. Other codes change nothing here.
  if (result <= ring_layout::kReleaseDismissed) {
    ring_closed(screen, context, now);
  } else if (result == ring_layout::kReleaseTooClose) {
    hide_proxy(screen, *context.system);
    if (context.ring_window != nullptr) context.ring_window->set_interactive(true);
    context.system->set_arrow_cursor();
  }
}

// Also works with no ring open: the cursor is still forgotten and the 2 s deadline still set.
void cancel_ring(Screen& screen, FrameContext& context, double now) {
  ring_layout::SimulationRingScene scene(screen.simulation);
  scene.clear_hold();
  // The ring moves from `current` to `leaving`, and follow_ring_window goes on rendering until
  // that list is empty.
  ring_layout::close_ring(screen.ring, ring_layout::kPhaseDismissed);
  ring_closed(screen, context, now);
}

// Takes the work area relative to the monitor, in logical units, with y as the distance of its
// lower edge from the monitor's bottom. For a 1920 x 1080 monitor at scale 1.5 whose work area
// ends at 1032, y is 720 - 688 + 6 = 38, the width 1280 - 12 = 1268 and the height 688 - 12 = 676.
ring_layout::RingRect ring_area(const Screen& screen) {
  const ScreenRect& m = screen.monitor.monitor;
  ScreenRect a = screen.monitor.work;
  if (a.right <= a.left || a.bottom <= a.top) a = m;
  const double s = screen.scale;
  const double x = (a.left - m.left) / s + kRingInset;
  const double y = screen.logical_height - (a.bottom - m.top) / s + kRingInset;
  const double width = (a.right - a.left) / s - 2.0 * kRingInset;
  const double height = (a.bottom - a.top) / s - 2.0 * kRingInset;
  // An area under 12 units across goes negative after both insets. x and y need isfinite because a
  // NaN would pass the `< 0.0` tests.
  if (!std::isfinite(x) || !std::isfinite(y) || width < 0.0 || height < 0.0) {
    const double far = std::numeric_limits<double>::infinity();
    return {far, far, 0.0, 0.0};
  }
  return {x, y, width, height};
}

void place_screen_ring(Screen& screen, FrameContext& context, bool press_mode, double now) {
  RingWindow* ring_window = context.ring_window;
  if (ring_window == nullptr) return;
  // Remembered first, since place_ring can close the ring that was open; only then is there
  // something for ring_closed to tidy up.
  const bool had_ring = screen.ring.current.has_value();
  ring_layout::RingSurroundings surroundings;
  surroundings.label_size = [ring_window](ring_layout::RingSlot slot) {
    return ring_label_size(*ring_window, slot);
  };
  surroundings.area = ring_area(screen);
  const double slow =
      context.environment != nullptr ? ring_layout::ring_slow_factor(*context.environment) : 1.0;
  const ring_layout::SimulationRingScene scene(screen.simulation);
  const bool made = ring_layout::place_ring(
      screen.ring, scene, press_mode, [&](float x, float y) { return to_ring_space(screen, x, y); }, 1.0,
      surroundings, slow);
  if (!made) {
    if (had_ring && !screen.ring.current) ring_closed(screen, context, now);
    return;
  }
  // The rectangle is in physical pixels while the view size is in logical units; `scale` links the
  // two.
  RingWindowConfig config;
  config.screen = screen.monitor.device;
  config.owner = context.attachment != nullptr ? context.attachment->icons_host : nullptr;
  config.rect = screen.monitor.monitor;
  config.view_width = screen.logical_width;
  config.view_height = screen.logical_height;
  config.scale = screen.scale;
  if (!ring_window->ensure_window(config)) {
    grazeling_core::log::warn(kLogTarget, "could not display desktop menu, releasing input");
    // place_ring has already put a ring into screen.ring, so it has to be taken out again here.
    ring_unavailable(screen, context);
    return;
  }
  if (press_mode) {
    // Click-through while the button is still held, unless a drop was armed.
    ring_window->set_interactive(screen.ring_press_armed);
  } else {
    ring_window->set_interactive(true);
    hide_proxy(screen, *context.system);
  }
  // From now on follow_ring_window renders the rings or hides the window.
  screen.ring_shown = true;
  context.system->set_arrow_cursor();
  screen.active_until = now + kPressActiveS;
}

void end_interaction(Screen& screen, FrameContext& context) {
  const bool ring_showing = screen.ring.current || !screen.ring.leaving.empty() || screen.ring_shown;
  sim::Simulation& meadow = screen.simulation;
  if (meadow.carried) {
    // A member's sheep held here goes back to its member.
    grazeling_core::PlayEvent rescue = std::move(meadow.carried->event);
    meadow.carried.reset();
    rescue.kind = grazeling_core::PlayEventKind::Rescue;
    sim::queue_play_event(meadow, rescue);
  }
  // Ends the pull, the press and the pick; the pointer leaves (recording when) and the hover
  // becomes nothing.
  sim::pointer_cancel(meadow);
  if (meadow.guests.cursor) sim::drop_guest(meadow, std::nullopt);
  // Dropped outright, without passing through `leaving` as in cancel_ring, because the window is
  // hidden below and would show no fade.
  screen.ring.current.reset();
  screen.ring.leaving.clear();
  screen.ring_press_armed = false;
  screen.cursor.reset();
  screen.over_desktop = false;
  screen.button_held = false;
  hide_proxy(screen, *context.system);
  if (ring_showing && screen.ring_shown && context.ring_window != nullptr) {
    context.ring_window->set_interactive(false);
    context.ring_window->hide();
  }
  screen.ring_shown = false;
}

void ring_unavailable(Screen& screen, FrameContext& context) {
  sim::Simulation& meadow = screen.simulation;
  meadow.ring_attached = false;
  // Nothing would end a pick without its ring; the press under it goes on.
  meadow.picked_sheep.reset();
  // Unlike end_interaction, this leaves button_held, the cursor and the proxy alone, so the press
  // still ends through press_up.
  screen.ring.current.reset();
  screen.ring.leaving.clear();
  screen.ring_press_armed = false;
  // When ensure_window fails on the first placement, ring_shown is still false and the window is
  // not touched.
  if (screen.ring_shown && context.ring_window != nullptr) {
    context.ring_window->set_interactive(false);
    context.ring_window->hide();
  }
  screen.ring_shown = false;
}

void follow_ring_window(Screen& screen, FrameContext& context) {
  RingWindow* ring_window = context.ring_window;
  if (ring_window == nullptr || !screen.ring_shown) return;
  if (!screen.ring.current && screen.ring.leaving.empty()) {
    // An armed press keeps the window up because its release arrives there. ring_shown is cleared
    // all the same; takes_ring_pointer stays true through ring_press_armed.
    if (!screen.ring_press_armed) ring_window->hide();
    screen.ring_shown = false;
  } else if (!ring_window->render(screen.ring)) {
    grazeling_core::log::warn(kLogTarget, "could not display desktop menu, releasing input");
    ring_unavailable(screen, context);
  }
}

// ring_shown covers the time when `current` is empty but leaving rings are still drawn;
// ring_press_armed covers a press that outlives its ring.
bool takes_ring_pointer(const Screen& screen) {
  return screen.ring.current || screen.ring_press_armed || screen.ring_shown;
}

void ring_pointer(Screen& screen, FrameContext& context, RingPhase phase, ScreenPoint point, double now) {
  const Vec2 p = to_logical(screen, point);
  const ring_layout::RingPoint r = to_ring_space(screen, p.x, p.y);
  ring_layout::SimulationRingScene scene(screen.simulation);
  // Taken before the switch, since ring_press and drag_release can change the ring.
  const bool click_ring = screen.ring.current && !screen.ring.current->press_mode;
  switch (phase) {
    case RingPhase::Down: {
      if (!click_ring) return;
      const ring_layout::RingPressResult result =
          ring_layout::ring_press(screen.ring, scene, r.x, r.y, p.x, p.y, screen.interactive);
      // On a drop the release decides; beside the drops the ring has closed, and a press on
      // another sheep or cloud goes on to the meadow.
      if (result.code != ring_layout::kPressBeside) return;
      // An armed press keeps the window interactive, so that its moves and its release come back
      // through this function.
      screen.ring_press_armed = result.value != 0;
      if (context.ring_window != nullptr && !screen.ring_press_armed) context.ring_window->set_interactive(false);
      context.system->set_arrow_cursor();
      screen.active_until = now + kRingClosedActiveS;
      // Works as a meadow press only because the ring has closed; with `current` still set,
      // press_down would cancel the ring instead.
      if (screen.ring_press_armed) press_down(screen, context, point, now);
      return;
    }
    case RingPhase::Up: {
      if (screen.ring_press_armed) {
        // Cleared before press_up, because place_screen_ring and ring_closed read the flag to
        // decide whether the window keeps its input.
        screen.ring_press_armed = false;
        press_up(screen, context, point, now);
        // If the release left a ring open, the window has to stay interactive for it.
        if (!screen.ring.current && context.ring_window != nullptr) context.ring_window->set_interactive(false);
        return;
      }
      const std::uint8_t result = ring_layout::drag_release(screen.ring, scene, r.x, r.y);
      // Codes above kCloudsSlot leave the window's input and the deadline as they are.
      if (result > ring_layout::kCloudsSlot) return;
      ring_closed(screen, context, now);
      return;
    }
    case RingPhase::Outside:
      if (click_ring) cancel_ring(screen, context, now);
      return;
    case RingPhase::Move: {
      // Asked before click_ring: an armed press has no open ring, so the other order would drop
      // its drag.
      if (screen.ring_press_armed) {
        press_move(screen, point, now);
        return;
      }
      if (!click_ring) return;
      ring_layout::DropRing& ring = *screen.ring.current;
      const ring_layout::RingSlot slot = ring_layout::slot_by_distance(ring, r.x, r.y);
      if (slot != ring.group.hover) {
        ring.group.hover = slot;
        ring_layout::retarget_springs(ring.group, ring_layout::kHoverResponse);
      }
      screen.active_until = now + kRingClosedActiveS;
      return;
    }
  }
}

// Hands over the whole list of active points, an empty one included, under the logical size that
// make_screen reads.
void save_guest_points(const Screen& screen, settings::PrefsStore& prefs) {
  std::vector<settings::Point> points;
  for (const Vec2& p : grazeling_core::guests::active_guest_points(screen.simulation.guests)) {
    points.push_back({p.x, p.y});
  }
  prefs.set_files(screen.logical_width, screen.logical_height, points);
}

}  // namespace grazeling::win::host
