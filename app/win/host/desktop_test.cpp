/*
 * Checks how the desktop's window tree is classified, searched, revalidated and used for placing a
 * window, with a fake tree in place of real windows. A test adds windows by class name, which also
 * fixes their z-order because siblings are listed from top to bottom, then runs the free functions
 * on the tree. Results are read from the returned attachment, from the changed sibling lists and
 * from captured log lines. Handles from one FakeTree mean nothing in another, so each scenario
 * builds its own.
 */
#include "app/win/host/desktop.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "app/win/host/testing/fake_window_tree.h"
#include "core/log_capture.h"

namespace grazeling::win::host {
namespace {

// Holds the tree shared by the tests that need a split desktop. The order of the add calls
// matters: the wallpaper WorkerW has to come after the one holding the icons, since it is
// recognised by its place below it.
struct Desktops {
  // Windows 10 after the split: the icons in a top-level WorkerW, the wallpaper in the next.
  static void classic(FakeTree& t, WindowHandle& icons_host, WindowHandle& wallpaper) {
    icons_host = t.add("WorkerW");
    WindowHandle def_view = t.add("SHELLDLL_DefView", icons_host);
    t.add("SysListView32", def_view);
    wallpaper = t.add("WorkerW");
    t.add("Progman");
  }
};

TEST(DesktopAttachmentTest, EachLayoutHasItsParentAndPlace) {
  {
    FakeTree t;
    WindowHandle icons_host, wallpaper;
    Desktops::classic(t, icons_host, wallpaper);
    WindowHandle progman = t.find_child(nullptr, nullptr, "Progman");
    auto a = classify_desktop(t, progman);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->layout, DesktopLayout::Classic);
    EXPECT_EQ(a->parent, wallpaper);
    EXPECT_EQ(a->icons_host, icons_host);
    // The icon view sits in a different top-level window from the parent, so there is no sibling
    // to stay below.
    EXPECT_FALSE(a->below_def_view);
    EXPECT_NE(a->list_view, nullptr);
  }
  {
    // Here Progman itself is the parent, and the icon view and the WorkerW are both its children.
    // A window placed there has to go directly after the icon view to stay under the icons.
    FakeTree t;
    WindowHandle progman = t.add("Progman");
    WindowHandle def_view = t.add("SHELLDLL_DefView", progman);
    WindowHandle worker = t.add("WorkerW", progman);
    auto a = classify_desktop(t, progman);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->layout, DesktopLayout::Raised);
    EXPECT_EQ(a->parent, progman);
    EXPECT_EQ(a->insert_after, def_view);
    EXPECT_TRUE(a->below_def_view);
    EXPECT_EQ(a->worker, worker);
    EXPECT_EQ(a->list_view, nullptr) << "no icon list in this tree";
  }
  {
    FakeTree t;
    WindowHandle progman = t.add("Progman");
    // The extended style alone must be enough for Raised. Clearing it below on the same tree turns
    // the answer into Unsplit, so nothing else can have caused the difference.
    t.node(progman).ex_style = kWsExNoRedirectionBitmap;
    t.add("SHELLDLL_DefView", progman);
    EXPECT_EQ(classify_desktop(t, progman)->layout, DesktopLayout::Raised)
        << "no WorkerW, but no redirection bitmap";
    t.node(progman).ex_style = 0;
    auto a = classify_desktop(t, progman);
    EXPECT_EQ(a->layout, DesktopLayout::Unsplit);
    EXPECT_FALSE(a->has_worker);
  }
  {
    FakeTree t;
    WindowHandle progman = t.add("Progman");
    // Without an icon view there is nothing to attach to, so the result is empty rather than a
    // layout.
    EXPECT_FALSE(classify_desktop(t, progman).has_value());
  }
}

TEST(DesktopAttachmentTest, AFirstUnsplitAsksAgainAndTheSecondAnswerStands) {
  grazeling_core::log::ScopedLogCapture capture;
  FakeTree t;
  WindowHandle progman = t.add("Progman");
  t.add("SHELLDLL_DefView", progman);
  DesktopSearch search = search_desktop(t);
  EXPECT_TRUE(search.progman_found);
  // An Unsplit answer after the first request leads to exactly one more, with different
  // parameters. This tree never reacts to either, so the search ends with Unsplit instead of
  // asking on.
  ASSERT_EQ(t.splits.size(), 2u);
  EXPECT_EQ(t.splits[0], (std::pair<std::uintptr_t, std::intptr_t>{13, 1}));
  EXPECT_EQ(t.splits[1], (std::pair<std::uintptr_t, std::intptr_t>{0, 0}));
  ASSERT_TRUE(search.attachment.has_value());
  EXPECT_EQ(search.attachment->layout, DesktopLayout::Unsplit);
  EXPECT_TRUE(capture.contains("INFO  grazeling::win::host::desktop: desktop layout Unsplit"));

  FakeTree split;
  WindowHandle p2 = split.add("Progman");
  split.add("SHELLDLL_DefView", p2);
  // The WorkerW appears only on the second request, whose first parameter is 0. The first
  // classification therefore still sees Unsplit, and Raised can only come from classifying again
  // afterwards.
  split.on_split = [&](std::uintptr_t w, std::intptr_t) {
    if (w == 0) split.add("WorkerW", p2);
  };
  EXPECT_EQ(search_desktop(split).attachment->layout, DesktopLayout::Raised)
      << "the second classification is the one used";
}

TEST(DesktopAttachmentTest, NoProgmanIsNotLoggedAndNoIconsAreWarned) {
  grazeling_core::log::ScopedLogCapture capture;
  FakeTree empty;
  DesktopSearch none = search_desktop(empty);
  EXPECT_FALSE(none.progman_found);
  // This has to be checked before the second tree is searched, because both searches write to the
  // same capture.
  EXPECT_TRUE(capture.lines().empty());
  FakeTree bare;
  bare.add("Progman");
  EXPECT_FALSE(search_desktop(bare).attachment.has_value());
  EXPECT_TRUE(capture.contains("WARN  grazeling::win::host::desktop: desktop: no SHELLDLL_DefView found"));
}

TEST(DesktopAttachmentTest, ValidityFollowsTheWindowsItWasFoundWith) {
  FakeTree t;
  WindowHandle icons_host, wallpaper;
  Desktops::classic(t, icons_host, wallpaper);
  auto a = *classify_desktop(t, t.find_child(nullptr, nullptr, "Progman"));
  EXPECT_TRUE(attachment_valid(t, a));
  t.node(wallpaper).visible = false;
  EXPECT_FALSE(attachment_valid(t, a));
  // Visibility is restored first, so that the next failure can only come from the dead icon view.
  t.node(wallpaper).visible = true;
  t.node(a.def_view).alive = false;  // Explorer restarted
  EXPECT_FALSE(attachment_valid(t, a));
}

TEST(DesktopAttachmentTest, RetriesBackOffToThirtySecondsAndRestartAtOne) {
  std::vector<double> delays;
  double delay = 0.0;
  // Each result is fed back in as the previous delay. Doubling 16 would give 32, which is held at
  // 30 and then stays there.
  for (int i = 0; i < 7; ++i) delays.push_back(delay = next_retry_delay(delay));
  EXPECT_EQ(delays, (std::vector<double>{1, 2, 4, 8, 16, 30, 30}));
  delay = 0.0;  // a success resets the delay
  EXPECT_EQ(next_retry_delay(delay), 1.0);
}

TEST(DesktopAttachmentTest, PlacingKeepsProgmansWorkerBelowTheMeadow) {
  FakeTree t;
  WindowHandle progman = t.add("Progman");
  WindowHandle def_view = t.add("SHELLDLL_DefView", progman);
  WindowHandle worker = t.add("WorkerW", progman);
  auto a = *classify_desktop(t, progman);
  WindowHandle meadow = t.add("GrazelingMeadow");
  ASSERT_TRUE(place_in_desktop(t, meadow, a, {0, 0, 100, 100}, false));
  EXPECT_EQ(t.parent_of(meadow), progman);
  // The list runs from top to bottom: icons, then the meadow, then the worker that would otherwise
  // cover it.
  EXPECT_EQ(t.siblings(progman), (std::vector<WindowHandle>{def_view, meadow, worker}));

  // A worker more than 64 windows below goes to the bottom.
  for (int i = 0; i < 70; ++i) t.add("Other", progman);
  t.move_to_bottom(worker);
  // This is a reference into the tree, so the erase and insert below change the z-order itself.
  auto& list = t.siblings(progman);
  std::erase(list, worker);
  // Index 0 is the icon view and index 1 the meadow, so the worker lands at index 67 with 65 other
  // windows between it and the meadow. Five more remain under it, which is why finding it last
  // afterwards proves that it was moved.
  list.insert(list.begin() + 2 + 65, worker);  // 65 windows below the meadow
  ASSERT_TRUE(place_in_desktop(t, meadow, a, {0, 0, 100, 100}, true));
  EXPECT_EQ(t.siblings(progman).back(), worker);

  t.refuse_set_parent = true;
  grazeling_core::log::ScopedLogCapture capture;
  // A new window is needed because the meadow is already a child of Progman, while this one still
  // has to be given its parent.
  WindowHandle stray = t.add("GrazelingMeadow");
  EXPECT_FALSE(place_in_desktop(t, stray, a, {0, 0, 1, 1}, false));
  EXPECT_TRUE(capture.contains("SetParent to the desktop failed"));
}

}  // namespace
}  // namespace grazeling::win::host
