/*
 * Runs pump_until and pump_for against the real message queue of the test's own thread: messages
 * are posted there, the pump is called, and the host clock and the queue show what it did.
 */
#include "app/win/host/ci_win.h"

#include <windows.h>
#include <gtest/gtest.h>

#include "app/win/host/util.h"

namespace grazeling::win::host {
namespace {

TEST(PumpUntil, DispatchesWaitingMessagesAndWaitsUntilTheDeadline) {
  ::PostThreadMessageW(::GetCurrentThreadId(), WM_APP + 7, 0, 0);
  const double start = host_clock()->now();
  EXPECT_TRUE(pump_until(start + 0.05));
  MSG left{};
  EXPECT_FALSE(::PeekMessageW(&left, nullptr, WM_APP + 7, WM_APP + 7, PM_NOREMOVE))
      << "the waiting message was taken";
  // An empty queue waits for the rest of the time, not more than a quarter second.
  const double before = host_clock()->now();
  EXPECT_TRUE(pump_until(before + 5.0));
  const double waited = host_clock()->now() - before;
  EXPECT_GE(waited, 0.2);
  EXPECT_LT(waited, 1.0);
}

TEST(PumpFor, MessagesArrivingMeanwhileDoNotShortenIt) {
  // With no window the timer posts WM_TIMER to this thread's queue, so about twenty messages can
  // interrupt the 0.2 s wait.
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 10, nullptr);  // a message every 10 ms
  ASSERT_NE(timer, 0u);
  const double before = host_clock()->now();
  EXPECT_TRUE(pump_for(0.2));
  const double pumped = host_clock()->now() - before;
  ::KillTimer(nullptr, timer);
  EXPECT_GE(pumped, 0.2);
}

TEST(PumpUntil, TheQuitMessageEndsThisAndEveryLaterPump) {
  ::PostQuitMessage(4);
  EXPECT_FALSE(pump_until(host_clock()->now() + 1.0));
  EXPECT_FALSE(pump_until(host_clock()->now() + 1.0));
  MSG quit{};
  // The pump must leave WM_QUIT with its exit code in the queue; taking it here keeps it from the
  // thread's later tests.
  ASSERT_TRUE(::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(quit.wParam, 4u);
}

}  // namespace
}  // namespace grazeling::win::host
