// The desktop attachment over the stand-in for Explorer's desktop windows.
#include <gtest/gtest.h>

#include "app/win/host/desktop_win.h"
#include "app/win/host/testing/desktop_shell_win.h"
#include "core/log_capture.h"
#include "core/win/testing/test_window.h"

namespace grazeling::win::host {
namespace {

using testing::DesktopShell;

HWND hwnd(WindowHandle w) { return static_cast<HWND>(w); }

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
    shell->quit();
    EXPECT_FALSE(attachment_valid(system_window_tree(), a)) << "the desktop went away";
  }
}

TEST(DesktopShellOnWine, AWindowOfThisProcessGoesBetweenTheIconViewAndTheWorker) {
  auto shell = DesktopShell::start(L"Raised");
  ASSERT_NE(shell, nullptr);
  std::optional<DesktopAttachment> a = search_desktop(system_window_tree()).attachment;
  ASSERT_TRUE(a.has_value());
  grazeling_core::win::testing::TestWindow meadow(10, 10, /*visible=*/false);
  ASSERT_TRUE(place_in_desktop(system_window_tree(), meadow.hwnd(), *a, {0, 0, 200, 100}, false));
  EXPECT_EQ(::GetAncestor(meadow.hwnd(), GA_PARENT), shell->progman());
  EXPECT_EQ(::GetWindow(shell->def_view(), GW_HWNDNEXT), meadow.hwnd());
  EXPECT_EQ(::GetWindow(meadow.hwnd(), GW_HWNDNEXT), hwnd(a->worker));
  ::SetParent(meadow.hwnd(), nullptr);
}

TEST(DesktopShellOnWine, ARestartedShellGivesNewWindows) {
  std::optional<DesktopAttachment> first;
  {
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
