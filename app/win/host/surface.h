#pragma once
// A screen's meadow window and how the GPU presents into it: the window itself (Hwnd), or a
// DirectComposition visual bound to it (Visual). Only the window target is built: the visual
// needs Direct3D 12, which this program's GPU set-up does not reach, so a Visual request ends
// with "DirectComposition requires DX12" and the screen falls back to its window.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/win/host/desktop.h"
#include "app/win/host/events.h"
#include "app/win/host/monitors.h"
#include "render/gpu/gpu.h"

namespace grazeling::win::host {

// "Visual", "Hwnd".
std::string_view present_target_name(PresentTarget target);
PresentTarget other_target(PresentTarget target);

// Sole owner of a window; releasing it destroys the window through the function it was made
// with (when that window still exists).
class OwnedWindow {
 public:
  using Destroy = void (*)(WindowHandle);
  OwnedWindow() = default;
  OwnedWindow(WindowHandle window, Destroy destroy) : window_(window), destroy_(destroy) {}
  ~OwnedWindow() { reset(); }
  OwnedWindow(OwnedWindow&& other) noexcept
      : window_(std::exchange(other.window_, nullptr)), destroy_(other.destroy_) {}
  OwnedWindow& operator=(OwnedWindow&& other) noexcept {
    if (this != &other) {
      reset();
      window_ = std::exchange(other.window_, nullptr);
      destroy_ = other.destroy_;
    }
    return *this;
  }
  OwnedWindow(const OwnedWindow&) = delete;
  OwnedWindow& operator=(const OwnedWindow&) = delete;

  WindowHandle get() const { return window_; }
  explicit operator bool() const { return window_ != nullptr; }
  void reset() {
    if (window_ != nullptr && destroy_ != nullptr) destroy_(window_);
    window_ = nullptr;
  }

 private:
  WindowHandle window_ = nullptr;
  Destroy destroy_ = nullptr;
};

// Owned by its screen. The members are declared so that dropping it releases the GPU surface
// first and destroys the window last.
struct Surface {
  OwnedWindow window;
  ScreenRect rect;  // the monitor rectangle the window covers
  std::uint32_t render_width = 0;
  std::uint32_t render_height = 0;
  std::optional<grazeling_render::gpu::Surface> gpu_surface;
  grazeling_render::gpu::SurfaceConfiguration config;
  // Frames are drawn in this format: the configuration's view format when it has one.
  grazeling_render::gpu::TextureFormat format = grazeling_render::gpu::TextureFormat::Bgra8UnormSrgb;
  PresentTarget target = PresentTarget::Hwnd;
  bool layered = false;
  bool shown = false;        // shown after its first present
  bool copy_source = false;  // its frames can be copied from (the ring's backdrop)
};

// The extended window style of a meadow window: never activated, no parent notifications;
// layered and click-through on the desktops whose icon view shares Progman with it.
struct MeadowWindowStyle {
  std::uint32_t ex_style = 0;
  bool layered = false;
};
inline constexpr std::uint32_t kWsExLayered = 0x00080000;
inline constexpr std::uint32_t kWsExTransparent = 0x00000020;
inline constexpr std::uint32_t kWsExNoParentNotify = 0x00000004;
inline constexpr std::uint32_t kWsExNoActivate = 0x08000000;
MeadowWindowStyle meadow_window_style(DesktopLayout layout);

// The target a new meadow window tries first: the window target once the Visual target has
// failed in this process where the window target worked, else `asked`.
PresentTarget first_present_target(PresentTarget asked);
// For tests: the next window tries the screen's own target again.
void forget_present_fallback();

// The frame format of a configuration: its view format when it has one, else its format.
grazeling_render::gpu::TextureFormat drawing_format(const grazeling_render::gpu::SurfaceConfiguration& config);

// Why a Visual target cannot be had on this back end: the visual needs Direct3D 12, and even
// then the GPU layer has no surface source for a composition visual.
std::string visual_target_error(grazeling_render::gpu::Backend backend);

// The end of a fade-in. The window target fades by its fast first frames alone and has no
// composition objects to release, so nothing is left to do for it.
inline void end_fade(Surface&) {}

}  // namespace grazeling::win::host
