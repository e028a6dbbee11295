/*
 * Checks the UI queues and the messages that announce them, with a poster that records posts
 * instead of sending them. The tests call the glue functions as the host would, then take the
 * queues as a UI pass does and compare contents, order and number of messages. Several tests also
 * hold or remove the application state, to show which requests depend on it.
 */
#include "app/win/ui/glue.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/win/host/testing/counting_poster.h"
#include "app/win/ui/app_state.h"

namespace grazeling::win::ui {
namespace {

// Made from a number, not from a created window; the tests only compare it with what the poster
// recorded.
host::WindowHandle const kWindow = reinterpret_cast<host::WindowHandle>(0x51);

class GlueTest : public ::testing::Test {
 protected:
  // The cells are thread-local and outlive a test, so leftovers are emptied before each one.
  void SetUp() override {
    set_ui_poster(poster);
    take(ui_events());
    take(outgoing_play_events());
    take(window_actions());
    take(deferred_link_events());
  }
  void TearDown() override {
    set_ui_poster(nullptr);
    // A state left in the cell would break the test that starts out expecting none.
    app_state_cell().take();
    set_app_window_cell(std::nullopt);
  }
  std::shared_ptr<host::CountingPoster> poster = std::make_shared<host::CountingPoster>();
};

TEST_F(GlueTest, ThreeRefreshesPostThreeMessagesAndTheFirstPassDrainsAll) {
  ui_refresh(kWindow);
  ui_refresh(kWindow);
  ui_refresh(kWindow);
  ASSERT_EQ(poster->posted().size(), 3u);
  for (const auto& p : poster->posted()) {
    EXPECT_EQ(p.window, kWindow);
    EXPECT_EQ(p.message, WM_UI_EVENT);
  }
  EXPECT_EQ(take(ui_events()).size(), 3u);
  // One pass takes everything, so the passes for the other two messages find an empty queue.
  EXPECT_TRUE(take(ui_events()).empty());
}

TEST_F(GlueTest, EventsKeepTheirOrderAndPayloads) {
  ui_set_mood(kWindow, 3);
  ui_nudge(kWindow, "m-2");
  ui_refresh(kWindow);
  const std::vector<UiEvent> expected = {{UiEvent::SetMood{3}}, {UiEvent::Nudge{"m-2"}},
                                         {UiEvent::Refresh{}}};
  EXPECT_EQ(take(ui_events()), expected);
}

TEST_F(GlueTest, PlayEventsAreMovedInOrderAndAnEmptyListStillPosts) {
  ui_play_events(kWindow, {});
  EXPECT_EQ(poster->posted().size(), 1u);
  grazeling_core::PlayEvent a;
  a.kind = grazeling_core::PlayEventKind::Tap;
  grazeling_core::PlayEvent b;
  b.kind = grazeling_core::PlayEventKind::Rub;
  ui_play_events(kWindow, {a, b});
  ui_play_events(kWindow, {a});
  const auto events = take(outgoing_play_events());
  // Three calls add 0 + 2 + 1 events, yet each call posts one message, the empty one included.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, grazeling_core::PlayEventKind::Tap);
  EXPECT_EQ(events[1].kind, grazeling_core::PlayEventKind::Rub);
  EXPECT_EQ(events[2].kind, grazeling_core::PlayEventKind::Tap);
  EXPECT_EQ(poster->posted().size(), 3u);
}

TEST_F(GlueTest, ARefusedPostKeepsTheEventQueued) {
  poster->refuse(true);
  ui_refresh(kWindow);
  // Shows that the post was really tried and refused, not skipped.
  EXPECT_EQ(poster->attempts(), 1);
  EXPECT_EQ(take(ui_events()).size(), 1u);
}

TEST_F(GlueTest, RequestUiPassPostsOnlyWithAFreeState) {
  request_ui_pass();
  EXPECT_TRUE(poster->posted().empty()) << "no state yet";
  AppState state;
  state.hwnd = kWindow;
  app_state_cell().store(std::move(state));
  request_ui_pass();
  ASSERT_EQ(poster->posted().size(), 1u);
  EXPECT_EQ(poster->posted()[0].window, kWindow);
  // A second borrow would end the program, so the request has to notice that the state is held and
  // give up without posting.
  app_state_cell().with([](AppState&) { request_ui_pass(); });
  EXPECT_EQ(poster->posted().size(), 1u) << "the caller holds the state";
  app_state_cell().take();
  request_ui_pass();
  EXPECT_EQ(poster->posted().size(), 1u) << "after shutdown took the state";
}

TEST_F(GlueTest, LinkWakerPostsFromAnotherThreadWithoutQueueing) {
  auto wake = link_waker(kWindow);
  std::thread relay([&] { wake(); });
  // Joined before the checks, so the other thread's post is complete when the record is read.
  relay.join();
  ASSERT_EQ(poster->posted().size(), 1u);
  EXPECT_EQ(poster->posted()[0].message, WM_UI_EVENT);
  EXPECT_TRUE(take(ui_events()).empty());
}

TEST_F(GlueTest, WakeUiNeedsOnlyTheWindowCell) {
  wake_ui();
  EXPECT_TRUE(poster->posted().empty());
  set_app_window_cell(kWindow);
  app_state_cell().store(AppState{});
  // Posts although the state is held, because wake_ui reads only the window cell.
  app_state_cell().with([](AppState&) { wake_ui(); });
  ASSERT_EQ(poster->posted().size(), 1u);
  EXPECT_EQ(poster->posted()[0].window, kWindow);
}

TEST_F(GlueTest, DeferredLinkEventsWaitForTheNextPass) {
  using grazeling_net::duo::DuoEvent;
  AppState state;
  state.hwnd = kWindow;
  app_state_cell().store(std::move(state));
  // The event is queued even though no message goes out; the second call, made with the state
  // free, posts the one message that covers both.
  app_state_cell().with([](AppState&) { defer_link_event({DuoEvent::Paired{"123456"}}); });
  EXPECT_TRUE(poster->posted().empty()) << "asked from inside a pass that holds the state";
  defer_link_event({DuoEvent::Changed{}});
  EXPECT_EQ(poster->posted().size(), 1u);
  const auto events = take(deferred_link_events());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (DuoEvent{DuoEvent::Paired{"123456"}}));
  EXPECT_TRUE(take(deferred_link_events()).empty());
}

TEST_F(GlueTest, WindowActionsAreTakenInOrder) {
  append(window_actions(), MainWindowAction{5});
  append(window_actions(), MainWindowAction{7});
  EXPECT_EQ(take(window_actions()), (std::vector<MainWindowAction>{5, 7}));
  EXPECT_TRUE(take(window_actions()).empty());
}

TEST(BorrowCellTest, BorrowingTwiceEndsTheProgram) {
  BorrowCell<std::vector<int>> cell;
  // append borrows the cell again while with still holds it. The death test runs this in a
  // separate process, so the abort does not end the test run.
  EXPECT_DEATH(cell.with([&](std::vector<int>&) { append(cell, 1); }), "");
}

}  // namespace
}  // namespace grazeling::win::ui
