/*
 * Runs the desktop host as repeated passes of a single pump on the UI thread. A pass first takes
 * worker messages and events, then runs the timed duties that are due, draws the due screens and
 * arms one wake timer for the earliest remaining deadline. Work meant for the interface is
 * collected as requests during the step and handed to the callbacks only after it, so a callback
 * does not meet a half-changed state. Two flags, borrowed_ and dispatching_, mark these phases and
 * turn nested pumps into one more pass.
 */
#include "app/win/host/controller.h"

#include <algorithm>
#include <limits>

#include "app/win/host/scene_glue.h"
#include "app/win/host/wake_timer.h"
#include "core/log.h"

namespace grazeling::win::host {
namespace {

constexpr std::string_view kLogTarget = "grazeling::win::host::controller";
// A run makes the first pass and at most this many repeats.
constexpr int kMaxRepeats = 7;
// Deadlines this close count as due.
constexpr double kDueSlackS = 0.0005;
// Screens whose next frame is this close are drawn.
constexpr double kFrameDueSlackS = 0.002;

constexpr std::uint32_t kEventSystemForeground = 0x0003;
constexpr std::uint32_t kRecheckEvents[] = {0x000B, 0x0016, 0x0017, 0x8002,
                                            0x8003, 0x800B, 0x8017, 0x8018};

// Brings a deadline nearer but never pushes it back: 5.15 stays when 5.25 is asked for.
void earlier(std::optional<double>& deadline, double at) {
  deadline = deadline ? std::min(*deadline, at) : at;
}

// Fires once: a deadline that is reached is cleared, so the caller must set it again to repeat.
// With t = 10.0, a deadline of 10.0004 is due and one of 10.001 is not.
bool due(std::optional<double>& deadline, double t) {
  if (!deadline || *deadline > t + kDueSlackS) return false;
  deadline.reset();
  return true;
}

// Takes the callback out of its slot for the call and puts it back afterwards, unless the
// call installed another one.
template <class Callback, class... Args>
auto call_slot(Callback& slot, Args&&... args) {
  // The callback runs from a local, so installing a new one during the call does not destroy the
  // function that is running. The guard's destructor puts it back, so that also happens when the
  // callback throws.
  Callback taken = std::exchange(slot, nullptr);
  struct Restore {
    Callback& slot;
    Callback& taken;
    ~Restore() {
      if (!slot) slot = std::move(taken);
    }
  } restore{slot, taken};
  return taken(std::forward<Args>(args)...);
}

}  // namespace

HostController::HostController(Parts parts) : parts_(std::move(parts)) {
  scene_ = scene_palette(parts_.prefs->theme());
  refresh_timing(timing_, parts_.clock->now());
  status_cache_.scene = scene_;
  status_cache_.gpu = parts_.gpu;
}

HostController::~HostController() {
  stop_host();
  // The bake worker ends once it has answered what is queued.
  if (bake_channel_) bake_channel_->close();
}

// Alternates a step with the dispatch of its requests until no nested call asked for another pass.
// Passes count from 0, so with kMaxRepeats = 7 the eighth ends the loop even if one more was asked
// for.
void HostController::run_pump() {
  for (int pass = 0;; ++pass) {
    // Called from inside a step or from a callback of the dispatch: the running pass asks for
    // one more instead.
    if (borrowed_ || dispatching_) {
      pump_again_ = true;
      return;
    }
    borrowed_ = true;
    if (pending_ring_) {
      ring_ = std::move(pending_ring_);
      for (Screen& screen : screens_) screen.simulation.ring_attached = true;
    }
    host_step();
    // Moved to a queue of its own, so what a callback adds to outgoing_ during the dispatch waits
    // for the next pass.
    std::ranges::move(outgoing_, std::back_inserter(dispatch_queue_));
    outgoing_.clear();
    borrowed_ = false;
    dispatching_ = true;
    dispatch();
    dispatching_ = false;
    bool again = std::exchange(pump_again_, false);
    if (!again || pass >= kMaxRepeats) {
      last_run_passes_ = pass + 1;
      break;
    }
  }
  // Events that arrived after the last take get a fresh wake, so they do not wait for the timer.
  if (!parts_.events->empty()) {
    parts_.events->clear_wake_posted();
    parts_.events->request_wake();
  }
}

void HostController::dispatch() {
  while (!dispatch_queue_.empty()) {
    HostRequest request = std::move(dispatch_queue_.front());
    dispatch_queue_.erase(dispatch_queue_.begin());
    std::visit(
        [&](auto& r) {
          using R = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<R, request::Refresh>) {
            if (refresh_) call_slot(refresh_);
          } else if constexpr (std::is_same_v<R, request::SetMood>) {
            if (set_mood_) call_slot(set_mood_, r.mood);
          } else if constexpr (std::is_same_v<R, request::Nudge>) {
            if (nudge_) call_slot(nudge_, r.member_id);
          } else if constexpr (std::is_same_v<R, request::PlayEvents>) {
            if (play_events_) call_slot(play_events_, std::move(r.events));
          } else if constexpr (std::is_same_v<R, request::FrameDue>) {
            if (!frame_due_) return;
            std::optional<double> next = call_slot(frame_due_, r.now);
            // host_step left the timer alone because this answer was still open. An empty answer
            // leaves the main window without a timed frame. borrowed_ is set so that a pump
            // entered while arming only asks for another pass.
            if (!borrowed_) {
              borrowed_ = true;
              deadlines_.main_window_due = next;
              arm_wake_timer(parts_.clock->now());
              borrowed_ = false;
            }
          }
        },
        request);
  }
}

void HostController::host_step() {
  // The one-shot timer has fired, so the record of it goes too; otherwise decide_wake would
  // compare new deadlines with a timer that no longer runs.
  if (std::exchange(tick_seen_, false)) {
    tick_pending_->store(false);
    timer_armed_.reset();
  }
  double now = parts_.clock->now();
  for (HostMessage& message : parts_.messages->take()) handle_message(message, now);
  for (HostEvent& event : parts_.events->take()) handle_event(event, now);
  // Read again because messages and events can take time, for example a rebuild of the screens,
  // and the duties must judge by the current time.
  double t = parts_.clock->now();
  run_duties(t);
  std::vector<std::size_t> due_screens;
  for (std::size_t i = 0; i < screens_.size(); ++i) {
    std::optional<double> next = next_frame(screens_[i], t);
    if (next && *next <= t + kFrameDueSlackS) due_screens.push_back(i);
  }
  follow_cursor(t);
  track_desktop_press(t);
  draw_screens(due_screens, t);
  exchange_play();
  update_raw_mouse(t);
  // A waiting FrameDue request will set the main window's next deadline, so arming is left until
  // its callback has answered.
  bool frame_due_waiting = std::ranges::any_of(outgoing_, [](const HostRequest& r) {
    return std::holds_alternative<request::FrameDue>(r);
  });
  if (!frame_due_waiting) arm_wake_timer(parts_.clock->now());
}

void HostController::arm_wake_timer(double now) {
  // A stopped host does not run its desktop duties, so their deadlines wake nothing: one
  // that passed would otherwise arm the timer 1 ms ahead on every pump, for ever.
  const std::optional<double> none;
  // The recheck and main window deadlines need no started_ test: run_duties clears them when due
  // on a stopped host as well.
  const std::array<std::optional<double>, 8> all = {
      started_ ? deadlines_.rebuild_due : none,
      started_ ? deadlines_.attach_retry : none,
      started_ ? deadlines_.attach_check : none,
      started_ ? icons_.due_at(some_screen_drawn()) : none,
      deadlines_.recheck_soon,
      deadlines_.recheck_settle,
      deadlines_.recheck_periodic,
      deadlines_.main_window_due};
  std::optional<double> wake = earliest(all);
  if (started_) {
    for (const Screen& screen : screens_) {
      std::optional<double> next = next_frame(screen, now);
      if (next) wake = wake ? std::min(*wake, *next) : *next;
    }
  }
  WakeDecision decision = decide_wake(timer_armed_, wake, now);
  switch (decision.kind) {
    case WakeDecision::Kind::Leave: break;
    case WakeDecision::Kind::Arm:
      timer_armed_ = decision.wake;
      parts_.platform->set_timer(decision.wake);
      break;
    case WakeDecision::Kind::Cancel:
      timer_armed_.reset();
      parts_.platform->cancel_timer();
      break;
  }
}

void HostController::handle_message(HostMessage& message, double now) {
  if (auto* icons = std::get_if<message::IconRects>(&message)) {
    if (!icons_.on_result(icons->generation, !icons->rects.has_value(), now)) return;
    if (icons->rects) icon_rects_ = std::move(*icons->rects);
  } else if (std::holds_alternative<message::BakeProgress>(message)) {
    queue(request::Refresh{});
  } else if (auto* done = std::get_if<message::BakeDone>(&message)) {
    // A job is missing here after a scene change, a stop or a new GPU cleared the list; its late
    // result is dropped, since it belongs to the earlier state.
    auto pending = std::ranges::find(pending_bakes_, done->job_id, &PendingBake::job_id);
    if (pending == pending_bakes_.end()) return;
    pending_bakes_.erase(pending);
    if (!done->plate) {
      if (done->plate.error() != "cancelled") {
        grazeling_core::log::error(kLogTarget, "meadow {}: {}", done->plate_key, done->plate.error());
      }
    } else {
      take_plate(*done);
    }
    queue(request::Refresh{});
  }
}

void HostController::handle_event(HostEvent& event, double now) {
  std::visit(
      [&](auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, event::Command>) {
          handle_command(e.command, now);
        } else if constexpr (std::is_same_v<E, event::WinEvent>) {
          if (started_) handle_win_event(e, now);
        } else if constexpr (std::is_same_v<E, event::RawMouse>) {
          // Raw mouse input serves as a wake-up only: the registration goes with the first message
          // and the position is read from the system. The flag stays set if the removal fails, so
          // the next message tries again.
          if (raw_input_registered_ && parts_.platform->remove_raw_mouse()) {
            raw_input_registered_ = false;
          }
          cursor_moved_at_ = now;
          if (auto position = parts_.platform->cursor_position()) {
            cursor_ = position;
            FrameContext context = frame_context();
            for (Screen& screen : screens_) update_hover(screen, context, position->x, position->y, now);
          }
        } else if constexpr (std::is_same_v<E, event::DisplayChanged>) {
          // Each change pushes the rebuild back, so a burst ends in one rebuild: changes at 10.0
          // and 10.2 give 10.5.
          if (started_) deadlines_.rebuild_due = now + 0.3;
        } else if constexpr (std::is_same_v<E, event::TaskbarCreated>) {
          if (!started_) return;
          grazeling_core::log::info(kLogTarget, "the taskbar was created again: checking the desktop");
          earlier(deadlines_.attach_retry, now + 0.5);
        } else if constexpr (std::is_same_v<E, event::GpuLost>) {
          rebuild_desktop_gpu();
        } else if constexpr (std::is_same_v<E, event::PowerChanged>) {
          evaluate_coverage();
          if (started_ && !power_.suspended) earlier(deadlines_.attach_check, now + 1.0);
        } else if constexpr (std::is_same_v<E, event::WindowDestroyed>) {
          window_destroyed(e.window, now);
        } else if constexpr (std::is_same_v<E, event::RingPointer>) {
          if (e.phase > 3) return;
          FrameContext context = frame_context();
          for (Screen& screen : screens_) {
            if (takes_ring_pointer(screen)) ring_pointer(screen, context, RingPhase{e.phase}, e.point, now);
          }
        } else {
          proxy_event(event, now);
        }
      },
      event);
}

void HostController::handle_win_event(const event::WinEvent& e, double now) {
  if (e.object == kDesktopWindowMarker) {
    icons_.request(now + 0.3);
    return;
  }
  if (e.event == kEventSystemForeground || e.event == kEventSystemDesktopSwitch) {
    if (foreground_.installed && some_screen_drawn()) retarget_foreground_hook(e.window);
    // Minus infinity makes the last query look endlessly old, so the next evaluate_coverage asks
    // for the notification state again.
    fullscreen_queried_at_ = -std::numeric_limits<double>::infinity();
    // One check comes soon and one after things settle. Foreground changes at 5.0 and 5.1 give a
    // soon check at 5.15, which the second cannot delay, and a settle check at 5.7, which it
    // pushed back from 5.6.
    deadlines_.recheck_settle = now + 0.6;
    earlier(deadlines_.recheck_soon, now + 0.15);
    return;
  }
  if (std::ranges::find(kRecheckEvents, e.event) != std::end(kRecheckEvents)) {
    earlier(deadlines_.recheck_soon, now + 0.15);
  }
}

void HostController::handle_command(HostCommand& command, double now) {
  std::visit(
      [&](auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, command::Start>) {
          start_host();
        } else if constexpr (std::is_same_v<C, command::Stop>) {
          stop_host();
        } else if constexpr (std::is_same_v<C, command::PrefsChanged>) {
          evaluate_coverage();
        } else if constexpr (std::is_same_v<C, command::ResetScenes>) {
          reset_scenes();
        } else if constexpr (std::is_same_v<C, command::SetScene>) {
          grazeling_core::scene::ScenePreset preset = scene_palette(c.id);
          if (preset == scene_) return;
          parts_.prefs->set_theme(c.id);
          scene_ = preset;
          drop_screens();
          // The worker shares the flag and can stop early; clearing the list makes handle_message
          // ignore whatever it still sends for these jobs.
          for (PendingBake& bake : pending_bakes_) bake.cancel->store(true);
          pending_bakes_.clear();
          if (started_) rebuild_screens();
          queue(request::Refresh{});
        } else if constexpr (std::is_same_v<C, command::SetView>) {
          roster_ = std::move(c.roster);
          ++roster_generation_;
        } else if constexpr (std::is_same_v<C, command::MainWindowShown>) {
          deadlines_.main_window_due = now;
        }
      },
      command);
}

// The hooks are recorded as installed and the desktop is searched for before the screens are
// built, so that the rebuild finds both in place. A second Start does nothing.
void HostController::start_host() {
  if (started_) return;
  started_ = true;
  parts_.platform->register_power_session();
  parts_.platform->install_global_hooks();
  set_hooks_installed(true);
  attach_desktop();
  rebuild_screens();
}

// The order matters: bakes are cancelled, the GPU finishes its frames, and only then are the
// screens that those frames may use dropped. The wallpaper is repainted once the screens are gone.
// A failed wait is logged and the teardown goes on.
void HostController::stop_host() {
  if (!started_) return;
  started_ = false;
  for (PendingBake& bake : pending_bakes_) bake.cancel->store(true);
  pending_bakes_.clear();
  if (parts_.gpu) {
    if (auto idle = parts_.gpu->queue().wait_idle(); !idle) {
      grazeling_core::log::warn(kLogTarget, "finishing desktop frames: {}", idle.error().message());
    }
  }
  drop_screens();
  if (attachment_) parts_.platform->screen_system().repaint_wallpaper(*attachment_);
  parts_.platform->unregister_power_session();
  parts_.platform->remove_global_hooks();
  set_hooks_installed(false);
  if (raw_input_registered_ && parts_.platform->remove_raw_mouse()) raw_input_registered_ = false;
  reset_press(false);
  // The main window's frames do not depend on the desktop host, so their deadline outlives the
  // reset.
  std::optional<double> main_window = deadlines_.main_window_due;
  deadlines_ = HostDeadlines{};
  deadlines_.main_window_due = main_window;
  icons_.icons_due.reset();
  queue(request::Refresh{});
}

void HostController::run_duties(double t) {
  if (due(deadlines_.main_window_due, t)) queue(request::FrameDue{t});
  if (started_) {
    if (due(deadlines_.rebuild_due, t)) rebuild_screens();
    if (due(deadlines_.attach_retry, t)) attach_desktop();
    // due clears the deadline here, so with nothing drawn the check runs once and then waits until
    // something sets it again.
    if (due(deadlines_.attach_check, t)) {
      // While something is drawn the check keeps its own pace, so that a desktop that went
      // away is noticed within 2 s, whenever the coverage re-checks run.
      if (some_screen_drawn()) deadlines_.attach_check = t + 2.0;
      attach_desktop();
    }
    if (std::optional<double> icons_due = icons_.due_at(some_screen_drawn());
        icons_due && *icons_due <= t + kDueSlackS) {
      // The generation ties the scan's later answer to this request. If the thread cannot start,
      // the schedule must be told, since no answer will come.
      if (auto generation = icons_.start_due(t)) {
        if (!parts_.platform->start_icon_scan(icon_view_, *generation)) icons_.start_failed();
      }
    }
  }
  bool recheck = due(deadlines_.recheck_soon, t);
  // due stands on the left so that it is called even when recheck is already true. Swapped, the
  // short circuit would leave a passed deadline set and cause a second evaluation.
  recheck = due(deadlines_.recheck_settle, t) || recheck;
  recheck = due(deadlines_.recheck_periodic, t) || recheck;
  if (recheck) evaluate_coverage();
}

void HostController::rebuild_desktop_gpu() {
  grazeling_core::log::warn(kLogTarget, "making the GPU device again");
  // The new device is made before anything is given up, so a failure returns with the old state
  // untouched.
  std::shared_ptr<grazeling_render::GpuContext> fresh = parts_.platform->create_gpu();
  if (!fresh) {
    grazeling_core::log::error(kLogTarget, "no GPU device; the wallpaper stays off");
    return;
  }
  drop_screens();
  for (PendingBake& bake : pending_bakes_) bake.cancel->store(true);
  pending_bakes_.clear();
  plates_.clear();
  if (ring_) ring_->reset(fresh);
  parts_.gpu = std::move(fresh);
  if (started_) rebuild_screens();
  queue(request::Refresh{});
}

// Keeps a valid attachment without a new search and just reattaches the screens. Otherwise the
// screens are cut loose first and attached again only if the search found a desktop; if not, a
// retry is scheduled.
void HostController::attach_desktop() {
  const double now = parts_.clock->now();
  WindowTree& tree = parts_.platform->window_tree();
  if (attachment_ && attachment_valid(tree, *attachment_)) {
    FrameContext context = frame_context();
    for (Screen& screen : screens_) reattach_screen(screen, context);
    return;
  }
  std::optional<DesktopAttachment> found = search_desktop(tree).attachment;
  {
    FrameContext context = frame_context();
    for (Screen& screen : screens_) cut_loose(screen, context);
  }
  attachment_ = std::move(found);
  if (!attachment_) {
    // Each failure derives the next delay from the last one, and a success sets it back to zero,
    // so a later loss starts from the beginning.
    retry_delay_ = next_retry_delay(retry_delay_);
    deadlines_.attach_retry = now + retry_delay_;
  } else {
    if (!icon_view_hooked_ || attachment_->list_view != icon_view_) {
      icon_rects_.clear();
      icons_.request(now);
      icon_view_ = attachment_->list_view;
      set_watched_desktop_window(icon_view_);
      parts_.platform->hook_icon_view(icon_view_);
      icon_view_hooked_ = icon_view_ != nullptr;
    }
    icons_.icons_due = now;
    retry_delay_ = 0.0;
    FrameContext context = frame_context();
    for (Screen& screen : screens_) reattach_screen(screen, context);
  }
  queue(request::Refresh{});
}

HostStatus HostController::build_host_status() const {
  HostStatus status;
  std::vector<std::shared_ptr<std::atomic<std::uint32_t>>> cells;
  for (const PendingBake& bake : pending_bakes_) cells.push_back(bake.progress);
  status.bake_progress = lowest_progress(cells);
  status.scene = scene_;
  status.gpu = parts_.gpu;
  status.desktop_attached = attachment_.has_value();
  status.icons_host = attachment_ ? attachment_->icons_host : nullptr;
  auto primary = std::ranges::find_if(screens_, [](const Screen& s) { return s.monitor.primary; });
  if (primary != screens_.end() && primary->plate) {
    status.desktop_scene =
        DesktopScene{scene_, parts_.gpu, primary->plate, primary->logical_width, primary->logical_height};
  }
  status.drawing = std::ranges::any_of(screens_, [](const Screen& s) {
    return s.revealed && !std::holds_alternative<run_state::Stopped>(s.run_state);
  });
  return status;
}

HostStatus HostController::host_status() {
  // During a step the members may be half changed, so a nested caller gets the last finished
  // status.
  if (borrowed_) return status_cache_;
  status_cache_ = build_host_status();
  return status_cache_;
}

}  // namespace grazeling::win::host
