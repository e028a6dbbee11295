/*
 * Turns CPU times, frame counters and screen snapshots into the run's timing decisions, its JSON
 * report and its exit code. Apart from write_report, the code works on the values passed in and
 * reads no clock or system state, so made-up numbers can drive it. CiSchedule decides when samples
 * A and B are due, build_report turns their difference into rates, and report_exit_code judges the
 * screens. Samples and screens are matched by index, so both must use one screen order.
 */
#include "app/win/host/ci_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "core/files.h"

namespace grazeling::win::host {
namespace {

using nlohmann::json;

// A screen past the end of the sample counts as 0 frames, so a sample may be shorter than the list
// of screens.
std::uint64_t frames_in(const CpuSample& sample, std::size_t screen) {
  return screen < sample.frames.size() ? sample.frames[screen] : 0;
}

// With A {100} and B {300, 40}, screen 0 gives 200 and screen 1 gives 40. A counter that went down
// gives 0, where the unsigned subtraction would wrap to a huge number.
std::uint64_t frames_since(const std::optional<CpuSample>& a, const CpuSample& b,
                           std::size_t screen) {
  const std::uint64_t before = a ? frames_in(*a, screen) : 0;
  const std::uint64_t after = frames_in(b, screen);
  return after > before ? after - before : 0;
}

}  // namespace

settings::Quality ci_quality(const std::optional<std::string>& variable) {
  // Unset and unknown text end alike and raise no error; the report's "quality" shows what was
  // used.
  if (!variable) return settings::Quality::Balanced;
  return settings::quality_from_text(*variable).value_or(settings::Quality::Balanced);
}

double cpu_seconds(std::uint64_t kernel_100ns, std::uint64_t user_100ns) {
  return static_cast<double>(kernel_100ns + user_100ns) * 1e-7;
}

std::uint32_t pump_wait_ms(double remaining) {
  // Negated so that NaN also gives 0.
  if (!(remaining > 0.0)) return 0;
  // Capped before the cast, because converting a double too large for 32 bits is undefined.
  return static_cast<std::uint32_t>(std::min(remaining * 1000.0, 250.0));
}

double CiSchedule::report_earliest() const {
  // The length less 3 s, held between 1 and 15 s: a 40 s run gives t0 + 15, a 5 s run t0 + 2.
  return t0 + std::min(std::max(seconds - 3.0, 1.0), 15.0);
}

double CiSchedule::report_latest() const {
  // For 40 s this is t0 + 38; for 0.5 s the max lifts t0 - 1.5 to t0 + 1.
  return std::max(report_earliest(), t0 + seconds - 2.0);
}

bool CiSchedule::sample_a_due(double now, std::optional<double> first_frame, bool taken) const {
  return !taken && first_frame && now >= *first_frame + kSampleAfterFirstFrameS;
}

bool CiSchedule::report_due(double now, const std::optional<CpuSample>& a) const {
  // This limit needs no sample A, so a run whose screens have not all drawn can still report.
  if (now >= report_latest()) return true;
  return a && now >= report_earliest() && now - a->time >= kMinMeasureS;
}

bool every_screen_drew(std::span<const MonitorSnapshot> monitors) {
  // all_of is true for an empty range, hence the separate test.
  return !monitors.empty() &&
         std::ranges::all_of(monitors, [](const MonitorSnapshot& m) { return m.frames_drawn > 0; });
}

std::string attach_description(const std::optional<std::string>& layout) {
  if (!layout) return "none (no desktop to attach to)";
  if (*layout == "Classic") return "classic: child of the wallpaper WorkerW behind the icons' WorkerW";
  if (*layout == "Raised") return "raised (24H2+): child of Progman right below SHELLDLL_DefView";
  if (*layout == "Unsplit")
    return "unsplit: child of Progman below SHELLDLL_DefView (Explorer did not split the desktop)";
  return "other";
}

json build_report(const ReportInputs& in) {
  const std::size_t screens = in.monitors.size();
  // At least 1, so that the average over the screens cannot divide by zero.
  const double m = static_cast<double>(std::max<std::size_t>(screens, 1));
  std::uint64_t measured = 0;
  std::uint64_t drawn = 0;
  for (std::size_t i = 0; i < screens; ++i) measured += frames_since(in.a, in.b, i);
  // B's whole counters, including the frames drawn before A.
  for (const std::uint64_t f : in.b.frames) drawn += f;
  const double f = static_cast<double>(measured);
  // Without A the three differences are 0 and so are the rates, while measured then counts from 0
  // frames.
  const double t = in.a ? in.b.time - in.a->time : 0.0;
  const double process = in.a ? in.b.process_cpu - in.a->process_cpu : 0.0;
  const double thread = in.a ? in.b.thread_cpu - in.a->thread_cpu : 0.0;

  json monitors = json::array();
  for (std::size_t i = 0; i < screens; ++i) {
    const MonitorSnapshot& s = in.monitors[i];
    json mon = json::object();
    mon["device"] = s.device;
    mon["dpi"] = s.dpi;
    mon["fps"] = t > 0.0 ? static_cast<double>(frames_since(in.a, in.b, i)) / t : 0.0;
    mon["frames_drawn"] = s.frames_drawn;
    mon["pace"] = s.pace;
    mon["present"] = s.present ? json(*s.present) : json(nullptr);
    // Position and size, not two corners; the 64-bit widening keeps the subtraction from
    // overflowing.
    mon["rect"] = json::array({s.left, s.top, std::int64_t{s.right} - s.left,
                               std::int64_t{s.bottom} - s.top});
    mon["render_size"] = json::array({s.render_width, s.render_height});
    mon["revealed"] = s.revealed;
    monitors.push_back(std::move(mon));
  }

  json report = json::object();
  report["adapter"] = in.adapter.name;
  report["attach"] = attach_description(in.attached ? in.layout : std::nullopt);
  report["backend"] = in.adapter.backend;
  report["bake_progress"] = in.bake_progress ? json(*in.bake_progress) : json(nullptr);
  report["cpu_ms_per_frame"] = measured > 0 ? process * 1000.0 / f : 0.0;
  // Process time adds up all threads, so several busy cores can push this past 100.
  report["cpu_percent_of_one_core"] = t > 0.0 ? process / t * 100.0 : 0.0;
  report["device_type"] = in.adapter.device_type;
  report["driver"] = in.adapter.driver + " " + in.adapter.driver_details;
  // The average per screen: 240 frames in 4 s on 2 screens give 30.
  report["fps"] = t > 0.0 ? f / t / m : 0.0;
  report["frame_files"] = in.frame_files;
  report["frames_drawn"] = drawn;
  report["fullscreen_app"] = in.fullscreen_app;
  report["layout"] = in.attached && in.layout ? json(*in.layout) : json(nullptr);
  report["main_thread_cpu_ms_per_frame"] = measured > 0 ? thread * 1000.0 / f : 0.0;
  report["measured_frames"] = measured;
  report["measured_seconds"] = t;
  report["monitors"] = std::move(monitors);
  report["quality"] = std::string(settings::quality_text(in.quality));
  report["seconds_to_first_frame"] =
      in.first_frame ? json(*in.first_frame - in.t0) : json(nullptr);
  report["spares_blades"] = in.saver_rates;
  report["version"] = std::string(kProgramVersion);
  report["windows"] = in.windows;
  return report;
}

json error_report(const json& windows) {
  json report = json::object();
  report["error"] = "no usable GPU (or the host's window could not be made)";
  report["frames_drawn"] = 0;
  report["version"] = std::string(kProgramVersion);
  report["windows"] = windows;
  return report;
}

CiExit report_exit_code(bool written, std::span<const MonitorSnapshot> monitors) {
  // A failed write outranks the drawing result, even when all the screens drew.
  if (!written) return CiExit::CannotWrite;
  // No screen at all is a run that drew nothing, not a vacuous success.
  return every_screen_drew(monitors) ? CiExit::Ok : CiExit::NothingDrawn;
}

bool write_report(const std::filesystem::path& folder, const json& report) {
  // nlohmann's objects keep their keys sorted by byte, and non-finite numbers print as null.
  const std::string text = report.dump(2);
  const auto written =
      grazeling_core::files::platform_files()->write_flushed(folder / "ci-report.json", text);
  if (written) return true;
  std::cerr << fmt::format("cannot write the report: {}\n", written.error().message());
  return false;
}

json windows_version_object(const std::optional<std::string>& build,
                            std::optional<std::uint32_t> ubr,
                            const std::optional<std::string>& display_version,
                            const std::optional<std::string>& product) {
  json out = json::object();
  std::string build_text;
  // The revision is used only next to a build number; alone it is dropped and "build" stays an
  // empty string, not null.
  if (build) build_text = ubr ? fmt::format("{}.{}", *build, *ubr) : *build;
  out["build"] = build_text;
  out["display_version"] = display_version ? json(*display_version) : json(nullptr);
  out["product"] = product ? json(*product) : json(nullptr);
  return out;
}

}  // namespace grazeling::win::host
