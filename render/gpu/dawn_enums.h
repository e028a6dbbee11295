#pragma once
// Every translation between the layer's enums and Dawn's numbers, in one place.
#include <cstdint>
#include <optional>

#include "render/gpu/dawn.h"
#include "render/gpu/device.h"
#include "render/gpu/types.h"

namespace grazeling_render::gpu::dawn {

// Texture formats and features use the binary's numbering, not the header's.
WGPUTextureFormat to_dawn(TextureFormat format);
std::optional<TextureFormat> texture_format_from_dawn(WGPUTextureFormat value);
WGPUFeatureName to_dawn(Feature feature);
std::optional<Feature> feature_from_dawn(WGPUFeatureName value);

WGPUBackendType to_dawn(Backend backend);
std::optional<Backend> backend_from_dawn(WGPUBackendType value);
AdapterType adapter_type_from_dawn(WGPUAdapterType value);
WGPUPowerPreference to_dawn(PowerPreference preference);

WGPUFilterMode to_dawn(FilterMode mode);
WGPUMipmapFilterMode to_dawn_mipmap(FilterMode mode);
WGPUAddressMode to_dawn(AddressMode mode);
WGPUCompareFunction to_dawn(CompareFunction function);
WGPUPrimitiveTopology to_dawn(PrimitiveTopology topology);
WGPUCullMode to_dawn(CullMode mode);
WGPUBlendFactor to_dawn(BlendFactor factor);
WGPUBlendOperation to_dawn(BlendOperation operation);
WGPULoadOp to_dawn(LoadOp op);
WGPUStoreOp to_dawn(StoreOp op);
WGPUTextureSampleType to_dawn(TextureSampleType type);
WGPUTextureViewDimension to_dawn(TextureViewDimension dimension);
WGPUBufferBindingType to_dawn(BufferBindingType type);
WGPUSamplerBindingType to_dawn(SamplerBindingType type);
WGPUTextureAspect to_dawn(TextureAspect aspect);

// The limits the layer reports, out of an adapter's or a device's record.
DeviceLimits limits_from_dawn(const WGPULimits& raw);

}  // namespace grazeling_render::gpu::dawn
