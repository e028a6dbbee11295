#include "app/win/host/controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "app/testing/fake_environment.h"
#include "app/win/host/testing/counting_poster.h"
#include "app/win/host/testing/fake_clock.h"
#include "app/win/host/testing/fake_ring_window.h"
#include "app/win/host/testing/fake_screen_system.h"
#include "app/win/host/testing/fake_window_tree.h"
#include "core/log_capture.h"

namespace grazeling::win::host {

namespace {

using grazeling_core::log::ScopedLogCapture;

class FakePrefs final : public settings::PrefsStore {
 public:
  settings::Quality quality() const override { return settings::Quality::Balanced; }
  bool interactive() const override { return true; }
  bool paused() const override { return false; }
  std::string theme() const override { return theme_; }
  void set_theme(std::string_view id) override {
    theme_ = id;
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
    if (!worker_starts) return false;
    channels.push_back(std::move(jobs));
    return true;
  }
  std::vector<MonitorInfo> monitor_list;
  // Keeps only a reference to the tree below.
  testing::FakeScreenSystem screen_windows{tree};
  int workers_started = 0;
  bool worker_starts = true;
  // The channels the fake workers were started on; a test reads the jobs from them.
  std::vector<std::shared_ptr<grazeling_render::BakeJobChannel>> channels;

  void set_timer(double wake) override { timers.push_back(wake); }
  void cancel_timer() override { ++cancels; }
  void install_global_hooks() override { ++hooks_installed; }
  void remove_global_hooks() override { ++hooks_removed; }
  void register_power_session() override { ++registrations; }
  void unregister_power_session() override { ++unregistrations; }
  bool remove_raw_mouse() override { return true; }
  bool start_icon_scan(WindowHandle, std::uint64_t generation) override {
    scans.push_back(generation);
    return true;
  }
  std::shared_ptr<grazeling_render::GpuContext> create_gpu() override { return nullptr; }
  std::optional<ScreenPoint> cursor_position() override {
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

int listener = 0;

struct Fixture {
  std::shared_ptr<FakePrefs> prefs = std::make_shared<FakePrefs>();
  std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(100.0);
  std::shared_ptr<CountingPoster> poster = std::make_shared<CountingPoster>();
  HostEventQueue events{poster};
  WorkerMessageList messages{poster};
  env::FakeEnvironment environment;
  std::shared_ptr<HostController> controller;
  int refreshes = 0;

  Fixture() {
    forget_present_fallback();
    events.set_listener(&listener);
    messages.set_listener(&listener);
    controller = std::make_shared<HostController>(
        HostController::Parts{prefs, nullptr, platform, clock, &events, &messages, &environment});
    controller->set_ui_callback(RefreshCallback([this] { ++refreshes; }));
  }
  void command(HostCommand c) { events.push(event::Command{std::move(c)}); }
  void pump() { controller->run_pump(); }
};

TEST(HostPump, ANestedRunReturnsAtOnceAndCausesASecondPass) {
  Fixture f;
  int nested_calls = 0;
  f.controller->set_ui_callback(RefreshCallback([&] {
    ++nested_calls;
    if (nested_calls == 1) f.controller->run_pump();
  }));
  f.messages.post(message::BakeProgress{});  // queues one Refresh
  f.pump();
  EXPECT_EQ(nested_calls, 1);
  EXPECT_EQ(f.controller->last_run_passes(), 2);
}

TEST(HostPump, NestingInEveryPassStopsAtEightPassesAndPostsAWakeForWhatIsLeft) {
  Fixture f;
  f.controller->set_ui_callback(RefreshCallback([&] {
    f.events.push(event::GpuLost{});  // keeps the queue busy
    f.messages.post(message::BakeProgress{});
    f.controller->run_pump();
  }));
  f.messages.post(message::BakeProgress{});
  int posts_before = static_cast<int>(f.poster->posted().size());
  f.pump();
  EXPECT_EQ(f.controller->last_run_passes(), 8);
  EXPECT_FALSE(f.events.empty());
  EXPECT_TRUE(f.events.wake_posted());
  EXPECT_GT(static_cast<int>(f.poster->posted().size()), posts_before);
  EXPECT_EQ(f.poster->posted().back().message, WM_HOST_EVENTS);
}

TEST(HostPump, ARingWindowSetDuringAStepIsInstalledByTheNextPump) {
  Fixture f;
  std::shared_ptr<RingWindow> ring = std::make_shared<testing::FakeRingWindow>();
  f.platform->during_step = [&] { f.controller->set_ring_window(ring); };
  f.events.push(event::RawMouse{0});
  f.pump();
  EXPECT_EQ(f.controller->ring_window(), nullptr) << "the cell waits for the next pump";
  f.platform->during_step = nullptr;
  f.pump();
  EXPECT_EQ(f.controller->ring_window(), ring);
}

TEST(HostPump, StartTwiceInstallsTheHooksOnceAndStopWhenStoppedDoesNothing) {
  Fixture f;
  f.command(command::Stop{});
  f.pump();
  EXPECT_EQ(f.refreshes, 0);
  EXPECT_EQ(f.platform->hooks_removed, 0);
  f.command(command::Start{});
  f.command(command::Start{});
  f.pump();
  EXPECT_TRUE(f.controller->started());
  EXPECT_EQ(f.platform->hooks_installed, 1);
  EXPECT_EQ(f.platform->registrations, 1);
  int after_start = f.refreshes;  // the attachment's search reports too
  f.command(command::Stop{});
  f.pump();
  EXPECT_FALSE(f.controller->started());
  EXPECT_EQ(f.platform->hooks_removed, 1);
  EXPECT_EQ(f.platform->unregistrations, 1);
  EXPECT_EQ(f.refreshes, after_start + 1);
}

TEST(HostPump, SetSceneWithTheCurrentSceneDoesNothing) {
  Fixture f;
  f.command(command::SetScene{"golden"});
  f.command(command::SetScene{"day"});  // stands for golden too
  f.pump();
  EXPECT_EQ(f.prefs->themes_set, 0);
  EXPECT_EQ(f.refreshes, 0);
  f.command(command::SetScene{"first-snow"});
  f.pump();
  EXPECT_EQ(f.prefs->theme_, "first-snow");
  EXPECT_EQ(f.controller->scene().id, "first-snow");
  EXPECT_EQ(f.refreshes, 1);
}

TEST(HostPump, DisplayChangesRebuildOnceAfterTheLastSettles) {
  ScopedLogCapture capture;
  Fixture f;
  f.command(command::Start{});
  f.pump();
  auto rebuilds = [&] {
    int n = 0;
    for (const std::string& line : capture.lines()) n += line.find("rebuilding the screens") != std::string::npos;
    return n;
  };
  int at_start = rebuilds();
  for (int i = 0; i < 3; ++i) {
    f.events.push(event::DisplayChanged{});
    f.pump();
    f.clock->advance(0.1);
  }
  // The last change came at 100.2: the rebuild is due at 100.5.
  f.clock->set(100.45);
  f.pump();
  EXPECT_EQ(rebuilds(), at_start);
  f.clock->set(100.5);
  f.pump();
  EXPECT_EQ(rebuilds(), at_start + 1);
  f.clock->set(101.5);
  f.pump();
  EXPECT_EQ(rebuilds(), at_start + 1);
}

TEST(HostPump, RechecksKeepTheEarliestBurstTimeAndSettleAfterTheLastSwitch) {
  Fixture f;
  f.command(command::Start{});
  f.pump();
  int window = 0;
  f.events.push(event::WinEvent{0x800B, 0, 0, &window});  // a move: soon = 100.15
  f.pump();
  f.clock->advance(0.05);
  f.events.push(event::WinEvent{0x0003, 0, 0, &window});  // a switch at 100.05
  f.pump();
  f.clock->advance(0.05);
  f.events.push(event::WinEvent{0x0003, 0, 0, &window});  // a switch at 100.1
  f.pump();
  EXPECT_DOUBLE_EQ(*f.controller->deadlines().recheck_soon, 100.15);
  EXPECT_DOUBLE_EQ(*f.controller->deadlines().recheck_settle, 100.7);
}

TEST(HostPump, WorkerResultsForUnknownJobsAndCancelledBakesStayQuiet) {
  ScopedLogCapture capture;
  Fixture f;
  f.messages.post(message::BakeDone{99, "2560x1440-golden", std::unexpected("lost")});
  f.pump();
  EXPECT_EQ(f.refreshes, 0);
  EXPECT_TRUE(capture.lines().empty());

  auto pending = [](std::uint64_t id) {
    return PendingBake{id, "2560x1440-golden", std::make_shared<std::atomic<bool>>(false),
                       std::make_shared<std::atomic<std::uint32_t>>(kProgressUnknown)};
  };
  f.controller->pending_bakes().push_back(pending(1));
  f.controller->pending_bakes().push_back(pending(2));
  f.messages.post(message::BakeDone{1, "2560x1440-golden", std::unexpected("cancelled")});
  f.messages.post(message::BakeDone{2, "2560x1440-golden", std::unexpected("GPU error during the bake: x")});
  f.pump();
  EXPECT_EQ(f.refreshes, 2);
  EXPECT_TRUE(f.controller->pending_bakes().empty());
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_NE(capture.lines()[0].find(
                "ERROR grazeling::win::host::controller: meadow 2560x1440-golden: GPU error during the bake: x"),
            std::string::npos);
}

TEST(HostPump, IconScansStartWhenDueAndStaleResultsAreDropped) {
  Fixture f;
  f.command(command::Start{});
  f.pump();
  int view = 0;
  f.events.push(event::WinEvent{0x800B, kDesktopWindowMarker, 0, &view});
  f.pump();
  EXPECT_DOUBLE_EQ(*f.controller->icons().icons_due, 100.3);
  f.clock->set(100.3);
  f.pump();
  ASSERT_EQ(f.platform->scans, (std::vector<std::uint64_t>{1}));
  f.messages.post(message::IconRects{0, std::vector<ScreenRect>{}});  // stale
  f.pump();
  EXPECT_TRUE(f.controller->icons().icons_in_flight);
  f.messages.post(message::IconRects{1, std::unexpected("no desktop browser")});
  f.pump();
  EXPECT_FALSE(f.controller->icons().icons_in_flight);
  EXPECT_DOUBLE_EQ(*f.controller->icons().icons_due, 101.3) << "a failed scan is retried 1 s later";
  f.clock->set(101.3);
  f.pump();
  EXPECT_EQ(f.platform->scans, (std::vector<std::uint64_t>{1, 2}));
}

TEST(HostPump, TheTimerIsArmedForTheEarliestDutyAndCancelledWhenNothingIsDue) {
  Fixture f;
  f.command(command::MainWindowShown{});
  int frames = 0;
  f.controller->set_ui_callback(FrameDueCallback([&](double now) -> std::optional<double> {
    ++frames;
    return frames == 1 ? std::optional<double>(now + 0.016) : std::nullopt;
  }));
  f.pump();
  EXPECT_EQ(frames, 1);
  ASSERT_FALSE(f.platform->timers.empty());
  EXPECT_DOUBLE_EQ(f.platform->timers.back(), 100.016);
  f.clock->set(100.016);
  f.controller->note_tick();
  f.pump();
  EXPECT_EQ(frames, 2);
  EXPECT_FALSE(f.controller->timer_armed().has_value());
  EXPECT_FALSE(f.controller->tick_pending()->load());
}


MonitorInfo monitor_at(std::string device, int left, int top, int width, int height, bool primary,
                       std::uint32_t dpi = 96) {
  MonitorInfo m;
  m.device = std::move(device);
  m.monitor = {left, top, left + width, top + height};
  m.work = m.monitor;
  m.dpi = dpi;
  m.primary = primary;
  return m;
}

// Ends the fake worker's channel and hands back what was sent on it.
std::vector<grazeling_render::BakeJob> drain(const std::shared_ptr<grazeling_render::BakeJobChannel>& jobs) {
  jobs->close();
  std::vector<grazeling_render::BakeJob> out;
  while (std::optional<grazeling_render::BakeJob> job = jobs->receive()) out.push_back(std::move(*job));
  return out;
}

void finish_bakes(Fixture& f, const std::shared_ptr<const grazeling_render::BakedPlate>& plate) {
  for (const PendingBake& bake : std::vector<PendingBake>(f.controller->pending_bakes())) {
    f.messages.post(message::BakeDone{bake.job_id, bake.plate_key, plate});
  }
  f.pump();
}

void display_changed(Fixture& f) {
  f.events.push(event::DisplayChanged{});
  f.pump();
  f.clock->advance(0.3);
  f.pump();
}

TEST(HostScreens, MonitorsOfOneSizeAndSceneShareOneBakeAndOnePlate) {
  Fixture f;
  f.platform->monitor_list = {monitor_at("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true),
                              monitor_at("\\\\.\\DISPLAY2", 1920, 0, 1920, 1080, false)};
  f.command(command::Start{});
  f.pump();
  const std::vector<Screen>& screens = f.controller->screens();
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screen_plate_key(screens[0], "golden"), "1920x1080-golden");
  ASSERT_EQ(f.controller->pending_bakes().size(), 1u);
  EXPECT_EQ(f.platform->workers_started, 1);
  EXPECT_EQ(f.controller->host_status().bake_progress, std::nullopt) << "not started yet";

  auto plate = std::make_shared<const grazeling_render::BakedPlate>();
  finish_bakes(f, plate);
  EXPECT_EQ(screens[0].plate, plate);
  EXPECT_EQ(screens[1].plate, plate);
  EXPECT_TRUE(f.controller->pending_bakes().empty());
  ASSERT_TRUE(f.controller->host_status().desktop_scene.has_value());
  EXPECT_EQ(f.controller->host_status().desktop_scene->plate, plate);

  std::vector<grazeling_render::BakeJob> jobs = drain(f.platform->channels[0]);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].label, "1920x1080-golden");
  EXPECT_EQ(jobs[0].plate_spec, (grazeling_render::PlateSpec{1920, 1080, 64, 7}));
  EXPECT_EQ(jobs[0].progress->load(), grazeling_render::kNoBakeProgress);
  EXPECT_FALSE(jobs[0].cancel->load());
  EXPECT_EQ(jobs[0].preset, f.controller->scene());
}

TEST(HostScreens, AnUnchangedMonitorKeepsItsScreenAndAChangedOneGetsAFreshOne) {
  const MonitorInfo first = monitor_at("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true);
  struct Case {
    const char* name;
    MonitorInfo changed;
    bool fresh;
    std::size_t bakes;  // only a new render size needs a new plate
  } cases[] = {
      {"unchanged", first, false, 0},
      {"moved", monitor_at("\\\\.\\DISPLAY1", 10, 0, 1920, 1080, true), true, 0},
      {"resized", monitor_at("\\\\.\\DISPLAY1", 0, 0, 1280, 1024, true), true, 1},
      {"re-scaled", monitor_at("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true, 144), true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.platform->monitor_list = {first};
    f.command(command::Start{});
    f.pump();
    auto plate = std::make_shared<const grazeling_render::BakedPlate>();
    finish_bakes(f, plate);
    f.controller->screens()[0].simulation.scene_time = 42.0;  // marks the meadow

    f.platform->monitor_list = {c.changed, monitor_at("\\\\.\\DISPLAY2", 1920, 0, 1920, 1080, false)};
    display_changed(f);
    const std::vector<Screen>& screens = f.controller->screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].simulation.scene_time == 42.0, !c.fresh);
    EXPECT_EQ(screens[1].plate, plate) << "a live plate of the same key is taken from the map";
    EXPECT_EQ(f.controller->pending_bakes().size(), c.bakes);
    EXPECT_EQ(f.platform->workers_started, 1) << "one worker serves every bake";
  }
}

TEST(HostScreens, AVanishedKeysBakeIsCancelledAndAWorkerThatEndedIsReplaced) {
  ScopedLogCapture logs;
  Fixture f;
  f.platform->monitor_list = {monitor_at("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true),
                              monitor_at("\\\\.\\DISPLAY2", 1920, 0, 1280, 1024, false)};
  f.command(command::Start{});
  f.pump();
  ASSERT_EQ(f.controller->pending_bakes().size(), 2u);
  std::shared_ptr<std::atomic<bool>> second = f.controller->pending_bakes()[1].cancel;
  EXPECT_EQ(f.controller->pending_bakes()[1].plate_key, "1280x1024-golden");

  f.platform->monitor_list.pop_back();
  display_changed(f);
  ASSERT_EQ(f.controller->pending_bakes().size(), 1u);
  EXPECT_TRUE(second->load());
  EXPECT_FALSE(f.controller->pending_bakes()[0].cancel->load());

  // The worker ended: its channel is closed, and the next job gets a new one.
  EXPECT_EQ(drain(f.platform->channels[0]).size(), 2u);
  f.platform->monitor_list.push_back(monitor_at("\\\\.\\DISPLAY3", 1920, 0, 800, 600, false));
  display_changed(f);
  EXPECT_EQ(f.platform->workers_started, 2);
  ASSERT_EQ(f.platform->channels.size(), 2u);
  std::vector<grazeling_render::BakeJob> jobs = drain(f.platform->channels[1]);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].label, "800x600-golden");
  EXPECT_GT(jobs[0].id, f.controller->pending_bakes()[0].job_id);

  // A worker that cannot start leaves the job pending; the next job tries again.
  f.platform->worker_starts = false;
  f.platform->monitor_list.push_back(monitor_at("\\\\.\\DISPLAY4", 2720, 0, 640, 480, false));
  display_changed(f);
  EXPECT_TRUE(logs.contains("meadow 640x480-golden: the bake thread could not be started"));
  EXPECT_EQ(f.controller->pending_bakes().size(), 3u);
  f.platform->worker_starts = true;
  f.platform->monitor_list.push_back(monitor_at("\\\\.\\DISPLAY5", 3360, 0, 320, 200, false));
  display_changed(f);
  EXPECT_EQ(f.platform->workers_started, 4);
  EXPECT_EQ(drain(f.platform->channels[2]).size(), 1u);
}

TEST(HostScreens, GrazelingPresentNamesTheFirstTarget) {
  struct Case {
    std::optional<std::string> value;
    PresentTarget target;
  } cases[] = {{"HWND", PresentTarget::Hwnd}, {"hwnd", PresentTarget::Hwnd},
               {"visual", PresentTarget::Visual}, {std::nullopt, PresentTarget::Visual}};
  for (const Case& c : cases) {
    Fixture f;
    if (c.value) f.environment.set("GRAZELING_PRESENT", *c.value);
    f.platform->monitor_list = {monitor_at("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true)};
    f.command(command::Start{});
    f.pump();
    ASSERT_EQ(f.controller->screens().size(), 1u);
    EXPECT_EQ(f.controller->screens()[0].present_target, c.target) << c.value.value_or("unset");
  }
}

TEST(HostScreens, AFailedVisualTargetIsRememberedForTheScreensOfLaterRebuilds) {
  ScopedLogCapture logs;
  Fixture f;
  FakeTree& tree = f.platform->tree;
  WindowHandle progman = tree.add("Progman");
  tree.add("SysListView32", tree.add("SHELLDLL_DefView", progman));
  tree.add("WorkerW", progman);
  f.platform->monitor_list = {monitor_at("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true)};
  f.command(command::Start{});
  f.pump();
  const auto plate = std::make_shared<const grazeling_render::BakedPlate>();
  finish_bakes(f, plate);
  f.platform->monitor_list.push_back(monitor_at("\\\\.\\DISPLAY2", 1920, 0, 1280, 720, false));
  display_changed(f);
  finish_bakes(f, plate);
  ASSERT_EQ(f.controller->screens().size(), 2u);
  EXPECT_TRUE(f.controller->screens()[1].surface.has_value());
  EXPECT_EQ(f.platform->screen_windows.surfaces_tried,
            (std::vector<PresentTarget>{PresentTarget::Visual, PresentTarget::Hwnd, PresentTarget::Hwnd}))
      << "the new screen goes to the window target at once";
  const auto lines = logs.lines();
  EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& l) {
              return l.find("presenting through Visual failed") != std::string::npos;
            }),
            1);
}

TEST(HostScreens, APlateRevealsTheScreenBehindTheIconsAndARestartMakesANewWindow) {
  ScopedLogCapture logs;
  Fixture f;
  FakeTree& tree = f.platform->tree;
  WindowHandle progman = tree.add("Progman");
  WindowHandle def_view = tree.add("SHELLDLL_DefView", progman);
  tree.add("SysListView32", def_view);
  WindowHandle worker = tree.add("WorkerW", progman);
  f.platform->monitor_list = {monitor_at("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true)};
  f.command(command::Start{});
  f.pump();
  ASSERT_TRUE(f.controller->attachment().has_value());
  const Screen& screen = f.controller->screens()[0];
  EXPECT_FALSE(screen.surface.has_value()) << "no window before the plate";

  finish_bakes(f, std::make_shared<const grazeling_render::BakedPlate>());
  ASSERT_TRUE(screen.surface.has_value());
  EXPECT_TRUE(screen.revealed);
  EXPECT_EQ(screen.present_target, PresentTarget::Hwnd);
  const auto& tried = f.platform->screen_windows.surfaces_tried;
  EXPECT_EQ(tried, (std::vector<PresentTarget>{PresentTarget::Visual, PresentTarget::Hwnd}));
  EXPECT_TRUE(logs.contains("presenting through Visual failed (DirectComposition requires DX12); trying Hwnd"));
  WindowHandle window = screen.surface->window.get();
  EXPECT_EQ(tree.parent_of(window), progman);
  EXPECT_EQ(tree.next_below(def_view), window);
  EXPECT_EQ(tree.next_below(window), worker);

  // A check of a still valid attachment leaves the window alone.
  f.events.push(event::TaskbarCreated{});
  f.pump();
  f.clock->advance(0.5);
  f.pump();
  EXPECT_EQ(screen.surface->window.get(), window);
  EXPECT_EQ(tried.size(), 2u);

  // Explorer restarts: a new window under the new desktop, through the target that worked.
  tree.node(progman).alive = false;
  tree.node(def_view).alive = false;
  WindowHandle progman2 = tree.add("Progman");
  WindowHandle def_view2 = tree.add("SHELLDLL_DefView", progman2);
  tree.add("SysListView32", def_view2);
  f.events.push(event::TaskbarCreated{});
  f.pump();
  f.clock->advance(0.5);
  f.pump();
  ASSERT_TRUE(screen.surface.has_value());
  EXPECT_NE(screen.surface->window.get(), window);
  EXPECT_FALSE(tree.is_window(window)) << "the old window was destroyed";
  EXPECT_EQ(tree.parent_of(screen.surface->window.get()), progman2);
  EXPECT_EQ(tried.size(), 3u);
  EXPECT_EQ(tried.back(), PresentTarget::Hwnd);

  // The desktop goes away for good: the screen is cut loose and waits.
  tree.node(progman2).alive = false;
  f.events.push(event::TaskbarCreated{});
  f.pump();
  f.clock->advance(0.5);
  f.pump();
  EXPECT_FALSE(f.controller->attachment().has_value());
  EXPECT_FALSE(screen.surface.has_value());
  EXPECT_FALSE(screen.revealed);

  f.command(command::Stop{});
  f.pump();
  EXPECT_TRUE(f.controller->screens().empty());
  EXPECT_FALSE(f.controller->host_status().drawing);
}

TEST(HostStatusOfController, TheCacheAnswersDuringAPumpAndStopKeepsTheAttachment) {
  Fixture f;
  auto progress = std::make_shared<std::atomic<std::uint32_t>>(std::bit_cast<std::uint32_t>(0.25f));
  f.controller->pending_bakes().push_back(
      PendingBake{1, "8x8-golden", std::make_shared<std::atomic<bool>>(false), progress});
  EXPECT_EQ(f.controller->host_status().bake_progress, 0.25f);
  progress->store(std::bit_cast<std::uint32_t>(0.5f));
  std::optional<float> inside_step, inside_dispatch;
  f.platform->during_step = [&] { inside_step = f.controller->host_status().bake_progress; };
  f.controller->set_ui_callback(
      RefreshCallback([&] { inside_dispatch = f.controller->host_status().bake_progress; }));
  f.events.push(event::RawMouse{0});
  f.messages.post(message::BakeProgress{});
  f.pump();
  EXPECT_EQ(inside_step, 0.25f) << "while the step holds the controller: the cached snapshot";
  EXPECT_EQ(inside_dispatch, 0.5f) << "the dispatch runs after the step: a fresh one";

  f.command(command::Start{});
  f.pump();
  HostStatus before = f.controller->host_status();
  f.command(command::Stop{});
  f.pump();
  HostStatus after = f.controller->host_status();
  EXPECT_FALSE(after.drawing);
  EXPECT_EQ(after.desktop_attached, before.desktop_attached);
  EXPECT_FALSE(after.bake_progress.has_value()) << "Stop cancels the pending bakes";
  EXPECT_TRUE(progress.use_count() == 1);
}

}  // namespace
}  // namespace grazeling::win::host

namespace grazeling::win::host {
namespace {

TEST(HostAttachment, RetriesWithBackOffFindsTheDesktopAndFollowsARestart) {
  Fixture f;
  f.command(command::Start{});
  f.pump();
  EXPECT_FALSE(f.controller->host_status().desktop_attached) << "no Progman yet";
  EXPECT_DOUBLE_EQ(*f.controller->deadlines().attach_retry, 101.0);
  f.clock->set(101.0);
  f.pump();
  EXPECT_DOUBLE_EQ(*f.controller->deadlines().attach_retry, 103.0) << "then 2 s";

  FakeTree& tree = f.platform->tree;
  WindowHandle progman = tree.add("Progman");
  WindowHandle def_view = tree.add("SHELLDLL_DefView", progman);
  WindowHandle list = tree.add("SysListView32", def_view);
  tree.add("WorkerW", progman);
  f.clock->set(103.0);
  f.pump();
  HostStatus status = f.controller->host_status();
  EXPECT_TRUE(status.desktop_attached);
  EXPECT_EQ(status.icons_host, progman);
  EXPECT_EQ(f.controller->attachment()->layout, DesktopLayout::Raised);
  EXPECT_FALSE(f.controller->deadlines().attach_retry.has_value());
  EXPECT_EQ(f.platform->hooked, (std::vector<WindowHandle>{list}));
  EXPECT_EQ(watched_desktop_window(), list);
  EXPECT_EQ(f.platform->scans.size(), 1u) << "a new icon view is scanned at once";

  // A valid attachment is only checked.
  std::size_t splits = tree.splits.size();
  f.events.push(event::TaskbarCreated{});
  f.pump();
  f.clock->set(103.5);
  f.pump();
  EXPECT_EQ(tree.splits.size(), splits);
  EXPECT_EQ(f.platform->hooked.size(), 1u);

  // Explorer restarts: its windows go, new ones come.
  tree.node(progman).alive = false;
  tree.node(def_view).alive = false;
  WindowHandle progman2 = tree.add("Progman");
  WindowHandle def_view2 = tree.add("SHELLDLL_DefView", progman2);
  WindowHandle list2 = tree.add("SysListView32", def_view2);
  f.events.push(event::TaskbarCreated{});
  f.pump();
  f.clock->set(104.0);
  f.pump();
  EXPECT_EQ(f.controller->host_status().icons_host, progman2);
  EXPECT_EQ(f.platform->hooked, (std::vector<WindowHandle>{list, list2}));

  // Stop keeps the attachment.
  f.command(command::Stop{});
  f.pump();
  EXPECT_TRUE(f.controller->host_status().desktop_attached);
  set_watched_desktop_window(nullptr);
}


TEST(HostCoverage, NothingIsReadBeforeStartAndTheNotificationStateIsCachedForTwoSeconds) {
  Fixture f;
  f.command(command::PrefsChanged{});
  f.pump();
  EXPECT_EQ(f.platform->power_reads, 0) << "not started: the evaluation does nothing";

  f.command(command::Start{});
  f.pump();
  EXPECT_EQ(f.platform->power_reads, 1) << "the start's screen rebuild evaluates";
  EXPECT_EQ(f.platform->notification_queries, 1);
  f.command(command::PrefsChanged{});
  f.pump();
  EXPECT_EQ(f.platform->power_reads, 2);
  f.clock->advance(1.5);
  f.command(command::PrefsChanged{});
  f.pump();
  EXPECT_EQ(f.platform->power_reads, 3);
  EXPECT_EQ(f.platform->notification_queries, 1) << "1.5 s later the cached answer stands";
  f.clock->advance(0.6);
  f.command(command::PrefsChanged{});
  f.pump();
  EXPECT_EQ(f.platform->notification_queries, 2);

  // A foreground switch forces a fresh query at the re-check it schedules.
  f.clock->advance(0.1);
  f.events.push(event::WinEvent{0x0003, 0, 0, nullptr});
  f.pump();
  ASSERT_TRUE(f.controller->deadlines().recheck_soon);
  f.clock->advance(0.7);
  f.pump();
  EXPECT_EQ(f.platform->notification_queries, 3);
  EXPECT_FALSE(f.controller->deadlines().recheck_periodic) << "no screens: no periodic re-check";
  EXPECT_TRUE(f.platform->scan_sizes.empty()) << "no screens: no window scan";
}

TEST(HostCoverage, AFullScreenProgramIsRememberedAndStartAndStopInstallTheHookState) {
  Fixture f;
  EXPECT_FALSE(f.controller->foreground_hook().installed);
  f.platform->notification = 3;
  f.command(command::Start{});
  f.command(command::PrefsChanged{});
  f.pump();
  EXPECT_TRUE(f.controller->fullscreen_app());
  EXPECT_TRUE(f.controller->foreground_hook().installed);
  EXPECT_FALSE(f.controller->foreground_hook().hooked) << "nothing drawn: no foreground hook";
  f.command(command::Stop{});
  f.pump();
  EXPECT_FALSE(f.controller->foreground_hook().installed);
}

TEST(HostCoverage, SaverQualityGivesTheSaverRatesFlag) {
  struct SaverPrefs final : settings::PrefsStore {
    settings::Quality quality() const override { return settings::Quality::Saver; }
    bool interactive() const override { return true; }
    bool paused() const override { return false; }
    std::string theme() const override { return "golden"; }
    void set_theme(std::string_view) override {}
    std::vector<settings::Point> files(float, float) const override { return {}; }
    void set_files(float, float, std::span<const settings::Point>) override {}
  };
  Fixture f;
  f.controller = std::make_shared<HostController>(HostController::Parts{
      std::make_shared<SaverPrefs>(), nullptr, f.platform, f.clock, &f.events, &f.messages});
  f.command(command::Start{});
  f.command(command::PrefsChanged{});
  f.pump();
  EXPECT_TRUE(f.controller->saver_rates());
}

TEST(HostPointer, TheCursorIsFollowedOnEveryStepAndAFailedReadForgetsIt) {
  Fixture f;
  f.pump();
  EXPECT_EQ(f.controller->cursor(), (ScreenPoint{5, 6}));
  EXPECT_EQ(f.controller->cursor_moved_at(), 100.0);
  f.clock->advance(1.0);
  f.pump();
  EXPECT_EQ(f.controller->cursor_moved_at(), 100.0) << "an unmoved cursor keeps its time";
  f.platform->cursor = ScreenPoint{9, 6};
  f.clock->advance(1.0);
  f.pump();
  EXPECT_EQ(f.controller->cursor_moved_at(), 102.0);
  f.platform->cursor.reset();
  f.clock->advance(1.0);
  f.pump();
  EXPECT_FALSE(f.controller->cursor());
  EXPECT_EQ(f.controller->cursor_moved_at(), 103.0);
}

TEST(HostPointer, ADesktopPressIsTrackedUntilRelease) {
  Fixture f;
  f.command(command::Start{});
  f.platform->button_down = true;
  f.pump();
  EXPECT_EQ(f.controller->desktop_press().state, PressState::Pressed);
  f.platform->cursor = ScreenPoint{50, 6};
  f.pump();
  EXPECT_EQ(f.controller->desktop_press().state, PressState::Dragging);
  f.platform->button_down = false;
  f.pump();
  EXPECT_EQ(f.controller->desktop_press().state, PressState::Idle);
}

TEST(HostPointer, APressOffARingsScreenOrBesideTheDesktopClosesItsClickRing) {
  Fixture f;
  f.platform->monitor_list = {monitor_at("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true),
                              monitor_at("\\\\.\\DISPLAY2", 1920, 0, 1920, 1080, false)};
  f.command(command::Start{});
  f.pump();
  std::vector<Screen>& screens = f.controller->screens();
  ASSERT_EQ(screens.size(), 2u);
  const auto open = [&](Screen& screen, bool press_mode) {
    screen.ring.current = ring_layout::DropRing{};
    screen.ring.current->press_mode = press_mode;
  };
  const auto press = [&](ScreenPoint at) {
    f.platform->cursor = at;
    f.platform->button_down = true;
    f.pump();
    f.platform->button_down = false;
    f.pump();
  };

  // On the other screen: the first screen's click ring closes, the second's press ring stays.
  open(screens[0], false);
  open(screens[1], true);
  press({2000, 100});
  EXPECT_FALSE(screens[0].ring.current.has_value());
  EXPECT_EQ(screens[0].ring.leaving.size(), 1u) << "it animates out";
  EXPECT_TRUE(screens[1].ring.current.has_value());

  // On its own screen: over the desktop it stays, over another window it closes.
  open(screens[0], false);
  press({100, 100});
  EXPECT_TRUE(screens[0].ring.current.has_value());
  f.platform->screen_windows.desktop = false;
  press({100, 100});
  EXPECT_FALSE(screens[0].ring.current.has_value());

  // Only the down edge counts: a ring opened while the button is held stays open.
  f.platform->button_down = true;
  f.pump();
  open(screens[0], false);
  f.pump();
  EXPECT_TRUE(screens[0].ring.current.has_value());
}

TEST(HostPointer, NoScreenDrawnRegistersNoRawMouse) {
  Fixture f;
  f.command(command::Start{});
  f.pump();
  f.clock->advance(5.0);
  f.pump();
  EXPECT_EQ(f.platform->raw_registrations, 0);
  EXPECT_FALSE(f.controller->raw_input_registered());
}

TEST(HostCoverage, ACoveringWindowStopsTheScreenAndItsRemovalStartsItWithTheDefaultStep) {
  Fixture f;
  f.platform->monitor_list = {monitor_at("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true, 192)};
  f.command(command::Start{});
  f.pump();
  ASSERT_EQ(f.controller->screens().size(), 1u);
  Screen& screen = f.controller->screens()[0];
  ASSERT_FALSE(f.platform->scan_sizes.empty());
  EXPECT_EQ(f.platform->scan_sizes.back(), 240) << "120 px at the 200 % screen's scale";
  EXPECT_EQ(screen.run_state, (RunState{run_state::Running{30, 60}}));
  EXPECT_EQ(f.controller->deadlines().recheck_periodic, 101.0);

  f.platform->covering = {{0, 0, 1920, 1080}};
  screen.last_step = 100.0;
  const int refreshes = f.refreshes;
  f.command(command::PrefsChanged{});
  f.pump();
  EXPECT_EQ(screen.run_state, (RunState{run_state::Stopped{}}));
  EXPECT_EQ(screen.pace, 0u);
  EXPECT_GT(f.refreshes, refreshes);

  f.platform->covering = {{0, 0, 1920, 540}};
  f.command(command::PrefsChanged{});
  f.pump();
  EXPECT_EQ(screen.run_state, (RunState{run_state::Running{30, 60}}));
  EXPECT_EQ(screen.last_step, 0.0) << "the first frame after resting steps by the default step";
}

TEST(HostPointer, RawMouseRegistersAfterTheRestOverADrawnScreenAndTheNextMoveRemovesIt) {
  Fixture f;
  f.platform->monitor_list = {monitor_at("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true)};
  f.command(command::Start{});
  f.pump();
  ASSERT_EQ(f.controller->screens().size(), 1u);
  f.controller->screens()[0].revealed = true;
  f.clock->advance(0.5);
  f.pump();
  EXPECT_FALSE(f.controller->raw_input_registered()) << "still for only 0.5 s";
  f.clock->advance(0.1);
  f.pump();
  EXPECT_TRUE(f.controller->raw_input_registered());
  EXPECT_EQ(f.platform->raw_registrations, 1);
  f.platform->cursor = ScreenPoint{40, 40};
  f.events.push(event::RawMouse{0});
  f.pump();
  EXPECT_FALSE(f.controller->raw_input_registered()) << "the first movement removes it";
  EXPECT_EQ(f.controller->cursor_moved_at(), 100.6);
}

TEST(HostFrames, ARevealedScreenIsDrawnAtItsPaceAndATimerWaitsForItsNextFrame) {
  Fixture f;
  FakeTree& tree = f.platform->tree;
  WindowHandle progman = tree.add("Progman");
  WindowHandle def_view = tree.add("SHELLDLL_DefView", progman);
  tree.add("SysListView32", def_view);
  f.platform->monitor_list = {monitor_at("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true)};
  f.command(command::Start{});
  f.pump();
  finish_bakes(f, std::make_shared<const grazeling_render::BakedPlate>());
  const Screen& screen = f.controller->screens()[0];
  ASSERT_TRUE(screen.revealed);
  EXPECT_EQ(screen.last_frame, 100.0) << "the reveal draws its first frame at once";
  EXPECT_EQ(screen.last_step, 100.0);
  ASSERT_TRUE(f.controller->timer_armed());
  EXPECT_LE(*f.controller->timer_armed(), 100.0 + 2.0 / 60.0 + 0.001)
      << "the wake timer waits for the next frame at 30 or 60 fps";

  f.clock->advance(0.01);
  f.pump();
  EXPECT_EQ(screen.last_frame, 100.0) << "not due yet";
  f.clock->advance(0.03);
  f.pump();
  EXPECT_EQ(screen.last_frame, 100.04);
  EXPECT_EQ(screen.pace, 60u) << "a meadow that just started moves at the active rate";
}

}  // namespace
}  // namespace grazeling::win::host
