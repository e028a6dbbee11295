#pragma once
// The bake of a plate, cut into steps: each step encodes one bounded piece of GPU work,
// submits it and waits for it, so that the bake worker can report progress and look at its
// cancel flag in between. The size of a step adapts so that it takes about the budget.
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/lang/environment.h"
#include "core/scene.h"
#include "render/bake_passes.h"
#include "render/baked_plate.h"
#include "render/gpu_context.h"
#include "render/live_kernel.h"
#include "render/mip_chain.h"
#include "render/plate_spec.h"
#include "render/plate_textures.h"
#include "render/shader_records.h"

namespace grazeling_render {

enum class BakeStage : std::uint8_t {
  LightMap = 0,
  Shadows = 1,
  LiveBlades = 2,
  Scene = 3,
  Resolve = 4,
  Mips = 5,
  Done = 6,
};

// The longest budget a step can be given.
inline constexpr std::chrono::milliseconds kLongestBudget{3600000};  // an hour

// The budget of one step from GRAZELING_BAKE_TARGET_MS: a decimal unsigned number with at most
// one leading "+" that fits 64 bits, in milliseconds, at most kLongestBudget; anything else
// gives 60 ms.
std::chrono::milliseconds bake_budget(const std::optional<std::string>& value);

// Rows of one resolve band, about a million pixels: clamp(2^20 / W, 16, H). A plate lower than
// 16 rows is resolved in one band of all its rows.
std::uint32_t resolve_band_rows(std::uint32_t width, std::uint32_t height);

// The quota after a step of `work` blades that took `elapsed` against `budget`. Only a step of
// at least a whole quota adapts it: slower than 1.5 budgets shrinks it towards the budget (by
// at most a factor 8, never below the floor), faster than half a budget doubles it (up to all
// blades).
std::uint32_t adapted_quota(std::uint32_t quota, std::uint32_t total, std::uint32_t work,
                            std::chrono::nanoseconds elapsed, std::chrono::nanoseconds budget);

// Where a bake stands: the stage, its sub-position (band, cascade, first blade of the next
// scene slice) and, in Shadows, the first blade of the next slice; the lens pass in Scene.
struct BakePosition {
  BakeStage stage = BakeStage::LightMap;
  std::uint32_t sub = 0;
  std::uint32_t index = 0;
  std::uint32_t pass = 0;
};

// The share of the bake done, 0 to 1: one unit for the light map, one per cascade, one per
// lens pass (at least one pass) and one for the resolve.
float bake_progress(const BakePosition& at, std::uint32_t passes, std::uint32_t total,
                    std::uint32_t band_rows, std::uint32_t height);

// The size of "plate.aux": half the plate, rounded up, with up to 3 levels.
FieldSize plate_aux_size(std::uint32_t plate_width, std::uint32_t plate_height);

// What the stage machine needs of a bake to move on.
struct BakeShape {
  std::uint32_t total = 0;      // blades
  std::uint32_t passes = 0;     // lens passes asked for; 0 renders one
  std::uint32_t band_rows = 16;
  std::uint32_t height = 1;
};

// The end of the blade slice that a Shadows or Scene step at `at` draws with `quota`.
std::uint32_t slice_end(const BakePosition& at, std::uint32_t quota, const BakeShape& shape);

// The position after a step at `at` with `quota`.
BakePosition next_position(const BakePosition& at, std::uint32_t quota, const BakeShape& shape);

// The fan rows [first, end) that reach into the live zone `live` of a record (none when the
// zone is off), by inverting the blades' radial placement.
struct FanRows {
  std::uint32_t first = 0;
  std::uint32_t end = 0;
};
FanRows live_fan_rows(const BakeUniforms& u);

// The live-blade records the bake of this plate and scene extracts at most: those of its fan
// rows in the live zone, all columns.
std::uint32_t live_blade_capacity(const PlateSpec& plate_spec,
                                  const grazeling_core::scene::ScenePreset& preset);

// Maps a MAP_READ buffer whole, waits, and copies its bytes out.
std::expected<std::vector<std::byte>, std::string> map_read_buffer(gpu::Device& device,
                                                                   gpu::Buffer& buffer);

class Baker {
 public:
  // Everything the bake needs, made on the bake worker's thread; the budget is read from
  // `environment`.
  static std::expected<Baker, gpu::GpuError> create(
      std::shared_ptr<GpuContext> gpu, const PlateSpec& plate_spec,
      const grazeling_core::scene::ScenePreset& preset,
      const grazeling_core::lang::EnvironmentReader& environment =
          grazeling_core::lang::read_process_environment);

  // Runs one step; in Done it does nothing. A failed wait or mapping leaves the position as it
  // was and returns the GPU layer's text.
  std::expected<void, std::string> step();
  float progress() const;

  BakeStage stage() const { return at_.stage; }
  const BakePosition& position() const { return at_; }
  std::uint32_t passes() const { return spec_.passes; }
  std::uint32_t submissions() const { return submissions_; }
  std::uint32_t quota() const { return quota_; }
  std::uint32_t band_rows() const { return band_rows_; }
  std::uint32_t total_blades() const { return total_; }
  std::chrono::nanoseconds budget() const { return budget_; }
  std::chrono::nanoseconds total_wait() const { return total_wait_; }
  const std::optional<LiveBladeSet>& live() const { return live_; }
  const gpu::Texture& aux() const { return aux_; }
  const gpu::Texture& field() const { return field_; }

  // Finishes the command encoder, submits it and blocks until the GPU is done; the time from
  // just before the finish to the end of the wait. Counts the submission and adds the time.
  std::expected<std::chrono::nanoseconds, std::string> submit_and_wait(gpu::CommandEncoder encoder);

  // The plate and the field with a view each, and the live set if there is one; the rest of
  // the bake is released.
  std::expected<BakedPlate, std::string> finish() &&;

 private:
  Baker() = default;
  std::expected<void, gpu::GpuError> make_resources();
  // The extraction of the live blades, which submits by itself and never adapts the quota.
  std::expected<void, std::string> step_live_blades();
  // Records the stage's work and sets the number of blades it drew.
  std::expected<void, std::string> encode(gpu::CommandEncoder& encoder, std::uint32_t& work);

  std::shared_ptr<GpuContext> gpu_;
  PlateSpec spec_;  // width and height raised to 1
  grazeling_core::scene::ScenePreset preset_;
  grazeling_core::scene::SceneLook look_;
  std::uint32_t blade_columns_ = 0;
  std::uint32_t flowers_ = 0;
  std::uint32_t total_ = 0;
  BakePosition at_;
  std::uint32_t quota_ = 1;
  std::uint32_t band_rows_ = 16;
  std::chrono::nanoseconds budget_{};
  std::chrono::nanoseconds total_wait_{};
  std::uint32_t submissions_ = 0;
  std::optional<LiveBladeSet> live_;

  gpu::ShaderModule bake_module_;
  gpu::ShaderModule live_module_;
  std::optional<BakePasses> passes_;
  std::optional<MipChain> mips_;
  gpu::Texture pass_color_, pass_aux_, depth_, accum_, plate_, field_, aux_, light_map_;
  std::array<gpu::Texture, kShadowCascades> shadow_;
  gpu::TextureView pass_color_view_, pass_aux_view_, depth_view_, accum_view_, aux_level0_view_,
      light_map_view_;
  std::array<gpu::TextureView, kShadowCascades> shadow_views_;
  gpu::Buffer uniforms_, resolve_;
  std::array<gpu::Buffer, kShadowCascades> shadow_pass_;
  gpu::BindGroup scene_group_, u_group_, accum_color_group_, accum_aux_group_, resolve_group_,
      live0_group_;
  std::array<gpu::BindGroup, kShadowCascades> shadow_pass_groups_;
  std::optional<LiveKernel> live_kernel_;
};

}  // namespace grazeling_render
