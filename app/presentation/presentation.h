#pragma once
// How every GPU surface of the program is configured: the meadow windows on the desktop, the
// main window's view and the desktop ring. One rule set, told apart by the surface's role:
// an 8-bit format drawn as sRGB (directly or through a view), first-in-first-out
// presentation, the role's alpha mode, and copying of frames where the surface allows it.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "render/gpu/gpu.h"
#include "render/gpu_context.h"

namespace grazeling::presentation {

namespace gpu = grazeling_render::gpu;

enum class SurfaceRole : std::uint8_t {
  Wallpaper = 0,  // a meadow window on the desktop
  Preview = 1,    // the main window's view
  Ring = 2,       // the desktop ring window
};
// "Wallpaper", "Preview", "Ring".
std::string_view role_name(SurfaceRole role);

// The configuration for a surface with these capabilities, or the message of the first rule it
// breaks ("invalid surface size", "no renderable FIFO surface", "no 8-bit ring format",
// "no 8-bit sRGB surface or view", "no alpha mode", "unsupported alpha mode").
// `view_formats` says whether the adapter lets a surface be viewed through another format.
std::expected<gpu::SurfaceConfiguration, std::string> choose_surface_configuration(
    const gpu::SurfaceCapabilities& capabilities, bool view_formats, SurfaceRole role,
    std::uint32_t width, std::uint32_t height, std::uint32_t max_texture_dimension_2d);

// "{role} ({w}, {h}), {adapter} {backend} {driver} {driver details}: {capabilities}".
std::string surface_description(SurfaceRole role, std::uint32_t width, std::uint32_t height,
                                const gpu::AdapterInfo& adapter,
                                const gpu::SurfaceCapabilities& capabilities);

// Chooses and applies the configuration. Every error is logged as a warning before it is
// returned; its text names the role, the size, the adapter and the capabilities.
std::expected<gpu::SurfaceConfiguration, std::string> configure_surface(
    grazeling_render::GpuContext& context, gpu::Surface& surface, SurfaceRole role,
    std::uint32_t width, std::uint32_t height);

// Configures again at a new size. True when the surface could keep its usage, format and view
// formats: `stored` then holds the new configuration. False (with `stored` unchanged) when
// configuring failed or would change any of those; the caller then makes the surface again.
bool reconfigure_surface(grazeling_render::GpuContext& context, gpu::Surface& surface,
                         SurfaceRole role, gpu::SurfaceConfiguration& stored, std::uint32_t width,
                         std::uint32_t height);

// The part of reconfigure_surface that decides whether a fresh configuration may replace the
// stored one.
bool keeps_surface(const gpu::SurfaceConfiguration& stored,
                   const gpu::SurfaceConfiguration& fresh);

}  // namespace grazeling::presentation
