/*
 * Formats a screen's run state and finds the lowest progress among the bake jobs' atomic cells.
 */
#include "app/win/host/host_status.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>

namespace grazeling::win::host {

std::string debug_text(const RunState& state) {
  if (std::holds_alternative<run_state::Stopped>(state)) return "Stopped";
  if (std::holds_alternative<run_state::Trickle>(state)) return "Trickle";
  const auto& running = std::get<run_state::Running>(state);
  return fmt::format("Running {{ ambient: {}, active: {} }}", running.ambient, running.active);
}

std::optional<float> lowest_progress(
    std::span<const std::shared_ptr<std::atomic<std::uint32_t>>> cells) {
  std::optional<float> lowest;
  for (const auto& cell : cells) {
    // Relaxed order is enough because the value stands alone and guards no other data.
    std::uint32_t bits = cell->load(std::memory_order_relaxed);
    // Skipped before the cast: these bits form a NaN, which would stay the minimum if it came
    // first.
    if (bits == kProgressUnknown) continue;
    float value = std::bit_cast<float>(bits);
    lowest = lowest ? std::min(*lowest, value) : value;
  }
  return lowest;
}

}  // namespace grazeling::win::host
