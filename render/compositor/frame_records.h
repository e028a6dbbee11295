#pragma once
// CPU mirrors of the compositor's own WGSL records in "composite". Field names follow WGSL.
#include <cstddef>
#include <type_traits>

#include "core/vec.h"
#include "render/compositor/frame_layout.h"
#include "render/shader_records.h"

namespace grazeling_render {

// One draw's slot of the frame-data buffer, selected by dynamic offset.
struct DrawData {
  LiveDraw live;
  grazeling_core::Vec4 map;    // band copy: x the band's first frame row; pictures: slot position, 2k / size
  grazeling_core::Vec4 clock;  // pictures: x the churn clock of the sheet's time
};

// One calm cloud drawn from the two picture sheets.
struct CloudBlit {
  grazeling_core::Vec4 rect;   // where the cloud is now, screen pixels: left, top, right, bottom
  grazeling_core::Vec4 shift;  // screen pixel to texel offset: sheet 0 in xy, sheet 1 in zw
  grazeling_core::Vec4 fade;   // blend sheet 0 to 1; opacity; texels per pixel of sheets 0, 1
};

static_assert(std::is_trivially_copyable_v<DrawData> && sizeof(DrawData) == kDrawDataBytes);
static_assert(offsetof(DrawData, live) == 0 && offsetof(DrawData, map) == 96 &&
              offsetof(DrawData, clock) == 112);
static_assert(std::is_trivially_copyable_v<CloudBlit> && sizeof(CloudBlit) == kBlitBytes);
static_assert(offsetof(CloudBlit, rect) == 0 && offsetof(CloudBlit, shift) == 16 &&
              offsetof(CloudBlit, fade) == 32);

}  // namespace grazeling_render
