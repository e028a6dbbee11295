#pragma once
// The glass elements and the uniform record each becomes: everything the overlay decides
// before the GPU sees a byte (rectangles, linear tints, drop groups, scissors).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/glass/text_layer.h"
#include "core/vec.h"

namespace grazeling::glass {

using grazeling_core::Vec4;

// The WGSL struct `Quad` of the "glass" module, field for field.
struct Quad {
  Vec4 rect;      // x, y, width, height in target pixels
  Vec4 viewport;  // target width, height, pixels per DIP, global alpha
  std::array<std::uint32_t, 4> misc;  // kind, drop count, flags (bit 0 encode sRGB), 0
  Vec4 backdrop;  // target pixel of backdrop texel 0, texels per pixel, small per full texel
  Vec4 valid;     // valid full width, height, valid small width, height; x 0: no backdrop
  Vec4 shape;     // label or bar rectangle; the source part in the down-sampling pass
  Vec4 style;     // corner radius, border width, merge distance, 0
  Vec4 button;    // the bar's button rectangle (width 0: none)
  Vec4 button_style;  // hover, pressed, corner radius, 0
  Vec4 text;      // the text layer's x, y, width, height
  std::array<Vec4, 6> drops;      // centre x, y, radius, symbol opacity
  std::array<Vec4, 6> drop_tint;  // linear red, green, blue, tint amount
  std::array<Vec4, 6> drop_icon;  // icon id, 0, 0, 0
};
static_assert(std::is_trivially_copyable_v<Quad> && std::is_standard_layout_v<Quad>);
static_assert(sizeof(Quad) == 448);
static_assert(offsetof(Quad, rect) == 0);
static_assert(offsetof(Quad, viewport) == 16);
static_assert(offsetof(Quad, misc) == 32);
static_assert(offsetof(Quad, backdrop) == 48);
static_assert(offsetof(Quad, valid) == 64);
static_assert(offsetof(Quad, shape) == 80);
static_assert(offsetof(Quad, style) == 96);
static_assert(offsetof(Quad, button) == 112);
static_assert(offsetof(Quad, button_style) == 128);
static_assert(offsetof(Quad, text) == 144);
static_assert(offsetof(Quad, drops) == 160);
static_assert(offsetof(Quad, drop_tint) == 256);
static_assert(offsetof(Quad, drop_icon) == 352);

inline constexpr std::uint64_t kQuadStride = 512;
inline constexpr std::size_t kMaxQuads = 16;
inline constexpr std::size_t kMaxDrops = 6;
// Merge distances below this are raised to it, so that the smooth minimum never divides by 0.
inline constexpr float kMinMerge = 0.001f;

// The kinds, as the shader's KIND_* constants number them.
enum class GlassKind : std::uint32_t { Drops = 0, Label = 1, Bar = 2, Text = 3, Fade = 4 };

// Icon ids of the drops' symbols; other ids show none.
enum class DropIcon : std::uint32_t { Cloud = 0, Leaf = 1, Sun = 2, Heart = 3, Moon = 4, Bolt = 5 };

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
};

// A text layer and the target pixel of its top-left texel; no layer draws no text.
struct LayerAt {
  const TextLayer* layer = nullptr;
  float x = 0, y = 0;
};

struct DropRecord {
  float x = 0, y = 0, radius = 0;
  float opacity = 1;                 // of the symbol
  std::array<float, 3> tint{};       // sRGB
  float tint_amount = 0;
  std::uint32_t icon = 0;
};

struct GlassDrops {
  std::vector<DropRecord> drops;  // the first six are drawn
  float merge = 0;                // distance in pixels within which discs flow together
};
struct GlassLabel {
  Rect rect;
  LayerAt text;
};
struct GlassBar {
  Rect rect;
  float corner_radius = 0, border_width = 0;
  Rect button;  // width 0: no button
  float button_radius = 0;
  bool hover = false, pressed = false;
  LayerAt text;
};
struct GlassText {
  LayerAt text;
};
struct GlassFade {};
using GlassShape = std::variant<GlassDrops, GlassLabel, GlassBar, GlassText, GlassFade>;

GlassKind kind_of(const GlassShape& shape);

// What a quad reads of a backdrop set.
struct BackdropView {
  float origin_x = 0, origin_y = 0;
  float texels_per_pixel = 1;
  std::uint32_t full_width = 0, full_height = 0;
  std::uint32_t small_width = 0, small_height = 0;
  bool valid = false;
};

struct QuadTarget {
  float width = 0, height = 0;
  float pixels_per_dip = 1;
  bool encode_srgb = false;
};

// The standard sRGB transfer, encoded to linear.
float srgb_to_linear(float c);

// The quad of one element, or nothing when the element is skipped (no drops; a fade of alpha 0
// or less; a text element without a layer).
std::optional<Quad> build_quad(const GlassShape& shape, float alpha, const BackdropView* backdrop,
                               const QuadTarget& target);

// Consecutive groups of at most six drops; none for an empty list.
std::vector<std::vector<DropRecord>> chunk_drops(std::span<const DropRecord> drops);

struct Scissor {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
};
// The pixels of a quad's rectangle that lie on the target, or nothing when none do.
std::optional<Scissor> scissor_for(const Vec4& rect, std::uint32_t target_width,
                                   std::uint32_t target_height);

}  // namespace grazeling::glass
