/*
 * Inflates the zlib stream embedded in the program and uploads it as a texture that the GPU
 * context hands out. The stream's lookup, its exact inflated size and both GPU creations are
 * checked in turn, and any failure ends the program, so callers get no error to handle.
 */
#include "render/compositor/collie_sheet.h"

#include <atomic>

#include <fmt/format.h>
#include <zlib.h>

#include "core/embedded.h"
#include "render/compositor/collie_art.h"
#include "render/fatal.h"

namespace grazeling_render {

namespace resources {
// Generated at build time from resources/collie/*.zlib.
std::span<const grazeling_core::EmbeddedFile> embedded_collie_frames();
}  // namespace resources

namespace {

constexpr std::string_view kTarget = "grazeling_render::compositor";
std::atomic<std::uint32_t> inflations{0};

[[noreturn]] void stop(std::string_view why) {
  stop_program(kTarget, fmt::format("Bundled collie frames: {}", why));
}

}  // namespace

std::string_view bundled_collie_stream() {
  auto found = grazeling_core::find_embedded(resources::embedded_collie_frames(), "collie_poses.zlib");
  if (!found) stop("collie_poses.zlib is not built into the program");
  return *found;
}

std::vector<std::uint8_t> inflate_collie_frames(std::string_view stream) {
  // One byte of room beyond the sheet tells a stream that is too long.
  std::vector<std::uint8_t> out(kCollieBytes + 1);
  // In: the room in `out`; after the call: the bytes written, which the checks below rely on.
  uLongf size = static_cast<uLongf>(out.size());
  int rc = uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(stream.data()),
                      static_cast<uLong>(stream.size()));
  if (rc != Z_OK && rc != Z_BUF_ERROR) stop(zError(rc));
  // A full buffer falls through to the size check, which reports "more"; with room left, the input
  // ended early, so zlib's error is the better message.
  if (rc == Z_BUF_ERROR && size < out.size()) stop(zError(rc));
  if (size != kCollieBytes) {
    stop(fmt::format("{} bytes instead of {}", size == out.size() ? "more" : std::to_string(size),
                     kCollieBytes));
  }
  out.resize(kCollieBytes);
  return out;
}

std::uint32_t collie_inflations() { return inflations.load(); }

const CollieSheet& collie_sheet(GpuContext& context) {
  return context.collie_sheet([&] {
    // Counted here rather than in inflate_collie_frames, so direct calls to that function leave
    // the count alone.
    inflations.fetch_add(1);
    std::vector<std::uint8_t> pixels = inflate_collie_frames(bundled_collie_stream());
    gpu::Device& device = context.device();
    auto texture = device.create_texture(
        "Collie poses",
        gpu::TextureDesc{{kCollieWidth, kCollieHeight, 1}, gpu::TextureFormat::Rgba8UnormSrgb,
                         gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding});
    if (!texture) stop_program(kTarget, fmt::format("Collie poses: {}", texture.error().message()));
    // Rows are tightly packed: 3072 * 4 = 12288 bytes each, 768 of them.
    context.queue().write_texture(gpu::TextureWrite{&*texture, 0, {}, kCollieWidth * 4, kCollieHeight},
                                  std::as_bytes(std::span(pixels)),
                                  {kCollieWidth, kCollieHeight, 1});
    auto view = texture->create_view("Collie poses");
    if (!view) stop_program(kTarget, fmt::format("Collie poses: {}", view.error().message()));
    return CollieSheet{std::move(*texture), std::move(*view)};
  });
}

}  // namespace grazeling_render
