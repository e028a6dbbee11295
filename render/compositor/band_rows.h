#pragma once
// Which rows of the frame the live blades can reach: the band drawn multisampled with depth.
#include <cstdint>
#include <optional>
#include <span>

#include "core/vec.h"
#include "render/baked_plate.h"

namespace grazeling_render {

// Fractions of the frame height, 0 at the top.
struct BandFractions {
  float top = 0.0f;
  float bottom = 0.0f;
  friend bool operator==(const BandFractions&, const BandFractions&) = default;
};

// The screen extent of every blade's bounding box, grown by its widest possible bend. A corner
// at or behind the camera plane makes the whole frame the band; no blade with a height gives
// (0, 0); fewer bytes than one record give the whole frame.
BandFractions band_fractions(std::span<const std::byte> records, std::span<const LiveRun> runs,
                             const grazeling_core::Mat4& view_proj);

struct BandRows {
  std::uint32_t top = 0;
  std::uint32_t bottom = 0;  // one past the last row
  friend bool operator==(const BandRows&, const BandRows&) = default;
};

// The band's rows in a frame `height` rows high, with three rows to spare on each side; none
// when it is empty.
std::optional<BandRows> band_rows(BandFractions band, std::uint32_t height);

}  // namespace grazeling_render
