/*
 * Works out which window pixels a set of drop rings needs, draws their glass into a texture, and
 * brings off-screen frames back to the CPU for a layered window. The geometry runs from ring space
 * (y up, unscaled) through one scale and view height to window pixels, which ring_bounds and
 * ring_window_glass must share to line up. LayeredFrames expects fit, then begin_frame, drawing
 * and encode_copy into one encoder, submitted, and later take_newest. Its texture, buffers and
 * reservation belong to the calling side, while the slot states behind a mutex are shared with the
 * mapping callbacks.
 */
#include "app/win/ui/desktop_ring.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "app/glass/text_layer.h"
#include "app/win/host/proxy_geometry.h"
#include "render/gpu/readback.h"

namespace grazeling::win::ui {

namespace {

using host::saturating_i32;
using ring_layout::DropRing;

// Lengths from here to kHalfLabelHeight are in ring space, before scaling: the margin of 12
// becomes 24 window pixels at scale 2. The two shares are factors on a ring's radii, and kStep
// counts window pixels.
constexpr double kRadiusShare = 1.05;
constexpr double kDropReach = 28.8;
constexpr double kNaturalShare = 2.0 * 0.19;
constexpr double kVerticalReach = 34.0;
constexpr double kNaturalReach = 40.0;
constexpr double kMargin = 12.0;
constexpr double kHalfLabelWidth = 30.0;
constexpr double kHalfLabelHeight = 12.5;
constexpr std::int32_t kStep = 32;
constexpr float kLabelScaleTolerance = 0.001f;
constexpr double kDropMerge = 10.0;

// Ring space, y up.
struct Span {
  double left, bottom, right, top;
  void widen(double l, double b, double r, double t) {
    left = std::min(left, l);
    bottom = std::min(bottom, b);
    right = std::max(right, r);
    top = std::max(top, t);
  }
};

Span ring_span(const DropRing& ring) {
  // With radius 100 and natural_radius 50 the reach is 105 + 28.8 + 19 = 152.8 to each side of the
  // centre; above and below, kVerticalReach adds 34 more.
  const double e = kRadiusShare * ring.radius + kDropReach + kNaturalShare * ring.natural_radius;
  const double cx = ring.centre_x, cy = ring.centre_y;
  Span span{cx - e, cy - e - kVerticalReach, cx + e, cy + e + kVerticalReach};
  for (const auto& centre : ring.label_centres) {
    // Boxes are matched by slot, not by position in the list, so a label without a measured box
    // still gets room through the default half sizes.
    const auto box = std::find_if(ring.label_boxes.begin(), ring.label_boxes.end(),
                                  [&](const auto& b) { return b.slot == centre.slot; });
    const double hw = box != ring.label_boxes.end() ? box->width / 2 : kHalfLabelWidth;
    const double hh = box != ring.label_boxes.end() ? box->height / 2 : kHalfLabelHeight;
    // Label centres are offsets from the ring's centre with y down, hence the subtraction: cy 200
    // and an offset of -50 put the label at 250, above the centre.
    const double lx = cx + centre.x, ly = cy - centre.y;
    span.widen(lx - hw, ly - hh, lx + hw, ly + hh);
  }
  span.widen(ring.natural_x - kNaturalReach, ring.natural_y - kNaturalReach,
             ring.natural_x + kNaturalReach, ring.natural_y + kNaturalReach);
  return {span.left - kMargin, span.bottom - kMargin, span.right + kMargin, span.top + kMargin};
}

// Raised to at least one step and to a whole number of steps.
std::int32_t stepped(std::int64_t size) {
  // Sizes 300 and 310 both become 320, so small layout changes keep the surface size and
  // LayeredFrames::fit can keep its texture. Size 0 gives one step, 32.
  const std::int64_t steps = std::max<std::int64_t>((size + kStep - 1) / kStep, 1);
  // The cap is the largest multiple of 32 that fits in 32 signed bits; the sum is made in 64 bits
  // because two extreme edges can lie further apart than that.
  return static_cast<std::int32_t>(std::min<std::int64_t>(steps * kStep, 0x7fffffe0));
}

std::uint32_t side(double v) {
  // A NaN would pass through clamp unchanged, and converting it to an integer is undefined.
  if (std::isnan(v)) return 1;
  // The extra texel makes up for the origin being rounded down: a span from 0.5 to 10.5 starts at
  // texel 0 and needs 11, while its width alone gives 10. The clamp leaves room for the addition,
  // so it cannot wrap to 0.
  return static_cast<std::uint32_t>(std::clamp(std::ceil(v), 0.0, 4294967294.0)) + 1;
}

}  // namespace

double ring_scale(const std::optional<RingWindowConfig>& config) {
  return config ? std::max(static_cast<double>(config->scale), 0.5) : 1.0;
}

std::optional<PixelRect> ring_bounds(const ring_layout::RingLayout& layout,
                                     const std::optional<RingWindowConfig>& config) {
  const double s = ring_scale(config);
  const double h = config ? config->view_height : 0.0;
  std::optional<PixelRect> joined;
  const auto add = [&](const DropRing& ring) {
    const Span span = ring_span(ring);
    // Subtracting from the view height turns y over, so the span's top yields the smaller window
    // y: height 600, top 500 and scale 2 give 200. Left and top round down, right and bottom round
    // up, so no covered fraction of a pixel is lost.
    const PixelRect r{saturating_i32(std::floor(s * span.left)), saturating_i32(std::floor(s * (h - span.top))),
                      saturating_i32(std::ceil(s * span.right)), saturating_i32(std::ceil(s * (h - span.bottom)))};
    if (!joined) {
      joined = r;
    } else {
      joined = PixelRect{std::min(joined->left, r.left), std::min(joined->top, r.top),
                         std::max(joined->right, r.right), std::max(joined->bottom, r.bottom)};
    }
  };
  // Rings that are leaving count as well as the current one, so the surface holds both during a
  // change.
  for (const auto& ring : layout.leaving) add(ring);
  if (layout.current) add(*layout.current);
  if (!joined) return std::nullopt;
  const std::int32_t width = stepped(std::int64_t{joined->right} - joined->left);
  const std::int32_t height = stepped(std::int64_t{joined->bottom} - joined->top);
  // The rounding up to whole steps extends the rectangle to the right and downwards only; the
  // origin stays, and with it the offset ring_window_glass subtracts.
  joined->right = saturating_i32(static_cast<double>(joined->left) + width);
  joined->bottom = saturating_i32(static_cast<double>(joined->top) + height);
  return joined;
}

glass::Region backdrop_source(const PixelRect& bounds, float scale) {
  const double s = std::max(static_cast<double>(scale), 0.01);
  // The edges are widened to double before the subtraction, which could overflow in 32 bits.
  const double width = (static_cast<double>(bounds.right) - bounds.left) * s;
  const double height = (static_cast<double>(bounds.bottom) - bounds.top) * s;
  return {saturating_i32(std::floor(bounds.left * s)), saturating_i32(std::floor(bounds.top * s)),
          side(width), side(height)};
}

bool labels_stale(float cached_scale, float scale) {
  // Written as a negated comparison so that a NaN scale counts as stale. From 1.0, a change to
  // 1.0005 keeps the textures and one to 1.25 does not.
  return !(std::abs(scale - cached_scale) <= kLabelScaleTolerance);
}

RingGlass ring_window_glass(const ring_layout::RingLayout& layout,
                            const std::optional<RingWindowConfig>& config, const PixelRect& bounds) {
  // The scale and view height must be those the bounds were computed with, otherwise drops and
  // labels shift against the surface.
  return gather_ring_glass(layout, {ring_scale(config), config ? config->view_height : 0.0,
                                    static_cast<double>(bounds.left), static_cast<double>(bounds.top)});
}

void fill_label_cache(LabelCache& cache, const RingGlass& glass, const TextDrawing& text,
                      double scale, gpu::Device& device, gpu::Queue& queue) {
  for (const auto& label : glass.labels) {
    // An entry is kept whatever scale it was made for, so the cache has to be emptied when
    // labels_stale reports a change; this call would not replace it.
    if (cache.contains(label.slot)) continue;
    const auto pixels = slot_name_pixels(text, label.slot, scale);
    if (!pixels) continue;
    auto layer = glass::make_text_layer(device, queue, pixels->width, pixels->height, pixels->bytes);
    if (layer) cache.emplace(label.slot, std::move(*layer));
  }
}

void encode_ring_glass(gpu::Device& device, gpu::Queue& queue, gpu::CommandEncoder& encoder,
                       glass::GlassOverlay& overlay, const gpu::TextureView& target,
                       std::uint32_t width, std::uint32_t height, double scale,
                       const RingGlass& glass, const LabelCache& labels,
                       const glass::BackdropSet* backdrop) {
  // The value is an index into the backdrop sets passed to draw. It is 0 exactly when the
  // one-element span below is filled, so no element refers to a set that is not there.
  const std::optional<std::size_t> behind =
      backdrop != nullptr && backdrop->valid() ? std::optional<std::size_t>(0) : std::nullopt;
  std::vector<glass::GlassElement> elements;
  for (auto& group : glass::chunk_drops(glass.drops)) {
    // The merge distance is in logical pixels and is scaled here to match drops already in surface
    // pixels: 10 becomes 15 at scale 1.5.
    elements.push_back({behind, 1.0f, glass::GlassDrops{std::move(group), static_cast<float>(kDropMerge * scale)}});
  }
  for (const auto& label : glass.labels) {
    const auto found = labels.find(label.slot);
    if (found == labels.end()) continue;
    elements.push_back({behind, label.alpha, glass::GlassLabel{label.rect, centred_layer(found->second, label.rect)}});
  }
  std::span<const glass::BackdropSet> sets;
  if (behind) sets = std::span(backdrop, 1);
  overlay.draw(device, queue, encoder, target, width, height, static_cast<float>(scale), sets,
               elements, true);
}

std::string_view ring_present_path_name(RingPresentPath path) {
  return path == RingPresentPath::Composition ? "a composition visual" : "a layered bitmap";
}

RingPresentPath choose_ring_present_path(gpu::Backend backend, bool visual_surfaces) {
  return backend == gpu::Backend::Dx12 && visual_surfaces ? RingPresentPath::Composition : RingPresentPath::Layered;
}

void layered_bitmap_rows(std::span<const std::byte> frame, std::uint32_t row_bytes, std::uint32_t width,
                         std::uint32_t height, std::span<std::uint8_t> out) {
  const std::size_t tight = std::size_t{width} * 4;
  // Input or output that is too small leaves `out` untouched, rather than partly written.
  if (row_bytes < tight || frame.size() < std::size_t{row_bytes} * height || out.size() < tight * height) return;
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(frame.data()) + std::size_t{y} * row_bytes;
    std::uint8_t* row = out.data() + std::size_t{y} * tight;
    // Only the pixels are copied, not the row's padding: a width of 10 takes 40 bytes of a
    // 256-byte row.
    std::memcpy(row, in, tight);
    for (std::size_t x = 0; x < tight; x += 4) {
      const std::uint8_t a = row[x + 3];
      // With alpha 100, a blue of 120 becomes 100 and one of 80 stays.
      row[x] = std::min(row[x], a);
      row[x + 1] = std::min(row[x + 1], a);
      row[x + 2] = std::min(row[x + 2], a);
    }
  }
}

namespace {

// A slot goes from Free to Reserved in begin_frame, to Pending in submitted, to Ready or Failed in
// the mapping callback, and back to Free in take_newest. A refused submission goes straight from
// Reserved to Free, and a new size frees every slot.
enum class SlotState : std::uint8_t { Free, Reserved, Pending, Ready, Failed };

}  // namespace

// Shared with the mapping callbacks, which the GPU layer may deliver on whichever thread
// processes its events, and after the frames were dropped.
struct LayeredFrames::Slots {
  struct Slot {
    SlotState state = SlotState::Free;
    std::uint64_t frame = 0;
    bool mapped = false;  // a failed frame may still hold its buffer mapped
  };
  std::mutex mutex;
  std::array<Slot, kBuffers> slot;

  void finished(std::size_t i, std::uint64_t frame, bool mapped, bool usable) {
    std::lock_guard lock(mutex);
    Slot& s = slot[i];
    // A callback of a frame dropped by a new size finds another frame there.
    if (s.state != SlotState::Pending || s.frame != frame) return;
    s.state = mapped && usable ? SlotState::Ready : SlotState::Failed;
    // Kept apart from the state because a frame rejected as unusable is still mapped, and
    // take_newest must unmap its buffer before it is used again.
    s.mapped = mapped;
  }
};

LayeredFrames::LayeredFrames(ReadbackFault fault) : slots_(std::make_shared<Slots>()), fault_(std::move(fault)) {}

LayeredFrames::~LayeredFrames() {
  // The buffers go first; their mapping callbacks then find no slots.
  buffers_ = {};
}

bool LayeredFrames::fit(gpu::Device& device, std::uint32_t width, std::uint32_t height) {
  if (texture_ && width == width_ && height == height_) return true;
  // Everything of the old size goes before anything new is made. The members are set again only
  // once all parts exist, so after a failure texture_ is empty, begin_frame yields none and the
  // next fit tries afresh.
  buffers_ = {};
  view_.reset();
  texture_.reset();
  reserved_.reset();
  {
    std::lock_guard lock(slots_->mutex);
    // next_frame_ is not reset along with the slots: numbers keep rising, so a late callback for
    // an old frame cannot match a new one in the same slot.
    slots_->slot = {};
  }
  width_ = height_ = row_bytes_ = 0;
  auto texture = device.create_texture(
      "desktop ring frame", gpu::TextureDesc{{width, height, 1}, kLayeredFrameFormat,
                                             gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc});
  if (!texture) return false;
  auto view = texture->create_view("desktop ring frame");
  if (!view) return false;
  // Rows may be longer than width x 4 because of padding; this stride is used for the copy and
  // handed on to `take`.
  const std::uint32_t row_bytes = gpu::padded_bytes_per_row(width, 4);
  for (auto& buffer : buffers_) {
    auto made = device.create_buffer("desktop ring read-back",
                                     gpu::BufferDesc{std::uint64_t{row_bytes} * height,
                                                     gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst});
    if (!made) {
      buffers_ = {};
      return false;
    }
    buffer = std::move(*made);
  }
  texture_ = std::move(*texture);
  view_ = std::move(*view);
  width_ = width;
  height_ = height;
  row_bytes_ = row_bytes;
  return true;
}

// Each number handed out must be followed by submitted, even when drawing failed, or the slot
// stays Reserved and one buffer is out of use until the size changes.
std::optional<std::uint64_t> LayeredFrames::begin_frame() {
  if (!texture_) return std::nullopt;
  std::lock_guard lock(slots_->mutex);
  for (std::size_t i = 0; i < kBuffers; ++i) {
    if (slots_->slot[i].state != SlotState::Free) continue;
    slots_->slot[i] = {SlotState::Reserved, next_frame_};
    reserved_ = i;
    return next_frame_++;
  }
  return std::nullopt;
}

void LayeredFrames::encode_copy(gpu::CommandEncoder& encoder) {
  if (!reserved_ || !texture_) return;
  encoder.copy_texture_to_buffer(gpu::TextureCopy{&*texture_},
                                 gpu::BufferCopy{&*buffers_[*reserved_], 0, row_bytes_, height_},
                                 gpu::Extent3D{width_, height_, 1});
}

void LayeredFrames::submitted(bool ok) {
  if (!reserved_) return;
  // Taking the index out ends the reservation, so a second call does nothing.
  const std::size_t i = *std::exchange(reserved_, std::nullopt);
  std::uint64_t frame = 0;
  {
    std::lock_guard lock(slots_->mutex);
    auto& slot = slots_->slot[i];
    if (!ok) {
      slot = {};
      return;
    }
    // Pending is set before map_async, since finished ignores a slot in any other state. The lock
    // is released first because a callback run inside map_async would lock the same mutex again.
    slot.state = SlotState::Pending;
    frame = slot.frame;
  }
  const bool faulty = fault_ && fault_(frame);
  std::weak_ptr<Slots> slots = slots_;
  buffers_[i]->map_async(gpu::MapMode::Read, 0, gpu::kWholeSize,
                         [slots, i, frame, faulty](std::expected<void, gpu::GpuError> mapped) {
                           if (auto s = slots.lock()) s->finished(i, frame, mapped.has_value(), !faulty);
                         });
}

bool LayeredFrames::take_newest(gpu::Device& device, double wait_s, const Take& take) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait_s);
  // The newest frame in flight is worth a short wait; an older one is shown meanwhile.
  const auto newest_waiting = [&] {
    std::lock_guard lock(slots_->mutex);
    std::uint64_t newest = 0;
    bool pending = false;
    for (const auto& slot : slots_->slot) {
      // A reserved frame has not been submitted, so waiting for it would be useless. With frame 7
      // ready and 8 pending the wait goes on; with 8 ready or failed it ends, even if 7 is
      // pending.
      if (slot.state == SlotState::Free || slot.state == SlotState::Reserved || slot.frame < newest) continue;
      newest = slot.frame;
      pending = slot.state == SlotState::Pending;
    }
    return pending;
  };
  // One poll happens even with a wait of zero, so finished read-backs are still noticed.
  device.poll();
  while (newest_waiting() && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
    device.poll();
  }
  std::optional<std::size_t> show;
  std::vector<std::size_t> release;
  {
    std::lock_guard lock(slots_->mutex);
    for (std::size_t i = 0; i < kBuffers; ++i) {
      auto& slot = slots_->slot[i];
      if (slot.state == SlotState::Failed) {
        // That frame is skipped.
        if (slot.mapped) release.push_back(i);
        slot = {};
      } else if (slot.state == SlotState::Ready) {
        // With frame 4 shown and 5 and 6 ready, 5 is chosen first, then released in favour of 6. A
        // frame 3 that finishes late is released unseen, so the display never steps back.
        if (slot.frame > shown_ && (!show || slot.frame > slots_->slot[*show].frame)) {
          if (show) release.push_back(*show);
          show = i;
        } else {
          release.push_back(i);
        }
      }
    }
    for (const std::size_t i : release) slots_->slot[i] = {};
    if (show) {
      shown_ = slots_->slot[*show].frame;
      slots_->slot[*show] = {};
    }
  }
  // Unmapping happens outside the lock, which guards the slots and not the buffers.
  for (const std::size_t i : release) buffers_[i]->unmap();
  if (!show) return false;
  gpu::Buffer& buffer = *buffers_[*show];
  const std::span<const std::byte> rows = buffer.const_mapped_range(0, gpu::kWholeSize);
  // The rows lie in the mapped buffer and end with the unmap below, so `take` must copy what it
  // wants to keep.
  if (!rows.empty()) take(rows, row_bytes_);
  buffer.unmap();
  return !rows.empty();
}

}  // namespace grazeling::win::ui
