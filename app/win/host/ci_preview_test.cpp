/*
 * Drives the state machine with made-up times and frame counts, so no window or waiting is needed.
 */
#include "app/win/host/ci_preview.h"

#include <gtest/gtest.h>

namespace grazeling::win::host {
namespace {

using Action = PreviewProgress::Action;

TEST(PreviewProgress, ResizesAfterTwoFramesMarksTwoFramesLaterAndEndsFourSecondsOn) {
  PreviewProgress p(10.0);
  EXPECT_EQ(p.step(10.1, 0), Action::None);
  EXPECT_EQ(p.step(10.5, 1), Action::None);
  // 10.0 and 10.5 are exact in binary, so comparing the difference for equality holds.
  EXPECT_EQ(p.seconds_to_first_present(), 0.5);
  EXPECT_EQ(p.step(10.6, 2), Action::Resize);
  EXPECT_EQ(p.step(10.7, 3), Action::Resize) << "a failed resize is asked for again";
  p.resized(3);
  EXPECT_EQ(p.step(10.8, 4), Action::None);
  EXPECT_FALSE(p.passed());
  EXPECT_EQ(p.step(11.0, 5), Action::WriteMarker);
  EXPECT_TRUE(p.passed());
  // The hold runs from the marker at 11.0, not from the resize, so it ends at 15.0.
  EXPECT_EQ(p.step(14.9, 9), Action::None);
  EXPECT_EQ(p.step(15.0, 9), Action::End);

  const nlohmann::json report = p.report(12);
  // The JSON library sorts object keys by name, which makes the text comparison stable.
  EXPECT_EQ(report.dump(),
            R"({"before_resize":3,"frames_drawn":12,"passed":true,)"
            R"("seconds_to_first_present":0.5,"seconds_to_resized_preview":1.0})");
}

TEST(PreviewProgress, NoFramesGiveNullsAndNoPassWithinTheLimit) {
  PreviewProgress p(0.0);
  EXPECT_EQ(p.step(44.9, 0), Action::None);
  // step() does not look at the limit itself; the caller has to ask over(), which is already true
  // at exactly 45 seconds.
  EXPECT_FALSE(p.over(44.9));
  EXPECT_TRUE(p.over(45.0));
  EXPECT_EQ(p.report(0).dump(),
            R"({"before_resize":null,"frames_drawn":0,"passed":false,)"
            R"("seconds_to_first_present":null,"seconds_to_resized_preview":null})");
}

}  // namespace
}  // namespace grazeling::win::host
