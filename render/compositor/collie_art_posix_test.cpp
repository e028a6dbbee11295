// Native only: the bundled sheet was made by this build's generator, and floating point
// results of another C library may differ in the last bit.
#include "render/compositor/collie_art.h"

#include <gtest/gtest.h>

#include "render/compositor/collie_sheet.h"

namespace grazeling_render {
namespace {

TEST(CollieArt, TheBundledSheetIsTheGeneratorsOutput) {
  std::vector<std::uint8_t> drawn = draw_collie_frames();
  std::vector<std::uint8_t> bundled = inflate_collie_frames(bundled_collie_stream());
  ASSERT_EQ(drawn.size(), bundled.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < drawn.size(); ++i) differing += drawn[i] != bundled[i];
  EXPECT_EQ(differing, 0u) << "regenerate it with grazeling_collie_sheet "
                              "resources/collie/collie_poses.zlib";
}

}  // namespace
}  // namespace grazeling_render
