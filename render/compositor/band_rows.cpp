/*
 * Projects a box around each live blade to find the highest and lowest screen fractions, then
 * turns those into whole rows. band_fractions works without the frame's size; band_rows applies a
 * height to its result.
 */
#include "render/compositor/band_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/half.h"

namespace grazeling_render {
namespace {

grazeling_core::Vec4 transform(const grazeling_core::Mat4& m, float x, float y, float z) {
  const auto& c = m.cols;
  return {c[0].x * x + c[1].x * y + c[2].x * z + c[3].x,
          c[0].y * x + c[1].y * y + c[2].y * z + c[3].y,
          c[0].z * x + c[1].z * y + c[2].z * z + c[3].z,
          c[0].w * x + c[1].w * y + c[2].w * z + c[3].w};
}

}  // namespace

BandFractions band_fractions(std::span<const std::byte> records, std::span<const LiveRun> runs,
                             const grazeling_core::Mat4& view_proj) {
  if (records.size() < kLiveBladeBytes) return {0.0f, 1.0f};
  // The widest run serves for all blades, and never less than 1, so the boxes can only come out
  // too large.
  float width = 1.0f;
  for (const LiveRun& run : runs) width = std::max(width, run.width);
  float lo = 0.0f, hi = 0.0f;
  bool counted = false;
  // Leftover bytes shorter than a record are ignored.
  for (std::size_t at = 0; at + kLiveBladeBytes <= records.size(); at += kLiveBladeBytes) {
    LiveBlade b;
    // Copied because a byte span promises no alignment.
    std::memcpy(&b, records.data() + at, kLiveBladeBytes);
    const float h = half_to_float(static_cast<std::uint16_t>(b.size & 0xFFFFu));
    const float w = half_to_float(static_cast<std::uint16_t>(b.size >> 16));
    const float lx = half_to_float(static_cast<std::uint16_t>(b.lean & 0xFFFFu));
    const float lz = half_to_float(static_cast<std::uint16_t>(b.lean >> 16));
    if (!(std::isfinite(h) && h > 0.0f)) continue;
    const float length = std::sqrt(0.8f * (lx * lx + lz * lz) + h * h);
    const float m = 0.5f * w * width + 1.12f * length + 0.01f;
    // Bits 0, 1 and 2 of the corner number choose the side in x, y and z.
    for (int corner = 0; corner < 8; ++corner) {
      const float x = b.rootX + ((corner & 1) ? m : -m);
      const float y = (corner & 2) ? b.rootY + length + 0.01f : b.rootY - 0.02f;
      const float z = b.rootZ + ((corner & 4) ? m : -m);
      const grazeling_core::Vec4 clip = transform(view_proj, x, y, z);
      // Negated so that a NaN also gives the whole frame.
      if (!(clip.w >= 0.001f)) return {0.0f, 1.0f};
      // Clip y points up and rows count down: y / w of 1 gives 0, and -1 gives 1.
      const float v = 0.5f - 0.5f * clip.y / clip.w;
      if (!counted) {
        lo = hi = v;
        counted = true;
      } else {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    }
  }
  if (!counted) return {0.0f, 0.0f};
  return {std::clamp(lo, 0.0f, 1.0f), std::clamp(hi, 0.0f, 1.0f)};
}

std::optional<BandRows> band_rows(BandFractions band, std::uint32_t height) {
  const double h = height;
  // With 100 rows, fractions 0.25 to 0.5 give rows 22 up to 53.
  const double top = std::max(0.0, std::floor(static_cast<double>(band.top) * h) - 3.0);
  const double bottom = std::min(h, std::ceil(static_cast<double>(band.bottom) * h) + 3.0);
  if (bottom <= top) return std::nullopt;
  return BandRows{static_cast<std::uint32_t>(top), static_cast<std::uint32_t>(bottom)};
}

}  // namespace grazeling_render
