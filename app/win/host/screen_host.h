#pragma once
// One meadow per monitor: the `Screen` record, what a screen's frame and pointer code are handed
// (the frame context), the system side they reach through (`ScreenSystem`), and the pointer
// operations: hovering over the open desktop, presses through the input proxy, the ring of
// drops around a held sheep, and the end of an interaction.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/env.h"
#include "app/ring_layout/drop_ring.h"
#include "app/ring_layout/ring_placement.h"
#include "app/settings/prefs_store.h"
#include "app/win/host/desktop.h"
#include "app/win/host/host_status.h"
#include "app/win/host/monitors.h"
#include "app/win/host/proxy_geometry.h"
#include "app/win/host/ring_window.h"
#include "app/win/host/surface.h"
#include "core/roster.h"
#include "core/scene.h"
#include "core/simulation/simulation.h"
#include "render/baked_plate.h"
#include "render/compositor/compositor.h"
#include "render/gpu_context.h"
#include "render/plate_spec.h"

namespace grazeling::win::host {

// The input proxy of a screen.
struct ScreenProxy {
  ProxyState state = ProxyState::Absent;
  OwnedWindow window;
  WindowHandle owner = nullptr;  // the owner it was made with
  ScreenRect rect;               // where it was last shown
  double pass_through_until = 0.0;  // after a right click the desktop gets the clicks
};

// The members are declared so that dropping a screen releases its plate, then its surface, its
// compositor and its simulation, then destroys its proxy window and drops its rings.
struct Screen {
  ring_layout::RingLayout ring;
  ScreenProxy proxy;
  grazeling_core::simulation::Simulation simulation;
  std::unique_ptr<grazeling_render::Compositor> compositor;
  grazeling_render::gpu::TextureFormat compositor_format = grazeling_render::gpu::TextureFormat::Bgra8UnormSrgb;
  std::optional<Surface> surface;
  std::shared_ptr<const grazeling_render::BakedPlate> plate;

  std::optional<double> fade_until;
  std::optional<std::uint64_t> roster_seen;
  grazeling_render::PlateSpec plate_spec;
  MonitorInfo monitor;
  float logical_width = 0.0f;
  float logical_height = 0.0f;
  std::uint32_t render_width = 1;
  std::uint32_t render_height = 1;
  double surface_retry_at = 0.0;
  bool compositor_failed = false;  // its failure is logged once, until one is built
  std::uint64_t frames_drawn = 0;
  double last_frame = 0.0;
  double last_step = 0.0;
  double not_before = 0.0;
  double backoff = 0.0;
  double active_until = 0.0;
  double hover_tested_at = 0.0;
  std::optional<ScreenPoint> cursor;  // the last cursor point, while valid
  RunState run_state = run_state::Running{30, 60};
  std::uint32_t pace = 0;
  float scale = 1.0f;
  float pixels_per_unit = 1.0f;
  PresentTarget present_target = PresentTarget::Visual;
  bool revealed = false;
  bool interactive = false;
  bool over_desktop = false;
  bool button_held = false;
  bool ring_press_armed = false;
  bool ring_shown = false;
  // Set while a file dragged over this desktop presses the meadow as a guest.
  bool file_drag_guest = false;
};

// "{render width}x{render height}-{scene id}".
std::string screen_plate_key(const Screen& screen, std::string_view scene_id);

// A fresh screen for a monitor: its sizes, a new meadow (seeded with `seed`) with the guests
// stored for its logical size, and the preferences as they are now.
Screen make_screen(const MonitorInfo& monitor, const grazeling_core::scene::ScenePreset& preset,
                   std::uint64_t seed, const settings::PrefsStore& prefs, PresentTarget present_target);

// What the screens' code needs of windows and the GPU, replaceable in tests.
class ScreenSystem {
 public:
  virtual ~ScreenSystem() = default;
  virtual std::uint32_t process_id() const = 0;
  virtual bool is_window(WindowHandle window) const = 0;
  // A meadow window under the attachment with its GPU surface, configured; or the text of the
  // first failure.
  virtual std::expected<Surface, std::string> create_surface(grazeling_render::GpuContext* gpu,
                                                             const DesktopAttachment& attachment,
                                                             ScreenRect monitor, std::uint32_t render_width,
                                                             std::uint32_t render_height,
                                                             PresentTarget target) = 0;
  // The meadow's compositor for the format, or the text of the failure.
  virtual std::expected<std::unique_ptr<grazeling_render::Compositor>, std::string> create_compositor(
      std::shared_ptr<grazeling_render::GpuContext> gpu, grazeling_render::gpu::TextureFormat format) = 0;
  // A hidden proxy window owned by `owner`; empty when it cannot be made.
  virtual OwnedWindow create_proxy(WindowHandle owner) = 0;
  // At the rectangle, at the bottom of the Z order, shown without activation.
  virtual void show_proxy(WindowHandle proxy, ScreenRect rect) = 0;
  // Releases the mouse capture when the proxy holds it, then hides it.
  virtual void hide_proxy(WindowHandle proxy) = 0;
  virtual bool desktop_under_point(std::uint32_t own_process, ScreenPoint point,
                                   const DesktopAttachment* attachment) = 0;
  virtual void set_arrow_cursor() = 0;
  // After the meadow windows are gone: Explorer paints its wallpaper again.
  virtual void repaint_wallpaper(const DesktopAttachment& attachment) = 0;
  // After a meadow window's first present: shown in place, without activation.
  virtual void show_meadow_window(WindowHandle window) = 0;
};

// What the controller hands to each screen's frame and pointer operations.
struct FrameContext {
  std::shared_ptr<grazeling_render::GpuContext> gpu;
  std::uint32_t process_id = 0;
  std::span<const ScreenRect> icon_rects;
  settings::PrefsStore* prefs = nullptr;
  std::shared_ptr<const grazeling_core::Roster> roster;
  std::uint64_t roster_generation = 0;
  std::vector<grazeling_core::simulation::OutgoingRequest>* notes = nullptr;
  const DesktopAttachment* attachment = nullptr;
  RingWindow* ring_window = nullptr;
  std::optional<ScreenPoint> cursor;
  bool saver_rates = false;
  // The system side: windows, the window tree, the environment, the clock.
  ScreenSystem* system = nullptr;
  WindowTree* tree = nullptr;
  const env::Environment* environment = nullptr;
  std::function<double()> now;
  // Draws one frame of a screen (the screen frame); `force` for the first frame of a reveal.
  // Empty: no frame is drawn, and a revealed window stays hidden until a frame shows it.
  std::function<void(Screen&, FrameContext&, double now, bool force)> draw_frame;
};

// Logical coordinates of a screen point.
grazeling_core::Vec2 to_logical(const Screen& screen, ScreenPoint point);
// (x, logical height - y): ring space has y up.
ring_layout::RingPoint to_ring_space(const Screen& screen, float x, float y);
// The ring window's label size of a slot.
ring_layout::LabelSize ring_label_size(RingWindow& ring_window, ring_layout::RingSlot slot);

// Whether the meadow has a press, stroke or hold in progress.
bool meadow_busy(const grazeling_core::simulation::Simulation& meadow);

// The pointer operations of a screen.
void update_hover(Screen& screen, FrameContext& context, std::int32_t x, std::int32_t y, double now);
void test_hover(Screen& screen, FrameContext& context, double now);
void press_down(Screen& screen, FrameContext& context, ScreenPoint point, double now);
void press_move(Screen& screen, ScreenPoint point, double now);
void press_up(Screen& screen, FrameContext& context, ScreenPoint point, double now);
void cancel_ring(Screen& screen, FrameContext& context, double now);
void place_screen_ring(Screen& screen, FrameContext& context, bool press_mode, double now);
void end_interaction(Screen& screen, FrameContext& context);
// The ring window cannot show this screen's ring: its rings go at once and its meadow goes on
// without a ring (`ring_attached` cleared, a pick ended), so a hold in progress is not cut
// short.
void ring_unavailable(Screen& screen, FrameContext& context);
// The frame's last step: the ring window hides once no ring is left, else shows the rings.
void follow_ring_window(Screen& screen, FrameContext& context);
void save_guest_points(const Screen& screen, settings::PrefsStore& prefs);

// The ring window's pointer (0 move, 1 down, 2 up, 3 a click outside the ring) for a screen
// that has a ring, a press armed through the ring window, or its ring shown there.
enum class RingPhase : std::uint32_t { Move = 0, Down = 1, Up = 2, Outside = 3 };
void ring_pointer(Screen& screen, FrameContext& context, RingPhase phase, ScreenPoint point, double now);
bool takes_ring_pointer(const Screen& screen);

// The meadow window (surface.cpp). A usable window for the screen: the one it has, or a new one
// through its present target and then the other; false without an attachment, before the
// screen's retry time, or when both targets fail (then it waits 5 s).
bool ensure_surface(Screen& screen, FrameContext& context, double now);
// The compositor for the screen's surface. One that could not be built is tried again on the
// surface's back-off, so a screen that keeps its window does not step without drawing for
// good; the failure is logged once until a compositor is built.
void ensure_compositor(Screen& screen, FrameContext& context, double now);
// Shows a screen whose plate has arrived: makes its window, draws its first frame and starts
// the fade-in.
void reveal(Screen& screen, FrameContext& context);

// The ring's usable area in ring space: the work area (or the whole monitor when the work area
// is empty), inset by 6 logical units; empty (at infinity) when it cannot be had.
ring_layout::RingRect ring_area(const Screen& screen);

}  // namespace grazeling::win::host
