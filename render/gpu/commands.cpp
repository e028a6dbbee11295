/*
 * Translates this layer's pass, copy and clear descriptions into Dawn's C structs and records them
 * through the device's function table. An encoder opens a pass, the pass takes its state and then
 * draws or dispatches, and ending it frees the encoder for further recording until finish turns
 * the whole into a command buffer. The structs handed to Dawn live on the stack and need to last
 * only for the call that reads them. The pass methods and most encoder methods hold the device
 * mutex around their one Dawn call, while finish goes through the device state's capture.
 */
#include "render/gpu/commands.h"

#include "render/gpu/dawn_enums.h"
#include "render/gpu/state.h"

namespace grazeling_render::gpu {
namespace {

// The texture pointer is dereferenced unchecked, so it must be set although its default is null.
WGPUTexelCopyTextureInfo to_dawn(const TextureCopy& c) {
  return WGPUTexelCopyTextureInfo{c.texture->raw(), c.mip_level, {c.origin.x, c.origin.y, c.origin.z},
                                  dawn::to_dawn(c.aspect)};
}

// Dawn needs the row count to find the start of each layer after the first. With bytes_per_row
// 1024, rows_per_image 0 and a copy 256 high, rows becomes 256 and layer 1 starts 262144 bytes
// after offset.
WGPUTexelCopyBufferInfo to_dawn(const BufferCopy& c, const Extent3D& size) {
  std::uint32_t rows = c.rows_per_image != 0 ? c.rows_per_image : size.height;
  return WGPUTexelCopyBufferInfo{{c.offset, c.bytes_per_row, rows}, c.buffer->raw()};
}

}  // namespace

// An open pass held here is ended before its handle is replaced, so its encoder is not left
// waiting for it. Without the self-assignment test, moving a pass onto itself would end it while
// still in use.
RenderPass& RenderPass::operator=(RenderPass&& other) noexcept {
  if (this != &other) {
    if (*this && !ended_) end();
    DeviceObject::operator=(std::move(other));
    // The base assignment sees only the base part of other, so other.ended_ still holds its value
    // after the move.
    ended_ = other.ended_;
  }
  return *this;
}

// Runs before the base class destructor, so the handle is still there for end(). A
// default-constructed pass also has ended_ false, so the handle test is what keeps end() from
// running on an empty one.
RenderPass::~RenderPass() {
  if (*this && !ended_) end();
}

// The mutex is held for this one call and released on return, so a sequence of calls on a pass is
// not atomic towards other threads.
void RenderPass::set_pipeline(const RenderPipeline& pipeline) {
  detail::DeviceState& d = *device_state();
  detail::Lock lock(d.mutex());
  d.p().RenderPassEncoderSetPipeline(raw(), pipeline.raw());
}

// WebGPU expects one offset for each dynamic binding of the group's layout, in binding order. The
// default empty span passes a count of 0.
void RenderPass::set_bind_group(std::uint32_t index, const BindGroup& group,
                                std::span<const std::uint32_t> dynamic_offsets) {
  detail::DeviceState& d = *device_state();
  detail::Lock lock(d.mutex());
  d.p().RenderPassEncoderSetBindGroup(raw(), index, group.raw(), dynamic_offsets.size(),
                                      dynamic_offsets.data());
}

// Nothing is clamped here. WebGPU requires both depths to lie in 0 to 1 with min_depth no greater
// than max_depth.
void RenderPass::set_viewport(float x, float y, float width, float height, float min_depth,
                              float max_depth) {
  detail::DeviceState& d = *device_state();
  detail::Lock lock(d.mutex());
  d.p().RenderPassEncoderSetViewport(raw(), x, y, width, height, min_depth, max_depth);
}

// The rectangle is in pixels and must lie within the attachments, so a caller has to clip it
// first.
void RenderPass::set_scissor(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                             std::uint32_t height) {
  detail::DeviceState& d = *device_state();
  detail::Lock lock(d.mutex());
  d.p().RenderPassEncoderSetScissorRect(raw(), x, y, width, height);
}

void RenderPass::set_blend_constant(const Color& color) {
  detail::DeviceState& d = *device_state();
  detail::Lock lock(d.mutex());
  const WGPUColor c{color.r, color.g, color.b, color.a};
  d.p().RenderPassEncoderSetBlendConstant(raw(), &c);
}

// Vertices are taken in sequence without an index buffer. With the defaults, draw(3) runs vertices
// 0 to 2 for instance 0.
void RenderPass::draw(std::uint32_t vertex_count, std::uint32_t instance_count,
                      std::uint32_t first_vertex, std::uint32_t first_instance) {
  detail::DeviceState& d = *device_state();
  detail::Lock lock(d.mutex());
  d.p().RenderPassEncoderDraw(raw(), vertex_count, instance_count, first_vertex, first_instance);
}

// The flag makes a second call return before it touches the device state, so ending by hand and
// then dropping the pass closes it once. The handle is not tested here; the destructor and the
// move assignment do that before they call.
void RenderPass::end() {
  if (ended_) return;
  ended_ = true;
  detail::DeviceState& d = *device_state();
  detail::Lock lock(d.mutex());
  d.p().RenderPassEncoderEnd(raw());
}

// Keeps the same order as the render pass: end the old pass, move the handle, then copy the flag.
ComputePass& ComputePass::operator=(ComputePass&& other) noexcept {
  if (this != &other) {
    if (*this && !ended_) end();
    DeviceObject::operator=(std::move(other));
    ended_ = other.ended_;
  }
  return *this;
}

ComputePass::~ComputePass() {
  if (*this && !ended_) end();
}

void ComputePass::set_pipeline(const ComputePipeline& pipeline) {
  detail::DeviceState& d = *device_state();
  detail::Lock lock(d.mutex());
  d.p().ComputePassEncoderSetPipeline(raw(), pipeline.raw());
}

void ComputePass::set_bind_group(std::uint32_t index, const BindGroup& group,
                                 std::span<const std::uint32_t> dynamic_offsets) {
  detail::DeviceState& d = *device_state();
  detail::Lock lock(d.mutex());
  d.p().ComputePassEncoderSetBindGroup(raw(), index, group.raw(), dynamic_offsets.size(),
                                       dynamic_offsets.data());
}

// The arguments count workgroups, not shader invocations. A shader with a workgroup size of 8 by 8
// covers 256 by 128 texels with dispatch(32, 16).
void ComputePass::dispatch(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  detail::DeviceState& d = *device_state();
  detail::Lock lock(d.mutex());
  d.p().ComputePassEncoderDispatchWorkgroups(raw(), x, y, z);
}

void ComputePass::end() {
  if (ended_) return;
  ended_ = true;
  detail::DeviceState& d = *device_state();
  detail::Lock lock(d.mutex());
  d.p().ComputePassEncoderEnd(raw());
}

// Each color attachment's view must be set, and so must the depth view when depth is present,
// since they are dereferenced unchecked. Only resolve_target may be null, which means no
// multisample resolve.
RenderPass CommandEncoder::begin_render_pass(std::string_view label, const RenderPassDesc& desc) {
  detail::DeviceState& d = *device_state();
  std::vector<WGPURenderPassColorAttachment> colors;
  for (const ColorAttachment& c : desc.colors) {
    // The initializer gives the members not set below their defaults, among them the undefined
    // depth slice that a 2D view requires.
    WGPURenderPassColorAttachment raw_color = WGPU_RENDER_PASS_COLOR_ATTACHMENT_INIT;
    raw_color.view = c.view->raw();
    raw_color.resolveTarget = c.resolve_target != nullptr ? c.resolve_target->raw() : nullptr;
    raw_color.loadOp = dawn::to_dawn(c.load);
    raw_color.storeOp = dawn::to_dawn(c.store);
    raw_color.clearValue = {c.clear.r, c.clear.g, c.clear.b, c.clear.a};
    colors.push_back(raw_color);
  }
  // Declared outside the if block because raw_desc keeps its address until the pass is begun.
  WGPURenderPassDepthStencilAttachment depth = WGPU_RENDER_PASS_DEPTH_STENCIL_ATTACHMENT_INIT;
  WGPURenderPassDescriptor raw_desc = WGPU_RENDER_PASS_DESCRIPTOR_INIT;
  raw_desc.label = dawn::view(label);
  raw_desc.colorAttachmentCount = colors.size();
  // Taken only after the loop, since push_back may move the array as it grows.
  raw_desc.colorAttachments = colors.data();
  if (desc.depth) {
    depth.view = desc.depth->view->raw();
    depth.depthLoadOp = dawn::to_dawn(desc.depth->load);
    depth.depthStoreOp = dawn::to_dawn(desc.depth->store);
    depth.depthClearValue = desc.depth->clear_depth;
    raw_desc.depthStencilAttachment = &depth;
  }
  detail::Lock lock(d.mutex());
  return RenderPass(device_state(), d.p().CommandEncoderBeginRenderPass(raw(), &raw_desc));
}

ComputePass CommandEncoder::begin_compute_pass(std::string_view label) {
  detail::DeviceState& d = *device_state();
  WGPUComputePassDescriptor raw_desc = WGPU_COMPUTE_PASS_DESCRIPTOR_INIT;
  raw_desc.label = dawn::view(label);
  detail::Lock lock(d.mutex());
  return ComputePass(device_state(), d.p().CommandEncoderBeginComputePass(raw(), &raw_desc));
}

// The destination's default row count comes from size, so the buffer layout can only be built once
// the copy's extent is known.
void CommandEncoder::copy_texture_to_buffer(const TextureCopy& source,
                                            const BufferCopy& destination, Extent3D size) {
  detail::DeviceState& d = *device_state();
  WGPUTexelCopyTextureInfo src = to_dawn(source);
  WGPUTexelCopyBufferInfo dst = to_dawn(destination, size);
  WGPUExtent3D extent{size.width, size.height, size.depth_or_layers};
  detail::Lock lock(d.mutex());
  d.p().CommandEncoderCopyTextureToBuffer(raw(), &src, &dst, &extent);
}

void CommandEncoder::copy_buffer_to_texture(const BufferCopy& source,
                                            const TextureCopy& destination, Extent3D size) {
  detail::DeviceState& d = *device_state();
  WGPUTexelCopyBufferInfo src = to_dawn(source, size);
  WGPUTexelCopyTextureInfo dst = to_dawn(destination);
  WGPUExtent3D extent{size.width, size.height, size.depth_or_layers};
  detail::Lock lock(d.mutex());
  d.p().CommandEncoderCopyBufferToTexture(raw(), &src, &dst, &extent);
}

void CommandEncoder::copy_texture_to_texture(const TextureCopy& source,
                                             const TextureCopy& destination, Extent3D size) {
  detail::DeviceState& d = *device_state();
  WGPUTexelCopyTextureInfo src = to_dawn(source);
  WGPUTexelCopyTextureInfo dst = to_dawn(destination);
  WGPUExtent3D extent{size.width, size.height, size.depth_or_layers};
  detail::Lock lock(d.mutex());
  d.p().CommandEncoderCopyTextureToTexture(raw(), &src, &dst, &extent);
}

// Offsets and size are in bytes, and WebGPU requires each to be a multiple of 4.
void CommandEncoder::copy_buffer_to_buffer(const Buffer& source, std::uint64_t source_offset,
                                           const Buffer& destination,
                                           std::uint64_t destination_offset, std::uint64_t size) {
  detail::DeviceState& d = *device_state();
  detail::Lock lock(d.mutex());
  d.p().CommandEncoderCopyBufferToBuffer(raw(), source.raw(), source_offset, destination.raw(),
                                         destination_offset, size);
}

// The range is passed on unchanged; WebGPU requires offset and size to be multiples of 4.
void CommandEncoder::clear_buffer(const Buffer& buffer, std::uint64_t offset,
                                  std::uint64_t size) {
  detail::DeviceState& d = *device_state();
  detail::Lock lock(d.mutex());
  d.p().CommandEncoderClearBuffer(raw(), buffer.raw(), offset, size);
}

// The encoder cannot record any more after this, and passes begun from it must have ended by now,
// or Dawn reports an error.
std::expected<CommandBuffer, GpuError> CommandEncoder::finish(std::string_view label) {
  detail::DeviceState& d = *device_state();
  WGPUCommandBufferDescriptor raw_desc = WGPU_COMMAND_BUFFER_DESCRIPTOR_INIT;
  raw_desc.label = dawn::view(label);
  WGPUCommandBuffer buffer = nullptr;
  auto error = d.capture([&] { buffer = d.p().CommandEncoderFinish(raw(), &raw_desc); });
  // The handle is wrapped before the error is tested, so one that Dawn returns along with an error
  // still has an owner on the early return.
  CommandBuffer out(device_state(), buffer);
  if (error) return std::unexpected(*error);
  return out;
}

}  // namespace grazeling_render::gpu
