/*
 * Builds a real HostController over fakes and drives it by hand. A test changes fields of the fake
 * platform or clock, queues commands or worker messages, and calls pump(); the effects then show
 * in the platform's counters and lists, in the poster and in refreshes. Window calls end up in one
 * FakeTree, shared by the platform and its screen system. Nothing runs on its own: timers, icon
 * scans and bake workers are only recorded, so the test must supply their results itself.
 */
#pragma once
// For tests: a host controller over fake preferences and a fake platform (monitors, windows,
// timer, hooks and pointer), so that its pump runs real screens and meadows without a system.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/testing/fake_environment.h"
#include "app/win/host/controller.h"
#include "app/win/host/surface.h"
#include "app/win/host/testing/counting_poster.h"
#include "app/win/host/testing/fake_clock.h"
#include "app/win/host/testing/fake_screen_system.h"
#include "app/win/host/testing/fake_window_tree.h"

namespace grazeling::win::host::testing {

class FakePrefs final : public settings::PrefsStore {
 public:
  settings::Quality quality() const override { return settings::Quality::Balanced; }
  bool interactive() const override { return true; }
  bool paused() const override { return false; }
  std::string theme() const override { return theme_; }
  void set_theme(std::string_view id) override {
    theme_ = id;
    // Counts each call, also one that sets the theme already in use.
    ++themes_set;
  }
  std::vector<settings::Point> files(float, float) const override { return {}; }
  void set_files(float, float, std::span<const settings::Point>) override {}

  std::string theme_ = "golden";
  int themes_set = 0;
};

class FakePlatform final : public HostPlatform {
 public:
  // The screens' side: monitors, windows and bake workers.
  std::vector<MonitorInfo> monitors() override { return monitor_list; }
  ScreenSystem& screen_system() override { return screen_windows; }
  bool start_bake_worker(std::shared_ptr<grazeling_render::BakeJobChannel> jobs) override {
    ++workers_started;
    // The attempt is counted above, but a refused start keeps no channel.
    if (!worker_starts) return false;
    channels.push_back(std::move(jobs));
    return true;
  }
  std::vector<MonitorInfo> monitor_list;
  // Keeps only a reference to the tree below.
  FakeScreenSystem screen_windows{tree};
  int workers_started = 0;
  bool worker_starts = true;
  // The channels the fake workers were started on; a test reads the jobs from them.
  std::vector<std::shared_ptr<grazeling_render::BakeJobChannel>> channels;

  // Nothing fires later; to simulate the wake, a test advances the clock and pumps.
  void set_timer(double wake) override { timers.push_back(wake); }
  void cancel_timer() override { ++cancels; }
  void install_global_hooks() override { ++hooks_installed; }
  void remove_global_hooks() override { ++hooks_removed; }
  void register_power_session() override { ++registrations; }
  void unregister_power_session() override { ++unregistrations; }
  bool remove_raw_mouse() override { return true; }
  bool start_icon_scan(WindowHandle, std::uint64_t generation) override {
    // Only the generation is kept, so a test can answer as the current scan or as an outdated one.
    scans.push_back(generation);
    return true;
  }
  std::shared_ptr<grazeling_render::GpuContext> create_gpu() override { return nullptr; }
  std::optional<ScreenPoint> cursor_position() override {
    // The cursor query is the hook point: during_step runs before the position is returned, so a
    // change it makes to cursor is seen by this same query.
    if (during_step) during_step();
    return cursor;
  }

  std::vector<double> timers;
  int cancels = 0, hooks_installed = 0, hooks_removed = 0, registrations = 0,
      unregistrations = 0;
  std::vector<std::uint64_t> scans;
  // Runs inside a step, as UI code reached from a nested message loop would.
  std::function<void()> during_step;

  WindowTree& window_tree() override { return tree; }
  void hook_icon_view(WindowHandle list_view) override { hooked.push_back(list_view); }
  // Declared after screen_windows, which is fine for binding a reference, but the screen system
  // must not use the tree in its constructor.
  FakeTree tree;
  std::vector<WindowHandle> hooked;

  PowerReading read_power() override {
    ++power_reads;
    return power;
  }
  std::optional<int> notification_state() override {
    ++notification_queries;
    return notification;
  }
  std::vector<ScreenRect> covering_windows(std::int32_t min_size) override {
    scan_sizes.push_back(min_size);
    return covering;
  }
  std::uint32_t own_process_id() override { return 7; }
  std::uint32_t window_process(WindowHandle window) override {
    // The handle's own value serves as its process id, cut to 32 bits. A window handle of value 7
    // thus belongs to the host's own process (own_process_id), and one of value 9 to another.
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
  }
  WindowHandle foreground_window() override { return foreground; }
  bool hook_foreground(std::uint32_t process_id) override {
    foreground_hooks.push_back(process_id);
    return hook_works;
  }
  void unhook_foreground() override { ++foreground_unhooks; }
  bool primary_button_down() override { return button_down; }
  bool register_raw_mouse() override {
    ++raw_registrations;
    return true;
  }
  DragDistance drag_distance() override { return {4, 4}; }
  bool drag_image_visible() override { return false; }
  bool desktop_under_point(ScreenPoint, const DesktopAttachment*) override { return true; }

  // Set to nullopt to simulate a pointer position that can't be read.
  std::optional<ScreenPoint> cursor = ScreenPoint{5, 6};
  PowerReading power;
  std::optional<int> notification;
  std::vector<ScreenRect> covering;
  WindowHandle foreground = nullptr;
  bool hook_works = true;
  bool button_down = false;
  int power_reads = 0, notification_queries = 0, foreground_unhooks = 0, raw_registrations = 0;
  std::vector<std::int32_t> scan_sizes;
  std::vector<std::uint32_t> foreground_hooks;
};

// The listener the fixture's queues post to.
inline int host_listener = 0;

// A controller over the fakes, with the UI's refresh counted.
struct HostFixture {
  std::shared_ptr<FakePrefs> prefs = std::make_shared<FakePrefs>();
  std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(100.0);
  std::shared_ptr<CountingPoster> poster = std::make_shared<CountingPoster>();
  // Both queues share one poster, so its counts cover events and worker messages together.
  HostEventQueue events{poster};
  WorkerMessageList messages{poster};
  env::FakeEnvironment environment;
  // Declared after the queues and the environment, to which it is given plain pointers, so the
  // fixture releases its reference before they are destroyed.
  std::shared_ptr<HostController> controller;
  int refreshes = 0;

  HostFixture() {
    // The window-target fallback is remembered for the process: each test starts afresh.
    forget_present_fallback();
    // Only the variable's address is used, as a window handle that is not null.
    events.set_listener(&host_listener);
    messages.set_listener(&host_listener);
    controller = std::make_shared<HostController>(
        HostController::Parts{prefs, nullptr, platform, clock, &events, &messages, &environment});
    // The callback captures this, so the fixture must stay at its address while the controller can
    // call it.
    controller->set_ui_callback(RefreshCallback([this] { ++refreshes; }));
  }
  // Only queues the command; call pump() to have the controller handle it.
  void command(HostCommand c) { events.push(event::Command{std::move(c)}); }
  void pump() { controller->run_pump(); }
};

inline MonitorInfo monitor_at(std::string device, int left, int top, int width, int height, bool primary,
                       std::uint32_t dpi = 96) {
  MonitorInfo m;
  m.device = std::move(device);
  // The rectangle holds edges, not sizes: left 1920 with width 1280 gives right 3200.
  m.monitor = {left, top, left + width, top + height};
  // The work area equals the whole monitor, as if no taskbar took space.
  m.work = m.monitor;
  m.dpi = dpi;
  m.primary = primary;
  return m;
}

// Answers every pending bake with the plate.
inline void finish_bakes(HostFixture& f, const std::shared_ptr<const grazeling_render::BakedPlate>& plate) {
  // Loops over a copy, so it does not depend on the controller's list staying unchanged.
  for (const PendingBake& bake : std::vector<PendingBake>(f.controller->pending_bakes())) {
    // Each answer carries its own job id and key, but all share the same plate.
    f.messages.post(message::BakeDone{bake.job_id, bake.plate_key, plate});
  }
  // One pump after the loop takes the answers as a batch; it runs even when no bake was pending.
  f.pump();
}

}  // namespace grazeling::win::host::testing
