/*
 * Encodes a capture as a PNG with zlib doing the compression and the checksums. Pixels are
 * reordered and made opaque, each row is filtered, the filtered rows are deflated as one stream,
 * and the result is wrapped in chunks. The file is put together in memory and written last, so a
 * wrong size or a failed compression leaves the disk untouched.
 */
#include "app/win/host/capture_png.h"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/files.h"

namespace grazeling::win::host {
namespace {

constexpr int kDeflateLevel = 6;

// PNG stores integers with the high byte first: 258 becomes 0, 0, 1, 2.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, std::string_view type,
               std::span<const std::uint8_t> data) {
  // The length counts the data alone, without the type or the checksum.
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  // Taken after the length is written because the checksum covers the type and the data but not
  // the length.
  const std::size_t type_at = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + type_at, static_cast<uInt>(out.size() - type_at));
  put_u32(out, static_cast<std::uint32_t>(crc));
}

// Picks whichever of left (a), above (b) and upper left (c) is closest to a + b - c. For 10, 20,
// 12 the estimate is 18, the distances are 8, 2 and 6, and b wins. Ties must go to a, then b, as a
// decoder repeats the same choice.
std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// One row under each of the five filters; the one whose bytes, read as signed, sum to the
// least magnitude is kept (the usual adaptive heuristic).
void filter_row(std::span<const std::uint8_t> row, std::span<const std::uint8_t> above,
                std::vector<std::uint8_t>& out) {
  constexpr std::size_t bpp = 4;
  std::array<std::vector<std::uint8_t>, 5> candidates;
  long best_cost = -1;
  std::size_t best = 0;
  for (std::size_t f = 0; f < 5; ++f) {
    std::vector<std::uint8_t>& c = candidates[f];
    c.resize(row.size());
    long cost = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
      // Neighbours outside the picture count as 0: those left of the first pixel and those above
      // the first row.
      const int a = i >= bpp ? row[i - bpp] : 0;
      const int b = above.empty() ? 0 : above[i];
      const int ul = (i >= bpp && !above.empty()) ? above[i - bpp] : 0;
      int predicted = 0;
      switch (f) {
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        // The sum is made in int, so two bright neighbours do not wrap before the halving.
        case 3: predicted = (a + b) / 2; break;
        case 4: predicted = paeth(a, b, ul); break;
        default: break;
      }
      // The difference wraps modulo 256 and a decoder's addition wraps back: 5 - 250 is stored as
      // 11, and 250 + 11 gives 5 again.
      c[i] = static_cast<std::uint8_t>(row[i] - predicted);
      cost += std::abs(static_cast<int>(static_cast<std::int8_t>(c[i])));
    }
    // -1 marks that nothing has been tried yet. A tie keeps the lower-numbered filter.
    if (best_cost < 0 || cost < best_cost) {
      best_cost = cost;
      best = f;
    }
  }
  // Each row starts with its filter number; these are the extra `height` bytes reserved by the
  // caller.
  out.push_back(static_cast<std::uint8_t>(best));
  out.insert(out.end(), candidates[best].begin(), candidates[best].end());
}

}  // namespace

void swap_red_blue(std::span<std::uint8_t> pixels) {
  // Bytes after the last whole pixel are left alone.
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
}

bool write_capture_png(const std::filesystem::path& path, std::uint32_t width,
                       std::uint32_t height, std::span<const std::uint8_t> pixels) {
  if (width == 0 || height == 0) return false;
  // Worked out in 64 bits so that a large width cannot wrap and slip past the size check.
  const std::uint64_t row_bytes = std::uint64_t{width} * 4;
  if (pixels.size() != row_bytes * height) return false;

  std::vector<std::uint8_t> rgba(pixels.begin(), pixels.end());
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    std::swap(rgba[i], rgba[i + 2]);
    rgba[i + 3] = 255;
  }
  std::vector<std::uint8_t> filtered;
  filtered.reserve(rgba.size() + height);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::span<const std::uint8_t> row(rgba.data() + y * row_bytes, row_bytes);
    // The row above is taken from the plain pixels, not the filtered ones, because a decoder
    // predicts from rows it has already restored.
    const std::span<const std::uint8_t> above =
        y == 0 ? std::span<const std::uint8_t>{}
               : std::span<const std::uint8_t>(rgba.data() + (y - 1) * row_bytes, row_bytes);
    filter_row(row, above, filtered);
  }
  // The worst-case size lets one call compress everything; compress2 then sets packed_size to the
  // length really used.
  uLongf packed_size = compressBound(static_cast<uLong>(filtered.size()));
  std::vector<std::uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, filtered.data(), static_cast<uLong>(filtered.size()),
                kDeflateLevel) != Z_OK)
    return false;
  packed.resize(packed_size);

  std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> header;
  put_u32(header, width);
  put_u32(header, height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive, no interlace
  put_chunk(file, "IHDR", header);
  // The sRGB chunk has to come before the image data.
  const std::array<std::uint8_t, 1> perceptual{0};
  put_chunk(file, "sRGB", perceptual);
  put_chunk(file, "IDAT", packed);
  put_chunk(file, "IEND", {});

  const std::string_view bytes(reinterpret_cast<const char*>(file.data()), file.size());
  return grazeling_core::files::platform_files()->write_flushed(path, bytes).has_value();
}

}  // namespace grazeling::win::host
