/*
 * Runs the desktop host for a set time on the calling thread, measures it and returns the process
 * exit code. run_ci creates the controller, sends it commands and pumps window messages in short
 * slices; after a slice it checks the schedule, first for sample A, then for B and the report. The
 * optional preview check follows only a successful report and can replace its exit code. Teardown
 * runs in a fixed order: the desktop, the controller, the UI's cached resources, then COM.
 */
#include "app/win/host/ci_run_win.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <fmt/format.h>

#include "app/env.h"
#include "app/win/host/ci_win.h"
#include "app/win/host/controller.h"
#include "app/win/host/controller_win.h"
#include "app/win/host/util.h"
#include "core/files.h"
#include "core/log.h"
#include "core/win/wide.h"
#include "render/gpu/types.h"

namespace grazeling::win::host {
namespace {

constexpr std::string_view kLogTarget = "grazeling::win::host::ci";

grazeling_core::files::Files& files() { return *grazeling_core::files::platform_files(); }

void print_error(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

// Queues the command and runs the controller's pump at once, without waiting for the message loop
// to get to it.
void run_command(HostController& controller, HostCommand command) {
  push_host_event(event::Command{std::move(command)});
  controller.run_pump();
}

AdapterText adapter_text(const grazeling_render::GpuContext* gpu) {
  AdapterText text;
  // Without a GPU the texts stay empty.
  if (gpu == nullptr) return text;
  const grazeling_render::gpu::AdapterInfo& info = gpu->adapter();
  text.name = info.name;
  text.backend = std::string(grazeling_render::gpu::backend_name(info.backend));
  text.device_type = std::string(grazeling_render::gpu::adapter_type_name(info.type));
  // The vendor and the description go into the two driver fields, which build_report joins with a
  // space into "driver".
  text.driver = info.vendor;
  text.driver_details = info.description;
  return text;
}

// The preview check; the exit code it leaves (0 passed, 1 not).
int run_preview(HostController& controller, const CiRun& run) {
  grazeling_core::log::info(kLogTarget, "ci: opening preview");
  const std::shared_ptr<const HostClock> clock = host_clock();
  PreviewProgress progress(clock->now());
  // An empty opener and a failed opening both end as a null window; the loop is then skipped, but
  // a report with 0 frames is still written.
  std::unique_ptr<PreviewWindow> window =
      run.open_preview ? run.open_preview(controller) : nullptr;
  if (window) {
    run_command(controller, command::MainWindowShown{});
    while (!progress.over(clock->now())) {
      // The quit message ends the check early, and whatever progress was made is then judged.
      if (!pump_until(clock->now() + 0.1)) break;
      const double now = clock->now();
      const std::uint64_t count = window->presented_frames();
      // Must be read before step, which is given the count; the log line below relies on step
      // having set the time by then.
      const bool first = !progress.seconds_to_first_present() && count != 0;
      const PreviewProgress::Action action = progress.step(now, count);
      if (first) {
        grazeling_core::log::info(kLogTarget, "ci: first preview frame after {:.2f}s",
                                  *progress.seconds_to_first_present());
      }
      if (action == PreviewProgress::Action::Resize &&
          window->resize(kPreviewWidth, kPreviewHeight)) {
        // Recorded only when the resize succeeded, with the frame count at that moment.
        progress.resized(count);
        grazeling_core::log::info(kLogTarget, "ci: resized preview after {} frames", count);
      } else if (action == PreviewProgress::Action::WriteMarker) {
        auto written = files().write_flushed(run.folder / "preview-ready.txt",
                                                            std::to_string(count));
        if (!written) grazeling_core::log::warn(kLogTarget, "preview marker: {}", written.error().message());
      } else if (action == PreviewProgress::Action::End) {
        break;
      }
    }
  }
  const std::string object = progress.report(window ? window->presented_frames() : 0).dump();
  print_error("preview " + object);
  auto written = files().write_flushed(run.folder / "preview.json", object);
  window.reset();
  // A passed check whose preview.json could not be written still counts as failed.
  return progress.passed() && written ? 0 : 1;
}

}  // namespace

int run_ci(const CiRun& run) {
  // Comes before COM and the controller are set up, so this exit has nothing to undo.
  if (auto made = files().create_folders(run.folder); !made) {
    print_error(fmt::format("cannot make {}: {}", grazeling_core::win::utf8_from_wide_lossy(run.folder.wstring()), made.error().message()));
    return static_cast<int>(CiExit::CannotWrite);
  }
  ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  // CoUninitialize may balance only a successful call, so the result is kept for both exits below.
  const bool com = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  const settings::Quality quality = ci_quality(env::system_environment().text("GRAZELING_CI_QUALITY"));
  const std::shared_ptr<const HostClock> clock = host_clock();

  // Taken before the controller is created, so that its start-up counts towards the run's length
  // and seconds_to_first_frame.
  const double t0 = clock->now();
  std::shared_ptr<HostController> controller =
      create_host_controller(std::make_shared<CiPrefs>(quality));
  if (!controller) {
    // Even without a GPU a report is left in the folder; the exit code is 2, or 3 when that write
    // fails too.
    const bool written = write_report(run.folder, error_report(windows_version()));
    if (com) ::CoUninitialize();
    return static_cast<int>(written ? CiExit::NoGpu : CiExit::CannotWrite);
  }
  const HostStatus status = controller->host_status();
  ReportInputs report;
  report.adapter = adapter_text(status.gpu.get());
  report.quality = quality;
  report.t0 = t0;
  report.windows = windows_version();

  run_command(*controller, command::Start{});
  run_command(*controller, command::PrefsChanged{});

  const CiSchedule schedule{t0, run.seconds};
  // Stays in force if the loop ends before a report, for instance on the quit message.
  int code = static_cast<int>(CiExit::NothingDrawn);
  bool reported = false;
  while (clock->now() < schedule.end()) {
    // Slices of at most 0.1 s keep the schedule checks frequent even when no messages arrive.
    if (!pump_until(std::min(schedule.end(), clock->now() + 0.1))) break;
    // After the report the host keeps running and pumping until the full length is over.
    if (reported) continue;
    const double now = clock->now();
    // One set of snapshots and one time serve the first-frame check and both samples in this pass,
    // so that the figures belong together.
    std::vector<MonitorSnapshot> monitors = monitor_snapshots(*controller);
    if (!report.first_frame && every_screen_drew(monitors)) report.first_frame = now;
    if (schedule.sample_a_due(now, report.first_frame, report.a.has_value())) {
      report.a = take_cpu_sample(now, monitors);
    }
    if (!schedule.report_due(now, report.a)) continue;
    // B is taken before capture_screens, so that rendering and writing the images does not add to
    // the measured CPU time.
    report.b = take_cpu_sample(now, monitors);
    const HostStatus fresh = controller->host_status();
    report.bake_progress = fresh.bake_progress;
    report.fullscreen_app = controller->fullscreen_app();
    report.saver_rates = controller->saver_rates();
    report.attached = controller->attachment().has_value();
    report.layout.reset();
    if (controller->attachment()) {
      report.layout = std::string(layout_name(controller->attachment()->layout));
    }
    report.frame_files = capture_screens(*controller, run.folder);
    report.monitors = std::move(monitors);
    const bool written = write_report(run.folder, build_report(report));
    code = static_cast<int>(report_exit_code(written, report.monitors));
    reported = true;
  }

  // Code 0 means that the report was written and every screen drew; a failed preview turns it into
  // 1.
  if (code == 0 && run.preview) code = run_preview(*controller, run);

  grazeling_core::log::info(kLogTarget, "ci: stopping desktop");
  run_command(*controller, command::Stop{});
  // Let go after Stop has been handled and before the pumping below, which delivers what the
  // release leaves in the queue.
  controller.reset();
  grazeling_core::log::info(kLogTarget, "ci: controller released");
  pump_for(0.2);  // the released screens' last messages
  if (run.release_ui) run.release_ui();
  // COM goes last, once the controller and the UI's resources have been released.
  if (com) ::CoUninitialize();
  grazeling_core::log::info(kLogTarget, "ci: UI resources released, returning {}", code);
  return code;
}

}  // namespace grazeling::win::host
