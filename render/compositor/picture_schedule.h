#pragma once
// The per-frame schedule of the cloud pictures: which calm clouds are pictured, when each of
// the two sheets is drawn again, and which blits replace which clouds.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/shader_types.h"
#include "render/cloud_pictures.h"
#include "render/compositor/frame_records.h"

namespace grazeling_render {

// Seconds from one sheet's time to the other's.
inline constexpr float kPictureIntervalS = 0.25f;
// How long a cloud's key must stay the same before it is pictured again.
inline constexpr float kCalmAfterS = 0.2f;

// Clouds [first_cloud, first_cloud + count) are drawn as blits [first_blit, first_blit + count).
struct PictureRun {
  std::size_t first_cloud = 0;
  std::size_t first_blit = 0;
  std::size_t count = 0;
  friend bool operator==(const PictureRun&, const PictureRun&) = default;
};

// Draws sheet `sheet` of the pictures for time t_s (the compositor's is draw_sheet).
using SheetDrawer = std::function<void(CloudPictures& pictures, std::uint32_t sheet, float t_s)>;

// Runs once per frame. `behind` is the number of clouds drawn behind the sheep: only those can
// be pictured. Leaves this frame's picture draws in `pictures` and fills `blits` and `runs`.
void schedule_pictures(CloudPictures& pictures, std::vector<CloudBlit>& blits,
                       std::vector<PictureRun>& runs,
                       const grazeling_core::shader_types::FrameData& frame, std::size_t behind,
                       const SheetDrawer& draw);

}  // namespace grazeling_render
