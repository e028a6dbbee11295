#pragma once
// When the host's one-shot wake timer fires next.
#include <cstdint>
#include <optional>
#include <span>

namespace grazeling::win::host {

// A wake is never closer than this, so a deadline already past cannot make the pump spin.
inline constexpr double kMinWakeAheadS = 0.001;
// An armed timer within this of the new wake time is left alone.
inline constexpr double kRearmToleranceS = 0.0002;

struct WakeDecision {
  enum class Kind : std::uint8_t { Leave, Arm, Cancel } kind = Kind::Leave;
  double wake = 0.0;  // for Arm
  friend bool operator==(const WakeDecision&, const WakeDecision&) = default;
};

// The earliest of the deadlines that are set, if any.
std::optional<double> earliest(std::span<const std::optional<double>> deadlines);

// `armed`: the wake time the timer is set for, none when unarmed.
WakeDecision decide_wake(std::optional<double> armed, std::optional<double> earliest, double now);

// The relative due time of the timer in 100-ns units (positive; the caller negates it):
// max(0, wake - now) * 1e7 rounded, saturating, not a number as 0, at least 1.
std::int64_t due_time_100ns(double wake, double now);

}  // namespace grazeling::win::host
