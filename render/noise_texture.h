#pragma once
// The small tileable value-noise texture that the breeze map and the plate pass sample for
// travelling gusts: four independent noise fields, one per channel.
#include <cstdint>
#include <expected>
#include <vector>

#include "render/gpu/gpu.h"

namespace grazeling_render {

inline constexpr std::uint32_t kNoiseSize = 256;
inline constexpr std::uint32_t kNoiseLevels = 9;  // 256 down to 1

// One channel's normalised fbm value as a byte: ((n - 0.5) * 2.1 + 0.5) * 255, clamped to
// 0...255 and truncated (the stretch spreads the fbm's narrow middle; both tails clip).
std::uint8_t noise_byte(float n);

// The 9 levels as RGBA bytes, level 0 first. Deterministic: one splitmix64 stream seeded
// 0xc10d5eed feeds every channel and octave.
std::vector<std::vector<std::uint8_t>> noise_levels();

// Texture "noise": 256 × 256 rgba8unorm with all 9 levels uploaded through the queue.
std::expected<gpu::Texture, gpu::GpuError> make_noise_texture(gpu::Device& device, gpu::Queue& queue);

}  // namespace grazeling_render
