#pragma once
// The main window's sizes: how big it opens, how small it may get, how a drag of its frame
// keeps the scene's aspect ratio, and where the control bar and its two buttons lie. Sizes are
// in DIPs (pixels / scale) unless they say pixels.
#include <cstdint>
#include <optional>

namespace grazeling::win::ui {

struct PixelRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct PixelSize {
  std::int32_t width = 0, height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct PixelPoint {
  std::int32_t x = 0, y = 0;
  friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

struct DipRect {
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
  friend bool operator==(const DipRect&, const DipRect&) = default;
};

struct DipSize {
  double width = 0.0, height = 0.0;
  friend bool operator==(const DipSize&, const DipSize&) = default;
};

// x >= left, x < right, y >= top, y < bottom, for a rectangle with both sides above 0 and a
// finite corner.
bool contains(const DipRect& rect, double x, double y);

// Pixels per DIP: DPI / 96 as a 32-bit float; 1 for a DPI of 0.
double dip_scale(std::uint32_t dpi);

// Width over height of the scene the window shows: 16/9 without a desktop scene, else the
// render width over the larger of the render height and 1.
struct SceneSize {
  float width = 0.0f, height = 0.0f;
};
double view_aspect(std::optional<SceneSize> scene);

// The client size the window opens with on a work area at the system DPI (at least 96).
struct CreationSize {
  DipSize client_dips;
  PixelSize client_pixels;
};
CreationSize creation_client_size(PixelRect work_area, std::uint32_t system_dpi, double aspect);

// The window's top-left corner that centres a window of this size in the work area.
PixelPoint centred_origin(PixelRect work_area, PixelSize window);

// The smallest size the frame may be dragged to: 660 × 371.25 DIPs at scale s.
PixelSize min_track_size(double scale);

// WM_SIZING: the proposed window rectangle changed so that its client area keeps `aspect`.
// `frame` is the frame's total width and height; `edge` the WMSZ_* code of the dragged edge.
PixelRect keep_aspect(PixelRect proposed, std::uint32_t edge, PixelSize frame, double aspect);

// The client size in DIPs: each side at least 1 pixel before dividing by the scale.
DipSize client_size_dip(PixelSize client_pixels, double scale);

inline constexpr double kBarWidth = 600.0;
inline constexpr double kBarHeight = 71.0;
inline constexpr double kBarBottomGap = 19.0;
inline constexpr double kButtonHeight = 28.0;
inline constexpr double kButtonTop = 21.5;  // below the bar's top
inline constexpr double kButtonRightInset = 15.0;
inline constexpr double kButtonLabelPad = 32.0;
inline constexpr double kButtonWidthWithoutText = 142.0;
inline constexpr double kKinfoldWidth = 128.0;
inline constexpr double kKinfoldLeftOfButton = 136.0;

// The control bar along the bottom of the client area.
DipRect bar_rect(DipSize client);
// The primary button; `label_width` is its label's measured width, none without a text system.
DipRect button_rect(DipSize client, std::optional<double> label_width);
// The Kinfold button, left of the primary button.
DipRect kinfold_rect(const DipRect& button);

}  // namespace grazeling::win::ui
