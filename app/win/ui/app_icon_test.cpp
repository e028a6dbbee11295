/*
 * Checks the icon parser against the icon built into the program and against small files made by
 * hand.
 */
#include "app/win/ui/app_icon.h"

#include <gtest/gtest.h>

namespace grazeling::win::ui {
namespace {

TEST(AppIconTest, TheEmbeddedFileHoldsSevenPngImages) {
  const auto file = grazeling_core::find_embedded(embedded_app_icon(), "grazeling.ico");
  ASSERT_TRUE(file);
  const auto images = icon_images(*file);
  ASSERT_TRUE(images);
  std::vector<std::uint32_t> sides;
  for (const auto& image : *images) {
    sides.push_back(image.side);
    EXPECT_TRUE(image.data.starts_with("\x89PNG\r\n\x1a\n")) << image.side;
  }
  EXPECT_EQ(sides, (std::vector<std::uint32_t>{16, 24, 32, 48, 64, 128, 256}));
}

TEST(AppIconTest, ImageForASize) {
  const auto images = *icon_images(
      *grazeling_core::find_embedded(embedded_app_icon(), "grazeling.ico"));
  // Compares addresses, not contents: the result must be a view of the same embedded bytes. A
  // width of 40 takes the 48 image and 200 takes the 256 one.
  EXPECT_EQ(app_icon_image(16)->data(), images[0].data.data());
  EXPECT_EQ(app_icon_image(24)->data(), images[1].data.data());
  EXPECT_EQ(app_icon_image(40)->data(), images[3].data.data());
  EXPECT_EQ(app_icon_image(200)->data(), images[6].data.data());
}

TEST(AppIconTest, BrokenFilesAreRefused) {
  EXPECT_FALSE(icon_images(""));
  // The length is given because the literal holds zero bytes, which would otherwise end it.
  EXPECT_FALSE(icon_images(std::string_view("\0\0\2\0\1\0", 6))) << "not an icon file";
  // One entry whose bytes run past the end.
  std::string file("\0\0\1\0\1\0", 6);
  file += std::string("\x10\x10\0\0\1\0\x20\0", 8);
  // The entry claims 255 bytes at offset 22, which is exactly the end of the file (6 + 16).
  file += std::string("\xFF\0\0\0\x16\0\0\0", 8);
  EXPECT_FALSE(icon_images(file));
  // A directory with no entries is valid and gives an empty list.
  EXPECT_TRUE(icon_images(std::string_view("\0\0\1\0\0\0", 6))->empty());
}

}  // namespace
}  // namespace grazeling::win::ui
