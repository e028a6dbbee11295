#pragma once
// Where each kind of per-frame record lives in the compositor's one frame-data buffer.
#include <cstdint>

namespace grazeling_render {

inline constexpr std::uint64_t kFrameUniformBytes = 1696;
inline constexpr std::uint64_t kDrawDataBytes = 128;
inline constexpr std::uint32_t kDrawSlots = 105;      // band copy, 8 live runs, 96 pictures
inline constexpr std::uint32_t kFirstRunSlot = 1;
inline constexpr std::uint32_t kMaxLiveRuns = 8;
inline constexpr std::uint32_t kFirstPictureSlot = 9;
inline constexpr std::uint32_t kMaxPictureDraws = 96;
inline constexpr std::uint32_t kMaxPuffs = 512;
inline constexpr std::uint32_t kMaxClouds = 48;
inline constexpr std::uint32_t kMaxSheep = 96;
inline constexpr std::uint32_t kMaxSprites = 768;
inline constexpr std::uint32_t kMaxBlits = 48;
inline constexpr std::uint64_t kPuffBytes = 16;
inline constexpr std::uint64_t kCloudBytes = 80;
inline constexpr std::uint64_t kSheepBytes = 144;
inline constexpr std::uint64_t kSpriteBytes = 64;
inline constexpr std::uint64_t kBlitBytes = 48;

// Byte offsets of the regions, in buffer order, and the buffer's size.
struct FrameDataLayout {
  std::uint64_t draws = 0;        // first draw slot
  std::uint64_t slot_stride = 0;  // bytes from one draw slot to the next
  std::uint64_t puffs = 0;
  std::uint64_t clouds = 0;
  std::uint64_t sheep = 0;
  std::uint64_t sprites = 0;
  std::uint64_t blits = 0;
  std::uint64_t size = 0;

  std::uint64_t slot(std::uint32_t k) const { return draws + k * slot_stride; }
  friend bool operator==(const FrameDataLayout&, const FrameDataLayout&) = default;
};

// For the device's minimum uniform and storage buffer offset alignments (powers of two).
FrameDataLayout frame_data_layout(std::uint32_t uniform_alignment, std::uint32_t storage_alignment);

}  // namespace grazeling_render
