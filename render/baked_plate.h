#pragma once
// The records that cross from the side that makes a plate (the baker, the plate cache) to the
// side that draws over it (the compositor).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/vec.h"
#include "render/gpu/gpu.h"

namespace grazeling_render {

// One live blade: ten little-endian 32-bit words with no gaps. The element of the live-blade
// storage buffer and, byte for byte, the record of the plate cache's "blades" file.
struct LiveBlade {
  float rootX = 0.0f;
  float rootY = 0.0f;
  float rootZ = 0.0f;
  std::uint32_t size = 0;     // half floats: height H (low 16 bits, all zero = plate only), width W
  std::uint32_t lean = 0;     // half floats: tip offset at rest, x (low) and z (high)
  std::uint32_t turn = 0;     // signed bytes (v * 127 + 128), lowest first: width axis x, z;
                              // flutter phase cos, sin
  std::uint32_t colour0 = 0;  // 10 bits per channel, red lowest, sqrt of the colour; bits 30-31
                              // stiffness bits 0-1
  std::uint32_t colour1 = 0;  // at mid length; stiffness bits 2-3
  std::uint32_t colour2 = 0;  // at the tip; stiffness bits 4-5
  float radius = 0.0f;        // distance from the apex of the blade fan
};
inline constexpr std::size_t kLiveBladeBytes = 40;
static_assert(std::endian::native == std::endian::little, "the records are little-endian bytes");
static_assert(std::is_trivially_copyable_v<LiveBlade> && sizeof(LiveBlade) == kLiveBladeBytes);
static_assert(offsetof(LiveBlade, rootX) == 0 && offsetof(LiveBlade, rootY) == 4 &&
              offsetof(LiveBlade, rootZ) == 8 && offsetof(LiveBlade, size) == 12 &&
              offsetof(LiveBlade, lean) == 16 && offsetof(LiveBlade, turn) == 20 &&
              offsetof(LiveBlade, colour0) == 24 && offsetof(LiveBlade, colour1) == 28 &&
              offsetof(LiveBlade, colour2) == 32 && offsetof(LiveBlade, radius) == 36);

// One draw of live blades: `count` instances from record `first`, 2 * segments + 1 vertices
// each, the blade width scaled by `width`.
struct LiveRun {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::uint32_t segments = 0;
  float width = 1.0f;
  friend bool operator==(const LiveRun&, const LiveRun&) = default;
};

// The live part of a plate; immutable once built, owned by its plate.
struct LiveBladeSet {
  grazeling_core::Mat4 view_proj;  // the scene look's projection times its view, column-major
  grazeling_core::Vec4 live;       // the live zone, as `live` of the frame uniforms
  grazeling_core::Vec4 breeze_rect;  // ground rectangle of the breeze and press maps: x0, z0, size
  gpu::Buffer buffer;              // storage buffer "live blades" holding the records
  grazeling_core::Vec2 centre;     // centre of the live zone on the ground: the fan's apex
  std::vector<LiveRun> runs;       // one to three: near, middle, far
  std::vector<std::byte> records;  // the records' bytes, for the plate cache and the band scan
  std::uint32_t count = 0;
};

// A baked plate, from a bake or a cache hit. Moved to the host; its GPU objects are released
// with its last holder. Without a live part it is still complete: it is drawn without live
// blades, breeze, press and band.
struct BakedPlate {
  gpu::Texture plate;            // "plate": W x H bgra8unorm-srgb
  gpu::TextureView plate_view;
  gpu::Texture field;            // "plate.field" with its mip levels
  gpu::TextureView field_view;   // all levels
  std::optional<LiveBladeSet> live;
};

}  // namespace grazeling_render
