#pragma once
// The measurement mode: the desktop host without the interface for a fixed time, then a
// report of how it performed, captures of every screen's meadow and, when asked, the preview
// check of the main window.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/win/host/ci_preview.h"
#include "app/win/host/ci_report.h"

namespace grazeling::win::host {

class HostController;

struct CiRun {
  std::filesystem::path folder;
  double seconds = kDefaultCiSeconds;
  bool preview = false;  // "--ci-preview" was given
  PreviewOpener open_preview;           // none: this build has no main window
  std::function<void()> release_ui;     // the UI thread's cached text system
};

// The process exit code (0 to 3).
int run_ci(const CiRun& run);

// Every screen as the report shows it, in screen order.
std::vector<MonitorSnapshot> monitor_snapshots(const HostController& controller);

// Renders every screen that holds a plate and a compositor off screen, reads it back and
// writes "frame-{index}.png" into the folder: the names of the files written.
std::vector<std::string> capture_screens(HostController& controller,
                                         const std::filesystem::path& folder);

}  // namespace grazeling::win::host
