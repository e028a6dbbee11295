/*
 * Writes small pictures into a temporary folder and reads them back in two ways: through stb's
 * decoder for the pixels, and by walking the raw bytes for the chunk layout. The decoder is
 * independent of the writer, so a filter or checksum mistake is not mirrored on the reading side.
 */
#include "app/win/host/capture_png.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/testing/file_text.h"
#include "app/testing/temp_folder.h"

#define STBI_ONLY_PNG
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace grazeling::win::host {
namespace {

using testing_support::TempFolder;

struct Decoded {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// Asks for four channels whatever the file holds. A file that cannot be decoded leaves `rgba`
// empty, which then fails the caller's comparison.
Decoded decode(const std::filesystem::path& path) {
  const std::string bytes = testing_support::read_text(path);
  Decoded d;
  int channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                          static_cast<int>(bytes.size()), &d.width, &d.height,
                                          &channels, 4);
  if (pixels != nullptr) {
    d.rgba.assign(pixels, pixels + std::size_t(d.width) * d.height * 4);
    stbi_image_free(pixels);
  }
  return d;
}

// The input alphas 0, 128, 255 and 4 all come back as 255, and the colours are not scaled by them:
// 10, 20, 30 at alpha 128 returns as 30, 20, 10.
TEST(CapturePng, BlueFirstPixelsComeBackOpaqueAndRedFirst) {
  TempFolder folder;
  const auto path = folder.path() / "frame-0.png";
  // Blue, then a half-transparent grey, on two rows of two.
  const std::vector<std::uint8_t> bgra = {255, 0, 0, 0,    10, 20, 30, 128,
                                          0, 255, 0, 255,  1, 2, 3, 4};
  ASSERT_TRUE(write_capture_png(path, 2, 2, bgra));
  const Decoded d = decode(path);
  ASSERT_EQ(d.width, 2);
  ASSERT_EQ(d.height, 2);
  const std::vector<std::uint8_t> expected = {0, 0, 255, 255,  30, 20, 10, 255,
                                              0, 255, 0, 255,  3, 2, 1, 255};
  EXPECT_EQ(d.rgba, expected);
}

TEST(CapturePng, ChunksAreSignatureHeaderSrgbDataEnd) {
  TempFolder folder;
  const auto path = folder.path() / "one.png";
  const std::vector<std::uint8_t> one = {9, 8, 7, 6};
  ASSERT_TRUE(write_capture_png(path, 1, 1, one));
  const std::string bytes = testing_support::read_text(path);
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::vector<std::string> types;
  // Starts behind the 8-byte signature. A chunk's length and type take 8 bytes, so the loop stops
  // when fewer remain.
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    // Each char goes through uint8_t first; a signed char of 0x80 or more would otherwise spread
    // its sign into the higher bytes.
    const auto length = (std::uint32_t(std::uint8_t(bytes[at])) << 24) |
                        (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
                        (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) |
                        std::uint32_t(std::uint8_t(bytes[at + 3]));
    types.push_back(bytes.substr(at + 4, 4));
    if (types.back() == "sRGB") {
      EXPECT_EQ(length, 1u);
      EXPECT_EQ(bytes[at + 8], 0) << "perceptual intent";
    }
    // The 12 bytes are length, type and checksum, four each; the sRGB chunk with its one data byte
    // moves on by 13.
    at += 12 + length;
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "sRGB", "IDAT", "IEND"}));
  const Decoded d = decode(path);
  EXPECT_EQ(d.rgba, (std::vector<std::uint8_t>{7, 8, 9, 255}));
}

// Each channel follows its own pattern, so rows differ in which filter suits them, and the odd
// sizes would show a mistake in the row stride.
TEST(CapturePng, LargerPictureSurvivesEveryFilter) {
  TempFolder folder;
  const auto path = folder.path() / "ramp.png";
  constexpr std::uint32_t w = 37, h = 23;
  std::vector<std::uint8_t> bgra(w * h * 4);
  for (std::uint32_t i = 0; i < w * h; ++i) {
    const std::uint32_t x = i % w, y = i / w;
    // Reaches 36 * 7 + 22 = 274, so the ramp wraps past 255 and gives the filters a sharp edge.
    bgra[i * 4 + 0] = std::uint8_t(x * 7 + y);
    bgra[i * 4 + 1] = std::uint8_t((x * y) ^ 0x5a);
    bgra[i * 4 + 2] = std::uint8_t(y * 11);
    bgra[i * 4 + 3] = 0;
  }
  ASSERT_TRUE(write_capture_png(path, w, h, bgra));
  const Decoded d = decode(path);
  // Must stop the test here, since the loop below indexes the decoded bytes.
  ASSERT_EQ(d.rgba.size(), bgra.size());
  for (std::uint32_t i = 0; i < w * h; ++i) {
    ASSERT_EQ(d.rgba[i * 4 + 0], bgra[i * 4 + 2]) << i;
    ASSERT_EQ(d.rgba[i * 4 + 1], bgra[i * 4 + 1]) << i;
    ASSERT_EQ(d.rgba[i * 4 + 2], bgra[i * 4 + 0]) << i;
    ASSERT_EQ(d.rgba[i * 4 + 3], 255) << i;
  }
}

TEST(CapturePng, RefusesWrongSizesAndUnwritablePaths) {
  TempFolder folder;
  const std::vector<std::uint8_t> four(4, 0);
  EXPECT_FALSE(write_capture_png(folder.path() / "a.png", 0, 1, {}));
  EXPECT_FALSE(write_capture_png(folder.path() / "b.png", 1, 0, {}));
  // Two pixels need 8 bytes and get 4. The next case has 5 where 4 are needed: the size must match
  // exactly, so a surplus is refused too.
  EXPECT_FALSE(write_capture_png(folder.path() / "c.png", 2, 1, four)) << "too short";
  EXPECT_FALSE(write_capture_png(folder.path() / "d.png", 1, 1, std::vector<std::uint8_t>(5)));
  // The pixels are right this time; the write fails because the parent folder does not exist and
  // is not created.
  EXPECT_FALSE(write_capture_png(folder.path() / "missing" / "e.png", 1, 1, four));
}

// Alpha stays in fourth place while the first and third bytes change places.
TEST(CapturePng, RedFirstRowsAreReordered) {
  std::vector<std::uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8};
  swap_red_blue(rgba);
  EXPECT_EQ(rgba, (std::vector<std::uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
}

}  // namespace
}  // namespace grazeling::win::host
