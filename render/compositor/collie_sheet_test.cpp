/*
 * Checks the embedded stream's size and rough content, the refusal of bad streams, and the sharing
 * of one texture per context. The first two work on bytes alone, while the last needs a GPU
 * context from the test support code.
 */
#include "render/compositor/collie_sheet.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include "render/compositor/collie_art.h"
#include "render/test_context.h"

namespace grazeling_render {
namespace {

TEST(CollieSheet, TheBundledStreamInflatesToTheWholeSheet) {
  std::vector<std::uint8_t> pixels = inflate_collie_frames(bundled_collie_stream());
  ASSERT_EQ(pixels.size(), std::size_t{3072} * 768 * 4);
  // Every frame holds a dog: some covered texels in each of the 96 cells, none at the corners.
  for (std::uint32_t row = 0; row < kCollieRows; ++row) {
    for (std::uint32_t column = 0; column < kCollieColumns; ++column) {
      std::size_t covered = 0;
      for (std::uint32_t y = 0; y < kCollieFrameHeight; ++y) {
        for (std::uint32_t x = 0; x < kCollieFrameWidth; ++x) {
          // Frames lie side by side in the sheet, so a step down skips a whole sheet row: row 1,
          // column 2 starts at (128 * 3072 + 384) * 4 = 1574400.
          std::size_t at = ((std::size_t{row} * kCollieFrameHeight + y) * kCollieWidth +
                            column * kCollieFrameWidth + x) * 4;
          // Byte 3 of a texel is its coverage; above 128 is just over half covered.
          covered += pixels[at + 3] > 128;
        }
      }
      EXPECT_GT(covered, 2000u) << row << "," << column;
      std::size_t corner = (std::size_t{row} * kCollieFrameHeight * kCollieWidth +
                            column * kCollieFrameWidth) * 4;
      EXPECT_EQ(pixels[corner + 3], 0) << row << "," << column;
    }
  }
}

TEST(CollieSheetDeathTest, AStreamThatDoesNotInflateStopsTheProgram) {
  EXPECT_DEATH(inflate_collie_frames("not a zlib stream"), "Bundled collie frames: ");
  // A valid stream of the wrong size is refused as well.
  std::vector<Bytef> small(64);
  uLongf size = static_cast<uLongf>(small.size());
  // Fifteen characters and the terminating zero, which `sizeof` counts, make the 16 bytes named in
  // the expected message.
  const char text[] = "sixteen bytes!!";
  ASSERT_EQ(compress(small.data(), &size, reinterpret_cast<const Bytef*>(text), sizeof text), Z_OK);
  std::string stream(reinterpret_cast<const char*>(small.data()), size);
  EXPECT_DEATH(inflate_collie_frames(stream), "Bundled collie frames: 16 bytes instead of 9437184");
}

TEST(CollieSheet, TheContextMakesItsSheetOnceWithTheSheetsSizeAndFormat) {
  GpuContext* context = test_support::test_context();
  ASSERT_NE(context, nullptr);
  const CollieSheet& sheet = collie_sheet(*context);
  EXPECT_EQ(&collie_sheet(*context), &sheet);
  EXPECT_EQ(sheet.texture.width(), kCollieWidth);
  EXPECT_EQ(sheet.texture.height(), kCollieHeight);
  EXPECT_EQ(sheet.texture.format(), gpu::TextureFormat::Rgba8UnormSrgb);
  // The count covers the whole process, so this holds only while no other test here makes a sheet
  // for a second context.
  EXPECT_EQ(collie_inflations(), 1u);
}

}  // namespace
}  // namespace grazeling_render
