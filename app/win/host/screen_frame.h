#pragma once
// One frame of one screen: the choices of its steps as plain functions (whether the frame is
// skipped, what the surface's texture status means, the back-off after a slow or failed
// texture); draw_screen_frame runs the steps.
#include <cstdint>

#include "app/win/host/frame_schedule.h"
#include "app/win/host/screen_host.h"
#include "render/gpu/surface.h"

namespace grazeling::win::host {

// A texture is slow when getting it takes longer than this.
inline constexpr double kSlowTextureS = 0.25;

// Unless forced: a frame before 60 % of its interval, or a quiet screen before its
// not-before time, is skipped.
bool frame_skipped(bool force, std::uint32_t pace, double now, double last_frame,
                   double not_before, bool quiet);

enum class TextureOutcome : std::uint8_t { Draw, Skip, Reconfigure, Lost };
// Good and Suboptimal draw, Timeout and Outdated skip the frame, Lost configures the surface
// again, anything else loses the surface.
TextureOutcome texture_outcome(grazeling_render::gpu::SurfaceTextureStatus status);

struct Backoff {
  double backoff = 0.0;
  double not_before = 0.0;
};
// After getting the texture: a failed or slow one backs off (1 s, doubling, at most 15 s)
// and keeps a quiet screen from drawing until then; a good fast one resets the back-off.
Backoff texture_backoff(double backoff, double not_before, bool good, double took, double now);

// No button held, no ring, and no press, stroke or hold in the meadow.
bool screen_quiet(const Screen& screen);
// The screen's fields that decide its next frame.
FrameSchedule frame_schedule(const Screen& screen, double now);

// Draws one frame of the screen if it should (screen_frame_draw.cpp); `force` only for the
// first frame of a reveal.
void draw_screen_frame(Screen& screen, FrameContext& context, double now, bool force);

}  // namespace grazeling::win::host
