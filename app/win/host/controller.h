#pragma once
// The desktop host's one object on the UI thread: it holds the host's state and dispatches the
// events, worker messages and timed duties that reach it through its pump. What touches the
// system (timer, hooks, registrations, the icon scan's thread, the GPU set-up) goes through a
// HostPlatform, so the pump's decisions are tested without windows.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/env.h"
#include "app/settings/prefs_store.h"
#include "app/win/host/coverage.h"
#include "app/win/host/desktop.h"
#include "app/win/host/desktop_press.h"
#include "app/win/host/events.h"
#include "app/win/host/frame_timing.h"
#include "app/win/host/host_status.h"
#include "app/win/host/icon_schedule.h"
#include "app/win/host/power_session.h"
#include "app/win/host/ring_window.h"
#include "app/win/host/screen_host.h"
#include "app/win/host/util.h"
#include "core/scene.h"
#include "render/bake_worker.h"
#include "render/gpu_context.h"

namespace grazeling_core::simulation {
struct PlayScene;
}  // namespace grazeling_core::simulation

namespace grazeling::win::host {

// The system side of the controller.
class HostPlatform {
 public:
  virtual ~HostPlatform() = default;
  // Sets the one-shot wake timer to fire at `wake` (seconds of the host clock).
  virtual void set_timer(double wake) = 0;
  virtual void cancel_timer() = 0;
  // The six global WinEvent hooks (replacing earlier ones), and their removal.
  virtual void install_global_hooks() = 0;
  virtual void remove_global_hooks() = 0;
  // Session and power-setting notifications for the listener (replacing earlier ones).
  virtual void register_power_session() = 0;
  virtual void unregister_power_session() = 0;
  // Removes the raw mouse registration; true on success.
  virtual bool remove_raw_mouse() = 0;
  // Starts the thread "grazeling-icons" on the icon view; false when it cannot be started.
  virtual bool start_icon_scan(WindowHandle icon_view, std::uint64_t generation) = 0;
  // A fresh desktop GPU on the listener window, or none.
  virtual std::shared_ptr<grazeling_render::GpuContext> create_gpu() = 0;
  virtual std::optional<ScreenPoint> cursor_position() = 0;
  // The desktop's window tree, for the attachment.
  virtual WindowTree& window_tree() = 0;
  // Three out-of-context hooks on the icon view's process and thread, replacing earlier ones;
  // a null view only removes them.
  virtual void hook_icon_view(WindowHandle list_view) = 0;

  // The resting policy's readings: power, the notification state (none when the query
  // fails) and the top-level windows that cover the desktop.
  virtual PowerReading read_power() = 0;
  virtual std::optional<int> notification_state() = 0;
  virtual std::vector<ScreenRect> covering_windows(std::int32_t min_size) = 0;
  virtual std::uint32_t own_process_id() = 0;
  // The process of a window; 0 when it cannot be told.
  virtual std::uint32_t window_process(WindowHandle window) = 0;
  virtual WindowHandle foreground_window() = 0;
  // The location hook on the foreground application's process, replacing an earlier one;
  // false when it cannot be installed.
  virtual bool hook_foreground(std::uint32_t process_id) = 0;
  virtual void unhook_foreground() = 0;

  // The pointer: the primary button (the right one when swapped), the raw mouse wake-up and
  // the desktop press's probes.
  virtual bool primary_button_down() = 0;
  virtual bool register_raw_mouse() = 0;
  virtual DragDistance drag_distance() = 0;
  virtual bool drag_image_visible() = 0;
  virtual bool desktop_under_point(ScreenPoint point, const DesktopAttachment* attachment) = 0;
  // The monitors, arranged for the screens (primary first).
  virtual std::vector<MonitorInfo> monitors() = 0;
  // The screens' windows and their GPU objects.
  virtual ScreenSystem& screen_system() = 0;
  // Starts the thread "grazeling-bake" on the job channel; false when it cannot be started.
  // The channel is closed when the worker ends, so that the next job starts a new one.
  virtual bool start_bake_worker(std::shared_ptr<grazeling_render::BakeJobChannel> jobs) = 0;
};

// The foreground application's location hook: not installed before Start and after Stop.
struct ForegroundHook {
  bool installed = false;
  std::optional<std::uint32_t> hooked;  // the hooked process
};

// A bake the controller waits for; the worker shares the cancel flag and the progress cell.
struct PendingBake {
  std::uint64_t job_id = 0;
  std::string plate_key;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<std::atomic<std::uint32_t>> progress;
};

// The duty deadlines that Stop clears (with the icon scan's, kept by its schedule), and the
// main window's frame.
struct HostDeadlines {
  std::optional<double> rebuild_due;
  std::optional<double> attach_retry;
  std::optional<double> attach_check;
  std::optional<double> recheck_soon;
  std::optional<double> recheck_settle;
  std::optional<double> recheck_periodic;
  std::optional<double> main_window_due;
};

// The UI's callbacks, one slot per request kind.
using RefreshCallback = std::function<void()>;
using SetMoodCallback = std::function<void(std::uint8_t)>;
using NudgeCallback = std::function<void(const std::string&)>;
using FrameDueCallback = std::function<std::optional<double>(double)>;
using PlayEventsCallback = std::function<void(std::vector<grazeling_core::PlayEvent>)>;

class HostController : public std::enable_shared_from_this<HostController> {
 public:
  struct Parts {
    std::shared_ptr<settings::PrefsStore> prefs;
    std::shared_ptr<grazeling_render::GpuContext> gpu;
    std::shared_ptr<HostPlatform> platform;
    std::shared_ptr<const HostClock> clock;
    HostEventQueue* events = nullptr;      // the UI thread's queue
    WorkerMessageList* messages = nullptr;  // the workers' list
    const env::Environment* environment = &env::system_environment();
  };
  // Steps 10 to 13 of the construction: scene, frame timing, an empty record. The Windows
  // construction (create_host_controller) makes the window, timer and pacer first.
  explicit HostController(Parts parts);
  ~HostController();
  HostController(const HostController&) = delete;
  HostController& operator=(const HostController&) = delete;

  void set_ui_callback(RefreshCallback callback) { refresh_ = std::move(callback); }
  void set_ui_callback(SetMoodCallback callback) { set_mood_ = std::move(callback); }
  void set_ui_callback(NudgeCallback callback) { nudge_ = std::move(callback); }
  void set_ui_callback(FrameDueCallback callback) { frame_due_ = std::move(callback); }
  void set_ui_callback(PlayEventsCallback callback) { play_events_ = std::move(callback); }
  // The process's play scene: every step brings the screens' meadows up to its member names
  // and hands what they made to the interface as one PlayEvents request.
  void set_play_scene(grazeling_core::simulation::PlayScene* scene) { play_scene_ = scene; }

  // Stored in a cell that the next pump moves into the controller, so it may be called while
  // the pump holds the controller.
  void set_ring_window(std::shared_ptr<RingWindow> ring) { pending_ring_ = std::move(ring); }
  const std::shared_ptr<RingWindow>& ring_window() const { return ring_; }

  // At most 8 passes of host_step and the dispatch of their requests; a call from inside a
  // step or a dispatch only asks for another pass.
  void run_pump();
  // The pacer's tick arrived (WM_PACER_TICK); the next step consumes it.
  void note_tick() { tick_seen_ = true; }
  // Shared with the pacer thread: set while a tick message is on its way.
  const std::shared_ptr<std::atomic<bool>>& tick_pending() const { return tick_pending_; }

  HostStatus host_status();
  HostStatus build_host_status() const;

  // The teardown of Stop (nothing when not started).
  void stop_host();

  PowerSessionState& power_session() { return power_; }
  HostPlatform& platform() { return *parts_.platform; }
  bool started() const { return started_; }
  const HostDeadlines& deadlines() const { return deadlines_; }
  const IconScanSchedule& icons() const { return icons_; }
  const std::optional<DesktopAttachment>& attachment() const { return attachment_; }
  std::optional<double> timer_armed() const { return timer_armed_; }
  const grazeling_core::scene::ScenePreset& scene() const { return scene_; }
  const FrameTiming& frame_timing() const { return timing_; }
  std::vector<PendingBake>& pending_bakes() { return pending_bakes_; }
  const ForegroundHook& foreground_hook() const { return foreground_; }
  bool fullscreen_app() const { return fullscreen_app_; }
  bool saver_rates() const { return saver_rates_; }
  bool raw_input_registered() const { return raw_input_registered_; }
  const DesktopPress& desktop_press() const { return press_; }
  std::optional<ScreenPoint> cursor() const { return cursor_; }
  double cursor_moved_at() const { return cursor_moved_at_; }
  const std::vector<Screen>& screens() const { return screens_; }
  std::vector<Screen>& screens() { return screens_; }
  // What each screen's frame and pointer operations are handed in this pump.
  FrameContext frame_context();
  // How many passes the last outermost run_pump made.
  int last_run_passes() const { return last_run_passes_; }

 private:
  void host_step();
  void dispatch();
  void arm_wake_timer(double now);
  void handle_message(HostMessage& message, double now);
  void handle_event(HostEvent& event, double now);
  void handle_command(HostCommand& command, double now);
  void handle_win_event(const event::WinEvent& event, double now);
  void run_duties(double t);
  void rebuild_desktop_gpu();
  void start_host();
  // Desktop host III and IV fill these in; until then the host has no screens or attachment.
  // The screens (controller_screens.cpp).
  void rebuild_screens();
  void start_bake(const Screen& screen, const std::string& key);
  void take_plate(const message::BakeDone& done);
  void reattach_screen(Screen& screen, FrameContext& context);
  void cut_loose(Screen& screen, FrameContext& context);
  // end_interaction on every screen, then every screen is dropped.
  void drop_screens();
  void reset_scenes();
  // The proxy's events, for the screen whose proxy sent it.
  void proxy_event(const HostEvent& event, double now);
  void window_destroyed(WindowHandle window, double now);
  void attach_desktop();
  // The resting policy (controller_coverage.cpp).
  void evaluate_coverage();
  void retarget_foreground_hook(WindowHandle window);
  void set_hooks_installed(bool installed);
  std::vector<CoverageScreen> coverage_screens() const;
  void apply_screen_verdict(std::size_t index, const ScreenVerdict& verdict);
  bool some_screen_drawn() const;
  // The screens' frames (controller_frames.cpp): a screen's next frame time, with the display
  // timing read again when it is stale; drawing the due screens and handing their notes on.
  std::optional<double> next_frame(const Screen& screen, double now);
  void draw_screens(std::span<const std::size_t> due, double t);
  // After the frames: every screen's notes and pressed names become mood and nudge requests
  // (one nudge per name and step), and the meadows' play events one PlayEvents request.
  void hand_on_notes(std::vector<grazeling_core::simulation::OutgoingRequest> notes);
  void exchange_play();
  // The pointer (controller_pointer.cpp).
  void follow_cursor(double t);
  void track_desktop_press(double t);
  void apply_guest_step(const GuestStep& step, double t);
  bool some_screen_busy() const;
  void update_raw_mouse(double t);
  void reset_press(bool log_forgotten_drag);
  template <class Request>
  void queue(Request request) {
    outgoing_.emplace_back(std::in_place_type<Request>, std::move(request));
  }

  Parts parts_;
  grazeling_core::scene::ScenePreset scene_;
  FrameTiming timing_;
  std::optional<double> timer_armed_;
  std::shared_ptr<std::atomic<bool>> tick_pending_ = std::make_shared<std::atomic<bool>>(false);
  bool tick_seen_ = false;
  HostDeadlines deadlines_;
  IconScanSchedule icons_;
  std::vector<ScreenRect> icon_rects_;
  WindowHandle icon_view_ = nullptr;
  bool icon_view_hooked_ = false;
  std::optional<DesktopAttachment> attachment_;
  double retry_delay_ = 0.0;
  bool started_ = false;
  bool raw_input_registered_ = false;
  PowerSessionState power_;
  std::vector<PendingBake> pending_bakes_;
  std::map<std::string, std::weak_ptr<const grazeling_render::BakedPlate>> plates_;
  std::vector<Screen> screens_;
  std::shared_ptr<grazeling_render::BakeJobChannel> bake_channel_;
  std::uint64_t job_counter_ = 0;
  std::shared_ptr<const grazeling_core::Roster> roster_;
  std::uint64_t roster_generation_ = 0;
  double cursor_moved_at_ = 0.0;
  std::optional<ScreenPoint> cursor_;
  bool button_was_down_ = false;
  DesktopPress press_;
  ForegroundHook foreground_;
  bool fullscreen_app_ = false;
  double fullscreen_queried_at_ = -std::numeric_limits<double>::infinity();
  bool saver_rates_ = false;

  std::vector<HostRequest> outgoing_;
  std::vector<HostRequest> dispatch_queue_;
  bool borrowed_ = false;
  bool dispatching_ = false;
  bool pump_again_ = false;
  int last_run_passes_ = 0;

  RefreshCallback refresh_;
  SetMoodCallback set_mood_;
  NudgeCallback nudge_;
  FrameDueCallback frame_due_;
  PlayEventsCallback play_events_;
  grazeling_core::simulation::PlayScene* play_scene_ = nullptr;

  HostStatus status_cache_;
  std::shared_ptr<RingWindow> pending_ring_;
  std::shared_ptr<RingWindow> ring_;
};

}  // namespace grazeling::win::host
