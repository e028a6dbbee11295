#pragma once
// The desktop ring window "Grazeling.DesktopRing": a borderless, layered, click-through tool
// window over the screen whose meadow holds the sheep, drawing the ring's drops through a
// DirectComposition visual; its window procedure, which forwards the pointer to the
// application window; and the low-level mouse hook that notices clicks elsewhere while the
// ring takes the pointer. UI thread only.
#include <windows.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "app/win/ui/desktop_ring.h"
#include "app/win/ui/text_system.h"
#include "app/win/unique_window.h"
#include "render/gpu_context.h"

struct IDCompositionDevice;
struct IDCompositionTarget;
struct IDCompositionVisual;

namespace grazeling::win::ui {

inline constexpr wchar_t kDesktopRingClass[] = L"Grazeling.DesktopRing";

struct DropCircle {
  double x = 0.0, y = 0.0, radius = 0.0;  // client pixels
};

// What the window procedure reads of its ring.
struct RingWindowShared {
  std::vector<DropCircle> circles;
  HWND app_window = nullptr;
  bool interactive = false;
};

class DesktopRing final : public host::RingWindow {
 public:
  DesktopRing(std::shared_ptr<grazeling_render::GpuContext> gpu, HWND app_window);
  // Hides the ring, then destroys its window.
  ~DesktopRing() override;
  DesktopRing(const DesktopRing&) = delete;
  DesktopRing& operator=(const DesktopRing&) = delete;

  void reset(std::shared_ptr<grazeling_render::GpuContext> gpu) override;
  std::expected<void, std::uint32_t> ensure_window(const RingWindowConfig& config) override;
  bool render(const ring_layout::RingLayout& layout) override;
  void set_interactive(bool on) override;
  void grab_backdrop(const ring_layout::RingLayout& layout, gpu::CommandEncoder& encoder,
                     const gpu::Texture& frame, float scale) override;
  void hide() override;
  ring_layout::LabelSize label_size(RingSlot slot) override;

  HWND window() const { return window_.get(); }
  const RingWindowShared& shared() const { return *shared_; }
  bool backdrop_grabbed() const { return backdrop_grabbed_; }

 private:
  struct Composition;
  void drop_surface();
  void destroy_window();

  UniqueWindow window_;
  std::optional<RingWindowConfig> config_;
  POINT last_offset_{INT32_MIN, INT32_MIN};
  std::unique_ptr<Composition> composition_;
  glass::BackdropSet backdrop_;
  std::optional<glass::GlassOverlay> glass_;
  std::shared_ptr<grazeling_render::GpuContext> gpu_;
  std::shared_ptr<RingWindowShared> shared_;
  LabelCache labels_;
  HWND app_window_ = nullptr;
  std::shared_ptr<TextDrawing> text_;
  float last_scale_ = 0.0f;
  bool backdrop_grabbed_ = false;
};

// Whether the thread's outside-click hook is installed (for tests).
bool ring_hook_installed();

LRESULT CALLBACK ring_mouse_hook(int code, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK ring_wndproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace grazeling::win::ui
