#pragma once
// Draws the frames of one presentation surface over its baked plate: the upload of the frame's
// records, the cloud pictures, the breeze and press maps, the band of live blades and the frame.
#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/shader_types.h"
#include "core/vec.h"
#include "render/baked_plate.h"
#include "render/cloud_pictures.h"
#include "render/compositor/band_rows.h"
#include "render/compositor/frame_layout.h"
#include "render/compositor/frame_records.h"
#include "render/compositor/picture_schedule.h"
#include "render/gpu/gpu.h"
#include "render/gpu_context.h"
#include "render/upload.h"

namespace grazeling_render {

enum class StagingState : std::uint8_t { Ready = 0, InFlight = 1, Mapping = 2 };

// One buffer of the staging ring; its state is shared with the mapping callback.
struct StagingSlot {
  gpu::Buffer buffer;
  std::shared_ptr<std::atomic<StagingState>> state;
};

// Eight pipelines in draw order; a null entry is never drawn.
struct PipelineSet {
  enum Index { Sky, Grid, Cloud, CloudBlit, Sheep, GroundSprites, StackedSprites, LiveBlades };
  std::array<const gpu::RenderPipeline*, 8> pipelines{};
  const gpu::RenderPipeline* operator[](Index i) const { return pipelines[i]; }
};

struct SceneCounts {
  std::uint32_t clouds = 0;
  std::uint32_t behind = 0;
  std::uint32_t sheep = 0;
  std::uint32_t sprites = 0;
  std::uint32_t ground = 0;
  std::uint32_t sky_rows = 0;
  std::uint32_t field_rows = 0;
  std::uint32_t field_width = 0;
  std::uint32_t frame_height = 1;
};

// What the last frame recorded.
struct FrameReport {
  bool live = false;     // live blades were drawn
  bool breeze = false;   // the breeze map was drawn
  bool press = false;    // the press map was drawn
  std::optional<BandRows> band;
  bool staged = false;   // the records went through a staging buffer, not the queue
  std::uint32_t scenes = 0;  // draw_scene calls of the frame pass
  std::uint32_t picture_draws = 0;
  std::uint64_t blades_bytes = 0;  // size of the buffer bound as the live blades
};

struct CompositorOptions {
  // Whether the surface format can be a render attachment, four times multisampled and
  // resolved; by default the standard's format table says.
  std::function<bool(gpu::TextureFormat)> band_capable;
};

class Compositor {
 public:
  // Everything a frame needs that does not change from frame to frame. Errors are the GPU
  // layer's, from making those objects.
  static std::expected<std::unique_ptr<Compositor>, gpu::GpuError> create(
      std::shared_ptr<GpuContext> context, gpu::TextureFormat format,
      const CompositorOptions& options = {});

  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;
  ~Compositor();

  // Records one frame into `encoder`; the target has the surface format. The caller then
  // submits the encoder and calls recycle_staging.
  // When a bind group of the frame cannot be made nothing is drawn, the target is left as it
  // was and the error is returned; it is logged at the first such frame after a drawn one.
  std::expected<void, gpu::GpuError> render_frame(
      const grazeling_core::shader_types::FrameData& frame, const BakedPlate& plate,
      const gpu::TextureView& target, std::uint32_t width, std::uint32_t height,
      gpu::CommandEncoder& encoder, gpu::Queue& queue);
  // Returns the staging buffers written by frames since the last call to the ring.
  void recycle_staging();

  // Records the scene's draws for frame rows [r0, r1) into an open pass whose groups are set.
  void draw_scene(gpu::RenderPass& pass, const PipelineSet& set,
                  std::span<const grazeling_core::shader_types::DrawRun> order,
                  const SceneCounts& counts, std::uint32_t r0, std::uint32_t r1,
                  std::optional<std::span<const LiveRun>> runs);

  // Set by the caller before each frame: draw without live blades, breeze, press and band.
  bool spare_live_blades = false;

  const FrameDataLayout& layout() const { return layout_; }
  bool has_band_set() const { return band_set_.has_value(); }
  const FrameReport& last_frame() const { return report_; }
  StagingState staging_state(std::size_t slot) const { return staging_[slot].state->load(); }
  const CloudPictures& pictures() const { return pictures_; }
  const gpu::Texture& breeze_map() const { return breeze_; }
  const gpu::Texture& press_map() const { return press_; }
  const gpu::Texture* band_texture() const { return band_ ? &band_->resolved : nullptr; }
  const gpu::TextureView& collie_view() const { return collie_->view; }

 private:
  struct Pipelines {
    gpu::RenderPipeline sky, grid, cloud, cloud_blit, sheep, sprite, band;
  };
  struct BandPipelines {
    gpu::RenderPipeline sky, grid, cloud, cloud_blit, sheep, sprite_ground, sprite_stack, blades;
  };
  struct BandTextures {
    gpu::Texture samples, depth, resolved;
    gpu::TextureView samples_view, depth_view, resolved_view;
    std::uint32_t width = 0, height = 0;
  };
  struct MeadowKey {
    const void* plate = nullptr;
    const void* field = nullptr;
    const void* blades = nullptr;
    friend bool operator==(const MeadowKey&, const MeadowKey&) = default;
  };

  Compositor() = default;
  std::expected<void, gpu::GpuError> prepare_meadow(const BakedPlate& plate);
  bool prepare_band(std::uint32_t width, std::uint32_t height);
  std::expected<void, gpu::GpuError> prepare_derived();
  // The frame's bind groups; logs the first failure of a run of undrawn frames.
  std::expected<void, gpu::GpuError> failed_frame(gpu::GpuError error);
  void upload(const grazeling_core::shader_types::FrameData& frame,
              const grazeling_core::shader_types::FrameUniforms& uniforms,
              std::uint32_t slots_in_use, gpu::CommandEncoder& encoder, gpu::Queue& queue);
  void bind_groups(gpu::RenderPass& pass, std::uint32_t slot, const gpu::BindGroup& derived);

  std::shared_ptr<GpuContext> context_;
  gpu::TextureFormat format_ = gpu::TextureFormat::Bgra8UnormSrgb;
  FrameDataLayout layout_;
  gpu::ShaderModule module_;
  gpu::BindGroupLayout buffers_layout_, meadow_layout_, derived_layout_;
  gpu::PipelineLayout scene_layout_, aux_layout_;
  Pipelines pipelines_;
  std::optional<BandPipelines> band_set_;
  gpu::RenderPipeline picture_pipeline_, breeze_pipeline_, press_pipeline_;
  gpu::Sampler lin_clamp_, tri_clamp_, lin_repeat_;
  gpu::Texture breeze_, press_, nothing_, noise_;
  gpu::TextureView breeze_view_, press_view_, nothing_view_, noise_view_;
  gpu::Buffer frame_data_;
  std::array<StagingSlot, 3> staging_;
  gpu::BindGroup buffers_group_;
  const CollieSheet* collie_ = nullptr;

  gpu::BindGroup meadow_group_;
  MeadowKey meadow_key_;
  gpu::Buffer no_blades_;
  gpu::BindGroup derived_band_group_, derived_group_;
  std::optional<std::uint64_t> derived_generation_;
  const void* derived_band_ = nullptr;
  std::optional<BandTextures> band_;
  const void* band_rows_for_ = nullptr;
  BandFractions band_fractions_;
  std::vector<grazeling_core::Vec4> press_key_, new_press_key_;
  std::vector<CloudBlit> blits_;
  std::vector<PictureRun> runs_;
  std::vector<std::byte> draw_slots_;
  std::vector<PendingCopy> copies_;
  std::uint64_t frame_counter_ = 0;
  std::uint32_t staging_counter_ = 0;
  float darkening_ = 0.72f;
  CloudPictures pictures_;
  FrameReport report_;
  bool undrawn_ = false;  // the last frame could not be drawn
};

// The key of the press map: the breeze rectangle and the rows of every press in use.
void press_key(const grazeling_core::shader_types::FrameUniforms& uniforms,
               std::vector<grazeling_core::Vec4>& key);

}  // namespace grazeling_render
