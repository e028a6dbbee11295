/*
 * Converts between this layer's enums and Dawn's, and copies Dawn's limits into the layer's own
 * struct. Texture formats and features go through number tables that serve both directions,
 * because the header's constants for them do not match the binary; the other enums use the
 * header's names. Conversions to Dawn always return a value, falling back to a fixed one for input
 * they do not list. Of the conversions from Dawn, those for formats, features and backends return
 * nullopt for an unknown value, and adapter types become Other.
 */
#include "render/gpu/dawn_enums.h"

#include <utility>

namespace grazeling_render::gpu::dawn {
namespace {

// The binary numbers texture formats as Dawn did before the 16-bit normalised formats
// joined the core block (RGBA16Float is 0x22 there, 0x28 in the header: passing the
// header's value silently makes a Depth24Plus texture).
constexpr std::pair<TextureFormat, std::uint32_t> kFormats[] = {
    {TextureFormat::Bgra8Unorm, 0x17},     {TextureFormat::Bgra8UnormSrgb, 0x18},
    {TextureFormat::Rgba8Unorm, 0x12},     {TextureFormat::Rgba8UnormSrgb, 0x13},
    {TextureFormat::Rgba16Float, 0x22},    {TextureFormat::Rg16Float, 0x11},
    {TextureFormat::Depth16Unorm, 0x27},   {TextureFormat::Depth32Float, 0x2a},
};

// The binary's core feature block has no CoreFeaturesAndLimits at 1; it sits at 0x12.
constexpr std::pair<Feature, std::uint32_t> kFeatures[] = {
    {Feature::DepthClipControl, 0x1},      {Feature::Depth32FloatStencil8, 0x2},
    {Feature::TimestampQuery, 0x3},        {Feature::IndirectFirstInstance, 0x9},
    {Feature::ShaderF16, 0xa},             {Feature::Rg11b10UfloatRenderable, 0xb},
    {Feature::Bgra8UnormStorage, 0xc},     {Feature::Float32Filterable, 0xd},
    {Feature::Float32Blendable, 0xe},      {Feature::ClipDistances, 0xf},
    {Feature::DualSourceBlending, 0x10},   {Feature::Subgroups, 0x11},
    {Feature::CoreFeaturesAndLimits, 0x12},
};

}  // namespace

// A format missing from kFormats comes back as 0, a number no entry uses. A new TextureFormat
// therefore needs its row in the table before it can be used.
WGPUTextureFormat to_dawn(TextureFormat format) {
  for (auto [f, v] : kFormats) {
    // The cast carries the binary's number in the header's type, so the result must not be
    // compared with the header's named constants.
    if (f == format) return static_cast<WGPUTextureFormat>(v);
  }
  return static_cast<WGPUTextureFormat>(0);
}

// Searches the same table by number, so both directions stay in step. 0x2a gives Depth32Float,
// while 0x28, which has no row, gives nullopt.
std::optional<TextureFormat> texture_format_from_dawn(WGPUTextureFormat value) {
  for (auto [f, v] : kFormats) {
    if (v == static_cast<std::uint32_t>(value)) return f;
  }
  return std::nullopt;
}

// Works like the format lookup: an unlisted feature yields 0, which no row of kFeatures uses.
WGPUFeatureName to_dawn(Feature feature) {
  for (auto [f, v] : kFeatures) {
    if (f == feature) return static_cast<WGPUFeatureName>(v);
  }
  return static_cast<WGPUFeatureName>(0);
}

// An adapter may report features this layer has no name for; 0x4, for example, has no row and
// gives nullopt, which the caller must handle.
std::optional<Feature> feature_from_dawn(WGPUFeatureName value) {
  for (auto [f, v] : kFeatures) {
    if (v == static_cast<std::uint32_t>(value)) return f;
  }
  return std::nullopt;
}

// Gl always asks for desktop OpenGL, although the reverse conversion also accepts OpenGL ES.
WGPUBackendType to_dawn(Backend backend) {
  switch (backend) {
    case Backend::Vulkan: return WGPUBackendType_Vulkan;
    case Backend::Metal: return WGPUBackendType_Metal;
    case Backend::Dx12: return WGPUBackendType_D3D12;
    case Backend::BrowserWebGpu: return WGPUBackendType_WebGPU;
    case Backend::Gl: return WGPUBackendType_OpenGL;
    case Backend::Noop: return WGPUBackendType_Null;
  }
  return WGPUBackendType_Undefined;
}

// Both OpenGL flavours become Gl, so OpenGLES does not survive a round trip: it comes back from
// to_dawn as OpenGL.
std::optional<Backend> backend_from_dawn(WGPUBackendType value) {
  switch (value) {
    case WGPUBackendType_Vulkan: return Backend::Vulkan;
    case WGPUBackendType_Metal: return Backend::Metal;
    case WGPUBackendType_D3D12: return Backend::Dx12;
    case WGPUBackendType_WebGPU: return Backend::BrowserWebGpu;
    case WGPUBackendType_OpenGL:
    case WGPUBackendType_OpenGLES: return Backend::Gl;
    case WGPUBackendType_Null: return Backend::Noop;
    default: return std::nullopt;
  }
}

// Needs no optional because Other takes in the unknown type and any value not listed.
AdapterType adapter_type_from_dawn(WGPUAdapterType value) {
  switch (value) {
    case WGPUAdapterType_DiscreteGPU: return AdapterType::DiscreteGpu;
    case WGPUAdapterType_IntegratedGPU: return AdapterType::IntegratedGpu;
    case WGPUAdapterType_CPU: return AdapterType::Cpu;
    default: return AdapterType::Other;
  }
}

// Default maps to Undefined, which states no preference and leaves the choice of adapter to Dawn.
WGPUPowerPreference to_dawn(PowerPreference preference) {
  switch (preference) {
    case PowerPreference::Default: return WGPUPowerPreference_Undefined;
    case PowerPreference::LowPower: return WGPUPowerPreference_LowPower;
    case PowerPreference::HighPerformance: return WGPUPowerPreference_HighPerformance;
  }
  return WGPUPowerPreference_Undefined;
}

WGPUFilterMode to_dawn(FilterMode mode) {
  return mode == FilterMode::Linear ? WGPUFilterMode_Linear : WGPUFilterMode_Nearest;
}

// Has a name of its own because it takes the same argument type as the filter overload above, and
// C++ cannot overload on the return type alone.
WGPUMipmapFilterMode to_dawn_mipmap(FilterMode mode) {
  return mode == FilterMode::Linear ? WGPUMipmapFilterMode_Linear : WGPUMipmapFilterMode_Nearest;
}

WGPUAddressMode to_dawn(AddressMode mode) {
  switch (mode) {
    case AddressMode::ClampToEdge: return WGPUAddressMode_ClampToEdge;
    case AddressMode::Repeat: return WGPUAddressMode_Repeat;
    case AddressMode::MirrorRepeat: return WGPUAddressMode_MirrorRepeat;
  }
  return WGPUAddressMode_ClampToEdge;
}

// The new value stands on the left of the comparison: with Less, a fragment at depth 0.3 passes
// against a stored 0.5. The fallback, Always, lets everything pass.
WGPUCompareFunction to_dawn(CompareFunction function) {
  switch (function) {
    case CompareFunction::Never: return WGPUCompareFunction_Never;
    case CompareFunction::Less: return WGPUCompareFunction_Less;
    case CompareFunction::Equal: return WGPUCompareFunction_Equal;
    case CompareFunction::LessEqual: return WGPUCompareFunction_LessEqual;
    case CompareFunction::Greater: return WGPUCompareFunction_Greater;
    case CompareFunction::NotEqual: return WGPUCompareFunction_NotEqual;
    case CompareFunction::GreaterEqual: return WGPUCompareFunction_GreaterEqual;
    case CompareFunction::Always: return WGPUCompareFunction_Always;
  }
  return WGPUCompareFunction_Always;
}

// The topology decides how many primitives a draw yields: 6 vertices make 2 triangles as a list
// but 4 as a strip, and 3 lines as a list but 5 as a strip.
WGPUPrimitiveTopology to_dawn(PrimitiveTopology topology) {
  switch (topology) {
    case PrimitiveTopology::PointList: return WGPUPrimitiveTopology_PointList;
    case PrimitiveTopology::LineList: return WGPUPrimitiveTopology_LineList;
    case PrimitiveTopology::LineStrip: return WGPUPrimitiveTopology_LineStrip;
    case PrimitiveTopology::TriangleList: return WGPUPrimitiveTopology_TriangleList;
    case PrimitiveTopology::TriangleStrip: return WGPUPrimitiveTopology_TriangleStrip;
  }
  return WGPUPrimitiveTopology_TriangleList;
}

// Which side counts as the front depends on the pipeline's winding setting, not on this value.
WGPUCullMode to_dawn(CullMode mode) {
  switch (mode) {
    case CullMode::None: return WGPUCullMode_None;
    case CullMode::Front: return WGPUCullMode_Front;
    case CullMode::Back: return WGPUCullMode_Back;
  }
  return WGPUCullMode_None;
}

// A factor scales the source or destination color before the blend operation. SrcAlpha for the
// source and OneMinusSrcAlpha for the destination, at alpha 0.25, give 0.25 of the source plus
// 0.75 of the destination. The two Constant factors read the color set by
// RenderPass::set_blend_constant.
WGPUBlendFactor to_dawn(BlendFactor factor) {
  switch (factor) {
    case BlendFactor::Zero: return WGPUBlendFactor_Zero;
    case BlendFactor::One: return WGPUBlendFactor_One;
    case BlendFactor::Src: return WGPUBlendFactor_Src;
    case BlendFactor::OneMinusSrc: return WGPUBlendFactor_OneMinusSrc;
    case BlendFactor::SrcAlpha: return WGPUBlendFactor_SrcAlpha;
    case BlendFactor::OneMinusSrcAlpha: return WGPUBlendFactor_OneMinusSrcAlpha;
    case BlendFactor::Dst: return WGPUBlendFactor_Dst;
    case BlendFactor::OneMinusDst: return WGPUBlendFactor_OneMinusDst;
    case BlendFactor::DstAlpha: return WGPUBlendFactor_DstAlpha;
    case BlendFactor::OneMinusDstAlpha: return WGPUBlendFactor_OneMinusDstAlpha;
    case BlendFactor::Constant: return WGPUBlendFactor_Constant;
    case BlendFactor::OneMinusConstant: return WGPUBlendFactor_OneMinusConstant;
  }
  return WGPUBlendFactor_One;
}

// The order of operands separates the two subtractions: with scaled values of 0.75 for the source
// and 0.25 for the destination, Subtract gives 0.5 and ReverseSubtract gives -0.5.
WGPUBlendOperation to_dawn(BlendOperation operation) {
  switch (operation) {
    case BlendOperation::Add: return WGPUBlendOperation_Add;
    case BlendOperation::Subtract: return WGPUBlendOperation_Subtract;
    case BlendOperation::ReverseSubtract: return WGPUBlendOperation_ReverseSubtract;
    case BlendOperation::Min: return WGPUBlendOperation_Min;
    case BlendOperation::Max: return WGPUBlendOperation_Max;
  }
  return WGPUBlendOperation_Add;
}

// Any value other than Clear loads the existing contents.
WGPULoadOp to_dawn(LoadOp op) { return op == LoadOp::Clear ? WGPULoadOp_Clear : WGPULoadOp_Load; }

// Any value other than Store discards, so the attachment's contents cannot be relied on after the
// pass.
WGPUStoreOp to_dawn(StoreOp op) {
  return op == StoreOp::Store ? WGPUStoreOp_Store : WGPUStoreOp_Discard;
}

// The type must suit both the texture's format and the shader's declaration. UnfilterableFloat
// textures may not be sampled through a Filtering sampler.
WGPUTextureSampleType to_dawn(TextureSampleType type) {
  switch (type) {
    case TextureSampleType::Float: return WGPUTextureSampleType_Float;
    case TextureSampleType::UnfilterableFloat: return WGPUTextureSampleType_UnfilterableFloat;
    case TextureSampleType::Depth: return WGPUTextureSampleType_Depth;
    case TextureSampleType::Sint: return WGPUTextureSampleType_Sint;
    case TextureSampleType::Uint: return WGPUTextureSampleType_Uint;
  }
  return WGPUTextureSampleType_Float;
}

// Any dimension other than D2Array becomes a plain 2D view, so a new dimension needs its own case
// here.
WGPUTextureViewDimension to_dawn(TextureViewDimension dimension) {
  return dimension == TextureViewDimension::D2Array ? WGPUTextureViewDimension_2DArray
                                                    : WGPUTextureViewDimension_2D;
}

// ReadOnlyStorage is distinct from Storage because WebGPU does not allow writable storage buffers
// in the vertex stage.
WGPUBufferBindingType to_dawn(BufferBindingType type) {
  switch (type) {
    case BufferBindingType::Uniform: return WGPUBufferBindingType_Uniform;
    case BufferBindingType::Storage: return WGPUBufferBindingType_Storage;
    case BufferBindingType::ReadOnlyStorage: return WGPUBufferBindingType_ReadOnlyStorage;
  }
  return WGPUBufferBindingType_Uniform;
}

// Comparison is for samplers created with a compare function, as used for shadow lookups; the
// other two kinds may not have one.
WGPUSamplerBindingType to_dawn(SamplerBindingType type) {
  switch (type) {
    case SamplerBindingType::Filtering: return WGPUSamplerBindingType_Filtering;
    case SamplerBindingType::NonFiltering: return WGPUSamplerBindingType_NonFiltering;
    case SamplerBindingType::Comparison: return WGPUSamplerBindingType_Comparison;
  }
  return WGPUSamplerBindingType_Filtering;
}

// Any aspect other than DepthOnly selects the whole texture.
WGPUTextureAspect to_dawn(TextureAspect aspect) {
  return aspect == TextureAspect::DepthOnly ? WGPUTextureAspect_DepthOnly : WGPUTextureAspect_All;
}

// The values are matched by position, so their order must follow the member order of DeviceLimits.
// Swapping two members of the same type there would still build and would mix up the limits.
DeviceLimits limits_from_dawn(const WGPULimits& raw) {
  return DeviceLimits{raw.maxTextureDimension1D, raw.maxTextureDimension2D,
                      raw.maxTextureDimension3D, raw.minUniformBufferOffsetAlignment,
                      raw.minStorageBufferOffsetAlignment, raw.maxStorageBufferBindingSize,
                      raw.maxBufferSize};
}

}  // namespace grazeling_render::gpu::dawn
