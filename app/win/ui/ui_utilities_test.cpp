#include "app/win/ui/ui_utilities.h"

#include <gtest/gtest.h>

namespace grazeling::win::ui {
namespace {

TEST(UiUtilitiesTest, IdleSeconds) {
  EXPECT_EQ(idle_seconds_between(5000, 2000), 3u);
  EXPECT_EQ(idle_seconds_between(2999, 2000), 0u);
  // The tick wrapped 1.5 s after the last input.
  EXPECT_EQ(idle_seconds_between(1000, 0xffffffffu - 499), 1u);
  EXPECT_EQ(idle_seconds_between(4500, 0xfffffc17u), 5u);
}

}  // namespace
}  // namespace grazeling::win::ui
