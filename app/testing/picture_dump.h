#pragma once
// Writes a test's picture as a PNG into the folder named by GRAZELING_TEST_PICTURES, so that a
// person can look at what a test drew; does nothing when the variable is unset.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Each test file that dumps pictures gets its own private copy of the writer.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace grazeling::testing_support {

// `rgba`: width × height pixels of four bytes, red first, top row first.
inline void dump_picture(std::string_view name, std::span<const std::uint8_t> rgba,
                         std::uint32_t width, std::uint32_t height) {
  const char* folder = std::getenv("GRAZELING_TEST_PICTURES");
  if (folder == nullptr || *folder == '\0') return;
  const std::string path = std::string(folder) + "/" + std::string(name) + ".png";
  stbi_write_png(path.c_str(), static_cast<int>(width), static_cast<int>(height), 4, rgba.data(),
                 static_cast<int>(width * 4));
}

// The same for premultiplied BGRA rows, shown over mid grey so that both white glass and dark
// text can be seen.
inline void dump_bgra_over_grey(std::string_view name, std::span<const std::uint8_t> bgra,
                                 std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> rgba(bgra.size());
  for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) {
    const unsigned a = bgra[i + 3];
    const auto over = [a](unsigned c) {
      return static_cast<std::uint8_t>(std::min(255u, c + (255 - a) * 96 / 255));
    };
    rgba[i + 0] = over(bgra[i + 2]);
    rgba[i + 1] = over(bgra[i + 1]);
    rgba[i + 2] = over(bgra[i + 0]);
    rgba[i + 3] = 255;
  }
  dump_picture(name, rgba, width, height);
}

}  // namespace grazeling::testing_support
