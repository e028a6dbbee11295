#pragma once
// The application icon built into the program: an icon file of PNG images, read without the
// system so the choice of image is tested natively.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/embedded.h"

namespace grazeling::win::ui {

// The embedded "grazeling.ico" (generated at build time).
std::span<const grazeling_core::EmbeddedFile> embedded_app_icon();

struct IconImage {
  std::uint32_t side = 0;
  std::string_view data;  // the image's bytes inside the file
};

// The images an icon file lists; nothing when its directory or an entry's bytes do not fit.
std::optional<std::vector<IconImage>> icon_images(std::string_view file);

// The bytes of the program icon's image for a small-icon width (tray_image_side's choice).
std::optional<std::string_view> app_icon_image(int size);

}  // namespace grazeling::win::ui
