/*
 * Packs the per-frame regions one after another behind the frame uniforms, rounding each start up
 * to the alignment it needs.
 */
#include "render/compositor/frame_layout.h"

namespace grazeling_render {
namespace {

// a must not be zero, which is why a reported alignment of 0 becomes 1 below.
std::uint64_t align(std::uint64_t x, std::uint64_t a) { return (x + a - 1) / a * a; }

}  // namespace

FrameDataLayout frame_data_layout(std::uint32_t uniform_alignment,
                                  std::uint32_t storage_alignment) {
  const std::uint64_t u = uniform_alignment == 0 ? 1 : uniform_alignment;
  const std::uint64_t s = storage_alignment == 0 ? 1 : storage_alignment;
  FrameDataLayout l;
  // With u = 256 the 1696 uniform bytes round up to 1792.
  l.draws = align(kFrameUniformBytes, u);
  l.slot_stride = align(kDrawDataBytes, u);
  l.puffs = align(l.draws + kDrawSlots * l.slot_stride, s);
  l.clouds = align(l.puffs + kMaxPuffs * kPuffBytes, s);
  l.sheep = align(l.clouds + kMaxClouds * kCloudBytes, s);
  l.sprites = align(l.sheep + kMaxSheep * kSheepBytes, s);
  l.blits = align(l.sprites + kMaxSprites * kSpriteBytes, s);
  l.size = align(l.blits, 256) + kMaxBlits * kBlitBytes;
  return l;
}

}  // namespace grazeling_render
