#pragma once
// When the desktop icon scan runs: one scan at a time, requests gathered while it runs, stale
// results told apart by their generation.
#include <cstdint>
#include <optional>

namespace grazeling::win::host {

// A failed scan is tried again this long after it reported.
inline constexpr double kIconRetryDelayS = 1.0;

struct IconScanSchedule {
  bool icons_requested = true;
  bool icons_in_flight = false;
  std::uint64_t icons_generation = 0;
  std::optional<double> icons_due;
  double scan_started_at = 0.0;
  // The pending scan only tries a failed one again. Such a retry waits while nothing is
  // drawn: the rectangles serve only drawn screens, and a scan that keeps failing would
  // otherwise start a thread every second while the meadow rests.
  bool retrying = false;

  // Wants a scan no later than `due_at`.
  void request(double due_at);
  // `icons_due` has passed at `now`: clears it and, when a scan is wanted and none runs,
  // starts one: the generation the new scan carries.
  std::optional<std::uint64_t> start_due(double now);
  // The scan thread could not be started.
  void start_failed() { icons_in_flight = false; }
  // A scan reported at `now`. False (and nothing changed) for a stale generation.
  bool on_result(std::uint64_t generation, bool failed, double now);
  // When the next scan is due, given whether some screen is drawn: none while only a retry
  // waits and nothing is drawn.
  std::optional<double> due_at(bool drawing) const;
};

}  // namespace grazeling::win::host
