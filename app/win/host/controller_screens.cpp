// The controller's screens: one per monitor, rebuilt against the monitors, fed with plates
// from the plate map or the bake worker, and kept in line with the desktop attachment.
#include <algorithm>
#include <chrono>
#include <set>

#include "app/win/host/controller.h"
#include "app/win/host/proxy.h"
#include "app/win/host/screen_frame.h"
#include "app/win/host/screen_plan.h"
#include "core/log.h"
#include "core/simulation/new_simulation.h"
#include "core/simulation/pointer.h"

namespace grazeling::win::host {
namespace {

constexpr std::string_view kLogTarget = "grazeling::win::host::controller";
constexpr std::string_view kPresentVariable = "GRAZELING_PRESENT";

// The count is in whole units of Unit: rebuild_screens seeds new meadows with seconds,
// reset_scenes with milliseconds, so two resets within one second still get different seeds.
template <class Unit>
std::uint64_t unix_time() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto count = std::chrono::duration_cast<Unit>(since).count();
  // A system clock set before 1970 gives a negative count; it becomes 0 here, where a plain cast
  // would wrap it to a huge unsigned number.
  return count > 0 ? static_cast<std::uint64_t>(count) : 0;
}

// Seconds the proxy stays out of the way after a right click.
constexpr double kPassThroughS = 1.5;
// Longest wait, in seconds, before the attachment is tried again once one of the host's windows
// was destroyed.
constexpr double kAttachSoonS = 0.5;

}  // namespace

// The attachment, the preferences and the ring window go in as raw pointers to what the controller
// holds, so a context must not outlive a change of any of them. The methods here build a new one
// for each call.
FrameContext HostController::frame_context() {
  FrameContext context;
  context.gpu = parts_.gpu;
  context.process_id = parts_.platform->screen_system().process_id();
  context.icon_rects = icon_rects_;
  context.prefs = parts_.prefs.get();
  context.roster = roster_;
  context.roster_generation = roster_generation_;
  context.attachment = attachment_ ? &*attachment_ : nullptr;
  context.ring_window = ring_.get();
  context.cursor = cursor_;
  context.system = &parts_.platform->screen_system();
  context.tree = &parts_.platform->window_tree();
  context.environment = parts_.environment;
  context.now = [clock = parts_.clock] { return clock->now(); };
  context.saver_rates = saver_rates_;
  context.draw_frame = draw_screen_frame;
  return context;
}

// Screens of unchanged monitors move over with their meadow and plate; the others are made afresh.
// Plates then come from the map or from a new bake, and bakes that no screen needs any more are
// cancelled.
void HostController::rebuild_screens() {
  grazeling_core::log::debug(kLogTarget, "rebuilding the screens");
  const std::vector<MonitorInfo> monitors = parts_.platform->monitors();
  std::vector<Screen> old = std::exchange(screens_, {});
  std::vector<MonitorInfo> old_monitors;
  for (const Screen& s : old) old_monitors.push_back(s.monitor);
  const std::vector<std::optional<std::size_t>> kept = match_screens(old_monitors, monitors);

  // Marks the old screens that were moved from. The loop that ends interactions must skip them, as
  // their contents now live in screens_.
  std::vector<bool> taken(old.size(), false);
  const PresentTarget target = present_target_from(parts_.environment->text(kPresentVariable));
  const std::uint64_t seed = unix_time<std::chrono::seconds>();
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (kept[i]) {
      taken[*kept[i]] = true;
      screens_.push_back(std::move(old[*kept[i]]));
      continue;
    }
    Screen fresh = make_screen(monitors[i], scene_, seed, *parts_.prefs, target);
    fresh.simulation.ring_attached = ring_ != nullptr;
    screens_.push_back(std::move(fresh));
  }

  FrameContext context = frame_context();
  // A dropped screen may still hold a press or an open ring; that has to end while the screen
  // exists, so this runs before old is cleared.
  for (std::size_t i = 0; i < old.size(); ++i) {
    if (!taken[i]) end_interaction(old[i], context);
  }
  // The map holds plates weakly. Destroying the dropped screens first releases their plates, so an
  // entry counts as live below only if a kept screen or another owner still holds it.
  old.clear();

  // needs runs parallel to screens_: the plan's indices and the position found for a started key
  // are used for both.
  std::vector<ScreenNeed> needs;
  for (const Screen& s : screens_) needs.push_back({screen_plate_key(s, scene_.id), s.plate != nullptr});
  std::set<std::string> live;
  for (const auto& [key, plate] : plates_) {
    if (!plate.expired()) live.insert(key);
  }
  std::vector<std::string> pending;
  for (const PendingBake& bake : pending_bakes_) pending.push_back(bake.plate_key);
  const BakePlan plan = plan_bakes(needs, live, pending);

  for (std::size_t i : plan.from_map) {
    screens_[i].plate = plates_[needs[i].plate_key].lock();
    reveal(screens_[i], context);
  }
  // Several screens may share a key; the bake takes its plate spec from the first of them, and
  // take_plate later hands the result to all that wait for it.
  for (const std::string& key : plan.start) {
    auto screen = std::ranges::find(needs, key, &ScreenNeed::plate_key);
    start_bake(screens_[static_cast<std::size_t>(screen - needs.begin())], key);
  }
  for (const std::string& key : plan.cancel) {
    auto bake = std::ranges::find(pending_bakes_, key, &PendingBake::plate_key);
    if (bake == pending_bakes_.end()) continue;
    // The flag is shared with the job, so it reaches a worker already baking. The entry goes at
    // once, and a late result then belongs to an unknown job.
    bake->cancel->store(true);
    pending_bakes_.erase(bake);
  }
  std::erase_if(plates_, [](const auto& entry) { return entry.second.expired(); });
  evaluate_coverage();
  queue(request::Refresh{});
}

// Queues one bake and records it as pending, whether or not a worker could be started.
void HostController::start_bake(const Screen& screen, const std::string& key) {
  grazeling_render::BakeJob job;
  job.label = key;
  job.preset = scene_;
  job.gpu = parts_.gpu;
  job.cancel = std::make_shared<std::atomic<bool>>(false);
  job.progress = std::make_shared<std::atomic<std::uint32_t>>(grazeling_render::kNoBakeProgress);
  job.id = ++job_counter_;
  job.plate_spec = screen.plate_spec;
  // Copies the id and the shared cancel and progress handles before the job can be moved into a
  // new channel; they are the controller's link to the running bake.
  PendingBake pending{job.id, key, job.cancel, job.progress};
  // One worker serves every screen; when it has ended (or never ran) its channel is closed,
  // and a new channel gets a new worker.
  if (!bake_channel_ || !bake_channel_->send(job)) {
    // The job is in the new channel before the worker starts, so the worker finds it on its first
    // read.
    auto channel = std::make_shared<grazeling_render::BakeJobChannel>();
    channel->send(std::move(job));
    if (parts_.platform->start_bake_worker(channel)) {
      bake_channel_ = std::move(channel);
    } else {
      grazeling_core::log::error(kLogTarget, "meadow {}: the bake thread could not be started", key);
      // With no channel kept, the next job makes a new channel and tries the worker again.
      bake_channel_.reset();
    }
  }
  pending_bakes_.push_back(std::move(pending));
}

// Expects a successful result, since the plate is dereferenced unchecked. The map entry is weak:
// the screens that take the plate below keep it alive.
void HostController::take_plate(const message::BakeDone& done) {
  const std::shared_ptr<const grazeling_render::BakedPlate>& plate = *done.plate;
  plates_[done.plate_key] = plate;
  FrameContext context = frame_context();
  for (Screen& screen : screens_) {
    // The key is built from the present scene, so a plate baked for a scene that has since changed
    // fits no screen here.
    if (screen.plate || screen_plate_key(screen, scene_.id) != done.plate_key) continue;
    screen.plate = plate;
    reveal(screen, context);
  }
}

// Takes the screen off a lost desktop. The plate stays, so reattach_screen can reveal it again
// without a bake.
void HostController::cut_loose(Screen& screen, FrameContext& context) {
  end_interaction(screen, context);
  drop_proxy(screen);
  screen.surface.reset();
  screen.revealed = false;
  screen.fade_until.reset();
  screen.surface_retry_at = 0.0;
}

// A surviving window is put back into its place in the desktop. A revealed screen whose window is
// gone loses its surface state first, and then any screen with a plate is revealed; without a
// plate it waits for take_plate.
void HostController::reattach_screen(Screen& screen, FrameContext& context) {
  ScreenSystem& system = *context.system;
  const bool has_window = screen.surface && system.is_window(screen.surface->window.get());
  if (context.attachment != nullptr && has_window) {
    place_in_desktop(*context.tree, screen.surface->window.get(), *context.attachment, screen.surface->rect,
                     screen.surface->shown);
  }
  if (screen.revealed && has_window) return;
  if (screen.revealed) {
    screen.surface.reset();
    screen.revealed = false;
    screen.fade_until.reset();
    screen.surface_retry_at = 0.0;
  }
  if (screen.plate) reveal(screen, context);
}

void HostController::drop_screens() {
  FrameContext context = frame_context();
  for (Screen& screen : screens_) end_interaction(screen, context);
  screens_.clear();
}

// Replaces each meadow but keeps the screen, its plate and its surface. The proxy and any press
// belong to the old meadow, so they end before it is overwritten.
void HostController::reset_scenes() {
  FrameContext context = frame_context();
  const std::uint64_t seed = unix_time<std::chrono::milliseconds>();
  for (Screen& screen : screens_) {
    hide_proxy(screen, *context.system);
    end_interaction(screen, context);
    screen.simulation =
        grazeling_core::simulation::new_simulation(screen.logical_width, screen.logical_height, scene_, seed);
    // The new simulation knows nothing of the ring window or the saved guests, so both are given
    // to it again.
    screen.simulation.ring_attached = ring_ != nullptr;
    std::vector<grazeling_core::Vec2> points;
    for (const settings::Point& p : parts_.prefs->files(screen.logical_width, screen.logical_height)) {
      points.push_back({p.x, p.y});
    }
    grazeling_core::simulation::add_guests(screen.simulation, points);
    screen.roster_seen.reset();
  }
}

// Routes the proxy window's mouse events to the screen that owns the window. An event type without
// a window member yields null and matches no screen.
void HostController::proxy_event(const HostEvent& event, double now) {
  const WindowHandle window = std::visit(
      [](const auto& e) -> WindowHandle {
        if constexpr (requires { e.window; }) {
          return e.window;
        } else {
          return nullptr;
        }
      },
      event);
  auto screen = std::ranges::find_if(screens_, [&](const Screen& s) {
    return window != nullptr && s.proxy.state != ProxyState::Absent && s.proxy.window.get() == window;
  });
  if (screen == screens_.end()) return;
  FrameContext context = frame_context();
  if (const auto* down = std::get_if<event::GrabDown>(&event)) {
    press_down(*screen, context, down->point, now);
  } else if (const auto* move = std::get_if<event::GrabMove>(&event)) {
    // Captured moves belong to a held press; the others only move the hover.
    if (move->captured) {
      press_move(*screen, move->point, now);
    } else {
      update_hover(*screen, context, move->point.x, move->point.y, now);
    }
  } else if (const auto* up = std::get_if<event::GrabUp>(&event)) {
    press_up(*screen, context, up->point, now);
  } else if (std::holds_alternative<event::GrabLost>(event)) {
    end_interaction(*screen, context);
  } else if (std::holds_alternative<event::GrabRightClick>(event)) {
    // The desktop below gets the clicks for a while.
    screen->proxy.pass_through_until = now + kPassThroughS;
    hide_proxy(*screen, *context.system);
  }
}

// Looks among the surfaces first, then among the proxies; a window that belongs to neither changes
// nothing.
void HostController::window_destroyed(WindowHandle window, double now) {
  bool matched = false;
  auto meadow = std::ranges::find_if(
      screens_, [&](const Screen& s) { return s.surface && s.surface->window.get() == window; });
  if (meadow != screens_.end()) {
    // The next frame makes a new window.
    meadow->surface.reset();
    matched = true;
  } else {
    auto proxy = std::ranges::find_if(screens_, [&](const Screen& s) { return s.proxy.window.get() == window; });
    if (proxy != screens_.end()) {
      drop_proxy(*proxy);
      matched = true;
    }
  }
  if (matched && started_) {
    // The earlier time wins. With now at 100, a retry due at 100.2 stays, while one due at 103 or
    // none at all becomes 100.5.
    deadlines_.attach_retry = std::min(deadlines_.attach_retry.value_or(now + kAttachSoonS), now + kAttachSoonS);
  }
}

}  // namespace grazeling::win::host
