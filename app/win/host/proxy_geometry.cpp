/*
 * Converts a box in view units into the pixel rectangle of the input proxy. proxy_rect rounds
 * through saturating_i32, adds the monitor's origin in 64 bits and then clamps.
 */
#include "app/win/host/proxy_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace grazeling::win::host {

std::int32_t saturating_i32(double value) {
  // Comparisons with NaN are false, so it would otherwise reach the cast, which is undefined for
  // it.
  if (std::isnan(value)) return 0;
  // 2,147,483,520 is the largest float below 2^31: from there on the value saturates.
  if (value >= 2147483520.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::optional<ScreenRect> proxy_rect(ViewBox box, float scale, ScreenRect monitor) {
  constexpr float kGrowUnits = 4.0f;
  // At scale 1.5 a low edge of 10.2 gives 6.2 * 1.5 = 9.3, so 9; a high edge of 20.1 gives 36.15,
  // so 37.
  auto out_low = [&](float v) {
    return saturating_i32(std::floor(static_cast<double>((v - kGrowUnits) * scale)));
  };
  auto out_high = [&](float v) {
    return saturating_i32(std::ceil(static_cast<double>((v + kGrowUnits) * scale)));
  };
  // A saturated edge plus the monitor's offset, such as 2147483647 + 1920, would overflow 32 bits.
  std::int64_t left = static_cast<std::int64_t>(out_low(box.left)) + monitor.left;
  std::int64_t top = static_cast<std::int64_t>(out_low(box.top)) + monitor.top;
  std::int64_t right = static_cast<std::int64_t>(out_high(box.right)) + monitor.left;
  std::int64_t bottom = static_cast<std::int64_t>(out_high(box.bottom)) + monitor.top;
  ScreenRect rect{static_cast<std::int32_t>(std::clamp<std::int64_t>(left, monitor.left, monitor.right)),
                  static_cast<std::int32_t>(std::clamp<std::int64_t>(top, monitor.top, monitor.bottom)),
                  static_cast<std::int32_t>(std::clamp<std::int64_t>(right, monitor.left, monitor.right)),
                  static_cast<std::int32_t>(std::clamp<std::int64_t>(bottom, monitor.top, monitor.bottom))};
  // A box wholly past one side has both edges clamped to that side, which leaves no width or
  // height.
  if (rect.right <= rect.left || rect.bottom <= rect.top) return std::nullopt;
  return rect;
}

}  // namespace grazeling::win::host
