/*
 * Prepares baked blade records for drawing every frame. keep_live_records filters raw bytes down
 * to blades that have a height; build_live_blade_set uploads such bytes, then reads them again on
 * the CPU for the bounds of the roots and the fan radii, and adds the camera matrix and the fan's
 * centre. live_runs cuts the radii into index ranges over those same records, so the records must
 * already be in order of growing radius.
 */
#include "render/live_blades.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "render/bake_uniforms.h"

namespace grazeling_render {
namespace {

using grazeling_core::Mat4;
using grazeling_core::Vec4;

// The height is the low half of size, which on a little-endian machine is the first two bytes at
// this offset.
constexpr std::size_t kHeightOffset = offsetof(LiveBlade, size);

LiveBlade record_at(std::span<const std::byte> bytes, std::size_t i) {
  LiveBlade blade;
  // Copied out because a byte buffer holds no LiveBlade objects and promises no alignment for
  // them.
  std::memcpy(&blade, bytes.data() + i * kLiveBladeBytes, kLiveBladeBytes);
  return blade;
}

// Gives a × b for matrices stored by columns: column j of the result is a applied to column j of
// b, so b acts first on a vector.
Mat4 multiply(const Mat4& a, const Mat4& b) {
  Mat4 out;
  for (int j = 0; j < 4; ++j) {
    const Vec4& col = b.cols[j];
    const float in[4] = {col.x, col.y, col.z, col.w};
    Vec4 sum;
    for (int k = 0; k < 4; ++k) {
      sum.x += a.cols[k].x * in[k];
      sum.y += a.cols[k].y * in[k];
      sum.z += a.cols[k].z * in[k];
      sum.w += a.cols[k].w * in[k];
    }
    out.cols[j] = sum;
  }
  return out;
}

// The number of leading radii that are less than `limit` (a NaN is not less).
std::uint32_t count_below(std::span<const float> radii, float limit) {
  // A binary search, valid only if every radius below the limit stands before all the others. The
  // comparison is strict, so 13 itself is not below 13.
  const auto it = std::partition_point(radii.begin(), radii.end(), [&](float r) { return r < limit; });
  return static_cast<std::uint32_t>(it - radii.begin());
}

}  // namespace

std::uint64_t live_blade_bytes_limit(const gpu::DeviceLimits& limits) {
  // The whole buffer is one binding, so it has to respect both limits.
  return std::min(limits.max_storage_buffer_binding_size, limits.max_buffer_size);
}

std::vector<std::byte> keep_live_records(std::span<const std::byte> bytes, std::size_t n) {
  // The division drops a partial record at the end: 117 bytes of 40-byte records count as 2.
  const std::size_t m = std::min(bytes.size() / kLiveBladeBytes, n);
  std::vector<std::byte> kept;
  for (std::size_t i = 0; i < m; ++i) {
    const std::byte* record = bytes.data() + i * kLiveBladeBytes;
    // Both bytes must be zero; a height of 0x0001 is tiny but is kept.
    if (record[kHeightOffset] == std::byte{0} && record[kHeightOffset + 1] == std::byte{0}) continue;
    kept.insert(kept.end(), record, record + kLiveBladeBytes);
  }
  return kept;
}

std::vector<LiveRun> live_runs(std::span<const float> radii) {
  const auto count = static_cast<std::uint32_t>(radii.size());
  const std::uint32_t a = count_below(radii, 13.0f);
  // The max keeps m - a from wrapping round, as both are unsigned.
  const std::uint32_t m = std::max(a, count_below(radii, 24.0f));
  // For {5, NaN} both a and m are 1: the middle run is empty and the NaN falls into the last.
  const LiveRun candidates[] = {{0, a, 3, 1.0f}, {a, m - a, 2, 1.0f}, {m, count - m, 1, 1.18f}};
  std::vector<LiveRun> runs;
  for (const LiveRun& run : candidates) {
    if (run.count > 0) runs.push_back(run);
  }
  return runs;
}

std::optional<LiveBladeSet> build_live_blade_set(gpu::Device& device, std::vector<std::byte> records,
                                                 const PlateSpec& plate_spec,
                                                 const grazeling_core::scene::ScenePreset& preset) {
  // Also guarantees at least one record, without which the bounds below would stay infinite.
  if (records.size() < kLiveBladeBytes || records.size() % kLiveBladeBytes != 0) return std::nullopt;
  // The compositor binds the whole buffer as storage: past the device's limit the binding
  // would fail in every frame, so such a set is not made.
  if (records.size() > live_blade_bytes_limit(device.limits())) return std::nullopt;
  const std::size_t count = records.size() / kLiveBladeBytes;
  auto buffer = device.create_buffer_with_data(
      "live blades",
      gpu::BufferUsage::Storage | gpu::BufferUsage::CopyDst | gpu::BufferUsage::CopySrc, records);
  // A failure to make the buffer has also reached the device's error handler; without the
  // buffer the plate is drawn without live blades.
  if (!buffer) return std::nullopt;
  LiveBladeSet set;
  set.buffer = std::move(*buffer);

  const grazeling_core::scene::SceneLook look =
      grazeling_core::scene::scene_look(plate_aspect(plate_spec), preset);
  const BakeUniforms u = bake_uniforms(plate_spec, preset, look, false, 0);
  set.view_proj = multiply(look.proj, look.view);
  set.live = u.live;

  // Starts inside out, so the first root sets all four bounds.
  float min_x = std::numeric_limits<float>::infinity(), min_z = min_x;
  float max_x = -min_x, max_z = -min_x;
  std::vector<float> radii(count);
  for (std::size_t i = 0; i < count; ++i) {
    const LiveBlade blade = record_at(records, i);
    min_x = std::min(min_x, blade.rootX);
    max_x = std::max(max_x, blade.rootX);
    min_z = std::min(min_z, blade.rootZ);
    max_z = std::max(max_z, blade.rootZ);
    radii[i] = blade.radius;
  }
  // A metre of margin on each side; the rectangle is stored as corner, then width and depth.
  const float x0 = min_x - 1.0f, z0 = min_z - 1.0f;
  set.breeze_rect = {x0, z0, (max_x + 1.0f) - x0, (max_z + 1.0f) - z0};

  // Scales the horizontal part of forward to length 1, so that the centre lies exactly u.misc.y
  // behind the eye however far the camera tilts. Its y component holds a world z.
  const float k = 1.0f / std::sqrt(look.forward.x * look.forward.x + look.forward.z * look.forward.z);
  set.centre = {look.eye.x - u.misc.y * look.forward.x * k, look.eye.z - u.misc.y * look.forward.z * k};
  set.runs = live_runs(radii);
  set.count = static_cast<std::uint32_t>(count);
  // Moved last, since the loop above still reads the records.
  set.records = std::move(records);
  return set;
}

}  // namespace grazeling_render
