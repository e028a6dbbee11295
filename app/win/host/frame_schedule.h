#pragma once
// When a screen's next frame is due and how far one frame steps its meadow, as plain
// functions over the screen's timing fields.
#include <cstdint>
#include <optional>

#include "app/win/host/frame_timing.h"
#include "app/win/host/host_status.h"

namespace grazeling::win::host {

inline constexpr std::uint32_t kTrickleFps = 12;
// Frames land this long after the vertical blank they are aligned to.
inline constexpr double kVblankLateS = 0.0008;
// A frame never comes before this share of its interval.
inline constexpr double kEarliestShare = 0.6;
inline constexpr double kDefaultStepS = 1.0 / 60.0;
inline constexpr double kLongestStepS = 0.25;

// The fields of a screen that decide its next frame.
struct FrameSchedule {
  bool revealed = false;
  bool has_surface = false;
  RunState run_state = run_state::Running{30, 60};
  bool settled = false;        // nothing in the simulation moves
  bool active_passed = false;  // active_until lies in the past
  bool has_rings = false;      // a current ring or leaving rings
  bool quiet = false;          // no button held, no ring, no press, stroke or hold
  double last_frame = 0.0;
  double not_before = 0.0;
  std::optional<double> fade_until;
};

// Stopped 0, Trickle 12, Running the active rate or, once the meadow has settled, the
// ambient rate.
std::uint32_t frame_rate(const FrameSchedule& screen);

// Whether the screen has frames to draw at all: revealed, with a surface and a rate.
bool draws_frames(const FrameSchedule& screen);

// Reread the display timing when it is older than this.
inline constexpr double kTimingStaleS = 2.0;

// The screen's next frame time, whole refresh periods after its last frame and snapped to
// the vertical blank (not before one was read). The caller refreshes a stale `timing` first.
std::optional<double> next_frame_time(const FrameSchedule& screen, const FrameTiming& timing);

// True when a frame at `now` would come before 60 % of the interval at `pace` fps.
bool frame_too_early(std::uint32_t pace, double now, double last_frame);

struct MeadowStep {
  double dt = 0.0;           // the whole step, clamped to [0, 0.25] s
  std::uint32_t count = 1;   // taken in this many equal steps of at most 1/30 s
};
// `last_step` 0 means none: the first frame steps by 1/60 s.
MeadowStep meadow_step(double last_step, double now);

// After a slow or failed texture: 1 s, doubling, at most 15 s; a good fast frame gives 0.
double next_backoff(double backoff, bool good);

}  // namespace grazeling::win::host
