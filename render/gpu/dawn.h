#pragma once
// Dawn's C API as this layer reaches it: the header's types, the functions resolved at run
// time into one table, and the places where the header and the shipped binary disagree.
// Only files in render/gpu include this.
//
// The header comes from a different Dawn than the binary. Known differences, all handled here:
//  - WGPUTextureFormat and WGPUFeatureName use other numbers in the binary; never use the
//    header's constants for them (see dawn_enums.cpp).
//  - WGPUInstanceDescriptor has an older layout in the binary; instances are created with
//    no descriptor, and waiting is done by polling wgpuInstanceProcessEvents.
//  - wgpuSurfacePresent returns nothing in the binary.
//  - Some declared functions are not exported at all; the table holds only exported ones.
#include <webgpu/webgpu.h>

#include <expected>
#include <string>
#include <string_view>

#include "render/gpu/error.h"

namespace grazeling_render::gpu::dawn {

#define GRAZELING_DAWN_PROCS(X)                                                             \
  X(CreateInstance) X(InstanceRelease) X(InstanceRequestAdapter) X(InstanceProcessEvents)   \
  X(AdapterRelease) X(AdapterGetInfo) X(AdapterInfoFreeMembers) X(AdapterGetLimits)         \
  X(AdapterGetFeatures) X(AdapterHasFeature) X(SupportedFeaturesFreeMembers)                \
  X(AdapterRequestDevice)                                                                   \
  X(DeviceRelease) X(DeviceGetQueue) X(DeviceCreateBuffer) X(DeviceCreateTexture)           \
  X(DeviceCreateSampler) X(DeviceCreateShaderModule) X(DeviceCreateBindGroupLayout)         \
  X(DeviceCreateBindGroup) X(DeviceCreatePipelineLayout) X(DeviceCreateRenderPipeline)      \
  X(DeviceCreateComputePipeline) X(DeviceCreateCommandEncoder) X(DevicePushErrorScope)      \
  X(DevicePopErrorScope) X(DeviceGetLimits) X(DeviceGetFeatures) X(DeviceHasFeature)        \
  X(QueueRelease) X(QueueSubmit) X(QueueWriteBuffer) X(QueueWriteTexture)                   \
  X(QueueOnSubmittedWorkDone)                                                               \
  X(BufferRelease) X(BufferDestroy) X(BufferMapAsync) X(BufferGetMappedRange)               \
  X(BufferGetConstMappedRange) X(BufferUnmap) X(BufferGetSize) X(BufferGetMapState)         \
  X(TextureRelease) X(TextureDestroy) X(TextureCreateView) X(TextureGetFormat)              \
  X(TextureGetWidth) X(TextureGetHeight) X(TextureGetMipLevelCount)                         \
  X(TextureViewRelease) X(SamplerRelease) X(ShaderModuleRelease)                            \
  X(ShaderModuleGetCompilationInfo) X(BindGroupLayoutRelease) X(BindGroupRelease)           \
  X(PipelineLayoutRelease) X(RenderPipelineRelease) X(ComputePipelineRelease)               \
  X(CommandEncoderRelease) X(CommandEncoderBeginRenderPass) X(CommandEncoderBeginComputePass) \
  X(CommandEncoderCopyTextureToBuffer) X(CommandEncoderCopyBufferToBuffer)                  \
  X(CommandEncoderCopyTextureToTexture) X(CommandEncoderCopyBufferToTexture)                \
  X(CommandEncoderClearBuffer) X(CommandEncoderFinish) X(CommandBufferRelease)              \
  X(RenderPassEncoderRelease) X(RenderPassEncoderSetPipeline) X(RenderPassEncoderSetBindGroup) \
  X(RenderPassEncoderSetViewport) X(RenderPassEncoderSetScissorRect)                        \
  X(RenderPassEncoderSetBlendConstant)                                                      \
  X(RenderPassEncoderDraw) X(RenderPassEncoderEnd)                                          \
  X(ComputePassEncoderRelease) X(ComputePassEncoderSetPipeline)                             \
  X(ComputePassEncoderSetBindGroup) X(ComputePassEncoderDispatchWorkgroups)                 \
  X(ComputePassEncoderEnd)                                                                  \
  X(InstanceCreateSurface) X(SurfaceRelease) X(SurfaceGetCapabilities)                      \
  X(SurfaceCapabilitiesFreeMembers) X(SurfaceConfigure) X(SurfaceUnconfigure)               \
  X(SurfaceGetCurrentTexture) X(SurfacePresent)

struct Procs {
#define GRAZELING_DAWN_PROC_FIELD(name) WGPUProc##name name = nullptr;
  GRAZELING_DAWN_PROCS(GRAZELING_DAWN_PROC_FIELD)
#undef GRAZELING_DAWN_PROC_FIELD
};

// Opens the library called `file_name`, beside the running program first and then through
// the system's search, and resolves every function of the table. Not cached.
std::expected<Procs, GpuError> load_procs(const std::string& file_name);

// The process's table, loaded once from GRAZELING_DAWN_LIBRARY_NAME; later calls return the
// first call's outcome.
std::expected<const Procs*, GpuError> procs();

inline WGPUStringView view(std::string_view text) { return {text.data(), text.size()}; }
inline std::string text(WGPUStringView v) {
  if (v.data == nullptr) return {};
  if (v.length == WGPU_STRLEN) return std::string(v.data);
  return std::string(v.data, v.length);
}

}  // namespace grazeling_render::gpu::dawn
