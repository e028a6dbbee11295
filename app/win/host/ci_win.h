#pragma once
// The measurement mode's system readings: CPU times and the Windows version.
#include <nlohmann/json.hpp>
#include <span>

#include "app/win/host/ci_report.h"

namespace grazeling::win::host {

// The process's and the calling thread's CPU times now, with each screen's frame count.
CpuSample take_cpu_sample(double now, std::span<const MonitorSnapshot> monitors);

// "build", "display_version" and "product" from the registry's CurrentVersion key.
nlohmann::json windows_version();

}  // namespace grazeling::win::host
