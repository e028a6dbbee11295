/*
 * Checks how progress cells combine and the exact run state texts.
 */
#include "app/win/host/host_status.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace grazeling::win::host {
namespace {

// Builds a cell as a bake job would leave it: the bits of the float, or the unknown marker for
// none.
std::shared_ptr<std::atomic<std::uint32_t>> cell(std::optional<float> value) {
  return std::make_shared<std::atomic<std::uint32_t>>(value ? std::bit_cast<std::uint32_t>(*value)
                                                            : kProgressUnknown);
}

TEST(HostStatusTest, BakeProgressIsTheLowestKnownOne) {
  using Cells = std::vector<std::shared_ptr<std::atomic<std::uint32_t>>>;
  // The fractions used here are exact in binary, so plain equality works.
  EXPECT_EQ(lowest_progress(Cells{cell(0.75f), cell(0.25f)}), 0.25f);
  // An unknown cell neither hides the known 0.75 nor counts as 0.
  EXPECT_EQ(lowest_progress(Cells{cell(std::nullopt), cell(0.75f)}), 0.75f);
  EXPECT_FALSE(lowest_progress(Cells{cell(std::nullopt)}).has_value());
  EXPECT_FALSE(lowest_progress(Cells{}).has_value());
}

TEST(HostStatusTest, RunStateDebugTexts) {
  EXPECT_EQ(debug_text(run_state::Stopped{}), "Stopped");
  EXPECT_EQ(debug_text(run_state::Trickle{}), "Trickle");
  EXPECT_EQ(debug_text(run_state::Running{30, 60}), "Running { ambient: 30, active: 60 }");
}

}  // namespace
}  // namespace grazeling::win::host
