/*
 * Carries a WGSL string and a list of buffers through every step of a compute dispatch, from
 * shader module to read-back. The first step that fails ends the run with its error text.
 * as_bytes_of and values_of convert between typed vectors and the raw bytes that run_compute takes
 * and returns.
 */
#pragma once
// For tests: runs one compute entry point over buffers in group 0 and reads one of them back.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "render/gpu_context.h"

namespace grazeling_render::test_support {

struct ComputeBuffer {
  std::uint32_t binding = 0;
  gpu::BufferBindingType type = gpu::BufferBindingType::ReadOnlyStorage;
  std::vector<std::byte> contents;  // written at creation; the buffer is this big (at least 16)
};

// T must be trivially copyable, since its bytes are copied as they lie in memory.
template <class T>
std::vector<std::byte> as_bytes_of(const std::vector<T>& values) {
  std::vector<std::byte> out(values.size() * sizeof(T));
  // An empty vector may have a null data(), which memcpy must not be given.
  if (!out.empty()) std::memcpy(out.data(), values.data(), out.size());
  return out;
}

// Bytes at the end that do not fill a whole T are dropped: 18 bytes read as 32-bit words give 4
// values.
template <class T>
std::vector<T> values_of(const std::vector<std::byte>& bytes) {
  std::vector<T> out(bytes.size() / sizeof(T));
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
  return out;
}

// The bytes of buffer `read_back` after `workgroups` groups of `entry` ran; an error's message
// when something on the way failed.
inline std::expected<std::vector<std::byte>, std::string> run_compute(
    GpuContext& context, const std::string& wgsl, const std::string& entry,
    const std::vector<ComputeBuffer>& buffers, std::uint32_t workgroups, std::uint32_t read_back) {
  gpu::Device& device = context.device();
  auto fail = [](const gpu::GpuError& e) { return std::unexpected(e.message()); };
  auto module = device.create_shader_module("compute probe", wgsl);
  if (!module) return fail(module.error());
  std::vector<gpu::BindGroupLayoutEntry> layout_entries;
  std::vector<gpu::Buffer> made;
  for (const ComputeBuffer& b : buffers) {
    layout_entries.push_back({b.binding, gpu::ShaderStage::Compute, gpu::BufferBindingLayout{b.type}});
    std::vector<std::byte> contents = b.contents;
    // The added bytes are zero. A 4-byte buffer is therefore read back as at least 16 bytes, and
    // the caller has to cut the rest off.
    if (contents.size() < 16) contents.resize(16);
    // CopySrc goes on every buffer, as any of them may be the one read back.
    gpu::BufferUsage usage = (b.type == gpu::BufferBindingType::Uniform ? gpu::BufferUsage::Uniform
                                                                        : gpu::BufferUsage::Storage) |
                             gpu::BufferUsage::CopySrc;
    auto buffer = device.create_buffer_with_data("compute probe", usage, contents);
    if (!buffer) return fail(buffer.error());
    made.push_back(std::move(*buffer));
  }
  auto layout = device.create_bind_group_layout("compute probe", layout_entries);
  if (!layout) return fail(layout.error());
  const gpu::BindGroupLayout* groups[] = {&*layout};
  auto pipeline_layout = device.create_pipeline_layout("compute probe", groups);
  if (!pipeline_layout) return fail(pipeline_layout.error());
  auto pipeline = device.create_compute_pipeline(
      "compute probe", gpu::ComputePipelineDesc{&*pipeline_layout, &*module, entry});
  if (!pipeline) return fail(pipeline.error());
  std::vector<gpu::BindGroupEntry> entries;
  // made[i] belongs to buffers[i], both being in list order. The pointers are taken only now that
  // `made` has stopped growing, since a push_back could move its elements.
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    entries.push_back({buffers[i].binding, gpu::BufferBinding{&made[i]}});
  }
  auto group = device.create_bind_group("compute probe", *layout, entries);
  if (!group) return fail(group.error());
  gpu::CommandEncoder encoder = device.create_command_encoder("compute probe");
  {
    // The block destroys the pass before finish is called; an encoder cannot be finished while a
    // pass is open.
    gpu::ComputePass pass = encoder.begin_compute_pass("compute probe");
    pass.set_pipeline(*pipeline);
    pass.set_bind_group(0, *group);
    pass.dispatch(workgroups);
  }
  auto commands = encoder.finish("compute probe");
  if (!commands) return fail(commands.error());
  if (auto submitted = context.queue().submit(std::move(*commands)); !submitted) {
    return fail(submitted.error());
  }
  // A read_back that matches no binding is noticed only here, after the dispatch was submitted.
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    if (buffers[i].binding != read_back) continue;
    auto bytes = gpu::read_buffer(device, made[i], 0, made[i].size());
    if (!bytes) return fail(bytes.error());
    return *bytes;
  }
  return std::unexpected(std::string("no buffer at that binding"));
}

}  // namespace grazeling_render::test_support
