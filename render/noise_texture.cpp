#include "render/noise_texture.h"

#include <algorithm>
#include <cmath>

#include "core/simulation/random.h"

namespace grazeling_render {
namespace {

constexpr std::uint64_t kSeed = 0xc10d5eedull;
constexpr std::uint32_t kOctaves = 5;
constexpr std::uint32_t kFirstLattice = 8;
constexpr float kAmplitudeSum = 0.96875f;  // 0.5 + 0.25 + 0.125 + 0.0625 + 0.03125

float smooth(float u) { return u * u * (3.0f - 2.0f * u); }
float lerp(float a, float b, float t) { return a + (b - a) * t; }

// Adds one octave of lattice size c with `amplitude` to a 256 × 256 field.
// `random` is a splitmix64 state; each lattice value is its next draw.
void add_octave(std::vector<float>& field, std::uint32_t c, float amplitude, std::uint64_t& random) {
  std::vector<float> lattice(std::size_t{c} * c);
  for (float& v : lattice) v = grazeling_core::simulation::next_random(random);
  auto at = [&](std::uint32_t x, std::uint32_t y) { return lattice[(y % c) * c + (x % c)]; };
  for (std::uint32_t y = 0; y < kNoiseSize; ++y) {
    float fy = static_cast<float>(y * c) / static_cast<float>(kNoiseSize);
    std::uint32_t iy = (y * c) / kNoiseSize;
    float sy = smooth(fy - static_cast<float>(iy));
    for (std::uint32_t x = 0; x < kNoiseSize; ++x) {
      float fx = static_cast<float>(x * c) / static_cast<float>(kNoiseSize);
      std::uint32_t ix = (x * c) / kNoiseSize;
      float sx = smooth(fx - static_cast<float>(ix));
      float top = lerp(at(ix, iy), at(ix + 1, iy), sx);
      float bottom = lerp(at(ix, iy + 1), at(ix + 1, iy + 1), sx);
      field[std::size_t{y} * kNoiseSize + x] += amplitude * lerp(top, bottom, sy);
    }
  }
}

}  // namespace

std::uint8_t noise_byte(float n) {
  float v = ((n - 0.5f) * 2.1f + 0.5f) * 255.0f;
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

std::vector<std::vector<std::uint8_t>> noise_levels() {
  std::uint64_t random = kSeed;
  std::vector<std::uint8_t> base(std::size_t{kNoiseSize} * kNoiseSize * 4);
  for (std::uint32_t channel = 0; channel < 4; ++channel) {
    std::vector<float> field(std::size_t{kNoiseSize} * kNoiseSize, 0.0f);
    std::uint32_t c = kFirstLattice;
    float amplitude = 0.5f;
    for (std::uint32_t octave = 0; octave < kOctaves; ++octave) {
      add_octave(field, c, amplitude, random);
      c *= 2;
      amplitude *= 0.5f;
    }
    for (std::size_t i = 0; i < field.size(); ++i) {
      base[i * 4 + channel] = noise_byte(field[i] / kAmplitudeSum);
    }
  }
  std::vector<std::vector<std::uint8_t>> levels;
  levels.push_back(std::move(base));
  for (std::uint32_t size = kNoiseSize / 2; size >= 1; size /= 2) {
    const std::vector<std::uint8_t>& above = levels.back();
    std::uint32_t above_size = size * 2;
    std::vector<std::uint8_t> level(std::size_t{size} * size * 4);
    for (std::uint32_t y = 0; y < size; ++y) {
      for (std::uint32_t x = 0; x < size; ++x) {
        for (std::uint32_t ch = 0; ch < 4; ++ch) {
          auto px = [&](std::uint32_t ax, std::uint32_t ay) {
            return static_cast<std::uint32_t>(above[(std::size_t{ay} * above_size + ax) * 4 + ch]);
          };
          std::uint32_t sum = px(2 * x, 2 * y) + px(2 * x + 1, 2 * y) + px(2 * x, 2 * y + 1) +
                              px(2 * x + 1, 2 * y + 1);
          level[(std::size_t{y} * size + x) * 4 + ch] = static_cast<std::uint8_t>((sum + 2) >> 2);
        }
      }
    }
    levels.push_back(std::move(level));
  }
  return levels;
}

std::expected<gpu::Texture, gpu::GpuError> make_noise_texture(gpu::Device& device,
                                                              gpu::Queue& queue) {
  gpu::TextureDesc desc{{kNoiseSize, kNoiseSize, 1}, gpu::TextureFormat::Rgba8Unorm,
                        gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding};
  desc.mip_level_count = kNoiseLevels;
  auto texture = device.create_texture("noise", desc);
  if (!texture) return texture;
  std::vector<std::vector<std::uint8_t>> levels = noise_levels();
  for (std::uint32_t n = 0; n < kNoiseLevels; ++n) {
    std::uint32_t s = std::max(kNoiseSize >> n, 1u);
    queue.write_texture(gpu::TextureWrite{&*texture, n, {}, 4 * s, s},
                        std::as_bytes(std::span(levels[n])), gpu::Extent3D{s, s, 1});
  }
  return texture;
}

}  // namespace grazeling_render
