#pragma once
// The desktop ring window "Grazeling.DesktopRing": a borderless, layered, click-through tool
// window over the screen whose meadow holds the sheep, showing the ring's drops through a
// DirectComposition visual where the GPU can draw into one, and otherwise as a per-pixel-alpha
// bitmap read back from an off-screen frame; its window procedure, which forwards the pointer
// to the application window; and the low-level mouse hook that notices clicks elsewhere while
// the ring takes the pointer. UI thread only.
#include <windows.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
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
  double x = 0.0, y = 0.0, radius = 0.0;  // pixels from `RingWindowShared::origin`
};

// What the window procedure reads of its ring.
struct RingWindowShared {
  std::vector<DropCircle> circles;
  HWND app_window = nullptr;
  bool interactive = false;
  // The screen point of the circles' origin: the top-left of the screen the window was made
  // for. A layered bitmap moves the window to the ring's bounds, so its client origin moves.
  POINT origin{0, 0};
};

// The layered path's wait for a frame still on the GPU; an older finished frame is shown
// meanwhile.
inline constexpr double kReadbackWaitS = 0.004;

// What a ring window last showed through its layered bitmap (for tests).
struct LayeredBitmapView {
  std::uint32_t width = 0, height = 0;
  std::span<const std::uint8_t> pixels;  // top row first, blue first, premultiplied
  PixelRect bounds;                      // where it stands, window pixels of the screen
  std::uint64_t frame = 0;               // which frame it holds
  std::uint64_t updates = 0;             // how many bitmaps the window was given
};

class DesktopRing final : public host::RingWindow {
 public:
  // `readback_fault`, for tests, fails the read-back of the frames it answers true for.
  DesktopRing(std::shared_ptr<grazeling_render::GpuContext> gpu, HWND app_window,
              LayeredFrames::ReadbackFault readback_fault = {});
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
  // The path chosen for the current window; none without a window.
  std::optional<RingPresentPath> present_path() const { return path_; }
  LayeredBitmapView layered_bitmap() const;

 private:
  struct Composition;
  struct Layered;
  void drop_surface();
  void destroy_window();
  bool render_composition(const ring_layout::RingLayout& layout, const PixelRect& bounds);
  bool render_layered(const ring_layout::RingLayout& layout, const PixelRect& bounds);
  // Draws the rings' glass into `target` (the bounds' size) and hands the drops to the window
  // procedure; false when the GPU refused the glass.
  bool encode_glass(gpu::CommandEncoder& encoder, const gpu::TextureView& target, gpu::TextureFormat format,
                    const ring_layout::RingLayout& layout, const PixelRect& bounds);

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
  std::optional<RingPresentPath> path_;
  std::unique_ptr<Layered> layered_;
  LayeredFrames::ReadbackFault readback_fault_;
};

// Whether the thread's outside-click hook is installed (for tests).
bool ring_hook_installed();

LRESULT CALLBACK ring_mouse_hook(int code, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK ring_wndproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace grazeling::win::ui
