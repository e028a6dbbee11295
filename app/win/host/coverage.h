#pragma once
// The resting and frame-rate policy as plain functions: which windows cover the desktop, how
// much of each screen they cover, the rates for the power situation, and each screen's new
// drawing state. coverage_win.cpp only reads the window records from the system.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/settings/prefs_store.h"
#include "app/win/host/events.h"
#include "app/win/host/host_status.h"
#include "app/win/host/power_session.h"

namespace grazeling::win::host {

inline constexpr int kCoverageColumns = 40;
inline constexpr int kCoverageRows = 25;
inline constexpr int kCoverageCells = kCoverageColumns * kCoverageRows;
inline constexpr float kStopCoverage = 0.985f;
inline constexpr float kTrickleCoverage = 0.86f;
// Full-screen programs are looked for at most this often.
inline constexpr double kFullscreenQueryS = 2.0;
inline constexpr double kRecheckSoonS = 0.15;
inline constexpr double kRecheckSettleS = 0.6;
inline constexpr double kRecheckPeriodicS = 1.0;
inline constexpr double kRecheckFullscreenS = 2.1;
inline constexpr double kAttachCheckS = 2.0;
// Layered windows more transparent than this let the meadow show through.
inline constexpr std::uint8_t kOpaqueAlpha = 242;

// Right and bottom are exclusive.
inline bool is_empty(const ScreenRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// The layered attributes of a window, when they could be read.
struct LayeredLook {
  bool colour_key = false;
  bool uses_alpha = false;
  std::uint8_t alpha = 255;
};

// One top-level window as the enumeration saw it.
struct WindowRecord {
  bool visible = false;
  bool minimised = false;
  bool tool_window = false;
  bool layered = false;
  bool click_through = false;               // the transparent extended style
  std::optional<LayeredLook> layered_look;  // none when it could not be read
  bool cloaked = false;                     // a failed query counts as not cloaked
  std::uint32_t process_id = 0;
  std::u16string class_name;
  std::optional<ScreenRect> rect;  // extended frame bounds, else the window rectangle
};

// Float to i32 with saturation; NaN gives 0.
std::int32_t saturate_i32(float value);

// 120 pixels at the largest scale of all screens (at least 1).
std::int32_t min_cover_size(std::span<const float> dpis);

// True when the window hides the desktop behind it.
bool covers_desktop(const WindowRecord& window, std::int32_t min_size,
                    std::uint32_t own_process_id);

// The screen's work area when it is not empty, else its monitor rectangle.
ScreenRect coverage_area(const ScreenRect& monitor, const ScreenRect& work_area);

// The share of the 40 × 25 grid over `area` whose cell centres the windows cover.
float coverage_of(const ScreenRect& area, std::span<const ScreenRect> windows);

// What the system says about power this evaluation; failed queries give false.
struct PowerReading {
  bool on_battery = false;
  bool battery_saver = false;
  bool remote_session = false;
};

struct FrameRates {
  std::uint32_t active = 0;
  std::uint32_t ambient = 0;
  bool saver_rates = false;
  friend bool operator==(const FrameRates&, const FrameRates&) = default;
};

FrameRates frame_rates(settings::Quality quality, const PowerReading& power,
                       bool energy_saver_on);

// The user-notification state: a Direct3D full-screen program (3) or presentation mode (4).
bool fullscreen_from_notification_state(std::optional<int> state);

// Paused, the display off, the session disconnected or locked, or the machine suspended.
bool resting_by_state(bool paused, const PowerSessionState& power);

// The state for a screen's coverage (none when no coverage was computed).
RunState pace_for(std::optional<float> coverage, bool rest_all, const FrameRates& rates);

// One screen as the evaluation reads it.
struct CoverageScreen {
  ScreenRect monitor;
  ScreenRect work_area;
  float dpi = 96.0f;
  RunState run_state = run_state::Running{30, 60};
  bool interactive = true;  // the preference as the screen last saw it
};

// Everything an evaluation reads besides the screens and the covering windows.
struct CoverageInputs {
  double now = 0.0;
  PowerReading power;
  PowerSessionState power_session;
  bool paused = false;
  bool fullscreen_app = false;
  settings::Quality quality = settings::Quality::Balanced;
  bool interactive = true;
  bool hooks_installed = false;
  bool foreground_hooked = false;
  bool raw_mouse_registered = false;
  bool attach_check_pending = false;
};

// True when the evaluation needs the covering windows at all.
bool needs_window_scan(const CoverageInputs& inputs, std::size_t screen_count);

struct ScreenVerdict {
  RunState run_state;
  bool changed = false;           // state or rates differ: the UI is told
  bool interactive_now = true;    // store as the screen's preference
  bool end_interaction = false;   // proxy hidden, capture released, pointer interaction ended
  bool stopped_now = false;       // pace 0, a file-drag guest forgotten
  bool restarted = false;         // the first frame after resting steps by the default step
};

struct CoverageVerdict {
  FrameRates rates;
  std::vector<ScreenVerdict> screens;
  bool drawn = false;
  bool remove_raw_mouse = false;  // only when it is registered
  bool reset_press = false;
  enum class Hook : std::uint8_t { Keep, Remove, HookForeground } hook = Hook::Keep;
  std::optional<double> recheck_periodic;
  std::optional<double> attach_check_at;  // a new check to schedule
  bool refresh = false;
};

// One evaluation over all screens. `covering` are the windows that passed `covers_desktop`
// (read only when `needs_window_scan`).
CoverageVerdict decide_coverage(const CoverageInputs& inputs,
                                  std::span<const CoverageScreen> screens,
                                  std::span<const ScreenRect> covering);

// The earlier of a pending re-check and `candidate`.
double earlier_recheck(std::optional<double> pending, double candidate);

// Whether the foreground hook moves to `target`: not process 0, not ours, not the hooked one.
bool retarget_wanted(std::uint32_t target, std::uint32_t own_process_id,
                     std::optional<std::uint32_t> hooked);

}  // namespace grazeling::win::host
