/*
 * Takes bake jobs off a channel one at a time and turns each into a single answer at the sink: a
 * cached plate, a freshly baked one or an error text. The default services bind this loop to the
 * real baker, the plate cache and the steady clock, and a caller may pass others. Two atomics
 * inside the job are shared with its sender: the cancel flag is read here, the progress cell is
 * written here. A bake has to be stepped until it reports done before its plate is taken.
 */
#include "render/bake_worker.h"

#include <algorithm>
#include <bit>
#include <exception>

#include "core/log.h"
#include "render/plate_cache.h"

namespace grazeling_render {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view kLogTarget = "grazeling_render::baker";
constexpr std::chrono::milliseconds kProgressInterval{100};

class BakerBake final : public PlateBake {
 public:
  explicit BakerBake(Baker baker) : baker_(std::move(baker)) {}
  bool done() const override { return baker_.stage() == BakeStage::Done; }
  std::expected<void, std::string> step() override { return baker_.step(); }
  float progress() const override { return baker_.progress(); }
  std::uint32_t submissions() const override { return baker_.submissions(); }
  std::uint32_t quota() const override { return baker_.quota(); }
  // Baker::finish can be called only on an rvalue because it moves the textures out, so the
  // wrapped baker has no plate left after this.
  std::expected<BakedPlate, std::string> finish() override { return std::move(baker_).finish(); }

 private:
  Baker baker_;
};

double seconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

void answer(BakeSink& sink, const BakeJob& job, std::expected<BakedPlate, std::string> result) {
  if (!result) {
    sink.done(job.id, job.label, std::unexpected(std::move(result.error())));
    return;
  }
  sink.done(job.id, job.label, std::make_shared<const BakedPlate>(std::move(*result)));
}

void run_job(BakeJob& job, BakeSink& sink, const BakeWorkerServices& services) {
  if (job.cancel->load()) {
    answer(sink, job, std::unexpected(std::string("cancelled")));
    return;
  }
  // Taken before the cache lookup, so the time for lookup and set-up counts towards the first
  // interval: if they took 150 ms, the first step already sends a message.
  Clock::time_point last_message = services.now();
  if (std::optional<BakedPlate> cached = services.load(job)) {
    job.progress->store(kNoBakeProgress);
    answer(sink, job, std::move(*cached));
    return;
  }
  const Clock::time_point t0 = services.now();
  auto started = services.start_bake(job);
  if (!started) {
    answer(sink, job, std::unexpected(BakeError{BakeErrorKind::Gpu, started.error()}.message()));
    return;
  }
  std::unique_ptr<PlateBake> bake = std::move(*started);
  grazeling_core::log::info(kLogTarget, "bake {}x{}: set up in {:.2f}s", job.plate_spec.width,
                            job.plate_spec.height, seconds_between(t0, services.now()));
  while (!bake->done()) {
    if (auto stepped = bake->step(); !stepped) {
      bake.reset();
      answer(sink, job, std::unexpected(BakeError{BakeErrorKind::Gpu, stepped.error()}.message()));
      return;
    }
    // The float travels as its bits, so 0.5f is stored as 0x3F000000. A number from 0 to 1 cannot
    // collide with the all-ones pattern of kNoBakeProgress.
    job.progress->store(std::bit_cast<std::uint32_t>(std::clamp(bake->progress(), 0.0f, 1.0f)));
    const Clock::time_point now = services.now();
    if (now - last_message > kProgressInterval) {
      last_message = now;
      sink.progress();
    }
    // Looked at before done() is asked again, so a cancel that arrives during the last step still
    // wins and nothing is stored.
    if (job.cancel->load()) {
      bake.reset();
      answer(sink, job, std::unexpected(BakeError{BakeErrorKind::Cancelled, {}}.message()));
      return;
    }
  }
  grazeling_core::log::info(
      kLogTarget, "bake {}x{}, {} passes: {:.2f}s, {} submissions, {} blades per submission at the end",
      job.plate_spec.width, job.plate_spec.height, job.plate_spec.passes, seconds_between(t0, services.now()),
      bake->submissions(), bake->quota());
  auto plate = bake->finish();
  bake.reset();
  if (!plate) {
    answer(sink, job, std::unexpected(BakeError{BakeErrorKind::Gpu, plate.error()}.message()));
    return;
  }
  // Storing is only the cache's copy: whatever goes wrong there, the plate is delivered.
  try {
    // Has to come before the answer below, which moves the plate away and would leave nothing to
    // store.
    services.store(job, *plate);
  } catch (const std::exception& error) {
    grazeling_core::log::warn(kLogTarget, "bake {}x{}: the plate is not stored: {}",
                              job.plate_spec.width, job.plate_spec.height, error.what());
  }
  job.progress->store(kNoBakeProgress);
  answer(sink, job, std::move(*plate));
}

}  // namespace

std::string BakeError::message() const {
  if (kind == BakeErrorKind::Cancelled) return "bake cancelled";
  return "GPU error during the bake: " + gpu_text;
}

BakeWorkerServices default_bake_services(grazeling_core::lang::EnvironmentReader environment,
                                         grazeling_core::lang::EnvironmentPathReader paths) {
  BakeWorkerServices services;
  services.start_bake = [environment](const BakeJob& job)
      -> std::expected<std::unique_ptr<PlateBake>, std::string> {
    auto baker = Baker::create(job.gpu, job.plate_spec, job.preset, environment);
    if (!baker) return std::unexpected(baker.error().message());
    return std::make_unique<BakerBake>(std::move(*baker));
  };
  services.load = [paths](const BakeJob& job) { return load_plate(*job.gpu, job.plate_spec, job.preset, paths); };
  services.store = [paths](const BakeJob& job, const BakedPlate& plate) {
    // The writer runs on by itself; the worker neither waits for it nor joins it.
    if (std::optional<std::thread> writer = store_plate(*job.gpu, plate, job.plate_spec, job.preset, paths)) {
      // Destroying a std::thread that is still joinable ends the process through std::terminate,
      // so the handle is detached before it goes out of scope.
      writer->detach();
    }
  };
  services.now = [] { return Clock::now(); };
  return services;
}

// A job is answered before the next one is received, so answers keep the order of the channel, and
// a failed job does not end the loop.
void bake_worker(BakeJobChannel& jobs, BakeSink& sink, const BakeWorkerServices& services) {
  while (std::optional<BakeJob> job = jobs.receive()) run_job(*job, sink, services);
}

}  // namespace grazeling_render
