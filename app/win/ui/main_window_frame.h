#pragma once
// One frame of the main window, apart from the window and its surface: the view's meadow and
// rings advanced, the meadow drawn over the plate, and the glass over it (the ring's drops and
// names, the control bar with its texts, the fade-in), all into a texture the caller gives.
// main_window_win.cpp acquires that texture from the window's surface and presents it.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app/glass/glass_overlay.h"
#include "app/ring_layout/ring_placement.h"
#include "app/win/ui/main_window.h"
#include "app/win/ui/ring_glass.h"
#include "app/win/ui/text.h"

namespace grazeling::win::ui {

inline constexpr double kRetryDelayS = 5.0;

// The view's own meadow for the desktop scene's size.
grazeling_core::simulation::Simulation make_view_simulation(float width, float height,
                                                            const grazeling_core::scene::ScenePreset& scene,
                                                            std::uint64_t seed);

// A point of the meadow (viewport units) in ring space: (x / k, H - y / k), with k viewport
// units per DIP and H the client height in DIPs.
ring_layout::RingPoint ring_point_to_view(double k, double client_height, float x, float y);

// Steps the view's meadow by dt and hands its mood choices over, places and opens the ring
// around a held sheep, and animates every ring.
void advance_view(MainWindowState& state, const ClientArea& client, double dt);

// The whole pixels a backdrop copy of (x, y, w, h) covers: the corner floored, each side
// rounded up and two more (saturating; a NaN corner is 0, a NaN side 2).
glass::Region capture_region(double x, double y, double w, double h);

// Where the drops and labels need their backdrop: every disc grown by its radius + 12 and
// every label by 10, in pixels; none without either.
std::optional<glass::Rect> drops_backdrop_rect(const RingGlass& glass);

struct BarTexts {
  std::string title;    // the desktop scene's title
  std::string hint;
  std::string kinfold;  // the Kinfold button's label
  std::string button;   // the primary button's label
};
// The bar's texts in the UI language.
BarTexts bar_texts(const MainWindowSnapshot& snapshot, const grazeling_core::scene::ScenePreset& scene);
// The bar layer's cache key: title, button label, scale, hover and Kinfold label.
std::string bar_text_key(const BarTexts& texts, double scale, bool hover);
// The four items of the bar layer, placed from the bar's left edge; `button_x` and
// `button_width` are the primary button's left edge (from the bar's) and width,
// `button_text_width` its label's measured width.
std::vector<TextItem> bar_text_items(const BarTexts& texts, double button_x, double button_width,
                                     double button_text_width);

// Makes the view's overlay, its two down-sampling pipelines and the compositor for a surface
// (or a caller's texture) of `configuration`.
std::expected<MainWindowView, std::string> make_view(
    const host::DesktopScene& scene, std::optional<gpu::Surface> surface,
    const gpu::SurfaceConfiguration& configuration);
// The view's meadow (when there is one) takes the roster's members.
void sync_view_members(MainWindowState& state, const grazeling_core::Roster& roster);
// Takes a new view: the meadow is made for it when there is none, and the fade-in starts.
void install_view(MainWindowState& state, MainWindowView view, double now, std::uint64_t seed);

// The frame apart from acquiring and presenting: draws the meadow and the glass into
// `target` (the client size in pixels, of the view's configured format), submits, and counts
// the frame. False when the GPU refused the work.
bool encode_view_frame(MainWindowState& state, const ClientArea& client, const gpu::Texture& target,
                       double now);

}  // namespace grazeling::win::ui
