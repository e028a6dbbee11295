/*
 * Turns what a surface reports into one configuration and applies it. The choice is a pure
 * function of capabilities, role, size and limits, and it stops at the first rule that fails;
 * configure_surface feeds it from the device and logs any failure together with a description of
 * the surface. Resizing runs the same path again and then compares the result with the stored
 * configuration to decide whether the surface can stay.
 */
#include "app/presentation/presentation.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "core/log.h"

namespace grazeling::presentation {
namespace {

constexpr std::string_view kLogTarget = "grazeling::presentation";

using gpu::TextureFormat;

template <class T>
bool listed(const std::vector<T>& items, T item) {
  return std::ranges::find(items, item) != items.end();
}

// The order of each candidate list is the preference; the order in which the surface lists its
// formats plays no part. The ring accepts plain formats only and ignores view_formats.
std::expected<TextureFormat, std::string> choose_format(const gpu::SurfaceCapabilities& caps,
                                                        bool view_formats, SurfaceRole role) {
  if (role == SurfaceRole::Ring) {
    for (TextureFormat f : {TextureFormat::Bgra8Unorm, TextureFormat::Rgba8Unorm}) {
      if (listed(caps.formats, f)) return f;
    }
    return std::unexpected("no 8-bit ring format");
  }
  // The wallpaper prefers a plain format with an sRGB view, the preview an sRGB format.
  constexpr std::array kWallpaper = {TextureFormat::Bgra8Unorm, TextureFormat::Bgra8UnormSrgb,
                                     TextureFormat::Rgba8Unorm, TextureFormat::Rgba8UnormSrgb};
  constexpr std::array kPreview = {TextureFormat::Bgra8UnormSrgb, TextureFormat::Rgba8UnormSrgb,
                                   TextureFormat::Bgra8Unorm, TextureFormat::Rgba8Unorm};
  for (TextureFormat f : role == SurfaceRole::Wallpaper ? kWallpaper : kPreview) {
    // A plain format is usable only if it can be viewed as sRGB. With both Bgra8 formats offered,
    // the wallpaper takes Bgra8Unorm when view formats are allowed; otherwise it skips that one
    // and takes Bgra8UnormSrgb.
    if (listed(caps.formats, f) && (gpu::is_srgb(f) || view_formats)) return f;
  }
  return std::unexpected("no 8-bit sRGB surface or view");
}

std::expected<gpu::CompositeAlphaMode, std::string> choose_alpha(
    const gpu::SurfaceCapabilities& caps, SurfaceRole role) {
  if (caps.alpha_modes.empty()) return std::unexpected("no alpha mode");
  // Outside the ring, the first reported mode is used when Opaque is not offered.
  gpu::CompositeAlphaMode mode = caps.alpha_modes.front();
  if (role == SurfaceRole::Ring) {
    mode = gpu::CompositeAlphaMode::PreMultiplied;
  } else if (listed(caps.alpha_modes, gpu::CompositeAlphaMode::Opaque)) {
    mode = gpu::CompositeAlphaMode::Opaque;
  }
  // Can fail only for the ring, whose mode is set without looking at the list; the other two
  // sources come from the list itself.
  if (!listed(caps.alpha_modes, mode)) return std::unexpected("unsupported alpha mode");
  return mode;
}

// Logs the text and hands it back, so an error can be reported and returned in one expression.
std::string failed(std::string text) {
  grazeling_core::log::warn(kLogTarget, "{}", text);
  return text;
}

}  // namespace

std::string_view role_name(SurfaceRole role) {
  switch (role) {
    case SurfaceRole::Wallpaper: return "Wallpaper";
    case SurfaceRole::Preview: return "Preview";
    case SurfaceRole::Ring: return "Ring";
  }
  // Reached only by a value outside the three enumerators, such as one made by a cast.
  return "?";
}

std::expected<gpu::SurfaceConfiguration, std::string> choose_surface_configuration(
    const gpu::SurfaceCapabilities& caps, bool view_formats, SurfaceRole role,
    std::uint32_t width, std::uint32_t height, std::uint32_t max_texture_dimension_2d) {
  // Both sides must lie between 1 and the limit, inclusive: with a limit of 8192, 8192 passes and
  // 8193 fails.
  if (width == 0 || height == 0 || std::max(width, height) > max_texture_dimension_2d) {
    return std::unexpected("invalid surface size");
  }
  if (!has(caps.usages, gpu::TextureUsage::RenderAttachment) ||
      !listed(caps.present_modes, gpu::PresentMode::Fifo)) {
    return std::unexpected("no renderable FIFO surface");
  }
  auto format = choose_format(caps, view_formats, role);
  if (!format) return std::unexpected(format.error());
  auto alpha = choose_alpha(caps, role);
  if (!alpha) return std::unexpected(alpha.error());

  gpu::SurfaceConfiguration config;
  config.usage = gpu::TextureUsage::RenderAttachment;
  // Copying is optional: a surface without it is still accepted, just without CopySrc in its
  // usage.
  if (role != SurfaceRole::Ring && has(caps.usages, gpu::TextureUsage::CopySrc)) {
    config.usage = config.usage | gpu::TextureUsage::CopySrc;
  }
  config.format = *format;
  config.width = width;
  config.height = height;
  config.present_mode = gpu::PresentMode::Fifo;
  config.desired_maximum_frame_latency = 1;
  config.alpha_mode = *alpha;
  // The ring draws its plain format as it is; the meadow always through sRGB.
  if (role != SurfaceRole::Ring && gpu::srgb_form(*format) != *format) {
    // Bgra8Unorm gets Bgra8UnormSrgb as its view. An sRGB format is its own sRGB form, so its list
    // stays empty.
    config.view_formats = {gpu::srgb_form(*format)};
  }
  return config;
}

std::string surface_description(SurfaceRole role, std::uint32_t width, std::uint32_t height,
                                const gpu::AdapterInfo& adapter,
                                const gpu::SurfaceCapabilities& capabilities) {
  return fmt::format("{} ({}, {}), {} {} {} {}: {}", role_name(role), width, height, adapter.name,
                     gpu::backend_name(adapter.backend), adapter.driver(),
                     adapter.driver_details(), gpu::debug_text(capabilities));
}

std::expected<gpu::SurfaceConfiguration, std::string> configure_surface(
    grazeling_render::GpuContext& context, gpu::Surface& surface, SurfaceRole role,
    std::uint32_t width, std::uint32_t height) {
  gpu::Device& device = context.device();
  std::optional<gpu::SurfaceCapabilities> reported = surface.capabilities(device);
  gpu::SurfaceCapabilities caps;
  if (reported) {
    caps = std::move(*reported);
  } else {
    // Placeholder capabilities that give the description something to print. The missing report is
    // returned as an error below, before the choice is looked at, so they never configure a
    // surface.
    caps.alpha_modes = {gpu::CompositeAlphaMode::Opaque};
    caps.usages = gpu::TextureUsage::RenderAttachment;
  }
  auto choice = choose_surface_configuration(caps, gpu::kSurfaceViewFormats, role, width, height,
                                             device.limits().max_texture_dimension_2d);
  // Built before the checks because all three error messages end with it.
  std::string description = surface_description(role, width, height, context.adapter(), caps);
  if (!reported) return std::unexpected(failed("unsupported surface: " + description));
  if (!choice) return std::unexpected(failed(fmt::format("{}: {}", choice.error(), description)));
  if (auto done = surface.configure(device, *choice); !done) {
    return std::unexpected(
        failed(fmt::format("configure: {}, {}", done.error().message(), description)));
  }
  return choice;
}

// Size, alpha mode, present mode and latency are left out on purpose of the comparison: a
// difference in those alone does not call for a new surface.
bool keeps_surface(const gpu::SurfaceConfiguration& stored,
                   const gpu::SurfaceConfiguration& fresh) {
  return stored.usage == fresh.usage && stored.format == fresh.format &&
         stored.view_formats == fresh.view_formats;
}

bool reconfigure_surface(grazeling_render::GpuContext& context, gpu::Surface& surface,
                         SurfaceRole role, gpu::SurfaceConfiguration& stored, std::uint32_t width,
                         std::uint32_t height) {
  auto fresh = configure_surface(context, surface, role, width, height);
  // By the time keeps_surface runs, the fresh configuration has already been applied. If it
  // returns false, stored no longer matches the surface, which is why the caller has to make the
  // surface again rather than go on with it.
  if (!fresh || !keeps_surface(stored, *fresh)) return false;
  stored = std::move(*fresh);
  return true;
}

}  // namespace grazeling::presentation
