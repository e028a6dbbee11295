/*
 * Maps the layer's enums to text and holds the fixed facts about its texture formats: texel size,
 * sRGB twin and guaranteed capabilities. The functions keep no state and ask no device. The name
 * functions return views of string literals, which stay valid for the whole run.
 */
#include "render/gpu/types.h"

namespace grazeling_render::gpu {

std::string_view webgpu_name(TextureFormat format) {
  switch (format) {
    case TextureFormat::Bgra8Unorm: return "bgra8unorm";
    case TextureFormat::Bgra8UnormSrgb: return "bgra8unorm-srgb";
    case TextureFormat::Rgba8Unorm: return "rgba8unorm";
    case TextureFormat::Rgba8UnormSrgb: return "rgba8unorm-srgb";
    case TextureFormat::Rgba16Float: return "rgba16float";
    case TextureFormat::Rg16Float: return "rg16float";
    case TextureFormat::Depth16Unorm: return "depth16unorm";
    case TextureFormat::Depth32Float: return "depth32float";
  }
  return "?";
}

// Compares with each entry of kAllTextureFormats, so a new format is found only once it is in that
// array too. The match is exact and case-sensitive: "Rgba8Unorm" gives nothing.
std::optional<TextureFormat> texture_format_from_webgpu_name(std::string_view name) {
  for (TextureFormat f : kAllTextureFormats) {
    if (webgpu_name(f) == name) return f;
  }
  return std::nullopt;
}

std::uint32_t bytes_per_texel(TextureFormat format) {
  switch (format) {
    case TextureFormat::Rgba16Float: return 8;
    case TextureFormat::Depth16Unorm: return 2;
    // Four bytes fit the rest: four 8-bit channels, two 16-bit ones or one 32-bit depth. A new
    // format of another size needs its own case, as the default would take it without a warning.
    default: return 4;
  }
}

bool is_srgb(TextureFormat format) {
  return format == TextureFormat::Bgra8UnormSrgb || format == TextureFormat::Rgba8UnormSrgb;
}

TextureFormat srgb_form(TextureFormat format) {
  switch (format) {
    case TextureFormat::Bgra8Unorm: return TextureFormat::Bgra8UnormSrgb;
    case TextureFormat::Rgba8Unorm: return TextureFormat::Rgba8UnormSrgb;
    // An sRGB format comes back unchanged, so applying this twice does no harm.
    default: return format;
  }
}

FormatCapabilities format_capabilities(TextureFormat format) {
  switch (format) {
    case TextureFormat::Bgra8Unorm:
    case TextureFormat::Bgra8UnormSrgb:
    case TextureFormat::Rgba8Unorm:
    case TextureFormat::Rgba8UnormSrgb:
    case TextureFormat::Rgba16Float:
    case TextureFormat::Rg16Float:
      return {true, true, true};
    case TextureFormat::Depth16Unorm:
    case TextureFormat::Depth32Float:
      // Depth formats can be attached and multisampled, but a render pass resolves colour
      // attachments only.
      return {true, true, false};
  }
  // A value that is no enumerator gets no capabilities at all.
  return {};
}

std::string_view backend_name(Backend backend) {
  switch (backend) {
    case Backend::Vulkan: return "Vulkan";
    case Backend::Metal: return "Metal";
    case Backend::Dx12: return "Dx12";
    case Backend::BrowserWebGpu: return "BrowserWebGpu";
    case Backend::Gl: return "Gl";
    case Backend::Noop: return "Noop";
  }
  return "?";
}

std::string_view adapter_type_name(AdapterType type) {
  switch (type) {
    case AdapterType::DiscreteGpu: return "DiscreteGpu";
    case AdapterType::IntegratedGpu: return "IntegratedGpu";
    case AdapterType::Cpu: return "Cpu";
    case AdapterType::Other: return "Other";
  }
  return "?";
}

// These are the standard's own spellings, unlike the names of back ends and adapter types above,
// which repeat the enumerators.
std::string_view webgpu_name(Feature feature) {
  switch (feature) {
    case Feature::DepthClipControl: return "depth-clip-control";
    case Feature::Depth32FloatStencil8: return "depth32float-stencil8";
    case Feature::TimestampQuery: return "timestamp-query";
    case Feature::IndirectFirstInstance: return "indirect-first-instance";
    case Feature::ShaderF16: return "shader-f16";
    case Feature::Rg11b10UfloatRenderable: return "rg11b10ufloat-renderable";
    case Feature::Bgra8UnormStorage: return "bgra8unorm-storage";
    case Feature::Float32Filterable: return "float32-filterable";
    case Feature::Float32Blendable: return "float32-blendable";
    case Feature::ClipDistances: return "clip-distances";
    case Feature::DualSourceBlending: return "dual-source-blending";
    case Feature::Subgroups: return "subgroups";
    case Feature::CoreFeaturesAndLimits: return "core-features-and-limits";
  }
  return "?";
}

}  // namespace grazeling_render::gpu
