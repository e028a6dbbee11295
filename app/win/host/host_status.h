#pragma once
// The snapshot of the desktop host that the UI and the measurement report read, and the
// drawing state of one screen.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "app/win/host/messages.h"
#include "core/scene.h"
#include "render/baked_plate.h"
#include "render/gpu_context.h"

namespace grazeling::win::host {

namespace run_state {
struct Stopped {
  friend bool operator==(Stopped, Stopped) = default;
};
struct Trickle {
  friend bool operator==(Trickle, Trickle) = default;
};
struct Running {
  std::uint32_t ambient = 0;  // frames per second while nothing happens
  std::uint32_t active = 0;   // while the pointer acts on the meadow
  friend bool operator==(Running, Running) = default;
};
}  // namespace run_state
using RunState = std::variant<run_state::Stopped, run_state::Trickle, run_state::Running>;

// "Stopped", "Trickle" or "Running { ambient: 30, active: 60 }".
std::string debug_text(const RunState& state);

// A bake job's progress cell holds the bits of an f32; all bits set means not known yet.
inline constexpr std::uint32_t kProgressUnknown = 0xffffffffu;

// The lowest known progress among the cells; none when no cell has reported.
std::optional<float> lowest_progress(std::span<const std::shared_ptr<std::atomic<std::uint32_t>>> cells);

struct DesktopScene {
  grazeling_core::scene::ScenePreset scene;
  std::shared_ptr<grazeling_render::GpuContext> gpu;
  std::shared_ptr<const grazeling_render::BakedPlate> plate;
  float width = 0.0f, height = 0.0f;  // the screen's logical size
};

struct HostStatus {
  bool desktop_attached = false;
  WindowHandle icons_host = nullptr;  // meaningful only when attached
  std::optional<float> bake_progress;
  grazeling_core::scene::ScenePreset scene;
  std::optional<DesktopScene> desktop_scene;
  std::shared_ptr<grazeling_render::GpuContext> gpu;
  bool drawing = false;
};

}  // namespace grazeling::win::host
