// The desktop attachment over the stand-in for Explorer's desktop windows.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <optional>

#include "app/settings/settings_store.h"
#include "app/win/host/controller_win.h"
#include "app/win/host/desktop_win.h"
#include "app/win/host/events.h"
#include "app/win/host/proxy_win.h"
#include "app/win/host/screen_host.h"
#include "app/win/host/screen_system_win.h"
#include "app/win/host/surface_win.h"
#include "app/win/host/testing/desktop_shell_win.h"
#include "core/log_capture.h"
#include "core/win/testing/test_window.h"
#include "render/test_context.h"

namespace grazeling::win::host {
namespace {

using testing::DesktopShell;

HWND hwnd(WindowHandle w) { return static_cast<HWND>(w); }

// The buffer starts zeroed, so a failed call, as for a window that is gone, gives an empty string.
// Names longer than 63 characters would be cut.
std::wstring class_of(HWND w) {
  wchar_t name[64] = {};
  ::GetClassNameW(w, name, 64);
  return name;
}

TEST(DesktopShellOnWine, EachArrangementIsFoundAndNamed) {
  struct Case {
    const wchar_t* shell;
    DesktopLayout layout;
    const char* log;
  } cases[] = {{L"Classic", DesktopLayout::Classic, "desktop layout Classic"},
               {L"Raised", DesktopLayout::Raised, "desktop layout Raised"},
               {L"Unsplit", DesktopLayout::Unsplit, "desktop layout Unsplit"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    auto shell = DesktopShell::start(c.shell);
    ASSERT_NE(shell, nullptr);
    // The capture must exist before the search, since the layout is logged during it.
    grazeling_core::log::ScopedLogCapture logs;
    DesktopSearch found = search_desktop(system_window_tree());
    ASSERT_TRUE(found.attachment.has_value());
    const DesktopAttachment& a = *found.attachment;
    EXPECT_EQ(a.layout, c.layout);
    EXPECT_TRUE(logs.contains(c.log));
    EXPECT_EQ(a.progman, shell->progman());
    EXPECT_EQ(a.def_view, shell->def_view());
    EXPECT_EQ(a.list_view, shell->list_view());
    EXPECT_EQ(class_of(hwnd(a.list_view)), L"SysListView32");
    // In Classic the icons' holder and the wallpaper window share the class WorkerW, so the class
    // checks alone could not tell them apart; the inequality shows that the search went past the
    // holder.
    if (c.layout == DesktopLayout::Classic) {
      EXPECT_EQ(class_of(hwnd(a.icons_host)), L"WorkerW");
      EXPECT_EQ(class_of(hwnd(a.parent)), L"WorkerW");
      EXPECT_NE(a.parent, a.icons_host);
    } else {
      EXPECT_EQ(a.parent, shell->progman());
      EXPECT_EQ(a.insert_after, shell->def_view());
      EXPECT_EQ(a.has_worker, c.layout == DesktopLayout::Raised);
    }
    EXPECT_TRUE(attachment_valid(system_window_tree(), a));
    ASSERT_TRUE(shell->quit());
    // The attachment still holds the old handle values after the shell has quit, and
    // attachment_valid has to notice that they no longer name windows.
    EXPECT_FALSE(attachment_valid(system_window_tree(), a)) << "the desktop went away";
  }
}

TEST(DesktopShellOnWine, AWindowOfThisProcessGoesBetweenTheIconViewAndTheWorker) {
  auto shell = DesktopShell::start(L"Raised");
  ASSERT_NE(shell, nullptr);
  std::optional<DesktopAttachment> a = search_desktop(system_window_tree()).attachment;
  ASSERT_TRUE(a.has_value());
  // The window starts out without the desktop as its parent, so place_in_desktop has to re-parent
  // it. The test takes it out of Progman again at the end, because destroying a parent window
  // destroys its children too.
  grazeling_core::win::testing::TestWindow meadow(10, 10, /*visible=*/false);
  ASSERT_TRUE(place_in_desktop(system_window_tree(), meadow.hwnd(), *a, {0, 0, 200, 100}, false));
  EXPECT_EQ(::GetAncestor(meadow.hwnd(), GA_PARENT), shell->progman());
  // GW_HWNDNEXT goes one step down among siblings, so these two checks fix the whole order: icon
  // view, then this window, then the worker.
  EXPECT_EQ(::GetWindow(shell->def_view(), GW_HWNDNEXT), meadow.hwnd());
  EXPECT_EQ(::GetWindow(meadow.hwnd(), GW_HWNDNEXT), hwnd(a->worker));
  ::SetParent(meadow.hwnd(), nullptr);
}

// Keeps an attachment across the death of its shell: the old one must turn invalid, a search
// without a shell must find nothing, and a search after the restart must give a valid attachment
// to other windows.
TEST(DesktopShellOnWine, ARestartedShellGivesNewWindows) {
  std::optional<DesktopAttachment> first;
  {
    // The inner scope ends the first shell object before the second is started; `first` lives
    // outside it so that the stale handles can be compared later.
    auto shell = DesktopShell::start(L"Unsplit");
    ASSERT_NE(shell, nullptr);
    first = search_desktop(system_window_tree()).attachment;
    ASSERT_TRUE(first.has_value());
    shell->kill();
  }
  EXPECT_FALSE(attachment_valid(system_window_tree(), *first));
  EXPECT_FALSE(search_desktop(system_window_tree()).attachment.has_value());
  auto again = DesktopShell::start(L"Unsplit");
  ASSERT_NE(again, nullptr);
  std::optional<DesktopAttachment> second = search_desktop(system_window_tree()).attachment;
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(second->progman, first->progman);
  EXPECT_TRUE(attachment_valid(system_window_tree(), *second));
}

// Checks the helper's own cover command, which the test of desktop_under_point below relies on to
// put a foreign window over the desktop.
TEST(DesktopShellOnWine, TheCoveringWindowComesAndGoes) {
  auto shell = DesktopShell::start(L"Raised");
  ASSERT_NE(shell, nullptr);
  ASSERT_TRUE(shell->command("cover"));
  HWND cover = ::FindWindowW(L"GrazelingTestCover", L"Covering window");
  ASSERT_NE(cover, nullptr);
  EXPECT_TRUE(::IsWindowVisible(cover));
  RECT r{};
  ::GetWindowRect(cover, &r);
  EXPECT_EQ(r.right - r.left, ::GetSystemMetrics(SM_CXSCREEN));
  ASSERT_TRUE(shell->command("uncover"));
  EXPECT_FALSE(::IsWindow(cover));
}

}  // namespace
}  // namespace grazeling::win::host

namespace grazeling::win::host {
namespace {

// Hands the shell out through `shell` because the attachment is of use only while that shell runs.
// A shell that does not start and a search that finds nothing both give an empty attachment, so
// callers test `parent` for null before going on.
DesktopAttachment attach(const wchar_t* layout, std::unique_ptr<testing::DesktopShell>& shell) {
  shell = testing::DesktopShell::start(layout);
  if (!shell) return {};
  return search_desktop(system_window_tree()).attachment.value_or(DesktopAttachment{});
}

// Creates a surface in each layout and checks the window's parent, styles, place among its
// siblings, answers to mouse messages and destruction. Visual is tried first for its error text;
// the window under test comes from the Hwnd target.
TEST(DesktopShellOnWine, TheMeadowWindowIsAChildBehindTheIconsLayeredWhereTheIconsShareProgman) {
  std::shared_ptr<grazeling_render::GpuContext> gpu = grazeling_render::test_support::shared_test_context();
  ASSERT_NE(gpu, nullptr);
  const ScreenRect monitor{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  for (const wchar_t* layout : {L"Classic", L"Raised", L"Unsplit"}) {
    std::unique_ptr<testing::DesktopShell> shell;
    DesktopAttachment a = attach(layout, shell);
    ASSERT_NE(a.parent, nullptr);
    SCOPED_TRACE(std::string(layout_name(a.layout)));
    grazeling_core::log::ScopedLogCapture logs;
    auto visual = create_surface(gpu.get(), a, monitor, 640, 360, PresentTarget::Visual);
    ASSERT_FALSE(visual.has_value());
    EXPECT_EQ(visual.error(), "DirectComposition requires DX12");

    auto made = create_surface(gpu.get(), a, monitor, 640, 360, PresentTarget::Hwnd);
    ASSERT_TRUE(made.has_value()) << made.error();
    // The raw handle is copied out because it is needed after `made` has been dropped, to ask
    // whether the window is gone and to match it with the reported event.
    HWND window = static_cast<HWND>(made->window.get());
    EXPECT_EQ(class_of(window), L"GrazelingMeadow");
    EXPECT_EQ(::GetAncestor(window, GA_PARENT), hwnd(a.parent));
    EXPECT_FALSE(::IsWindowVisible(window)) << "hidden until its first present";
    const LONG_PTR ex = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
    // In Raised and Unsplit the window is a sibling of the icon view under Progman and is expected
    // to be layered; in Classic it sits in the separate wallpaper window and is not.
    const bool layered = a.layout != DesktopLayout::Classic;
    EXPECT_EQ((ex & WS_EX_LAYERED) != 0, layered);
    EXPECT_EQ((ex & WS_EX_TRANSPARENT) != 0, layered);
    EXPECT_NE(ex & WS_EX_NOACTIVATE, 0);
    EXPECT_NE(::GetWindowLongPtrW(window, GWL_STYLE) & WS_DISABLED, 0);
    // With below_def_view the window comes directly under the icon view. In Classic there is no
    // icon view among its siblings, insert_after is null and the window goes to the top, which
    // GW_CHILD returns.
    if (a.below_def_view) {
      EXPECT_EQ(::GetWindow(hwnd(a.def_view), GW_HWNDNEXT), window);
    } else {
      EXPECT_EQ(::GetWindow(hwnd(a.parent), GW_CHILD), window) << "at the top of the wallpaper's children";
    }
    const std::string line = fmt::format("wallpaper window {}x{} at 0,0 presenting through Hwnd{}",
                                         monitor.right, monitor.bottom, layered ? " (layered)" : "");
    EXPECT_TRUE(logs.contains(line)) << line;
    // The window belongs to this thread, so SendMessageW runs its procedure directly and no
    // message loop is needed for the answers.
    EXPECT_EQ(::SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(5, 5)), HTTRANSPARENT);
    EXPECT_EQ(::SendMessageW(window, WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
    EXPECT_TRUE(made->gpu_surface.has_value());
    // The surface has the 640 x 360 render size passed in, while the window covers the monitor, as
    // the log line above shows.
    EXPECT_EQ(made->config.width, 640u);

    // Discards the events queued so far, so that the count of 1 below stands for the destruction
    // alone.
    take_host_events();
    // Assigning an error to the expected destroys the surface it held, and the window with it.
    made = std::unexpected(std::string("dropped"));
    EXPECT_FALSE(::IsWindow(window)) << "dropping the surface destroys its window";
    auto events = take_host_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<event::WindowDestroyed>(events[0]).window, window);
  }
}

TEST(DesktopShellOnWine, TheVisualTargetFailsOnceAndLaterWindowsUseTheWindowTarget) {
  // The warning checked below appears only when Visual is tried first, so a fallback remembered
  // from an earlier test must be forgotten before the surface is made.
  forget_present_fallback();
  std::unique_ptr<testing::DesktopShell> shell;
  DesktopAttachment a = attach(L"Raised", shell);
  ASSERT_NE(a.parent, nullptr);
  FrameContext context;
  context.gpu = grazeling_render::test_support::shared_test_context();
  ASSERT_NE(context.gpu, nullptr);
  // The context points to the local attachment rather than holding it, so `a` has to outlive the
  // calls to ensure_surface.
  context.attachment = &a;
  context.system = &system_screen_system();
  context.tree = &system_window_tree();
  Screen screen;
  screen.monitor.monitor = {0, 0, 800, 600};
  screen.render_width = 400;
  screen.render_height = 300;
  grazeling_core::log::ScopedLogCapture logs;
  ASSERT_TRUE(ensure_surface(screen, context, 1.0));
  EXPECT_EQ(screen.present_target, PresentTarget::Hwnd);
  EXPECT_NE(screen.compositor, nullptr);
  const char* warning = "presenting through Visual failed (DirectComposition requires DX12); trying Hwnd";
  EXPECT_TRUE(logs.contains(warning));
  HWND first = static_cast<HWND>(screen.surface->window.get());
  // The second call finds the window still usable and must return the same handle. The
  // DestroyWindow after it takes the window away behind the screen's back, so that the third call
  // has to make a new one.
  EXPECT_TRUE(ensure_surface(screen, context, 2.0));
  EXPECT_EQ(screen.surface->window.get(), first) << "a usable window is kept";

  ::DestroyWindow(first);
  // A second capture is needed because `logs` already holds the warning from the first call; this
  // one sees just what the third call logs.
  grazeling_core::log::ScopedLogCapture again;
  ASSERT_TRUE(ensure_surface(screen, context, 3.0));
  EXPECT_NE(screen.surface->window.get(), first);
  EXPECT_FALSE(again.contains(warning)) << "the window target is tried first now";
  // Leaves no events from the destroyed first window in the queue, which the tests of this program
  // share.
  take_host_events();
}

}  // namespace
}  // namespace grazeling::win::host

namespace grazeling::win::host {
namespace {

// The controller on this thread, started over the stand-in desktop.
struct StartedHost {
  std::shared_ptr<settings::SettingsStore> prefs = std::make_shared<settings::SettingsStore>();
  std::shared_ptr<HostController> controller;

  // Events and messages left by earlier tests are drained before the controller exists, so that
  // its first pump handles nothing but the Start pushed here. A failed creation leaves
  // `controller` null for the test to assert on.
  StartedHost() {
    ::SetEnvironmentVariableW(L"GRAZELING_WARP", L"1");
    take_host_events();
    take_host_messages();
    controller = create_host_controller(prefs);
    if (!controller) return;
    push_host_event(event::Command{command::Start{}});
    controller->run_pump();
  }
  // Stop is only queued by the push; the pump after it is what carries it out, while the
  // controller is still alive. The environment variable is cleared last, so it holds for the whole
  // run of the host.
  ~StartedHost() {
    if (controller) {
      push_host_event(event::Command{command::Stop{}});
      controller->run_pump();
    }
    ::SetEnvironmentVariableW(L"GRAZELING_WARP", nullptr);
  }
  // The pending bake ends with a plate, as the worker would report it. The worker's own bake
  // is called off: once the job is answered nothing else would stop it, and a worker still
  // baking on the software driver when the test program ends takes the program down with it.
  void finish_bake() {
    // The loop runs over a copy of the list, so it does not depend on the controller leaving its
    // own list unchanged in the meantime.
    for (const PendingBake& bake : std::vector<PendingBake>(controller->pending_bakes())) {
      bake.cancel->store(true);
      post_host_message(message::BakeDone{bake.job_id, bake.plate_key,
                                          std::make_shared<const grazeling_render::BakedPlate>()});
    }
    controller->run_pump();
  }
  // The taskbar came back: the desktop is checked half a second later. Messages are handled
  // until then, one at a time as the UI thread does (a desktop window going away destroys
  // the meadow window, which belongs to this thread), and no longer: on a busy machine they
  // may never run out, and a later retry would run too.
  void desktop_check() {
    push_host_event(event::TaskbarCreated{});
    controller->run_pump();
    const std::optional<double> due = controller->deadlines().attach_retry;
    // A failed ASSERT in a helper leaves only the helper, not the test that called it; the test
    // goes on with its own checks.
    ASSERT_TRUE(due.has_value()) << "the check is scheduled";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The deadline changes when the check has run, whether it is cleared or set to a new time, so
    // the loop compares it with the old value instead of waiting for it to be empty.
    while (controller->deadlines().attach_retry == due) {
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the check did not run";
      MSG msg;
      // One message is taken per pass, so the deadline is looked at again after each. The pump
      // runs only with the queue empty and the time reached; otherwise the wait ends after 10 ms
      // or at new input.
      if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::DispatchMessageW(&msg);
      } else if (host_clock()->now() >= *due) {
        controller->run_pump();
      } else {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      }
    }
    controller->run_pump();
  }
  // Attached to the desktop, at once or at the host's own retry: a desktop asked to split
  // itself on a busy machine may finish after the first search gave up waiting for it.
  bool attached() {
    // Unlike desktop_check, this pumps after each wait without looking at a deadline, since any
    // retry that attaches will do. The 30 s limit turns a host that never attaches into a false
    // result instead of a hang.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!controller->attachment().has_value()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      MSG msg;
      if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::DispatchMessageW(&msg);
      } else {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        controller->run_pump();
      }
    }
    return true;
  }
  // Null means that the screen has no surface at the moment. The handle stays owned by the
  // surface, so one kept by a test goes stale when the host drops the surface; with no screen at
  // all, at(0) throws.
  HWND meadow_window() const {
    const Screen& screen = controller->screens().at(0);
    return screen.surface ? static_cast<HWND>(screen.surface->window.get()) : nullptr;
  }
};

// Takes one host through three stages: start over a shell, follow that shell's restart, and lose
// the desktop altogether. The shell is declared before the host, so on leaving the test the host
// stops first.
TEST(DesktopShellOnWine, TheHostAttachesAMeadowWindowAndFollowsARestartOfTheDesktop) {
  forget_present_fallback();
  auto shell = testing::DesktopShell::start(L"Raised");
  ASSERT_NE(shell, nullptr);
  grazeling_core::log::ScopedLogCapture logs;
  StartedHost host;
  ASSERT_NE(host.controller, nullptr);
  ASSERT_TRUE(host.controller->attachment().has_value());
  EXPECT_EQ(host.controller->attachment()->progman, shell->progman());
  EXPECT_TRUE(logs.contains("desktop layout Raised"));
  EXPECT_EQ(watched_desktop_window(), shell->list_view());
  ASSERT_EQ(host.controller->screens().size(), 1u) << "Wine has one monitor";
  EXPECT_EQ(host.meadow_window(), nullptr) << "no window before the plate";

  // The window is made only once a plate has arrived, so the same question is asked before and
  // after this call: null first, then a window directly below the icon view.
  host.finish_bake();
  HWND first = host.meadow_window();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(host.controller->screens()[0].revealed);
  EXPECT_EQ(::GetAncestor(first, GA_PARENT), shell->progman());
  EXPECT_EQ(::GetWindow(shell->def_view(), GW_HWNDNEXT), first);
  const char* warning = "presenting through Visual failed (DirectComposition requires DX12); trying Hwnd";
  EXPECT_TRUE(logs.contains(warning));
  EXPECT_TRUE(logs.contains(" (layered)"));

  // Explorer restarts: the next check finds new windows and makes a new meadow window there.
  shell->kill();
  shell = testing::DesktopShell::start(L"Raised");
  ASSERT_NE(shell, nullptr);
  // A fresh capture, because `logs` already contains the warning from the first window and would
  // make the check below fail.
  grazeling_core::log::ScopedLogCapture after;
  host.desktop_check();
  ASSERT_TRUE(host.controller->attachment().has_value());
  EXPECT_EQ(host.controller->attachment()->progman, shell->progman());
  EXPECT_EQ(watched_desktop_window(), shell->list_view()) << "the new icon view is watched";
  EXPECT_EQ(host.controller->host_status().icons_host, shell->progman());
  HWND second = host.meadow_window();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(::GetAncestor(second, GA_PARENT), shell->progman());
  EXPECT_FALSE(after.contains(warning)) << "the window target is tried first now";

  // No desktop at all: no attachment, the screen waits without a window and retries after 1 s.
  // The retry is 1 s after the check began, however long the search took; 2 s when the
  // periodic check, still pending from the drawn desktop, failed beside it (a busy machine
  // makes that likely: a second failed search in a row doubles the wait, and no further one
  // is due while nothing is drawn).
  ASSERT_TRUE(shell->quit());
  // The two clock readings bracket the check, as its exact start is not visible from here.
  // Readings of 100 and 103, for example, would accept a retry from 101 to 105.
  const double checked_from = host_clock()->now();
  host.desktop_check();
  const double checked_until = host_clock()->now();
  EXPECT_FALSE(host.controller->attachment().has_value());
  EXPECT_EQ(host.meadow_window(), nullptr);
  EXPECT_FALSE(::IsWindow(second));
  ASSERT_TRUE(host.controller->deadlines().attach_retry.has_value());
  const double retry = *host.controller->deadlines().attach_retry;
  EXPECT_GE(retry, checked_from + 1.0);
  EXPECT_LE(retry, checked_until + 2.0);
}

}  // namespace
}  // namespace grazeling::win::host

namespace grazeling::win::host {
namespace {

// Asks about the same point each time and changes one thing in between: the attachment, then the
// covering window. The last check shows that the cover was what made the answer false, since
// removing it brings the desktop back.
TEST(DesktopShellOnWine, TheDesktopCountsAsDesktopAndAnotherProgramsWindowDoesNot) {
  std::unique_ptr<testing::DesktopShell> shell;
  DesktopAttachment a = attach(L"Unsplit", shell);
  ASSERT_NE(a.parent, nullptr);
  const std::uint32_t me = ::GetCurrentProcessId();
  EXPECT_TRUE(desktop_under_point(me, 300, 200, &a)) << "the icon view inside Progman";
  EXPECT_FALSE(desktop_under_point(me, 300, 200, nullptr)) << "no attachment, no desktop";
  ASSERT_TRUE(shell->command("cover"));
  EXPECT_FALSE(desktop_under_point(me, 300, 200, &a)) << "the helper's covering window";
  ASSERT_TRUE(shell->command("uncover"));
  EXPECT_TRUE(desktop_under_point(me, 300, 200, &a));
}

}  // namespace
}  // namespace grazeling::win::host

namespace grazeling::win::host {
namespace {

// Covers the two layouts that the restart test above does not use. It waits through attached()
// instead of expecting the first search to succeed, then checks parent and layering on the window
// the host made itself.
TEST(DesktopShellOnWine, TheHostAttachesAMeadowWindowInEveryLayout) {
  for (const wchar_t* layout : {L"Classic", L"Unsplit"}) {
    auto shell = testing::DesktopShell::start(layout);
    ASSERT_NE(shell, nullptr);
    StartedHost host;
    ASSERT_NE(host.controller, nullptr);
    ASSERT_TRUE(host.attached());
    // This is a copy, so the values compared below stay the same while finish_bake pumps the
    // controller.
    const DesktopAttachment a = *host.controller->attachment();
    SCOPED_TRACE(std::string(layout_name(a.layout)));
    host.finish_bake();
    HWND window = host.meadow_window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(::GetAncestor(window, GA_PARENT), hwnd(a.parent));
    const bool layered = (::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
    EXPECT_EQ(layered, a.layout != DesktopLayout::Classic);
  }
}

}  // namespace
}  // namespace grazeling::win::host
