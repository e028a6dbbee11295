#pragma once
// The measurement mode's screen captures as PNG files.
#include <cstdint>
#include <filesystem>
#include <span>

namespace grazeling::win::host {

// Writes `pixels` (top row first, blue, green, red, alpha, exactly width × height × 4 bytes)
// as an opaque RGBA PNG with an sRGB chunk. True when the whole file was written.
bool write_capture_png(const std::filesystem::path& path, std::uint32_t width,
                       std::uint32_t height, std::span<const std::uint8_t> pixels);

// Red-first rows (the fallback surface formats) become blue-first in place.
void swap_red_blue(std::span<std::uint8_t> pixels);

}  // namespace grazeling::win::host
