/*
 * Checks that mood and presence names map to their enum values and back, and that unknown names
 * and bytes give no value.
 */
#include "core/mood.h"

#include <gtest/gtest.h>

namespace grazeling_core {
namespace {

TEST(Mood, JsonNamesRoundTripAndRejectOthers) {
  for (std::uint8_t i = 0; i < kMoodCount; ++i) {
    const Mood m = static_cast<Mood>(i);
    EXPECT_EQ(mood_from_json_name(json_name(m)), m);
  }
  EXPECT_EQ(json_name(Mood::Missing), "missing");
  EXPECT_EQ(mood_from_json_name("Calm"), std::nullopt);
  EXPECT_EQ(mood_from_json_name(""), std::nullopt);
  EXPECT_EQ(mood_from_byte(4), Mood::Busy);
  // kNoMood is 5, equal to kMoodCount and so the first byte that mood_from_byte refuses.
  EXPECT_EQ(mood_from_byte(kNoMood), std::nullopt);
}

TEST(Presence, JsonNames) {
  EXPECT_EQ(presence_from_json_name("asleep"), Presence::Asleep);
  EXPECT_EQ(json_name(Presence::Active), "active");
  EXPECT_EQ(presence_from_json_name("busy"), std::nullopt);
}

}  // namespace
}  // namespace grazeling_core
