#pragma once
// The sheepdog's sprite sheet, drawn procedurally: 16 columns of animation frames by 6 rows of
// poses (rows 0 to 2 walking, trotting and running, 3 seated, 4 lying down, 5 standing), each
// frame 192 x 128 texels of a collie facing right with its feet near the frame's bottom.
#include <cstdint>
#include <vector>

namespace grazeling_render {

inline constexpr std::uint32_t kCollieColumns = 16;
inline constexpr std::uint32_t kCollieRows = 6;
inline constexpr std::uint32_t kCollieFrameWidth = 192;
inline constexpr std::uint32_t kCollieFrameHeight = 128;
inline constexpr std::uint32_t kCollieWidth = kCollieColumns * kCollieFrameWidth;    // 3072
inline constexpr std::uint32_t kCollieHeight = kCollieRows * kCollieFrameHeight;     // 768
inline constexpr std::size_t kCollieBytes = std::size_t{kCollieWidth} * kCollieHeight * 4;

// The whole sheet as RGBA bytes, rows top first: sRGB-encoded premultiplied colour and linear
// coverage. Deterministic.
std::vector<std::uint8_t> draw_collie_frames();

}  // namespace grazeling_render
