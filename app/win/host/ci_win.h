#pragma once
// The measurement mode's system readings: CPU times and the Windows version.
#include <nlohmann/json.hpp>
#include <span>

#include "app/win/host/ci_report.h"

namespace grazeling::win::host {

// The process's and the calling thread's CPU times now, with each screen's frame count.
CpuSample take_cpu_sample(double now, std::span<const MonitorSnapshot> monitors);

// Dispatches every waiting message; returns as soon as the clock reaches the deadline after a
// dispatch, else waits for input until the deadline (at most 250 ms). False when the quit
// message arrived; it is posted again, so that later loops end too.
bool pump_until(double deadline);

// Pumps until `seconds` have passed on the host clock, however many messages arrive, or until
// the quit message (false).
bool pump_for(double seconds);

// "build", "display_version" and "product" from the registry's CurrentVersion key.
nlohmann::json windows_version();

}  // namespace grazeling::win::host
