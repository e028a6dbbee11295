/*
 * Draws the hand cursors from distances. Each pixel centre is mapped into the 32-unit design grid,
 * and its distance to the nearest capsule decides how much outline and fill it gets. Pixels and
 * hot spot are scaled by the same size / 32, so both must be asked for with the same size.
 */
#include "app/win/host/cursors.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace grazeling::win::host {

// The order of the capsules has no effect, since only the smallest distance counts.
const HandShape kHoverHand = {{
    {13, 19, 19, 21, 5.6f},
    {15, 24, 18, 24.5f, 4},
    {11.3f, 15.5f, 10.4f, 6.2f, 1.9f},
    {14.9f, 15, 15, 4.4f, 1.95f},
    {18.5f, 15, 19.5f, 5.6f, 1.9f},
    {21.5f, 17, 23.6f, 9.4f, 1.75f},
    {10, 21.5f, 5.4f, 15.4f, 2},
}};

// The first two capsules match the open hand; the other five are shorter and thicker.
const HandShape kGrabHand = {{
    {13, 19, 19, 21, 5.6f},
    {15, 24, 18, 24.5f, 4},
    {11.2f, 15, 11.2f, 12.4f, 2.2f},
    {14.7f, 14.6f, 14.7f, 11.6f, 2.25f},
    {18.2f, 14.6f, 18.2f, 11.8f, 2.2f},
    {21.3f, 16, 21.6f, 13.4f, 2},
    {10, 20.5f, 7.8f, 16.5f, 2.1f},
}};

namespace {

// Negative inside the capsule. Clamping t to the segment gives round ends, and a segment of zero
// length takes t = 0, which makes a circle and avoids a division by zero.
float capsule_distance(const Capsule& c, float px, float py) {
  float dx = c.bx - c.ax, dy = c.by - c.ay;
  float length2 = dx * dx + dy * dy;
  float t = length2 > 0 ? std::clamp(((px - c.ax) * dx + (py - c.ay) * dy) / length2, 0.0f, 1.0f)
                        : 0.0f;
  float qx = px - (c.ax + t * dx), qy = py - (c.ay + t * dy);
  return std::sqrt(qx * qx + qy * qy) - c.radius;
}

}  // namespace

int cursor_size(int system_width) { return std::clamp(system_width, 32, 256); }

std::vector<std::uint32_t> hand_cursor_pixels(int size, const HandShape& shape) {
  const float s = static_cast<float>(size) / 32.0f;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * size, 0);
  for (int j = 0; j < size; ++j) {
    for (int i = 0; i < size; ++i) {
      float px = (static_cast<float>(i) + 0.5f) / s, py = (static_cast<float>(j) + 0.5f) / s;
      float d = std::numeric_limits<float>::max();
      for (const Capsule& c : shape) d = std::min(d, capsule_distance(c, px, py));
      // Back to pixels, so that the soft edge is one pixel wide at every cursor size.
      d *= s;
      // At size 32 the outline is opaque up to 0.75 pixels outside the hand and gone at 1.75.
      float outline = std::clamp(1.25f * s + 0.5f - d, 0.0f, 1.0f);
      float fill = std::clamp(0.5f - d, 0.0f, 1.0f);
      auto alpha = static_cast<std::uint32_t>(255.0f * outline);
      // Also keeps the division by alpha below from meeting zero.
      if (alpha == 0) continue;
      auto fill255 = static_cast<std::uint32_t>(255.0f * fill);
      // Straight alpha needs the colour without its coverage, hence the division. A full pixel
      // gives 248; on the hand's edge at size 32, fill 127 and alpha 255 give 123.
      std::uint32_t grey = std::min<std::uint32_t>(fill255 * 255 / alpha, 255) * 248 / 255;
      pixels[static_cast<std::size_t>(j) * size + i] = alpha << 24 | grey << 16 | grey << 8 | grey;
    }
  }
  return pixels;
}

HotSpot hand_hot_spot(int size) {
  float s = static_cast<float>(size) / 32.0f;
  // Size 32 gives (15, 14), size 64 gives (31, 29).
  return {static_cast<int>(15.5f * s), static_cast<int>(14.5f * s)};
}

}  // namespace grazeling::win::host
