#pragma once
// The live-blade set of a plate: the records of the blades drawn afresh every frame, in a GPU
// storage buffer, with what the compositor needs to draw them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/scene.h"
#include "render/baked_plate.h"
#include "render/gpu/gpu.h"
#include "render/plate_spec.h"

namespace grazeling_render {

// The records among the first `n` whole records of `bytes` whose height is not zero, in order.
std::vector<std::byte> keep_live_records(std::span<const std::byte> bytes, std::size_t n);

// The most record bytes a set can hold on a device with these limits: one storage binding.
std::uint64_t live_blade_bytes_limit(const gpu::DeviceLimits& limits);

// The set over `records`, which it takes; nothing unless they are one or more whole records
// within the device's limit and the buffer could be made.
std::optional<LiveBladeSet> build_live_blade_set(gpu::Device& device, std::vector<std::byte> records,
                                                 const PlateSpec& plate_spec,
                                                 const grazeling_core::scene::ScenePreset& preset);

// The runs of records with fan radii in growing order: [0, a) below 13 m with three segments,
// [a, m) below 24 m with two, the rest with one and a wider blade; empty runs left out.
std::vector<LiveRun> live_runs(std::span<const float> radii);

}  // namespace grazeling_render
