/*
 * Checks the measurement mode's decisions with invented times, counters and registry values, so no
 * GPU, desktop or waiting is involved. Two small builders supply screens and CPU samples, which
 * the report tests feed to build_report and report_exit_code. Expected figures are worked out from
 * those inputs by hand. Only the last test touches the disk, through a temporary folder.
 */
#include "app/win/host/ci_report.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/testing/file_text.h"
#include "app/testing/temp_folder.h"

namespace grazeling::win::host {
namespace {

using nlohmann::json;
using settings::Quality;

// The three lengths cover the three cases of the clamp: 40 s meets the 15 s upper bound, 5 s falls
// between the bounds, and 0.5 s meets the 1 s lower bound.
TEST(CiSchedule, MeasurementWindowFollowsTheLength) {
  const CiSchedule forty{100.0, 40.0};
  EXPECT_DOUBLE_EQ(forty.report_earliest(), 115.0);
  EXPECT_DOUBLE_EQ(forty.report_latest(), 138.0);
  EXPECT_DOUBLE_EQ(forty.end(), 140.0);
  const CiSchedule five{100.0, 5.0};
  EXPECT_DOUBLE_EQ(five.report_earliest(), 102.0);
  EXPECT_DOUBLE_EQ(five.report_latest(), 103.0);
  // Here t0 + 0.5 - 2 is 98.5, earlier than the earliest report time, so both limits meet at 101.
  const CiSchedule short_run{100.0, 0.5};
  EXPECT_DOUBLE_EQ(short_run.report_earliest(), 101.0) << "never before t0 + 1 s";
  EXPECT_DOUBLE_EQ(short_run.report_latest(), 101.0);

  // Sample A 2 s after every screen first drew; the report once 3 s are measured and aN passed.
  EXPECT_FALSE(forty.sample_a_due(110.0, std::nullopt, false));
  // The first frame at 110 plus 2 s makes 112 the first moment that counts.
  EXPECT_FALSE(forty.sample_a_due(111.9, 110.0, false));
  EXPECT_TRUE(forty.sample_a_due(112.0, 110.0, false));
  // Late enough, but a sample already taken must not be replaced.
  EXPECT_FALSE(forty.sample_a_due(113.0, 110.0, true));
  CpuSample a;
  a.time = 112.0;
  // Only 2.9 s are measured here too, so both conditions for an early report are still unmet.
  EXPECT_FALSE(forty.report_due(114.9, a)) << "before aN";
  EXPECT_TRUE(forty.report_due(115.0, a));
  // With a late sample the 3 s of measuring decide, not the earliest time: 130 + 3 = 133, well
  // before the limit of 138.
  a.time = 130.0;
  EXPECT_FALSE(forty.report_due(132.9, a));
  EXPECT_TRUE(forty.report_due(133.0, a));
  EXPECT_FALSE(forty.report_due(137.9, std::nullopt));
  EXPECT_TRUE(forty.report_due(138.0, std::nullopt)) << "aU without a sample";
}

// The cases cover truncation (99.9 ms gives 99), a rest below one millisecond, a deadline already
// past and the cap.
TEST(CiSchedule, PumpWaitsInWholeMillisecondsUpToAQuarterSecond) {
  EXPECT_EQ(pump_wait_ms(0.0999), 99u);
  EXPECT_EQ(pump_wait_ms(0.0004), 0u);
  EXPECT_EQ(pump_wait_ms(-1.0), 0u);
  EXPECT_EQ(pump_wait_ms(3.0), 250u);
}

TEST(CiPrefs, FixedPreferencesAndQualityText) {
  CiPrefs prefs(Quality::Saver);
  EXPECT_EQ(prefs.quality(), Quality::Saver);
  EXPECT_TRUE(prefs.interactive());
  EXPECT_FALSE(prefs.paused());
  EXPECT_EQ(prefs.theme(), "");
  // The setters must have no effect, or a run could depend on what was stored before it.
  prefs.set_theme("first-snow");
  EXPECT_EQ(prefs.theme(), "");
  const settings::Point point{1, 2};
  prefs.set_files(100, 100, std::span(&point, 1));
  EXPECT_TRUE(prefs.files(100, 100).empty());

  EXPECT_EQ(ci_quality(std::nullopt), Quality::Balanced);
  EXPECT_EQ(ci_quality("saver"), Quality::Saver);
  EXPECT_EQ(ci_quality("smooth"), Quality::Smooth);
  EXPECT_EQ(ci_quality("Smooth"), Quality::Balanced) << "case matters";
  // Text is matched whole, so a leading space is enough to fall back to balanced.
  EXPECT_EQ(ci_quality(" saver"), Quality::Balanced);
  // Kernel and user time are added: 15,000,000 units of 100 ns are 1.5 s.
  EXPECT_DOUBLE_EQ(cpu_seconds(10'000'000, 5'000'000), 1.5);
}

// A screen to the left of the origin, so that the rect has a negative left edge and its width, 0 -
// (-1280) = 1280, differs from its right edge.
MonitorSnapshot monitor(std::uint64_t frames) {
  MonitorSnapshot m;
  m.device = "\\\\.\\DISPLAY1";
  m.left = -1280;
  m.top = 0;
  m.right = 0;
  m.bottom = 720;
  m.render_width = 1280;
  m.render_height = 720;
  m.present = "Hwnd";
  m.pace = "Running { ambient: 30, active: 60 }";
  m.revealed = true;
  m.frames_drawn = frames;
  return m;
}

CpuSample sample(double time, double process, double thread, std::vector<std::uint64_t> frames) {
  return CpuSample{time, process, thread, std::move(frames)};
}

// A and B lie 4 s apart, with 2 s of process time and 0.5 s of main thread time spent between
// them; the expected figures follow from these differences.
TEST(CiReport, MeasuredFiguresFromTwoSamples) {
  ReportInputs in;
  in.adapter = {"llvmpipe", "Vulkan", "Cpu", "llvmpipe", "Mesa 25"};
  in.attached = true;
  in.layout = "Classic";
  in.quality = Quality::Saver;
  in.saver_rates = true;
  in.t0 = 10.0;
  in.first_frame = 12.5;
  // The second screen is missing from A: it counts from 0.
  in.a = sample(14.5, 2.0, 1.0, {100});
  in.b = sample(18.5, 4.0, 1.5, {300, 40});
  in.monitors = {monitor(300), monitor(40)};
  in.frame_files = {"frame-1.png"};
  // NaN is a present value, so build_report stores it as a number; it becomes null only when the
  // text is made.
  in.bake_progress = std::numeric_limits<float>::quiet_NaN();

  const json r = build_report(in);
  // 300 - 100 on the first screen plus 40 - 0 on the second.
  EXPECT_EQ(r["measured_frames"], 240u);
  EXPECT_DOUBLE_EQ(r["measured_seconds"].get<double>(), 4.0);
  // Divided by the two screens as well, which gives 30; the second screen's own rate below is 40 /
  // 4 = 10.
  EXPECT_DOUBLE_EQ(r["fps"].get<double>(), 240.0 / 4.0 / 2.0);
  EXPECT_DOUBLE_EQ(r["cpu_ms_per_frame"].get<double>(), 2000.0 / 240.0);
  EXPECT_DOUBLE_EQ(r["main_thread_cpu_ms_per_frame"].get<double>(), 500.0 / 240.0);
  // 2 s of CPU time in 4 s of measuring.
  EXPECT_DOUBLE_EQ(r["cpu_percent_of_one_core"].get<double>(), 50.0);
  // 300 + 40: the 100 frames drawn before A count here, unlike in measured_frames.
  EXPECT_EQ(r["frames_drawn"], 340u);
  // Counted from t0: 12.5 - 10.
  EXPECT_DOUBLE_EQ(r["seconds_to_first_frame"].get<double>(), 2.5);
  EXPECT_EQ(r["monitors"][1]["fps"], 10.0);
  EXPECT_EQ(r["monitors"][0]["rect"], json::array({-1280, 0, 1280, 720}));
  EXPECT_EQ(r["attach"], "classic: child of the wallpaper WorkerW behind the icons' WorkerW");
  EXPECT_EQ(r["layout"], "Classic");
  EXPECT_EQ(r["quality"], "saver");
  EXPECT_EQ(r["spares_blades"], true);
  EXPECT_EQ(r["driver"], "llvmpipe Mesa 25");
  EXPECT_EQ(r["version"], "1.3.0");

  // Keys come out in byte order, and a non-finite number is written as null.
  const std::string text = r.dump(2);
  const char* order[] = {"\"adapter\"", "\"attach\"", "\"backend\"", "\"bake_progress\": null",
                         "\"cpu_ms_per_frame\"", "\"cpu_percent_of_one_core\"", "\"device_type\"",
                         "\"driver\"", "\"fps\"", "\"frame_files\"", "\"frames_drawn\"",
                         "\"fullscreen_app\"", "\"layout\"", "\"main_thread_cpu_ms_per_frame\"",
                         "\"measured_frames\"", "\"measured_seconds\"", "\"monitors\"",
                         "\"quality\"", "\"seconds_to_first_frame\"", "\"spares_blades\"",
                         "\"version\"", "\"windows\""};
  // Each search starts at the previous match, so a key that came earlier than its neighbour in the
  // list would not be found and the test would stop there.
  std::size_t at = 0;
  for (const char* key : order) {
    const std::size_t found = text.find(key, at);
    ASSERT_NE(found, std::string::npos) << key;
    at = found;
  }
  // The closing quote is part of the search, which keeps "device_type" from matching. These keys
  // lie inside the monitors' objects.
  EXPECT_LT(text.find("\"device\""), text.find("\"dpi\""));
  EXPECT_LT(text.find("\"render_size\""), text.find("\"revealed\""));
}

// With neither sample A nor a first frame, the rates must be plain zeros and not the result of a
// division by zero, although B holds CPU time.
TEST(CiReport, ScreensThatNeverDraw) {
  ReportInputs in;
  in.b = sample(38.0, 1.0, 1.0, {0});
  in.monitors = {monitor(0)};
  in.monitors[0].present.reset();
  const json r = build_report(in);
  EXPECT_TRUE(r["seconds_to_first_frame"].is_null());
  EXPECT_EQ(r["measured_seconds"], 0.0);
  EXPECT_EQ(r["fps"], 0.0);
  EXPECT_EQ(r["cpu_ms_per_frame"], 0.0);
  EXPECT_EQ(r["cpu_percent_of_one_core"], 0.0);
  EXPECT_TRUE(r["monitors"][0]["present"].is_null());
  EXPECT_EQ(r["attach"], "none (no desktop to attach to)");
  EXPECT_TRUE(r["layout"].is_null());
  EXPECT_EQ(report_exit_code(true, in.monitors), CiExit::NothingDrawn);

  const std::vector drew{monitor(3), monitor(1)};
  EXPECT_EQ(report_exit_code(true, drew), CiExit::Ok);
  // The screens drew, yet the failed write decides the code.
  EXPECT_EQ(report_exit_code(false, drew), CiExit::CannotWrite);
  EXPECT_EQ(report_exit_code(true, {}), CiExit::NothingDrawn) << "no screens is no success";
  EXPECT_FALSE(every_screen_drew({}));
}

TEST(CiReport, AttachTextsAndWindowsVersion) {
  EXPECT_EQ(attach_description("Raised"),
            "raised (24H2+): child of Progman right below SHELLDLL_DefView");
  EXPECT_EQ(attach_description("Unsplit"),
            "unsplit: child of Progman below SHELLDLL_DefView (Explorer did not split the desktop)");
  // A layout name without a text of its own still gives a usable entry.
  EXPECT_EQ(attach_description("Tiled"), "other");
  EXPECT_EQ(windows_version_object("26100", 2605u, "24H2", "Windows 10 Pro"),
            (json{{"build", "26100.2605"}, {"display_version", "24H2"},
                  {"product", "Windows 10 Pro"}}));
  // Without a revision the build stands alone, with no dot after it.
  EXPECT_EQ(windows_version_object("19041", std::nullopt, std::nullopt, std::nullopt),
            (json{{"build", "19041"}, {"display_version", nullptr}, {"product", nullptr}}));
  // A revision without a build is dropped.
  EXPECT_EQ(windows_version_object(std::nullopt, 5u, std::nullopt, std::nullopt)["build"], "");
  const json e = error_report(json::object());
  EXPECT_EQ(e["error"], "no usable GPU (or the host's window could not be made)");
  EXPECT_EQ(e["frames_drawn"], 0);
  // Exactly four keys, so an added field has to be reflected here.
  EXPECT_EQ(e.size(), 4u);
}

TEST(CiReport, WrittenPrettyWithoutTrailingNewline) {
  testing_support::TempFolder folder;
  // Keys given out of order and an infinite number show in one file both the sorting and the null.
  const json report = {{"b", 1}, {"a", std::numeric_limits<double>::infinity()}};
  ASSERT_TRUE(write_report(folder.path(), report));
  EXPECT_EQ(testing_support::read_text(folder.path() / "ci-report.json"),
            "{\n  \"a\": null,\n  \"b\": 1\n}");
  testing::internal::CaptureStderr();
  // The subfolder does not exist and write_report does not create it, so the write fails; the
  // message has to reach the standard error stream as one finished line.
  EXPECT_FALSE(write_report(folder.path() / "missing", report));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with("cannot write the report: ")) << err;
  EXPECT_TRUE(err.ends_with("\n"));
}

}  // namespace
}  // namespace grazeling::win::host
