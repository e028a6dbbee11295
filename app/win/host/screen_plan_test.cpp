/*
 * Checks the rebuild decisions on hand-made monitor and plate lists, with no window or GPU
 * involved. The first test feeds old and new monitors to the matching, the second runs the bake
 * planning twice over the same screens with different live and pending keys.
 */
#include "app/win/host/screen_plan.h"

#include <gtest/gtest.h>

namespace grazeling::win::host {
namespace {

MonitorInfo monitor(std::string device, ScreenRect rect, std::uint32_t dpi = 96) {
  MonitorInfo m;
  m.device = std::move(device);
  m.monitor = rect;
  m.dpi = dpi;
  return m;
}

TEST(ScreenPlan, UnchangedMonitorsKeepTheirScreensChangedOnesGetFreshOnes) {
  const std::vector<MonitorInfo> old = {monitor("A", {0, 0, 1920, 1080}),
                                        monitor("B", {1920, 0, 3840, 1080})};
  // B keeps its device name and rectangle and differs only in dpi, 96 against 120, so its mismatch
  // has to come from monitor_key.
  const std::vector<MonitorInfo> now = {monitor("A", {0, 0, 1920, 1080}),
                                        monitor("B", {1920, 0, 3840, 1080}, 120),
                                        monitor("C", {0, 1080, 1920, 2160})};
  auto kept = match_screens(old, now);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0], 0u) << "unchanged";
  EXPECT_FALSE(kept[1].has_value()) << "re-scaled";
  EXPECT_FALSE(kept[2].has_value()) << "new";
  // Both new monitors equal old screen 0; the first takes it and the second finds it taken.
  EXPECT_EQ(match_screens(old, {monitor("A", {0, 0, 1920, 1080}), monitor("A", {0, 0, 1920, 1080})}),
            (std::vector<std::optional<std::size_t>>{0, std::nullopt}))
      << "an old screen is kept once";
}

TEST(ScreenPlan, ScreensOfOneSizeAndSceneShareOneBakeAndVanishedKeysAreCancelled) {
  const std::vector<ScreenNeed> screens = {{"1920x1080-golden", false},
                                           {"1920x1080-golden", false},
                                           {"2560x1440-golden", true},
                                           {"1280x720-golden", false}};
  // Screens 0 and 1 share a key and yield one start, screen 2 has its plate and is skipped, and
  // screen 3 finds its key live.
  BakePlan plan = plan_bakes(screens, {"1280x720-golden"}, {"3840x2160-golden"});
  EXPECT_EQ(plan.start, (std::vector<std::string>{"1920x1080-golden"}));
  EXPECT_EQ(plan.from_map, (std::vector<std::size_t>{3}));
  EXPECT_EQ(plan.cancel, (std::vector<std::string>{"3840x2160-golden"}));

  BakePlan again = plan_bakes(screens, {}, {"1920x1080-golden"});
  EXPECT_EQ(again.start, (std::vector<std::string>{"1280x720-golden"})) << "a pending key is not baked twice";
  EXPECT_TRUE(again.cancel.empty());
}

}  // namespace
}  // namespace grazeling::win::host
