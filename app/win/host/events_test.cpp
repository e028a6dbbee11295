/*
 * Checks the merging rules, the wake-up posting of both queues and the WinEvent filters without
 * any real window. A counting poster records attempted and accepted posts separately, which lets a
 * refused post be told from one that was never tried. Merging is mostly compared by variant index,
 * so the expected numbers depend on the order of the alternatives in HostEvent.
 */
#include "app/win/host/events.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/win/host/testing/counting_poster.h"

namespace grazeling::win::host {
namespace {

// The addresses of these objects serve as distinct non-null window handles; the values behind them
// are not used.
int listener_object = 0;
WindowHandle const kListener = &listener_object;
int proxy_a = 0, proxy_b = 0;

std::vector<std::size_t> kinds(const std::vector<HostEvent>& events) {
  std::vector<std::size_t> out;
  for (const HostEvent& e : events) out.push_back(e.index());
  return out;
}

TEST(HostEventQueue, CoalescesAgainstTheLastEventOnly) {
  using namespace event;
  // Positions of the alternatives in HostEvent, counted from 0. Inserting or reordering an
  // alternative shifts them.
  const std::size_t kMove = 1, kWin = 6, kRaw = 7, kDisplay = 10, kPower = 13;
  struct Case {
    const char* name;
    std::vector<HostEvent> pushed;
    std::vector<std::size_t> kept;
  };
  std::vector<HostEvent> ten_moves;
  // The points run from (0, 0) to (9, 9), so the surviving point tells which move was kept.
  for (int i = 0; i < 10; ++i) ten_moves.push_back(GrabMove{&proxy_a, true, {i, i}});
  std::vector<HostEvent> ten_then_other = ten_moves;
  ten_then_other.push_back(GrabMove{&proxy_a, false, {99, 99}});
  const Case cases[] = {
      {"ten moves of one window and flag leave one", ten_moves, {kMove}},
      {"a move with the other captured flag is appended", ten_then_other, {kMove, kMove}},
      {"moves of two windows are both kept",
       {GrabMove{&proxy_a, true, {}}, GrabMove{&proxy_b, true, {}}}, {kMove, kMove}},
      {"raw move, button, move are all kept",
       {RawMouse{0}, RawMouse{1}, RawMouse{0}}, {kRaw, kRaw, kRaw}},
      {"two raw moves keep the first", {RawMouse{0}, RawMouse{0}}, {kRaw}},
      {"two raw buttons are both kept", {RawMouse{2}, RawMouse{2}}, {kRaw, kRaw}},
      {"display, power, display are all kept",
       {DisplayChanged{}, PowerChanged{}, DisplayChanged{}}, {kDisplay, kPower, kDisplay}},
      {"two display changes keep one", {DisplayChanged{}, DisplayChanged{}}, {kDisplay}},
      {"two power changes keep one", {PowerChanged{}, PowerChanged{}}, {kPower}},
      {"a WinEvent for another window is appended",
       {WinEvent{3, 0, 0, &proxy_a}, WinEvent{3, 0, 0, &proxy_b}}, {kWin, kWin}},
      {"a WinEvent repeating the last one is dropped, whatever its object",
       {WinEvent{3, 0, 0, &proxy_a}, WinEvent{3, 5, 1, &proxy_a}}, {kWin}},
      {"other kinds are always appended",
       {GpuLost{}, GpuLost{}, TaskbarCreated{}, TaskbarCreated{}}, {12, 12, 11, 11}},
  };
  for (const Case& c : cases) {
    // A fresh queue for each case, so that the last event of one case cannot merge with the first
    // of the next. No listener is set, so nothing is posted.
    HostEventQueue queue(std::make_shared<CountingPoster>());
    for (const HostEvent& e : c.pushed) queue.push(e);
    auto taken = queue.take();
    EXPECT_EQ(kinds(taken), c.kept) << c.name;
  }

  HostEventQueue queue(std::make_shared<CountingPoster>());
  for (const HostEvent& e : ten_moves) queue.push(e);
  auto taken = queue.take();
  ASSERT_EQ(taken.size(), 1u);
  // The index check above cannot tell whether the first or the last move survived. The point can:
  // replacing leaves (9, 9), while dropping would leave (0, 0).
  EXPECT_EQ(std::get<GrabMove>(taken[0]).point, (ScreenPoint{9, 9}));
}

TEST(HostEventQueue, PostsOneWakeUntilTakenAndRetriesAfterARefusal) {
  auto poster = std::make_shared<CountingPoster>();
  HostEventQueue queue(poster);
  queue.push(event::GpuLost{});
  EXPECT_EQ(poster->attempts(), 0) << "no listener yet";
  queue.set_listener(kListener);
  poster->refuse(true);
  queue.push(event::GpuLost{});
  EXPECT_EQ(poster->attempts(), 1);
  // The refusal must clear the flag again, or the queue would wait for a wake-up that never comes.
  EXPECT_FALSE(queue.wake_posted());
  poster->refuse(false);
  queue.push(event::DisplayChanged{});
  queue.push(event::DisplayChanged{});  // dropped, and still no second post
  // One refused attempt and one accepted. The second display change finds the flag set and tries
  // nothing.
  EXPECT_EQ(poster->attempts(), 2);
  ASSERT_EQ(poster->posted().size(), 1u);
  EXPECT_EQ(poster->posted()[0].message, WM_HOST_EVENTS);
  EXPECT_EQ(poster->posted()[0].window, kListener);
  // Two GpuLost events, which are never merged, and one display change. The events queued without
  // a listener or during the refusal were not lost.
  EXPECT_EQ(queue.take().size(), 3u);
  queue.push(event::GpuLost{});
  // Taking cleared the flag, so this push posts a second wake-up.
  EXPECT_EQ(poster->posted().size(), 2u);
}

TEST(WorkerMessageList, PostsOnlyWhenTheListBecomesNonEmpty) {
  auto poster = std::make_shared<CountingPoster>();
  WorkerMessageList list(poster);
  list.post(message::BakeProgress{});
  EXPECT_EQ(poster->attempts(), 0) << "no listener";
  list.set_listener(kListener);
  list.post(message::BakeProgress{});
  EXPECT_EQ(poster->attempts(), 0) << "the list already held a message";
  // Both messages were kept although neither caused a wake-up. Taking them empties the list, which
  // the next part relies on.
  EXPECT_EQ(list.take().size(), 2u);
  // The first message finds the list empty and wakes the listener; the second finds one waiting
  // and does not. The join makes sure both posts are finished before the poster is read.
  std::thread worker([&] {
    list.post(message::IconRects{7, std::vector<ScreenRect>{}});
    list.post(message::BakeProgress{});
  });
  worker.join();
  ASSERT_EQ(poster->posted().size(), 1u);
  EXPECT_EQ(poster->posted()[0].message, WM_HOST_MESSAGES);
  auto taken = list.take();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(std::get<message::IconRects>(taken[0]).generation, 7u);
}

TEST(WinEventCallbacks, PassWhatTheHostWatches) {
  int window = 0, watched = 0;
  // Passes despite the null window and the non-zero object and child, which would stop any other
  // event.
  EXPECT_TRUE(global_win_event(0x20, nullptr, 5, 5).has_value()) << "desktop switch";
  EXPECT_TRUE(global_win_event(0x3, &window, 0, 0).has_value());
  EXPECT_FALSE(global_win_event(0x3, &window, -4, 0).has_value()) << "not the window itself";
  EXPECT_FALSE(global_win_event(0x3, nullptr, 0, 0).has_value());
  auto desktop = desktop_win_event(0x800B, &watched, &watched);
  ASSERT_TRUE(desktop.has_value());
  // The marker takes the place of the object, so a reader of the queue can tell this event from a
  // global one.
  EXPECT_EQ(desktop->object, kDesktopWindowMarker);
  EXPECT_EQ(desktop->child, 0);
  EXPECT_FALSE(desktop_win_event(0x800B, &window, &watched).has_value());
  // With nothing watched, a null window must not count as a match.
  EXPECT_FALSE(desktop_win_event(0x800B, nullptr, nullptr).has_value());
}

}  // namespace
}  // namespace grazeling::win::host
