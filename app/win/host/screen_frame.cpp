/*
 * Decides from plain values whether a frame is skipped, what a texture status leads to and how
 * long to wait after a bad texture.
 */
#include "app/win/host/screen_frame.h"

#include "app/win/host/frame_schedule.h"

namespace grazeling::win::host {

using grazeling_render::gpu::SurfaceTextureStatus;

bool frame_skipped(bool force, std::uint32_t pace, double now, double last_frame,
                   double not_before, bool quiet) {
  if (force) return false;
  if (frame_too_early(pace, now, last_frame)) return true;
  return not_before > now && quiet;
}

TextureOutcome texture_outcome(SurfaceTextureStatus status) {
  switch (status) {
    case SurfaceTextureStatus::Good:
    case SurfaceTextureStatus::Suboptimal: return TextureOutcome::Draw;
    case SurfaceTextureStatus::Timeout:
    case SurfaceTextureStatus::Outdated: return TextureOutcome::Skip;
    case SurfaceTextureStatus::Lost: return TextureOutcome::Reconfigure;
    case SurfaceTextureStatus::Other: break;
  }
  return TextureOutcome::Lost;
}

Backoff texture_backoff(double backoff, double not_before, bool good, double took, double now) {
  // Exactly kSlowTextureS still counts as fast. The old not-before time stays.
  if (good && took <= kSlowTextureS) return {0.0, not_before};
  // A back-off of 8 s gives 15, not 16; at now = 1 the not-before time becomes 16.
  const double next = next_backoff(backoff, false);
  return {next, now + next};
}

}  // namespace grazeling::win::host
