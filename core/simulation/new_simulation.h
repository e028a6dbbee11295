#pragma once
// Building a meadow for a viewport and a scene.
#include <cstdint>
#include <functional>

#include "core/scene.h"
#include "core/simulation/simulation.h"

namespace grazeling_core::simulation {

// A meadow for a viewport of width x height pixels: camera, horizon, clouds and sheep.
// Equal seeds give equal meadows for equal viewports and presets. A viewport without
// area (or with a non-finite side) gives a meadow with a square camera and nothing in it.
Simulation new_simulation(float width, float height, const scene::ScenePreset& preset,
                          std::uint64_t seed);

// The initial clouds and sheep for the meadow's viewport and preset, drawn from its
// generator; nothing for a viewport without area. Also what a meadow gets again when its
// flock link goes away.
void populate_meadow(Simulation& meadow);

// The horizon search over 41 columns in steps of 0.01 of the height: the smallest g
// at which some column's ray reaches the ground, less 0.03 and never below 0.
// `reaches_ground` is asked for column 0..40 and the height fraction g from the top.
float search_horizon(const std::function<bool(int column, float g)>& reaches_ground);

// The horizon of a look, marching each ray to 170 units.
float horizon_of(const scene::SceneLook& look);

}  // namespace grazeling_core::simulation
