#pragma once
// The measurement mode's decisions over plain records: its fixed preferences, when to sample
// and when to report, the report itself, and the exit code.
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/prefs_store.h"

namespace grazeling::win::host {

inline constexpr std::string_view kProgramVersion = "1.3.0";
inline constexpr double kDefaultCiSeconds = 40.0;
inline constexpr double kSampleAfterFirstFrameS = 2.0;
inline constexpr double kMinMeasureS = 3.0;

enum class CiExit : std::int32_t { Ok = 0, NothingDrawn = 1, NoGpu = 2, CannotWrite = 3 };

// The preferences of a measurement run: one quality, interactive, never paused, the default
// scene, no stored guest points. Nothing reaches the settings file.
class CiPrefs final : public settings::PrefsStore {
 public:
  explicit CiPrefs(settings::Quality quality) : quality_(quality) {}
  settings::Quality quality() const override { return quality_; }
  bool interactive() const override { return true; }
  bool paused() const override { return false; }
  std::string theme() const override { return {}; }
  void set_theme(std::string_view) override {}
  std::vector<settings::Point> files(float, float) const override { return {}; }
  void set_files(float, float, std::span<const settings::Point>) override {}

 private:
  settings::Quality quality_;
};

// GRAZELING_CI_QUALITY: exactly "saver", "balanced" or "smooth"; anything else is balanced.
settings::Quality ci_quality(const std::optional<std::string>& variable);

struct CpuSample {
  double time = 0.0;         // monotonic seconds
  double process_cpu = 0.0;  // kernel plus user seconds of the process
  double thread_cpu = 0.0;   // of the main thread
  std::vector<std::uint64_t> frames;  // frames drawn by each screen, in screen order
};

// Times in 100-nanosecond units to seconds.
double cpu_seconds(std::uint64_t kernel_100ns, std::uint64_t user_100ns);

// How long pump_until waits for input with `remaining` seconds to its deadline: whole
// milliseconds, truncated, at most 250.
std::uint32_t pump_wait_ms(double remaining);

// When the run samples and reports, from its start t0 and its length S.
struct CiSchedule {
  double t0 = 0.0;
  double seconds = kDefaultCiSeconds;
  double report_earliest() const;  // aN
  double report_latest() const;    // aU
  double end() const { return t0 + seconds; }
  // Sample A, once every screen has drawn and 2 s have passed since.
  bool sample_a_due(double now, std::optional<double> first_frame, bool taken) const;
  bool report_due(double now, const std::optional<CpuSample>& a) const;
};

// One screen as the report shows it.
struct MonitorSnapshot {
  std::string device;
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::uint32_t dpi = 96;
  std::uint32_t render_width = 0, render_height = 0;
  std::optional<std::string> present;  // "Visual" or "Hwnd", none without a surface
  std::string pace;                    // the drawing state's debug text
  bool revealed = false;
  std::uint64_t frames_drawn = 0;
};

// True when there is at least one screen and every screen has drawn.
bool every_screen_drew(std::span<const MonitorSnapshot> monitors);

struct AdapterText {
  std::string name, backend, device_type, driver, driver_details;
};

struct ReportInputs {
  AdapterText adapter;
  bool attached = false;
  std::optional<std::string> layout;  // the desktop layout's name while attached
  std::optional<float> bake_progress;
  bool fullscreen_app = false;
  bool saver_rates = false;
  settings::Quality quality = settings::Quality::Balanced;
  double t0 = 0.0;
  std::optional<double> first_frame;
  std::optional<CpuSample> a;
  CpuSample b;
  std::vector<MonitorSnapshot> monitors;
  std::vector<std::string> frame_files;
  nlohmann::json windows = nlohmann::json::object();
};

// The "attach" text for the layout name (none when not attached).
std::string attach_description(const std::optional<std::string>& layout);

nlohmann::json build_report(const ReportInputs& inputs);
// Without a GPU or host window.
nlohmann::json error_report(const nlohmann::json& windows);

// The code of a run whose report was (or was not) written after this step's snapshots.
CiExit report_exit_code(bool written, std::span<const MonitorSnapshot> monitors);

// "ci-report.json" in the folder, two-space indentation, no trailing newline. On failure a
// line on the standard error stream and false.
bool write_report(const std::filesystem::path& folder, const nlohmann::json& report);

// The "windows" object from the registry values (none when missing).
nlohmann::json windows_version_object(const std::optional<std::string>& build,
                                      std::optional<std::uint32_t> ubr,
                                      const std::optional<std::string>& display_version,
                                      const std::optional<std::string>& product);

}  // namespace grazeling::win::host
