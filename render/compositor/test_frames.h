/*
 * Builds small synthetic plates and frames, renders them through the compositor and returns the
 * pixels, so that tests know what went in. make_test_plate turns a PlateSpec into a plate texture,
 * a field and, when blades are given, a live part; test_blade and the pack helpers produce blade
 * records for it. empty_frame supplies a frame for the caller to fill in, and render_and_read
 * draws it over the plate into a target of its own. GPU errors come back as message strings in
 * std::expected instead of failing a test here.
 */
#pragma once
// For tests and benchmarks: hand-made plates and frames, and a frame rendered and read back.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/shader_types.h"
#include "render/baked_plate.h"
#include "render/compositor/compositor.h"
#include "render/half.h"
#include "render/plate_textures.h"

namespace grazeling_render::test_support {

namespace st = grazeling_core::shader_types;
using grazeling_core::Mat4;
using grazeling_core::Vec4;

// The defaults give a still plate without blades, so a test sets just the fields it is about.
struct PlateSpec {
  std::uint32_t width = 64;
  std::uint32_t height = 48;
  float sway = 0.0f;  // the field's sway everywhere; 0: nothing moves
  // The plate's pixel (x, y) as linear RGBA bytes, written to the sRGB plate as they stand.
  std::function<std::array<std::uint8_t, 4>(std::uint32_t, std::uint32_t)> pixel =
      [](std::uint32_t x, std::uint32_t y) {
        // The gradients fit a byte at the default 64 x 48, where they end at 229 and 218. On
        // larger plates red wraps from x = 72 and green from y = 57.
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(40 + 3 * x),
                                           static_cast<std::uint8_t>(30 + 4 * y), 90, 128};
      };
  std::vector<LiveBlade> blades;  // a live part when not empty
  std::vector<LiveRun> runs;
  Mat4 view_proj;
  Vec4 breeze_rect{-8.0f, -8.0f, 16.0f, 16.0f};
};

// low takes bits 0 to 15, high bits 16 to 31.
inline std::uint32_t pack_halves(float low, float high) {
  return std::uint32_t{float_to_half(low)} | (std::uint32_t{float_to_half(high)} << 16);
}

inline std::uint32_t pack_signed_bytes(float a, float b, float c, float d) {
  // Maps -1, 0 and 1 to 1, 128 and 255. Inputs must stay within -1...1: 1.01 gives 256, which
  // spills into the next byte.
  auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(v * 127.0f + 128.0f)); };
  return byte(a) | (byte(b) << 8) | (byte(c) << 16) | (byte(d) << 24);
}

// A colour of three channels 0...1, stored as the square roots in 10 bits each.
inline std::uint32_t pack_colour(float r, float g, float b, std::uint32_t stiffness_bits = 0) {
  // 0.25 has the root 0.5 and is stored as 512. An input above 1 would pass 1023 and run into the
  // bits of the next channel.
  auto c = [](float v) { return static_cast<std::uint32_t>(std::lround(std::sqrt(v) * 1023.0f)); };
  return c(r) | (c(g) << 10) | (c(b) << 20) | (stiffness_bits << 30);
}

// A blade at `root` of height h and width w, leaning `lean` at rest, white, stiffness 0.
inline LiveBlade test_blade(float x, float y, float z, float h, float w, float lean_x = 0.0f,
                            float lean_z = 0.0f) {
  LiveBlade b;
  b.rootX = x;
  b.rootY = y;
  b.rootZ = z;
  b.size = pack_halves(h, w);
  b.lean = pack_halves(lean_x, lean_z);
  // Packs to 0x808080FF: 255 for the 1 and 128 for each zero.
  b.turn = pack_signed_bytes(1.0f, 0.0f, 0.0f, 0.0f);
  b.colour0 = b.colour1 = b.colour2 = pack_colour(1.0f, 1.0f, 1.0f);
  return b;
}

// Field texel (col, row) of a level w x h: world x from -10 to 10 across, z from 0 to -30 up.
inline std::vector<std::uint16_t> field_level(std::uint32_t w, std::uint32_t h, float sway) {
  std::vector<std::uint16_t> out;
  for (std::uint32_t row = 0; row < h; ++row) {
    for (std::uint32_t col = 0; col < w; ++col) {
      // Values are taken at texel centres, so levels of different sizes describe the same world
      // area: on a 2 x 2 level the first texel gives x = -5 and z = -22.5.
      float u = (col + 0.5f) / w, v = (row + 0.5f) / h;
      // Four halves make a texel of 8 bytes, which the row pitch of w * 8 in make_test_plate
      // relies on.
      for (float value : {(u - 0.5f) * 20.0f, -30.0f * (1.0f - v), sway, 1.0f}) {
        out.push_back(float_to_half(value));
      }
    }
  }
  return out;
}

inline std::expected<BakedPlate, std::string> make_test_plate(GpuContext& context,
                                                              const PlateSpec& plate_spec) {
  auto fail = [](const gpu::GpuError& e) { return std::unexpected(e.message()); };
  BakedPlate plate;
  auto texture = create_plate_texture(context, plate_spec.width, plate_spec.height);
  if (!texture) return fail(texture.error());
  std::vector<std::uint8_t> bgra;
  for (std::uint32_t y = 0; y < plate_spec.height; ++y) {
    for (std::uint32_t x = 0; x < plate_spec.width; ++x) {
      auto p = plate_spec.pixel(x, y);
      // The pixel function gives red first and the upload takes blue first, so channels 0 and 2
      // swap.
      bgra.insert(bgra.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  context.queue().write_texture({&*texture, 0, {}, plate_spec.width * 4, plate_spec.height},
                                std::as_bytes(std::span(bgra)), {plate_spec.width, plate_spec.height, 1});
  auto field = create_field_texture(context, plate_spec.width, plate_spec.height);
  if (!field) return fail(field.error());
  // Each mip level is computed from its own size instead of being averaged from the one before.
  // The clamp to 1 covers levels where the shorter side has already shifted down to 0.
  for (std::uint32_t level = 0; level < field->mip_level_count(); ++level) {
    std::uint32_t w = std::max(field->width() >> level, 1u);
    std::uint32_t h = std::max(field->height() >> level, 1u);
    std::vector<std::uint16_t> texels = field_level(w, h, plate_spec.sway);
    context.queue().write_texture({&*field, level, {}, w * 8, h}, std::as_bytes(std::span(texels)),
                                  {w, h, 1});
  }
  // The views are made while texture and field still hold their textures; the moves below leave
  // both moved-from.
  auto plate_view = texture->create_view("plate");
  if (!plate_view) return fail(plate_view.error());
  auto field_view = field->create_view("plate.field");
  if (!field_view) return fail(field_view.error());
  plate.plate = std::move(*texture);
  plate.plate_view = std::move(*plate_view);
  plate.field = std::move(*field);
  plate.field_view = std::move(*field_view);
  if (!plate_spec.blades.empty()) {
    LiveBladeSet live;
    live.view_proj = plate_spec.view_proj;
    live.live = {0.0f, 0.5f, 50.0f, 60.0f};
    live.breeze_rect = plate_spec.breeze_rect;
    live.centre = {0.0f, 0.0f};
    // When the spec names no runs, a single run starting at blade 0 covers them all.
    live.runs = plate_spec.runs.empty()
                    ? std::vector<LiveRun>{{0, static_cast<std::uint32_t>(plate_spec.blades.size()), 3, 1.0f}}
                    : plate_spec.runs;
    live.records.resize(plate_spec.blades.size() * kLiveBladeBytes);
    // The blades are copied byte for byte, so a LiveBlade has to be exactly kLiveBladeBytes long
    // for the records to line up.
    std::memcpy(live.records.data(), plate_spec.blades.data(), live.records.size());
    live.count = static_cast<std::uint32_t>(plate_spec.blades.size());
    auto buffer = context.device().create_buffer_with_data(
        "live blades", gpu::BufferUsage::Storage | gpu::BufferUsage::CopyDst, live.records);
    if (!buffer) return fail(buffer.error());
    live.buffer = std::move(*buffer);
    plate.live = std::move(live);
  }
  return plate;
}

// A frame of the plate's size with nothing in it: no wind, cursor, clouds, presses.
inline st::FrameData empty_frame(std::uint32_t width, std::uint32_t height) {
  st::FrameData frame;
  float w = static_cast<float>(width), h = static_cast<float>(height);
  // Width and height must not be zero, because their reciprocals are stored here.
  frame.uniforms.viewport = {w, h, 1.0f / w, 1.0f / h};
  // x is the time the picture schedule reads, so a test that needs time to pass has to change it
  // between frames.
  frame.uniforms.time = {10.0f, 1.0f, 0.3f, 0.7f};
  frame.uniforms.shadowTint = {0.6f, 0.65f, 0.8f, 0.5f};
  frame.uniforms.lightWarm = {1.0f, 0.95f, 0.85f, 1.0f};
  frame.uniforms.lightCool = {0.6f, 0.7f, 0.9f, 1.0f};
  frame.uniforms.wind = {1.0f, 0.0f, 0.0f, 2.4f};
  return frame;
}

struct Rendered {
  std::vector<std::uint8_t> bgra;  // rows top first
  std::uint32_t width = 0, height = 0;
  // Returns blue, green, red, alpha and does no bounds check. In an image 64 wide, pixel (2, 1)
  // starts at byte (64 + 2) * 4 = 264.
  std::array<std::uint8_t, 4> at(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* p = bgra.data() + (std::size_t{y} * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
};

// Renders one frame into a fresh bgra8unorm-srgb target, submits it, returns the staging
// buffer and reads the target back.
inline std::expected<Rendered, std::string> render_and_read(GpuContext& context,
                                                            Compositor& compositor,
                                                            const st::FrameData& frame,
                                                            const BakedPlate& plate,
                                                            std::uint32_t width,
                                                            std::uint32_t height,
                                                            bool recycle = true) {
  auto fail = [](const gpu::GpuError& e) { return std::unexpected(e.message()); };
  gpu::Device& device = context.device();
  // RenderAttachment lets the compositor draw into the target, CopySrc lets it be copied out for
  // the read back.
  auto target = device.create_texture(
      "test target", gpu::TextureDesc{{width, height, 1}, gpu::TextureFormat::Bgra8UnormSrgb,
                                      gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc});
  if (!target) return fail(target.error());
  auto view = target->create_view("test target");
  if (!view) return fail(view.error());
  gpu::CommandEncoder encoder = device.create_command_encoder("test frame");
  if (auto drawn = compositor.render_frame(frame, plate, *view, width, height, encoder, context.queue());
      !drawn) {
    return fail(drawn.error());
  }
  auto commands = encoder.finish("test frame");
  if (!commands) return fail(commands.error());
  // The encoder's commands draw nothing until they are submitted, so the read back has to come
  // after this.
  if (auto submitted = context.queue().submit(std::move(*commands)); !submitted) {
    return fail(submitted.error());
  }
  // With recycle false this step is left to the caller.
  if (recycle) compositor.recycle_staging();
  auto bytes = gpu::read_texture(device, *target);
  if (!bytes) return fail(bytes.error());
  Rendered r;
  r.width = width;
  r.height = height;
  r.bgra.resize(bytes->size());
  std::memcpy(r.bgra.data(), bytes->data(), bytes->size());
  return r;
}

}  // namespace grazeling_render::test_support
