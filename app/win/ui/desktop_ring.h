#pragma once
// The desktop ring window's decisions and its frame, apart from the window: which part of the
// screen the ring's surface must cover, the part of the meadow frame its glass bends, when the
// name textures must be made again, the drops and labels drawn into a texture the caller
// gives, and the off-screen frames read back for a layered window. desktop_ring_win.h is the
// window, its two ways of presenting and its mouse hook.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/glass/glass_overlay.h"
#include "app/ring_layout/drop_ring.h"
#include "app/win/host/ring_window.h"
#include "app/win/ui/main_window_geometry.h"
#include "app/win/ui/ring_glass.h"
#include "app/win/ui/text_drawing.h"
#include "render/gpu/gpu.h"

namespace grazeling::win::ui {

namespace gpu = grazeling_render::gpu;

using host::RingWindowConfig;

// Pixels per logical pixel of the ring's drawing: the config's scale, at least 0.5; 1 without one.
double ring_scale(const std::optional<RingWindowConfig>& config);

// The window pixels the ring surface covers: every ring with its drops, labels and natural
// centre, and a margin; each side a multiple of 32 and at least 32. None without a ring.
std::optional<PixelRect> ring_bounds(const ring_layout::RingLayout& layout,
                                     const std::optional<RingWindowConfig>& config);

// The part of the meadow frame (its texels, `scale` per screen pixel) under the bounds.
glass::Region backdrop_source(const PixelRect& bounds, float scale);

// Whether the name textures made for `cached_scale` are stale at `scale`.
bool labels_stale(float cached_scale, float scale);

// A slot's rendered name.
using LabelCache = std::map<RingSlot, glass::TextLayer>;

// The rings' drops and labels in surface pixels of the bounds.
RingGlass ring_window_glass(const ring_layout::RingLayout& layout,
                            const std::optional<RingWindowConfig>& config, const PixelRect& bounds);

// Makes the missing name textures of the labels; a name that cannot be drawn stays missing.
void fill_label_cache(LabelCache& cache, const RingGlass& glass, const TextDrawing& text,
                      double scale, gpu::Device& device, gpu::Queue& queue);

// Clears `target` (the bounds' size) and draws the drops and the labels that have a name
// texture, with `backdrop` behind them when it holds a grab of this frame.
void encode_ring_glass(gpu::Device& device, gpu::Queue& queue, gpu::CommandEncoder& encoder,
                       glass::GlassOverlay& overlay, const gpu::TextureView& target,
                       std::uint32_t width, std::uint32_t height, double scale,
                       const RingGlass& glass, const LabelCache& labels,
                       const glass::BackdropSet* backdrop);

// How a ring window shows its frames: a GPU surface on a composition visual, or a layered
// window's per-pixel-alpha bitmap read back from an off-screen frame.
enum class RingPresentPath : std::uint8_t { Composition, Layered };

// "a composition visual", "a layered bitmap".
std::string_view ring_present_path_name(RingPresentPath path);

// Composition visuals take only Direct3D 12 swap chains, and only a GPU layer that makes
// surfaces for a visual can draw into one; everything else reads its frames back.
RingPresentPath choose_ring_present_path(gpu::Backend backend, bool visual_surfaces);

// Whether this program's GPU layer makes surfaces for composition visuals.
inline constexpr bool kGpuLayerHasVisualSurfaces = false;

// The off-screen frame's format: not sRGB, so the glass encodes by hand and leaves
// premultiplied, blue-first texels, as a layered window takes them.
inline constexpr gpu::TextureFormat kLayeredFrameFormat = gpu::TextureFormat::Bgra8Unorm;

// A read-back frame (rows of `row_bytes`, blue first, premultiplied) as a top-down bitmap of
// tightly packed rows in `out` (width x height x 4 bytes); no colour exceeds its alpha, since
// the layered window takes a brighter one as light added to what lies behind.
void layered_bitmap_rows(std::span<const std::byte> frame, std::uint32_t row_bytes, std::uint32_t width,
                         std::uint32_t height, std::span<std::uint8_t> out);

// The off-screen side of the layered path: the frame texture of the bounds' size and two
// staging buffers its frames are copied into and mapped from, so that a frame still on the
// GPU never stalls the UI thread: the newest frame whose read-back has finished is the one
// shown, and one that failed is skipped.
class LayeredFrames {
 public:
  // For tests: true for a frame whose read-back is to be taken as failed.
  using ReadbackFault = std::function<bool(std::uint64_t frame)>;
  static constexpr std::size_t kBuffers = 2;

  explicit LayeredFrames(ReadbackFault fault = {});
  ~LayeredFrames();
  LayeredFrames(const LayeredFrames&) = delete;
  LayeredFrames& operator=(const LayeredFrames&) = delete;

  // The texture and buffers for frames of this size; frames of another size still in flight
  // are dropped. False when the GPU refuses them.
  bool fit(gpu::Device& device, std::uint32_t width, std::uint32_t height);
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  const gpu::TextureView& view() const { return *view_; }

  // Reserves a free buffer for the next frame: its number, or none while every buffer waits
  // on the GPU (that frame is then not drawn).
  std::optional<std::uint64_t> begin_frame();
  // Records the copy of the frame texture into the reserved buffer.
  void encode_copy(gpu::CommandEncoder& encoder);
  // The frame's commands were submitted (or refused): its read-back starts (or it is dropped).
  void submitted(bool ok);

  // Delivers the finished read-backs, waiting at most `wait_s` for the newest frame; then
  // hands the newest finished frame's rows to `take` and releases the older ones. False when
  // no newer frame finished.
  using Take = std::function<void(std::span<const std::byte> rows, std::uint32_t row_bytes)>;
  bool take_newest(gpu::Device& device, double wait_s, const Take& take);
  std::uint64_t shown_frame() const { return shown_; }

 private:
  struct Slots;
  std::shared_ptr<Slots> slots_;
  ReadbackFault fault_;
  std::optional<gpu::Texture> texture_;
  std::optional<gpu::TextureView> view_;
  std::array<std::optional<gpu::Buffer>, kBuffers> buffers_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint32_t row_bytes_ = 0;
  std::optional<std::size_t> reserved_;
  std::uint64_t next_frame_ = 1;
  std::uint64_t shown_ = 0;
};

}  // namespace grazeling::win::ui
