/*
 * Plays through the scan schedule with made-up times, calling start_due and on_result in the order
 * a host would. The generations count up from 1, and a result must carry the latest one to have an
 * effect.
 */
#include "app/win/host/icon_schedule.h"

#include <gtest/gtest.h>

namespace grazeling::win::host {
namespace {

TEST(IconScanSchedule, OneScanAtATimeAndOneMoreForRequestsDuringIt) {
  IconScanSchedule s;
  EXPECT_TRUE(s.icons_requested) << "a first scan is wanted";
  auto first = s.start_due(10.0);
  ASSERT_EQ(first, 1u);
  EXPECT_TRUE(s.icons_in_flight);
  s.request(10.3);
  s.request(10.5);
  EXPECT_EQ(s.icons_due, 10.3);
  // This call also clears the due time of 10.3, which is why the report below sets it anew to 10.4
  // + 1.
  EXPECT_FALSE(s.start_due(10.3).has_value()) << "a scan is still running";
  EXPECT_TRUE(s.on_result(1, false, 10.4));
  EXPECT_EQ(s.icons_due, 11.4) << "the pending request starts at most 1 s after the report";
  EXPECT_EQ(s.start_due(11.4), 2u);
  EXPECT_TRUE(s.on_result(2, false, 11.5));
  EXPECT_FALSE(s.icons_due.has_value()) << "two requests led to one more scan, not two";
}

TEST(IconScanSchedule, StaleResultsAreDroppedAndFailuresRetriedASecondLater) {
  IconScanSchedule s;
  ASSERT_EQ(s.start_due(0.0), 1u);
  // Set by hand, because start_due would refuse a second scan while the first is in flight.
  s.icons_generation = 2;  // a newer scan was started meanwhile
  EXPECT_FALSE(s.on_result(1, true, 0.5));
  EXPECT_TRUE(s.icons_in_flight) << "a stale result keeps the running scan in flight";
  EXPECT_TRUE(s.on_result(2, true, 0.6));
  EXPECT_FALSE(s.icons_in_flight);
  EXPECT_TRUE(s.icons_requested);
  EXPECT_DOUBLE_EQ(*s.icons_due, 1.6);
}

TEST(IconScanSchedule, AFailedThreadStartLeavesNoScanRunning) {
  IconScanSchedule s;
  ASSERT_TRUE(s.start_due(0.0).has_value());
  s.start_failed();
  EXPECT_FALSE(s.icons_in_flight);
  EXPECT_FALSE(s.icons_requested);
  EXPECT_FALSE(s.start_due(1.0).has_value()) << "nothing until the next request";
}

TEST(IconScanSchedule, ARetryWaitsWhileNothingIsDrawnAndARealRequestDoesNot) {
  IconScanSchedule s;
  ASSERT_EQ(s.start_due(0.0), 1u);
  ASSERT_TRUE(s.on_result(1, true, 0.5));
  EXPECT_FALSE(s.due_at(false).has_value()) << "only a retry: it waits while nothing is drawn";
  EXPECT_EQ(s.due_at(true), 1.5);
  s.request(2.0);
  // The request ends the retry state, but the earlier due time of 1.5 stays, being less than 2.0.
  EXPECT_EQ(s.due_at(false), 1.5) << "a new cause wants its scan drawn or not";

  ASSERT_EQ(s.start_due(2.0), 2u);
  s.request(2.1);  // wanted while the scan runs
  ASSERT_TRUE(s.on_result(2, true, 2.2));
  // The failure alone would give 2.2 + 1 = 3.2, so the earlier 2.1 is kept.
  EXPECT_EQ(s.due_at(false), 2.1) << "the failure does not turn the pending request into a retry";
}

}  // namespace
}  // namespace grazeling::win::host
