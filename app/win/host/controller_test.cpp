/*
 * Drives a HostController against a fake platform, window tree and clock. Commands, window events
 * and worker messages are queued on the fixture, and a pump makes the controller act on them; the
 * results are read from its deadlines, screens and status and from the fakes' counters. The clock
 * starts at 100.0 and moves when a test moves it, so deadlines are compared with exact times. No
 * real worker runs: bakes and icon scans are answered by the tests, which decide when a result
 * arrives and whether it failed.
 */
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
#include "app/win/host/testing/host_fixture.h"
#include "core/log_capture.h"

namespace grazeling::win::host {

namespace {

using grazeling_core::log::ScopedLogCapture;
using testing::FakePlatform;
using testing::HostFixture;
using testing::finish_bakes;
using testing::monitor_at;

using Fixture = HostFixture;

// The callback runs while the pump dispatches. The inner run_pump must return without dispatching
// again, leaving the outer run to make one more pass.
TEST(HostPump, ANestedRunReturnsAtOnceAndCausesASecondPass) {
  Fixture f;
  int nested_calls = 0;
  f.controller->set_ui_callback(RefreshCallback([&] {
    ++nested_calls;
    // Nests on the first call alone, so the second pass has no reason to ask for a third.
    if (nested_calls == 1) f.controller->run_pump();
  }));
  f.messages.post(message::BakeProgress{});  // queues one Refresh
  f.pump();
  EXPECT_EQ(nested_calls, 1);
  EXPECT_EQ(f.controller->last_run_passes(), 2);
}

// Here every callback queues new work and nests again, so the passes would go on without end. The
// run gives up after 8, leaves the rest in the queue and posts a wake message, which lets the
// thread's other messages have their turn.
TEST(HostPump, NestingInEveryPassStopsAtEightPassesAndPostsAWakeForWhatIsLeft) {
  Fixture f;
  f.controller->set_ui_callback(RefreshCallback([&] {
    f.events.push(event::GpuLost{});  // keeps the queue busy
    f.messages.post(message::BakeProgress{});
    f.controller->run_pump();
  }));
  f.messages.post(message::BakeProgress{});
  // Read after the first message is posted, so that the growth checked below comes from the pump
  // itself.
  int posts_before = static_cast<int>(f.poster->posted().size());
  f.pump();
  EXPECT_EQ(f.controller->last_run_passes(), 8);
  EXPECT_FALSE(f.events.empty());
  EXPECT_TRUE(f.events.wake_posted());
  EXPECT_GT(static_cast<int>(f.poster->posted().size()), posts_before);
  EXPECT_EQ(f.poster->posted().back().message, WM_HOST_EVENTS);
}

// The hook runs in the middle of a step, while the controller is in use. The new ring window is
// therefore parked, and a later pump installs it.
TEST(HostPump, ARingWindowSetDuringAStepIsInstalledByTheNextPump) {
  Fixture f;
  std::shared_ptr<RingWindow> ring = std::make_shared<testing::FakeRingWindow>();
  f.platform->during_step = [&] { f.controller->set_ring_window(ring); };
  f.events.push(event::RawMouse{0});
  f.pump();
  EXPECT_EQ(f.controller->ring_window(), nullptr) << "the cell waits for the next pump";
  // Without the hook the second pump gets no new ring window, so the one it installs can only be
  // the parked one.
  f.platform->during_step = nullptr;
  f.pump();
  EXPECT_EQ(f.controller->ring_window(), ring);
}

// Start and Stop must be idempotent: hooks and registrations are counted by the fake, and a second
// install would leave one behind that a single Stop does not remove.
TEST(HostPump, StartTwiceInstallsTheHooksOnceAndStopWhenStoppedDoesNothing) {
  Fixture f;
  f.command(command::Stop{});
  f.pump();
  EXPECT_EQ(f.refreshes, 0);
  EXPECT_EQ(f.platform->hooks_removed, 0);
  // Both starts wait in the queue and are handled by the same pump.
  f.command(command::Start{});
  f.command(command::Start{});
  f.pump();
  EXPECT_TRUE(f.controller->started());
  EXPECT_EQ(f.platform->hooks_installed, 1);
  EXPECT_EQ(f.platform->registrations, 1);
  // Counting from here leaves the refreshes of the start aside; the stop then adds exactly one.
  int after_start = f.refreshes;  // the attachment's search reports too
  f.command(command::Stop{});
  f.pump();
  EXPECT_FALSE(f.controller->started());
  EXPECT_EQ(f.platform->hooks_removed, 1);
  EXPECT_EQ(f.platform->unregistrations, 1);
  EXPECT_EQ(f.refreshes, after_start + 1);
}

// The comparison is made on the scene an id stands for, not on the text, so an alias of the
// current scene neither writes the preferences nor refreshes. A real change does both once.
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

// Each display change pushes the rebuild back to 0.3 s after itself, so a burst of changes costs a
// single rebuild.
TEST(HostPump, DisplayChangesRebuildOnceAfterTheLastSettles) {
  ScopedLogCapture capture;
  Fixture f;
  f.command(command::Start{});
  f.pump();
  // Counts rebuilds by the debug line that rebuild_screens writes; a change to that text has to be
  // made here too.
  auto rebuilds = [&] {
    int n = 0;
    for (const std::string& line : capture.lines()) n += line.find("rebuilding the screens") != std::string::npos;
    return n;
  };
  // The start has already rebuilt once, so the checks are relative to this count.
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
  // A second later nothing more happens: the deadline was cleared when the rebuild ran.
  f.clock->set(101.5);
  f.pump();
  EXPECT_EQ(rebuilds(), at_start + 1);
}

// Two deadlines with opposite rules. The soon one keeps its first time, so a steady stream of
// events cannot put it off. The settle one is replaced by each switch and lies 0.6 s after the
// last.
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
  // The move at 100.0 set 100.15, and the switches at 100.05 and 100.1 leave it alone.
  EXPECT_DOUBLE_EQ(*f.controller->deadlines().recheck_soon, 100.15);
  // The first switch asked for 100.65; the second replaced that with 100.1 + 0.6.
  EXPECT_DOUBLE_EQ(*f.controller->deadlines().recheck_settle, 100.7);
}

// A result is matched to its pending bake by job id. One without an entry, such as a bake
// cancelled by a rebuild, must neither refresh the interface nor write to the log.
TEST(HostPump, WorkerResultsForUnknownJobsAndCancelledBakesStayQuiet) {
  ScopedLogCapture capture;
  Fixture f;
  f.messages.post(message::BakeDone{99, "2560x1440-golden", std::unexpected("lost")});
  f.pump();
  EXPECT_EQ(f.refreshes, 0);
  EXPECT_TRUE(capture.lines().empty());

  // Both entries share one key on purpose: the id alone tells them apart.
  auto pending = [](std::uint64_t id) {
    return PendingBake{id, "2560x1440-golden", std::make_shared<std::atomic<bool>>(false),
                       std::make_shared<std::atomic<std::uint32_t>>(kProgressUnknown)};
  };
  f.controller->pending_bakes().push_back(pending(1));
  f.controller->pending_bakes().push_back(pending(2));
  f.messages.post(message::BakeDone{1, "2560x1440-golden", std::unexpected("cancelled")});
  f.messages.post(message::BakeDone{2, "2560x1440-golden", std::unexpected("GPU error during the bake: x")});
  f.pump();
  // Both known jobs refresh and leave the list, but the cancelled one writes no line; the single
  // log line comes from the real error.
  EXPECT_EQ(f.refreshes, 2);
  EXPECT_TRUE(f.controller->pending_bakes().empty());
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_NE(capture.lines()[0].find(
                "ERROR grazeling::win::host::controller: meadow 2560x1440-golden: GPU error during the bake: x"),
            std::string::npos);
}

// A scan carries a generation number, and its result counts only if the number still matches. A
// change of the icon view makes a scan due 0.3 s later, which gathers a burst of changes into one
// scan.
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
  // Generation 0 is older than the running scan 1, so the scan must still count as in flight
  // afterwards.
  f.messages.post(message::IconRects{0, std::vector<ScreenRect>{}});  // stale
  f.pump();
  EXPECT_TRUE(f.controller->icons().icons_in_flight);
  f.messages.post(message::IconRects{1, std::unexpected("no desktop browser")});
  f.pump();
  EXPECT_FALSE(f.controller->icons().icons_in_flight);
  EXPECT_DOUBLE_EQ(*f.controller->icons().icons_due, 101.3) << "a failed scan is retried 1 s later";
  // The retry is now due, but this fixture has no screen, so it stays waiting.
  f.clock->set(101.3);
  f.pump();
  EXPECT_EQ(f.platform->scans, (std::vector<std::uint64_t>{1})) << "but not while nothing is drawn";
}

// The host is not started here, so the frame callback's answer is the one thing that can set the
// timer. An empty answer must leave it unarmed, or the thread would wake for nothing.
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
  // Stands for the timer's tick. The pump has to clear the pending flag, which the last check
  // reads.
  f.controller->note_tick();
  f.pump();
  EXPECT_EQ(frames, 2);
  EXPECT_FALSE(f.controller->timer_armed().has_value());
  EXPECT_FALSE(f.controller->tick_pending()->load());
}


// Ends the fake worker's channel and hands back what was sent on it.
std::vector<grazeling_render::BakeJob> drain(const std::shared_ptr<grazeling_render::BakeJobChannel>& jobs) {
  // Closing comes first: receive then hands out what is still queued and ends with an empty result
  // instead of waiting. It also makes the controller's next send on this channel fail, as if the
  // worker had ended.
  jobs->close();
  std::vector<grazeling_render::BakeJob> out;
  while (std::optional<grazeling_render::BakeJob> job = jobs->receive()) out.push_back(std::move(*job));
  return out;
}

// The first pump sets the rebuild's deadline; the second, 0.3 s later, carries it out.
void display_changed(Fixture& f) {
  f.events.push(event::DisplayChanged{});
  f.pump();
  f.clock->advance(0.3);
  f.pump();
}

// The plate key is made of size and scene, so two equal monitors need one job. When it is done,
// both screens must hold the very same plate, not two copies.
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
  // The job's progress still holds the marker for no progress, which the status reports as empty
  // rather than as zero.
  EXPECT_EQ(f.controller->host_status().bake_progress, std::nullopt) << "not started yet";

  auto plate = std::make_shared<const grazeling_render::BakedPlate>();
  finish_bakes(f, plate);
  EXPECT_EQ(screens[0].plate, plate);
  EXPECT_EQ(screens[1].plate, plate);
  EXPECT_TRUE(f.controller->pending_bakes().empty());
  ASSERT_TRUE(f.controller->host_status().desktop_scene.has_value());
  EXPECT_EQ(f.controller->host_status().desktop_scene->plate, plate);

  // Read last, because draining closes the channel.
  std::vector<grazeling_render::BakeJob> jobs = drain(f.platform->channels[0]);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].label, "1920x1080-golden");
  EXPECT_EQ(jobs[0].plate_spec, (grazeling_render::PlateSpec{1920, 1080, 64, 7}));
  EXPECT_EQ(jobs[0].progress->load(), grazeling_render::kNoBakeProgress);
  EXPECT_FALSE(jobs[0].cancel->load());
  EXPECT_EQ(jobs[0].preset, f.controller->scene());
}

// A monitor keeps its screen only if nothing about it changed. A new position or scale makes a
// fresh meadow but leaves the plate key as it was; a new size changes the key too and so needs a
// bake.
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
    // The test's own pointer keeps the plate alive through the rebuild. The map holds it weakly
    // and the old screen is destroyed first, so in the moved case the entry would otherwise have
    // expired and a bake would be pending.
    auto plate = std::make_shared<const grazeling_render::BakedPlate>();
    finish_bakes(f, plate);
    // A fresh simulation does not carry this value, so it shows whether the meadow was moved over
    // or made anew.
    f.controller->screens()[0].simulation.scene_time = 42.0;  // marks the meadow

    f.platform->monitor_list = {c.changed, monitor_at("\\\\.\\DISPLAY2", 1920, 0, 1920, 1080, false)};
    display_changed(f);
    const std::vector<Screen>& screens = f.controller->screens();
    ASSERT_EQ(screens.size(), 2u);
    // Compares two truths: the mark must be there exactly when the case expects the old screen.
    EXPECT_EQ(screens[0].simulation.scene_time == 42.0, !c.fresh);
    EXPECT_EQ(screens[1].plate, plate) << "a live plate of the same key is taken from the map";
    EXPECT_EQ(f.controller->pending_bakes().size(), c.bakes);
    EXPECT_EQ(f.platform->workers_started, 1) << "one worker serves every bake";
  }
}

// Follows the worker's channel through a cancelled bake, a worker that ended and a worker that
// could not start.
TEST(HostScreens, AVanishedKeysBakeIsCancelledAndAWorkerThatEndedIsReplaced) {
  ScopedLogCapture logs;
  Fixture f;
  f.platform->monitor_list = {monitor_at("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true),
                              monitor_at("\\\\.\\DISPLAY2", 1920, 0, 1280, 1024, false)};
  f.command(command::Start{});
  f.pump();
  ASSERT_EQ(f.controller->pending_bakes().size(), 2u);
  // Keeps the flag itself, since the rebuild erases the pending entry that holds it.
  std::shared_ptr<std::atomic<bool>> second = f.controller->pending_bakes()[1].cancel;
  EXPECT_EQ(f.controller->pending_bakes()[1].plate_key, "1280x1024-golden");

  f.platform->monitor_list.pop_back();
  // The second monitor is gone, so its key has no screen left: its flag is set and its entry
  // removed, while the other bake goes on untouched.
  display_changed(f);
  ASSERT_EQ(f.controller->pending_bakes().size(), 1u);
  EXPECT_TRUE(second->load());
  EXPECT_FALSE(f.controller->pending_bakes()[0].cancel->load());

  // The worker ended: its channel is closed, and the next job gets a new one.
  EXPECT_EQ(drain(f.platform->channels[0]).size(), 2u);
  f.platform->monitor_list.push_back(monitor_at("\\\\.\\DISPLAY3", 1920, 0, 800, 600, false));
  display_changed(f);
  // The send on the closed channel failed, so start_bake made a second channel and asked for a
  // second worker.
  EXPECT_EQ(f.platform->workers_started, 2);
  ASSERT_EQ(f.platform->channels.size(), 2u);
  std::vector<grazeling_render::BakeJob> jobs = drain(f.platform->channels[1]);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].label, "800x600-golden");
  // Ids come from a rising counter, and the older pending job was queued earlier.
  EXPECT_GT(jobs[0].id, f.controller->pending_bakes()[0].job_id);

  // A worker that cannot start leaves the job pending; the next job tries again.
  f.platform->worker_starts = false;
  f.platform->monitor_list.push_back(monitor_at("\\\\.\\DISPLAY4", 2720, 0, 640, 480, false));
  display_changed(f);
  EXPECT_TRUE(logs.contains("meadow 640x480-golden: the bake thread could not be started"));
  // The bakes for 1920x1080, 800x600 and 640x480 are all pending; the last one is recorded
  // although no worker took it.
  EXPECT_EQ(f.controller->pending_bakes().size(), 3u);
  f.platform->worker_starts = true;
  f.platform->monitor_list.push_back(monitor_at("\\\\.\\DISPLAY5", 3360, 0, 320, 200, false));
  display_changed(f);
  // The count includes the attempt that failed: the first worker, its replacement, the failed
  // start and this one.
  EXPECT_EQ(f.platform->workers_started, 4);
  EXPECT_EQ(drain(f.platform->channels[2]).size(), 1u);
}

// The variable is read in a rebuild, so it has to be set before the start. Upper and lower case
// are equal, and an unset variable gives the visual target.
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

// The fake refuses the visual target. The first screen falls back to the window target, and a
// screen made by a later rebuild must not go through the same failure again.
TEST(HostScreens, AFailedVisualTargetIsRememberedForTheScreensOfLaterRebuilds) {
  ScopedLogCapture logs;
  Fixture f;
  FakeTree& tree = f.platform->tree;
  // The least the attachment search needs: Progman, the icon view with its list inside, and a
  // WorkerW beside that view.
  WindowHandle progman = tree.add("Progman");
  tree.add("SysListView32", tree.add("SHELLDLL_DefView", progman));
  tree.add("WorkerW", progman);
  f.platform->monitor_list = {monitor_at("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true)};
  f.command(command::Start{});
  f.pump();
  const auto plate = std::make_shared<const grazeling_render::BakedPlate>();
  finish_bakes(f, plate);
  f.platform->monitor_list.push_back(monitor_at("\\\\.\\DISPLAY2", 1920, 0, 1280, 720, false));
  // The second monitor has another size and so needs its own bake, which is finished below before
  // its surface is looked at.
  display_changed(f);
  finish_bakes(f, plate);
  ASSERT_EQ(f.controller->screens().size(), 2u);
  EXPECT_TRUE(f.controller->screens()[1].surface.has_value());
  EXPECT_EQ(f.platform->screen_windows.surfaces_tried,
            (std::vector<PresentTarget>{PresentTarget::Visual, PresentTarget::Hwnd, PresentTarget::Hwnd}))
      << "the new screen goes to the window target at once";
  // One line in total: the second screen did not even try the visual target.
  const auto lines = logs.lines();
  EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& l) {
              return l.find("presenting through Visual failed") != std::string::npos;
            }),
            1);
}

// Goes through a screen's life on the desktop: waiting for its plate, revealed, left alone by a
// check, moved to a restarted desktop, cut loose and dropped.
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
  // Refers into the controller's vector. That holds as long as no rebuild happens, and the
  // reference must not be read after the Stop at the end.
  const Screen& screen = f.controller->screens()[0];
  EXPECT_FALSE(screen.surface.has_value()) << "no window before the plate";

  finish_bakes(f, std::make_shared<const grazeling_render::BakedPlate>());
  ASSERT_TRUE(screen.surface.has_value());
  EXPECT_TRUE(screen.revealed);
  EXPECT_EQ(screen.present_target, PresentTarget::Hwnd);
  // A reference to the fake's own list, so later checks see surfaces made after this point.
  const auto& tried = f.platform->screen_windows.surfaces_tried;
  EXPECT_EQ(tried, (std::vector<PresentTarget>{PresentTarget::Visual, PresentTarget::Hwnd}));
  EXPECT_TRUE(logs.contains("presenting through Visual failed (DirectComposition requires DX12); trying Hwnd"));
  WindowHandle window = screen.surface->window.get();
  // The window is a child of Progman and sits in the stacking order directly below the icon view
  // and above the WorkerW: the icons stay visible on top of the meadow.
  EXPECT_EQ(tree.parent_of(window), progman);
  EXPECT_EQ(tree.next_below(def_view), window);
  EXPECT_EQ(tree.next_below(window), worker);

  // A check of a still valid attachment leaves the window alone.
  f.events.push(event::TaskbarCreated{});
  f.pump();
  // The check follows half a second after the taskbar's message.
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
  // One more surface, not two: the screen kept the target that had worked and skipped the failing
  // one.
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

// The status can be asked for while the controller is busy. It then answers from the last
// snapshot, and outside a step it is computed anew.
TEST(HostStatusOfController, TheCacheAnswersDuringAPumpAndStopKeepsTheAttachment) {
  Fixture f;
  // The progress is a float stored as its bits in an atomic integer, hence the casts.
  auto progress = std::make_shared<std::atomic<std::uint32_t>>(std::bit_cast<std::uint32_t>(0.25f));
  f.controller->pending_bakes().push_back(
      PendingBake{1, "8x8-golden", std::make_shared<std::atomic<bool>>(false), progress});
  // This call also leaves 0.25 as the last snapshot, which the hook inside the step reads after
  // the live value has moved on to 0.5.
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
  // The test holds the last reference, so the controller has let go of its pending bake entirely.
  EXPECT_TRUE(progress.use_count() == 1);
}

}  // namespace
}  // namespace grazeling::win::host

namespace grazeling::win::host {
namespace {

// Without a desktop the search is repeated with growing pauses, 1 s and then 2 s. Once found, the
// desktop is only checked until its windows disappear.
TEST(HostAttachment, RetriesWithBackOffFindsTheDesktopAndFollowsARestart) {
  Fixture f;
  f.command(command::Start{});
  f.pump();
  EXPECT_FALSE(f.controller->host_status().desktop_attached) << "no Progman yet";
  EXPECT_DOUBLE_EQ(*f.controller->deadlines().attach_retry, 101.0);
  f.clock->set(101.0);
  f.pump();
  EXPECT_DOUBLE_EQ(*f.controller->deadlines().attach_retry, 103.0) << "then 2 s";

  // The desktop appears between two attempts; nothing announces it, so the retry due at 103.0 has
  // to find it.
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
  // The list view is also published outside the controller, where the test has to clear it again
  // at the end.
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
  // Both list views, in this order: the hook was set once for each desktop and not again by the
  // check in between.
  EXPECT_EQ(f.platform->hooked, (std::vector<WindowHandle>{list, list2}));

  // Stop keeps the attachment.
  f.command(command::Stop{});
  f.pump();
  EXPECT_TRUE(f.controller->host_status().desktop_attached);
  // The watched window is shared beyond this fixture; clearing it keeps a fake handle from staying
  // behind.
  set_watched_desktop_window(nullptr);
}


// Power is read at every evaluation, while the notification state is asked again only after two
// seconds. Changed preferences serve here as a simple way to cause an evaluation.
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
  // Now 2.1 s have passed since the first query, so the cached answer is too old.
  EXPECT_EQ(f.platform->notification_queries, 2);

  // A foreground switch forces a fresh query at the re-check it schedules.
  f.clock->advance(0.1);
  f.events.push(event::WinEvent{0x0003, 0, 0, nullptr});
  f.pump();
  ASSERT_TRUE(f.controller->deadlines().recheck_soon);
  // From 102.2 to 102.9, which passes both re-checks the switch has set.
  f.clock->advance(0.7);
  f.pump();
  // The last query was 0.8 s ago and would still be valid; the switch made the controller drop it.
  EXPECT_EQ(f.platform->notification_queries, 3);
  EXPECT_FALSE(f.controller->deadlines().recheck_periodic) << "no screens: no periodic re-check";
  EXPECT_TRUE(f.platform->scan_sizes.empty()) << "no screens: no window scan";
}

// The controller keeps the notification answer as a flag for a full-screen program. The hook's
// state has two parts: installed follows start and stop, while hooked also needs a drawn screen.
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

// The quality setting reaches the controller as a flag that frame_context hands on to the frames.
TEST(HostCoverage, SaverQualityGivesTheSaverRatesFlag) {
  // The fixture's own preferences are not used, so the quality can be fixed without changing what
  // other tests see.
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
  // Replaces the fixture's controller but keeps its platform, clock and queues, so commands and
  // pumps go on working as before.
  f.controller = std::make_shared<HostController>(HostController::Parts{
      std::make_shared<SaverPrefs>(), nullptr, f.platform, f.clock, &f.events, &f.messages});
  f.command(command::Start{});
  f.command(command::PrefsChanged{});
  f.pump();
  EXPECT_TRUE(f.controller->saver_rates());
}

// The time of the last movement decides about the raw mouse registration, so it must change on
// real movement alone. Losing the cursor counts as one too.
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
  // The platform can no longer tell the position. The old one is forgotten rather than kept, as a
  // press must not start from a stale place.
  f.platform->cursor.reset();
  f.clock->advance(1.0);
  f.pump();
  EXPECT_FALSE(f.controller->cursor());
  EXPECT_EQ(f.controller->cursor_moved_at(), 103.0);
}

// The press state moves with the button and the distance: held still it is pressed, 45 pixels to
// the side it is a drag, and released it is idle again. No monitor is needed for this.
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

// Rings are put into the screens directly, and presses come from the fake cursor and button. A
// ring opened by a click closes on a press elsewhere; one in press mode waits for its own release.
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
  // The release gets a pump of its own. Without it the next press would not be a change from up to
  // down and would be ignored.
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
  // This point lies on the second monitor, which starts at 1920.
  press({2000, 100});
  EXPECT_FALSE(screens[0].ring.current.has_value());
  EXPECT_EQ(screens[0].ring.leaving.size(), 1u) << "it animates out";
  EXPECT_TRUE(screens[1].ring.current.has_value());

  // On its own screen: over the desktop it stays, over another window it closes.
  open(screens[0], false);
  press({100, 100});
  EXPECT_TRUE(screens[0].ring.current.has_value());
  // From here on the fake says that another window covers the point, so the same place on the same
  // screen now closes the ring.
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

// The cursor rests for 5 s, far longer than needed, so the missing screen is the only thing that
// holds the registration back.
TEST(HostPointer, NoScreenDrawnRegistersNoRawMouse) {
  Fixture f;
  f.command(command::Start{});
  f.pump();
  f.clock->advance(5.0);
  f.pump();
  EXPECT_EQ(f.platform->raw_registrations, 0);
  EXPECT_FALSE(f.controller->raw_input_registered());
}

// A window over the whole monitor stops the screen, and one over half of it does not. The state is
// evaluated whenever preferences change, which the test uses to apply each new set of windows.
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
  // One second after the start's evaluation.
  EXPECT_EQ(f.controller->deadlines().recheck_periodic, 101.0);

  f.platform->covering = {{0, 0, 1920, 1080}};
  // A value other than zero, so that the zero at the end shows a reset and not a field that was
  // never set.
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
  // With the old time kept, the first step after a long rest would cover the whole pause at once.
  EXPECT_EQ(screen.last_step, 0.0) << "the first frame after resting steps by the default step";
}

// Raw mouse input serves to wake the host while the cursor rests. It is registered after 0.6 s
// without movement and removed by the first move, since a moving mouse would otherwise send a
// flood of messages.
TEST(HostPointer, RawMouseRegistersAfterTheRestOverADrawnScreenAndTheNextMoveRemovesIt) {
  Fixture f;
  f.platform->monitor_list = {monitor_at("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true)};
  f.command(command::Start{});
  f.pump();
  ASSERT_EQ(f.controller->screens().size(), 1u);
  // Set by hand, because no plate or desktop is set up here; this flag makes the screen count as
  // drawn.
  f.controller->screens()[0].revealed = true;
  f.clock->advance(0.5);
  f.pump();
  EXPECT_FALSE(f.controller->raw_input_registered()) << "still for only 0.5 s";
  // Now at 100.6, which is 0.6 s after the cursor was first seen.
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

// Frames follow the schedule and not the pumps: a pump that comes early must leave the screen as
// it is.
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
  // The bound is one frame at 30 per second plus a millisecond, about 100.034, so it holds for
  // both rates.
  EXPECT_LE(*f.controller->timer_armed(), 100.0 + 2.0 / 60.0 + 0.001)
      << "the wake timer waits for the next frame at 30 or 60 fps";

  f.clock->advance(0.01);
  f.pump();
  EXPECT_EQ(screen.last_frame, 100.0) << "not due yet";
  // At 100.04 the next frame is due at either rate, and it is stamped with the pump's time rather
  // than with the time it was due.
  f.clock->advance(0.03);
  f.pump();
  EXPECT_EQ(screen.last_frame, 100.04);
  EXPECT_EQ(screen.pace, 60u) << "a meadow that just started moves at the active rate";
}

// Fires the wake timer as the pacer would: the clock moves to the armed time and the tick
// runs the pump. False when the timer is not armed.
bool fire_wake_timer(Fixture& f) {
  // Read before the clock moves, as the pump arms the timer anew.
  std::optional<double> armed = f.controller->timer_armed();
  if (!armed) return false;
  f.clock->set(*armed);
  f.controller->note_tick();
  f.pump();
  return true;
}

// A started host on a desktop with one monitor, its plate baked and the screen revealed.
// Gives the desktop's Progman and DefView.
std::pair<WindowHandle, WindowHandle> revealed_desktop(Fixture& f) {
  FakeTree& tree = f.platform->tree;
  WindowHandle progman = tree.add("Progman");
  WindowHandle def_view = tree.add("SHELLDLL_DefView", progman);
  tree.add("SysListView32", def_view);
  f.platform->monitor_list = {monitor_at("\\\\.\\DISPLAY1", 0, 0, 1920, 1080, true)};
  f.command(command::Start{});
  f.pump();
  finish_bakes(f, std::make_shared<const grazeling_render::BakedPlate>());
  // Finding the desktop has started an icon scan. Answering it here leaves none in flight, so the
  // tests that follow begin with one finished scan and count on from there.
  f.messages.post(message::IconRects{f.controller->icons().icons_generation, std::vector<ScreenRect>{}});
  f.pump();
  return {progman, def_view};
}

// Guards the cost of resting. With the screen stopped, the one timer left is the coverage
// re-check, and it goes away as well when no window change could start the screen again.
TEST(HostResting, EveryScreenStoppedWakesOnlyForTheCoverageRecheckAtItsPeriod) {
  struct Case {
    const char* name;
    bool fullscreen;     // a full-screen program runs
    bool display_off;
    bool stop_host;      // the host itself is stopped
    // With a full-screen program the period is 2.1 s, just past the two seconds for which the
    // notification answer is cached, so each re-check can get a new one.
    std::optional<double> period;  // of the one timer left
  };
  const Case cases[] = {
      {"covered", false, false, false, 1.0},
      {"a full-screen program", true, false, false, 2.1},
      {"the display off", false, true, false, std::nullopt},
      {"the host stopped", false, false, true, std::nullopt},
  };
  constexpr double kRestS = 30.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    revealed_desktop(f);
    ASSERT_TRUE(f.controller->screens()[0].revealed);
    f.platform->covering = {{0, 0, 1920, 1080}};
    f.platform->notification = c.fullscreen ? std::optional<int>(3) : std::nullopt;
    // The flag is written straight into the session; the event then makes the controller evaluate
    // it.
    f.controller->power_session().display_off = c.display_off;
    f.events.push(event::PowerChanged{});
    if (c.stop_host) f.command(command::Stop{});
    f.pump();
    if (!c.stop_host) {
      ASSERT_EQ(f.controller->screens()[0].run_state, (RunState{run_state::Stopped{}}));
    }
    // The attachment check scheduled while the screen drew, and the power change's, pass.
    for (int i = 0; i < 4 && f.controller->deadlines().attach_check; ++i) fire_wake_timer(f);
    ASSERT_FALSE(f.controller->deadlines().attach_check);

    const double rest_from = f.clock->now();
    // The timer armed at this moment is not counted, so the list below holds what the pumps of the
    // resting period arm.
    const std::size_t arms_before = f.platform->timers.size();
    const double timing_read_at = f.controller->frame_timing().read_at;
    int pumps = 0;
    // Follows the timer for 30 s of fake time, going from one armed moment to the next as the real
    // thread would.
    while (f.controller->timer_armed() && *f.controller->timer_armed() <= rest_from + kRestS) {
      fire_wake_timer(f);
      ++pumps;
    }
    const std::vector<double> arms(f.platform->timers.begin() + static_cast<std::ptrdiff_t>(arms_before),
                                   f.platform->timers.end());
    EXPECT_EQ(f.controller->frame_timing().read_at, timing_read_at) << "no display timing read";
    if (!c.period) {
      EXPECT_TRUE(arms.empty()) << arms.size() << " arms";
      EXPECT_EQ(pumps, 0);
      EXPECT_FALSE(f.controller->timer_armed());
      // These cases have no timer at all, so there are no gaps to measure.
      continue;
    }
    ASSERT_FALSE(arms.empty());
    // Equal gaps show that no other duty slips in between the re-checks; the small tolerance
    // covers rounding in the added times.
    for (std::size_t i = 1; i < arms.size(); ++i) {
      EXPECT_NEAR(arms[i] - arms[i - 1], *c.period, 1e-9) << "arm " << i;
    }
    // For 2.1 s, 30 / 2.1 is about 14.3, so 14 or 15 pumps fit, depending on where the first
    // falls. For 1 s it is exactly 30.
    EXPECT_GE(pumps, static_cast<int>(std::floor(kRestS / *c.period)));
    EXPECT_LE(pumps, static_cast<int>(std::ceil(kRestS / *c.period))) << "one pump per recheck";
    // A pump that armed the timer twice would show up here even if the times were right.
    EXPECT_EQ(arms.size(), static_cast<std::size_t>(pumps)) << "one arm per pump";
    EXPECT_EQ(f.controller->screens()[0].run_state, (RunState{run_state::Stopped{}}));
  }
}

// The scan is under way when the host stops, and its failure arrives afterwards. A retry set by it
// must not wake a stopped host.
TEST(HostResting, AStoppedHostIgnoresTheIconScanThatFailedAfterTheStop) {
  Fixture f;
  revealed_desktop(f);
  f.events.push(event::WinEvent{0x800B, kDesktopWindowMarker, 0, nullptr});
  f.pump();
  f.clock->advance(0.3);
  f.pump();
  ASSERT_TRUE(f.controller->icons().icons_in_flight);
  f.command(command::Stop{});
  f.pump();
  const std::size_t arms_before = f.platform->timers.size();
  // Carries the current generation, so it is not dropped as stale but handled as a failure.
  f.messages.post(message::IconRects{f.controller->icons().icons_generation, std::unexpected("no desktop browser")});
  f.pump();
  // Ten seconds of ticks, well past the one second after which a failed scan is due again.
  for (int i = 0; i < 10; ++i) {
    f.clock->advance(1.0);
    f.controller->note_tick();
    f.pump();
  }
  EXPECT_EQ(f.platform->timers.size(), arms_before) << "no timer armed after the stop";
  EXPECT_FALSE(f.controller->timer_armed());

  // After the next start the failed scan is tried again once the screen draws.
  f.command(command::Start{});
  f.pump();
  // The count has not grown: the screen exists again but has no plate, so nothing is drawn yet.
  // The finished bake reveals it, and the waiting scan runs.
  EXPECT_EQ(f.platform->scans.size(), 2u);
  finish_bakes(f, std::make_shared<const grazeling_render::BakedPlate>());
  EXPECT_EQ(f.platform->scans.size(), 3u);
}

// The check of the attachment sets its own successor while a screen draws. The coverage evaluation
// can set it as well, so the two have to be pulled apart in time to see which one did it.
TEST(HostAttachment, TheCheckRearmsItselfTwoSecondsAheadWhileAScreenDraws) {
  Fixture f;
  revealed_desktop(f);
  const Screen& screen = f.controller->screens()[0];
  ASSERT_FALSE(std::holds_alternative<run_state::Stopped>(screen.run_state));
  // The evaluation schedules the first check; a later one moves the periodic re-check away
  // from it, so that only the check's own duty can set the next one.
  f.command(command::PrefsChanged{});
  f.pump();
  ASSERT_TRUE(f.controller->deadlines().attach_check);
  const double check = *f.controller->deadlines().attach_check;
  EXPECT_DOUBLE_EQ(check, 102.0);
  f.clock->set(check - 0.5);
  // At 101.5 this moves the periodic re-check to 102.5; the check stays at 102.0 and is then the
  // only one of the two that is due.
  f.command(command::PrefsChanged{});
  f.pump();
  EXPECT_DOUBLE_EQ(*f.controller->deadlines().recheck_periodic, check + 0.5);
  f.clock->set(check);
  f.pump();
  ASSERT_TRUE(f.controller->deadlines().attach_check);
  EXPECT_DOUBLE_EQ(*f.controller->deadlines().attach_check, check + 2.0);

  // A stopped screen is not checked again by the check itself.
  f.platform->covering = {{0, 0, 1920, 1080}};
  f.command(command::PrefsChanged{});
  f.pump();
  ASSERT_EQ(screen.run_state, (RunState{run_state::Stopped{}}));
  f.clock->set(check + 2.0);
  f.pump();
  EXPECT_FALSE(f.controller->deadlines().attach_check);
}
// Tells two reasons for a scan apart. A change of the icon view is scanned even while resting; the
// retry of a failed scan waits until a screen draws.
TEST(HostResting, AFailedIconScanWaitsWhileEveryScreenRestsAndRunsWhenOneDraws) {
  Fixture f;
  revealed_desktop(f);
  f.platform->covering = {{0, 0, 1920, 1080}};
  f.command(command::PrefsChanged{});
  f.pump();
  Screen& screen = f.controller->screens()[0];
  ASSERT_EQ(screen.run_state, (RunState{run_state::Stopped{}}));
  f.events.push(event::WinEvent{0x800B, kDesktopWindowMarker, 0, nullptr});
  f.pump();
  ASSERT_TRUE(fire_wake_timer(f));
  ASSERT_EQ(f.platform->scans.size(), 2u) << "an icon view change is scanned while resting";
  // Generation 2 is the scan just started; the first was answered by revealed_desktop.
  f.messages.post(message::IconRects{2, std::unexpected("no desktop browser")});
  f.pump();

  const double failed_at = f.clock->now();
  // Each round fires one wake, here the coverage re-checks a second apart, so ten of them pass the
  // retry's time by far.
  for (int i = 0; i < 10 && fire_wake_timer(f); ++i) {
  }
  EXPECT_EQ(f.platform->scans.size(), 2u) << "no retry while every screen rests";
  EXPECT_GT(f.clock->now(), failed_at + 5.0) << "the rechecks went on";

  f.platform->covering.clear();
  // Nothing tells the host that the window has gone; the next re-check notices it and starts the
  // screen.
  ASSERT_TRUE(fire_wake_timer(f));
  ASSERT_FALSE(std::holds_alternative<run_state::Stopped>(screen.run_state));
  const double restarted_at = f.clock->now();
  // Stops as soon as the scan has run, so the clock then shows how long it took after the restart.
  for (int i = 0; i < 10 && f.platform->scans.size() == 2u && fire_wake_timer(f); ++i) {
  }
  EXPECT_EQ(f.platform->scans.size(), 3u) << "the retry runs once the screen draws";
  EXPECT_LE(f.clock->now(), restarted_at + 0.05);

  // While it draws, a failed scan is tried again a second later.
  f.messages.post(message::IconRects{3, std::unexpected("no desktop browser")});
  f.pump();
  const double failed_again_at = f.clock->now();
  // Frames wake the pump many times a second now, so the loop is bounded by time; it gives up two
  // seconds after the failure.
  while (f.platform->scans.size() == 3u && f.clock->now() < failed_again_at + 2.0 && fire_wake_timer(f)) {
  }
  EXPECT_EQ(f.platform->scans.size(), 4u);
  EXPECT_NEAR(f.clock->now(), failed_again_at + 1.0, 0.002);
}

// A new icon view is a reason of its own for a scan and must not be held back by the waiting retry
// of the old one, even though the screen is covered.
TEST(HostResting, ANewIconViewIsScannedAtOnceWhileAFailedScanWaits) {
  Fixture f;
  auto [progman, def_view] = revealed_desktop(f);
  f.platform->covering = {{0, 0, 1920, 1080}};
  f.events.push(event::WinEvent{0x800B, kDesktopWindowMarker, 0, nullptr});
  f.command(command::PrefsChanged{});
  f.pump();
  ASSERT_TRUE(fire_wake_timer(f));
  ASSERT_EQ(f.platform->scans.size(), 2u);
  f.messages.post(message::IconRects{2, std::unexpected("no desktop browser")});
  f.pump();
  // The argument says that no screen draws, and under that condition the failed scan gives no due
  // time.
  ASSERT_FALSE(f.controller->icons().due_at(false)) << "the retry waits";

  // Explorer restarts: the new icon view is scanned at once, drawn or not.
  FakeTree& tree = f.platform->tree;
  tree.node(progman).alive = false;
  tree.node(def_view).alive = false;
  WindowHandle progman2 = tree.add("Progman");
  tree.add("SysListView32", tree.add("SHELLDLL_DefView", progman2));
  f.events.push(event::TaskbarCreated{});
  f.pump();
  // The first wakes may belong to the coverage re-check, so a few are allowed before the
  // attachment check finds the new desktop.
  for (int i = 0; i < 4 && f.platform->scans.size() == 2u && fire_wake_timer(f); ++i) {
  }
  EXPECT_EQ(f.platform->scans.size(), 3u);
  EXPECT_EQ(f.controller->attachment()->icons_host, progman2);
  set_watched_desktop_window(nullptr);
}

}  // namespace
}  // namespace grazeling::win::host
