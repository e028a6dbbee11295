/*
 * Parses an icon file's directory and picks one image of the embedded icon by its side.
 * app_icon_image finds the file, icon_images lists its images, and tray_image_side gives the side
 * to look for. The results are views into the file's bytes, so they are valid only as long as
 * those bytes are.
 */
#include "app/win/ui/app_icon.h"

#include <cstring>

#include "app/win/ui/tray.h"

namespace grazeling::win::ui {

namespace {

// The caller must have checked that at + size lies inside bytes. The cast to unsigned char keeps
// bytes from 0x80 up from being sign-extended.
std::uint32_t read_le(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < size; ++i) {
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return v;
}

}  // namespace

std::optional<std::vector<IconImage>> icon_images(std::string_view file) {
  constexpr std::size_t kHeader = 6;
  constexpr std::size_t kEntry = 16;
  if (file.size() < kHeader || read_le(file, 0, 2) != 0 || read_le(file, 2, 2) != 1) {
    return std::nullopt;
  }
  const std::size_t count = read_le(file, 4, 2);
  if (file.size() < kHeader + count * kEntry) return std::nullopt;
  std::vector<IconImage> images;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kHeader + i * kEntry;
    const std::uint32_t width = read_le(file, at, 1);
    const std::uint32_t size = read_le(file, at + 8, 4);
    const std::uint32_t offset = read_le(file, at + 12, 4);
    // Subtracting after the first test avoids the 32-bit wrap that offset + size could have.
    if (offset > file.size() || size > file.size() - offset) return std::nullopt;
    // The width field is one byte and cannot hold 256, so the format writes 0 for it.
    images.push_back({width == 0 ? 256u : width, file.substr(offset, size)});
  }
  return images;
}

std::optional<std::string_view> app_icon_image(int size) {
  const auto file = grazeling_core::find_embedded(embedded_app_icon(), "grazeling.ico");
  if (!file) return std::nullopt;
  const auto images = icon_images(*file);
  if (!images) return std::nullopt;
  const std::uint32_t side = tray_image_side(size);
  for (const auto& image : *images) {
    // Only an exact side matches; there is no fallback to a near one.
    if (image.side == side) return image.data;
  }
  return std::nullopt;
}

}  // namespace grazeling::win::ui
