// A plate cache file from disk: its zlib stream inflated under the plate's bounds, the plate
// rows unfiltered and the live-blade records cut into runs, as a load does before the GPU.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "render/live_blades.h"
#include "render/plate_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace gr = grazeling_render;
  if (size < 1) return 0;
  // The first byte picks the plate width, so that rows of every length are unfiltered.
  const std::uint32_t width = 1 + data[0];
  const std::span<const std::byte> file(reinterpret_cast<const std::byte*>(data + 1), size - 1);
  constexpr std::size_t kLimit = 1 << 20;
  if (auto pixels = gr::inflate_plate_file(file, kLimit)) {
    if (pixels->size() > kLimit) __builtin_trap();
    gr::unfilter_plate_rows(*pixels, width);
    const std::vector<std::byte> live = gr::keep_live_records(*pixels, pixels->size());
    std::vector<float> radii(live.size() / gr::kLiveBladeBytes);
    for (std::size_t i = 0; i < radii.size(); ++i) {
      std::memcpy(&radii[i], live.data() + i * gr::kLiveBladeBytes + offsetof(gr::LiveBlade, radius),
                  sizeof(float));
    }
    std::uint64_t covered = 0;
    for (const gr::LiveRun& run : gr::live_runs(radii)) covered += run.count;
    if (covered != radii.size()) __builtin_trap();
  }
  return 0;
}
