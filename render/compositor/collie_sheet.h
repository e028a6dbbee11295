#pragma once
// The collie sheet every compositor of one GPU context shares: the bundled frames, inflated
// once and written to texture "Collie poses".
#include <cstdint>
#include <string_view>
#include <vector>

#include "render/gpu_context.h"

namespace grazeling_render {

// The bundled frames: one zlib stream of the sheet's RGBA bytes.
std::string_view bundled_collie_stream();

// The sheet's bytes. A stream that does not inflate to exactly the sheet's size stops the
// program with "Bundled collie frames" and zlib's error: the stream is the program's own data.
std::vector<std::uint8_t> inflate_collie_frames(std::string_view stream);

// How many times the bundled stream was inflated in this process.
std::uint32_t collie_inflations();

// The context's sheet, made on first use from the bundled stream.
const CollieSheet& collie_sheet(GpuContext& context);

}  // namespace grazeling_render
