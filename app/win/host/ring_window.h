#pragma once
// The desktop ring window as the host drives it: a click-through window of its own over one
// screen, showing the ring of drops around a sheep held on the desktop (the meadow window lies
// behind the icons and cannot show anything above them). The Windows UI makes the one
// implementation and hands it to the host, which owns it and calls it from the screen frame and
// the pointer handling. The window decides nothing about the ring.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "app/ring_layout/drop_ring.h"
#include "app/ring_layout/ring_placement.h"
#include "app/win/host/events.h"
#include "render/gpu/gpu.h"
#include "render/gpu_context.h"

namespace grazeling::win::host {

// What the host tells the ring window about the screen it is to cover.
struct RingWindowConfig {
  std::string screen;  // the screen's identity (its monitor's device name); only stored
  WindowHandle owner = nullptr;  // the desktop's icons host
  ScreenRect rect;               // physical pixels
  double view_width = 0.0;       // the meadow view, logical pixels
  double view_height = 0.0;
  float scale = 1.0f;  // the screen's DPI scale
  friend bool operator==(const RingWindowConfig&, const RingWindowConfig&) = default;
};

// In the order of its operations. Destroying it hides it, then destroys its window.
class RingWindow {
 public:
  virtual ~RingWindow() = default;
  // After the host made a new GPU device: everything is dropped and built again around it.
  virtual void reset(std::shared_ptr<grazeling_render::GpuContext> gpu) = 0;
  // A window for this screen exists and stands at its place, at the bottom of the Z order;
  // the error is the system's last error code.
  virtual std::expected<void, std::uint32_t> ensure_window(const RingWindowConfig& config) = 0;
  // Draws the current and the leaving rings; false when nothing could be shown.
  virtual bool render(const ring_layout::RingLayout& layout) = 0;
  // On: the window takes the pointer and watches for clicks elsewhere; off: click-through.
  virtual void set_interactive(bool on) = 0;
  // During a screen's frame: copies the part of the meadow frame under the ring, for the
  // glass to bend. `scale` is the frame's pixels per screen pixel.
  virtual void grab_backdrop(const ring_layout::RingLayout& layout,
                             grazeling_render::gpu::CommandEncoder& encoder,
                             const grazeling_render::gpu::Texture& frame, float scale) = 0;
  // Hides the window and releases what it draws with; the window itself stays.
  virtual void hide() = 0;
  // The size of a slot's name label, logical pixels.
  virtual ring_layout::LabelSize label_size(ring_layout::RingSlot slot) = 0;
};

}  // namespace grazeling::win::host
