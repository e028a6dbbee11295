/*
 * Works out the main window's sizes and rectangles as plain arithmetic, with no window calls and
 * no state kept. The bar's layout is a chain: button_rect starts from bar_rect and kinfold_rect
 * from the button, so a change to the bar moves all three. Pixel results are saturated to 32 bits
 * on return. An `aspect` or `scale` passed in is divided by unchecked and must be above 0.
 */
#include "app/win/ui/main_window_geometry.h"

#include <algorithm>
#include <cmath>

#include "app/win/host/proxy_geometry.h"

namespace grazeling::win::ui {

namespace {

using host::saturating_i32;

// Halves round away from zero before the value is limited to 32 bits.
std::int32_t rounded_i32(double value) { return saturating_i32(std::round(value)); }

// Frame codes of WM_SIZING.
constexpr std::uint32_t kEdgeTop = 3;
constexpr std::uint32_t kEdgeTopLeft = 4;
constexpr std::uint32_t kEdgeTopRight = 5;
constexpr std::uint32_t kEdgeBottom = 6;

constexpr double kMaxClientWidth = 1120.0;
constexpr double kWorkShare = 0.8;
constexpr double kMinTrackWidth = 660.0;

}  // namespace

bool contains(const DipRect& rect, double x, double y) {
  // Written as !(side > 0) so that a NaN side is refused along with zero and negative ones.
  if (!(rect.width > 0.0) || !(rect.height > 0.0)) return false;
  if (!std::isfinite(rect.x) || !std::isfinite(rect.y)) return false;
  return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
}

double dip_scale(std::uint32_t dpi) {
  if (dpi == 0) return 1.0;
  return static_cast<double>(static_cast<float>(dpi) / 96.0f);
}

double view_aspect(std::optional<SceneSize> scene) {
  // The ratio is formed as a float and then widened, so it differs slightly from 16.0 / 9.0 in
  // double.
  if (!scene) return static_cast<double>(16.0f / 9.0f);
  return static_cast<double>(scene->width) / std::max(static_cast<double>(scene->height), 1.0);
}

CreationSize creation_client_size(PixelRect work_area, std::uint32_t system_dpi, double aspect) {
  const double f = std::max(system_dpi, 96u) / 96.0;
  const double work_width = static_cast<double>(work_area.right) - work_area.left;
  const double work_height = static_cast<double>(work_area.bottom) - work_area.top;
  // The smallest of three widths wins: 80 % of the work height times the aspect, 80 % of the work
  // width, and 1120. At 96 DPI and 16:9, a 1280 x 680 work area gives 967, 1024 and 1120, so the
  // client is 967 x 544.
  const double w = std::round(std::min(work_height / f * kWorkShare * aspect,
                                       std::min(work_width / f * kWorkShare, kMaxClientWidth)));
  const double h = std::round(w / aspect);
  return {{w, h}, {saturating_i32(w * f), saturating_i32(h * f)}};
}

PixelPoint centred_origin(PixelRect work_area, PixelSize window) {
  // Division drops the fraction towards zero: 799 spare pixels put 399 on the left. A window
  // larger than the work area gives a negative half and starts outside it.
  const auto half = [](std::int64_t v) { return static_cast<std::int32_t>(v / 2); };
  const std::int64_t work_width = std::int64_t{work_area.right} - work_area.left;
  const std::int64_t work_height = std::int64_t{work_area.bottom} - work_area.top;
  return {saturating_i32(static_cast<double>(work_area.left + half(work_width - window.width))),
          saturating_i32(static_cast<double>(work_area.top + half(work_height - window.height)))};
}

PixelSize min_track_size(double scale) {
  const float s = static_cast<float>(scale);
  const float width = static_cast<float>(kMinTrackWidth) * s;
  // 9 * 0.0625 is 9/16, so the least height keeps 16:9 whatever the scene's aspect is.
  const float height = static_cast<float>(kMinTrackWidth) * s * 9.0f * 0.0625f;
  return {saturating_i32(width), saturating_i32(height)};
}

PixelRect keep_aspect(PixelRect proposed, std::uint32_t edge, PixelSize frame, double aspect) {
  PixelRect out = proposed;
  // Dragging the top or bottom sets the height, so the width follows and the right edge moves.
  // With a 16 x 39 frame at 16:9, a height of 579 leaves 540 of client, and the width becomes 960
  // + 16 = 976.
  if (edge == kEdgeTop || edge == kEdgeBottom) {
    const double ch = std::max(static_cast<double>(proposed.bottom) - proposed.top - frame.height, 1.0);
    out.right = rounded_i32(static_cast<double>(proposed.left) + frame.width + std::round(aspect * ch));
    return out;
  }
  const double cw = std::max(static_cast<double>(proposed.right) - proposed.left - frame.width, 1.0);
  const std::int32_t nh = rounded_i32(std::round(cw / aspect) + frame.height);
  // For the top corners the bottom edge stays put and the top moves. The sides and bottom corners
  // take the other branch, where the top stays.
  if (edge == kEdgeTopLeft || edge == kEdgeTopRight) {
    out.top = rounded_i32(static_cast<double>(proposed.bottom) - nh);
  } else {
    out.bottom = rounded_i32(static_cast<double>(proposed.top) + nh);
  }
  return out;
}

DipSize client_size_dip(PixelSize client_pixels, double scale) {
  return {std::max(client_pixels.width, 1) / scale, std::max(client_pixels.height, 1) / scale};
}

DipRect bar_rect(DipSize client) {
  // A client narrower than 600 gives a negative x, so the bar overhangs both sides equally.
  return {std::round((client.width - kBarWidth) * 0.5),
          client.height - kBarBottomGap - kBarHeight, kBarWidth, kBarHeight};
}

DipRect button_rect(DipSize client, std::optional<double> label_width) {
  const DipRect bar = bar_rect(client);
  // A label 105 wide gives 137. Rounding up keeps the padding from shrinking below 32.
  const double width =
      label_width ? std::ceil(*label_width + kButtonLabelPad) : kButtonWidthWithoutText;
  return {bar.x + bar.width - kButtonRightInset - width, bar.y + kButtonTop, width, kButtonHeight};
}

DipRect kinfold_rect(const DipRect& button) {
  // 136 to the left with a width of 128 leaves a gap of 8 between the two buttons.
  return {button.x - kKinfoldLeftOfButton, button.y, kKinfoldWidth, button.height};
}

}  // namespace grazeling::win::ui
