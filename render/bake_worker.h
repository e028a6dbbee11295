#pragma once
// The bake worker: the body of a screen's "grazeling-bake" thread. For each job it asks the
// plate cache, bakes on a miss step by step (publishing progress, watching the cancel flag
// between steps), stores a fresh plate, and answers every job exactly once.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "core/lang/environment.h"
#include "core/scene.h"
#include "render/bake_sink.h"
#include "render/baked_plate.h"
#include "render/baker.h"
#include "render/gpu_context.h"
#include "render/job_channel.h"
#include "render/plate_spec.h"

namespace grazeling_render {

// The progress cell's value for "no progress to show": all 32 bits set (a NaN).
inline constexpr std::uint32_t kNoBakeProgress = 0xFFFFFFFFu;

struct BakeJob {
  std::string label;  // "{width}x{height}-{scene id}", handed back with the result
  grazeling_core::scene::ScenePreset preset;
  std::shared_ptr<GpuContext> gpu;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<std::atomic<std::uint32_t>> progress;  // float bits
  std::uint64_t id = 0;
  PlateSpec plate_spec;
};

using BakeJobChannel = JobChannel<BakeJob>;

enum class BakeErrorKind : std::uint8_t { Cancelled, Gpu };

struct BakeError {
  BakeErrorKind kind = BakeErrorKind::Cancelled;
  std::string gpu_text;  // for Gpu: the GPU layer's text of the failure
  // "bake cancelled", or "GPU error during the bake: " and the GPU's text.
  std::string message() const;
};

// One bake in steps, as the worker drives it; the real one wraps a Baker.
class PlateBake {
 public:
  virtual ~PlateBake() = default;
  virtual bool done() const = 0;
  virtual std::expected<void, std::string> step() = 0;
  virtual float progress() const = 0;
  virtual std::uint32_t submissions() const = 0;
  virtual std::uint32_t quota() const = 0;
  virtual std::expected<BakedPlate, std::string> finish() = 0;
};

// What the worker reaches outside itself, replaceable in tests.
struct BakeWorkerServices {
  // Starts a bake; the failure's GPU text.
  std::function<std::expected<std::unique_ptr<PlateBake>, std::string>(const BakeJob&)> start_bake;
  std::function<std::optional<BakedPlate>(const BakeJob&)> load;
  // Stores a fresh plate; the writer runs on by itself.
  std::function<void(const BakeJob&, const BakedPlate&)> store;
  std::function<std::chrono::steady_clock::time_point()> now;
};

// The Baker, the plate cache over `paths` and the steady clock.
BakeWorkerServices default_bake_services(
    grazeling_core::lang::EnvironmentReader environment = grazeling_core::lang::read_process_environment,
    grazeling_core::lang::EnvironmentPathReader paths =
        grazeling_core::lang::read_process_environment_path);

// Runs until the channel is closed and empty.
void bake_worker(BakeJobChannel& jobs, BakeSink& sink,
                 const BakeWorkerServices& services = default_bake_services());

}  // namespace grazeling_render
