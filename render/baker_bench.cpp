// Whole bakes of 64 passes on the machine's adapter at 1280 × 720 and 1920 × 1080, with the
// default 60 ms budget, and a cache load of the same plate.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "render/baker.h"
#include "render/plate_cache.h"
#include "render/test_context.h"

namespace grazeling_render {
namespace {

namespace fs = std::filesystem;

// getrusage gives the peak resident set, in KiB on Linux, so dividing by 1024 makes it MiB. The
// peak belongs to the whole process and never falls: the 1920 × 1080 run reports at least what the
// 1280 × 720 run before it reached.
double max_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

fs::path bench_plates() {
  static const fs::path folder = fs::temp_directory_path() / "grazeling-bake-bench-plates";
  return folder;
}

// Answers for one variable and leaves the others unset, so store_plate and load_plate are pointed
// at the same folder whatever the process environment holds.
std::optional<fs::path> bench_paths(std::string_view name) {
  if (name == "GRAZELING_PLATES") return bench_plates();
  return std::nullopt;
}

void BM_WholeBake(benchmark::State& state) {
  GpuContext* context = test_support::test_context();
  // The deleter does nothing because the context is borrowed from test_support; the shared pointer
  // must not free it.
  std::shared_ptr<GpuContext> gpu(context, [](GpuContext*) {});
  const PlateSpec plate_spec{static_cast<std::uint32_t>(state.range(0)),
                       static_cast<std::uint32_t>(state.range(1)), 64, 7};
  const auto preset = grazeling_core::scene::scene_preset("golden");
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    // A reader that knows no variable keeps the budget at 60 ms even where
    // GRAZELING_BAKE_TARGET_MS is set.
    auto baker = Baker::create(gpu, plate_spec, preset, [](std::string_view) { return std::nullopt; });
    if (!baker) {
      state.SkipWithError(baker.error().message().c_str());
      return;
    }
    std::uint32_t steps = 0;
    while (baker->stage() != BakeStage::Done) {
      if (!baker->step()) {
        state.SkipWithError("a bake step failed");
        return;
      }
      ++steps;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["steps"] = steps;
    state.counters["steps_per_s"] = steps / seconds;
    state.counters["final_quota"] = baker->quota();
    auto plate = std::move(*baker).finish();
    if (!plate) {
      state.SkipWithError(plate.error().c_str());
      return;
    }
    state.counters["max_rss_MiB"] = max_rss_mib();
    state.PauseTiming();
    // Joining while the timer is paused keeps the writer's work out of the result and has it ended
    // before BM_CacheLoad looks for the plate.
    if (auto writer = store_plate(*context, *plate, plate_spec, preset, bench_paths)) writer->join();
    state.ResumeTiming();
  }
}
// Each step blocks on the GPU, and CPU time would miss that wait, hence real time.
BENCHMARK(BM_WholeBake)->Args({1280, 720})->Args({1920, 1080})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_CacheLoad(benchmark::State& state) {
  GpuContext* context = test_support::test_context();
  const PlateSpec plate_spec{static_cast<std::uint32_t>(state.range(0)),
                       static_cast<std::uint32_t>(state.range(1)), 64, 7};
  const auto preset = grazeling_core::scene::scene_preset("golden");
  for (auto _ : state) {
    auto plate = load_plate(*context, plate_spec, preset, bench_paths);
    if (!plate) {
      state.SkipWithError("no stored plate: run BM_WholeBake first");
      return;
    }
    // Waits for the queue so that GPU work submitted by the load counts in its time.
    if (!context->queue().wait_idle()) state.SkipWithError("wait failed");
  }
}
BENCHMARK(BM_CacheLoad)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace grazeling_render
