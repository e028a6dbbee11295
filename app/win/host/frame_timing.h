#pragma once
// The display's refresh period and the time of one vertical blank, read from the composition
// timing of the desktop at most every few seconds.
#include <cstdint>
#include <optional>

namespace grazeling::win::host {

struct FrameTiming {
  double period = 1.0 / 60.0;  // seconds per display refresh
  double vblank = 0.0;         // the time of a vertical blank; 0 until a reading is accepted
  double read_at = -1e9;       // the time of the last reading
};

// One reading of the composition timing, in performance-counter units.
struct CompositionTiming {
  std::uint64_t refresh_period = 0;
  std::uint64_t vblank = 0;
  std::int64_t frequency = 1;
};

// Takes a reading made at `now` (none when the query failed): a period outside 2 to 50 ms,
// or none at all, keeps the old values.
void apply_timing(FrameTiming& timing, double now, std::optional<CompositionTiming> reading);

// Reads the composition timing of the whole desktop.
void refresh_timing(FrameTiming& timing, double now);

}  // namespace grazeling::win::host
