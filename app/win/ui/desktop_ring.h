#pragma once
// The desktop ring window's decisions and its frame, apart from the window: which part of the
// screen the ring's surface must cover, the part of the meadow frame its glass bends, when the
// name textures must be made again, and the drops and labels drawn into a texture the caller
// gives. desktop_ring_win.h is the window, its composition surface and its mouse hook.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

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

}  // namespace grazeling::win::ui
