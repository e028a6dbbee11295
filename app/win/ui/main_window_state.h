#pragma once
// The main window's record: the view of the meadow with its own meadow and rings, the GPU
// view that draws it, the caches of its texts and the pointer's state. It lives in a cell of
// the UI thread, empty while no main window exists.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/glass/glass_overlay.h"
#include "app/ring_layout/drop_ring.h"
#include "app/win/host/host_status.h"
#include "app/win/ui/borrow_cell.h"
#include "app/win/ui/glue.h"
#include "app/win/ui/text_drawing.h"
#include "core/roster.h"
#include "core/simulation/simulation.h"
#include "render/compositor/compositor.h"
#include "render/gpu/gpu.h"

namespace grazeling::win::ui {

namespace gpu = grazeling_render::gpu;

// What the control bar hands to the UI pass (glue.h's MainWindowAction).
inline constexpr MainWindowAction kActionBackToDesktop = 5;
inline constexpr MainWindowAction kActionKinfold = 6;
inline constexpr MainWindowAction kActionDestroyed = 7;

// Frame-rate quality as the settings store it.
inline constexpr std::uint8_t kQualityPowerSaver = 0;
inline constexpr std::uint8_t kQualityBalanced = 1;
inline constexpr std::uint8_t kQualitySmooth = 2;

// What the main window reads of the UI's snapshot.
struct MainWindowSnapshot {
  grazeling_core::Roster roster;
  std::string kinfold_label;
  std::optional<host::DesktopScene> desktop_scene;
  std::optional<float> bake_progress;
  bool paused = false;
  std::uint8_t quality = kQualityBalanced;
};

// The window's GPU view of the desktop scene.
struct MainWindowView {
  std::optional<gpu::Surface> surface;  // none when drawing into a texture the caller gives
  gpu::SurfaceConfiguration configuration;
  gpu::TextureFormat drawing_format = gpu::TextureFormat::Bgra8UnormSrgb;
  std::unique_ptr<grazeling_render::Compositor> compositor;
  std::optional<glass::GlassOverlay> overlay;
  std::array<glass::BackdropSet, 2> backdrops;  // 0 the drops, 1 the bar
  std::shared_ptr<grazeling_render::GpuContext> gpu;
  std::shared_ptr<const grazeling_render::BakedPlate> plate;
  host::DesktopScene scene;  // the scene the view was made for
};

// A text layer with the key it was drawn for.
struct CachedLayer {
  std::string key;
  glass::TextLayer layer;
};

struct MainWindowState {
  bool drawn_once = false;
  double last_frame = 0.0;
  bool fade_active = false;
  double fade_start = 0.0;
  std::optional<grazeling_core::simulation::Simulation> simulation;
  ring_layout::RingLayout rings;
  std::optional<MainWindowView> view;
  std::map<std::uint8_t, CachedLayer> label_layers;  // by slot kind
  MainWindowSnapshot snapshot;
  std::vector<MainWindowAction> pending_actions;
  std::optional<CachedLayer> bar_text;
  void* hwnd = nullptr;
  double retry_at = 0.0;
  std::uint64_t frames_drawn = 0;
  std::shared_ptr<TextDrawing> text;
  double last_interaction = 0.0;
  bool meadow_pressed = false;
  bool button_pressed = false;
  bool kinfold_pressed = false;
  bool button_hover = false;
  bool leave_tracked = false;
  bool in_modal_loop = false;
  bool visible = true;
};

// The UI thread's main window cell.
BorrowCell<std::optional<MainWindowState>>& main_window_cell();

}  // namespace grazeling::win::ui
