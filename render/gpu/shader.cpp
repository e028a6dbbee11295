/*
 * Compiles WGSL into a shader module and reports compile errors with their positions in the
 * source. The module is created inside an error scope, and its compilation messages are requested
 * in the same locked step. The function then blocks until both answers are in and prefers the
 * compiler's messages to the scope's error.
 */
#include <fmt/format.h>

#include "render/gpu/dawn_enums.h"
#include "render/gpu/device.h"
#include "render/gpu/state.h"

namespace grazeling_render::gpu {
namespace {

// Lives on the stack of `create_shader_module`. That works because the wait there has no deadline,
// so the function cannot return before the callback has written to it.
struct CompilationAnswer {
  std::atomic<bool> done{false};
  std::string errors;  // one line per error: "line:column: message"
};

}  // namespace

std::expected<ShaderModule, GpuError> Device::create_shader_module(std::string_view label,
                                                                   std::string_view wgsl) {
  detail::DeviceState& d = *state_;
  WGPUShaderSourceWGSL source = WGPU_SHADER_SOURCE_WGSL_INIT;
  source.code = dawn::view(wgsl);
  WGPUShaderModuleDescriptor desc = WGPU_SHADER_MODULE_DESCRIPTOR_INIT;
  desc.nextInChain = &source.chain;
  desc.label = dawn::view(label);

  CompilationAnswer compilation;
  WGPUCompilationInfoCallbackInfo callback = {};
  callback.mode = WGPUCallbackMode_AllowProcessEvents;
  callback.callback = [](WGPUCompilationInfoRequestStatus status, WGPUCompilationInfo const* info,
                         void* userdata, void*) {
    auto* out = static_cast<CompilationAnswer*>(userdata);
    if (status == WGPUCompilationInfoRequestStatus_Success && info != nullptr) {
      for (std::size_t i = 0; i < info->messageCount; ++i) {
        const WGPUCompilationMessage& m = info->messages[i];
        // Warnings and notes are dropped, so they do not make a valid shader fail.
        if (m.type != WGPUCompilationMessageType_Error) continue;
        if (!out->errors.empty()) out->errors += '\n';
        out->errors += fmt::format("{}:{}: {}", m.lineNum, m.linePos, dawn::text(m.message));
      }
    }
    // Set even when the request failed; otherwise the wait without a deadline would never end.
    out->done.store(true, std::memory_order_release);
  };
  callback.userdata1 = &compilation;

  WGPUShaderModule module = nullptr;
  auto error = d.capture([&] {
    module = d.p().DeviceCreateShaderModule(d.device, &desc);
    d.p().ShaderModuleGetCompilationInfo(module, callback);
  });
  d.instance->wait(compilation.done);
  ShaderModule out(state_, module);
  // Checked before the scope's error because a broken shader raises both, and this text has the
  // positions. It reads like "broken:", then "2:10: ..." on the next line.
  if (!compilation.errors.empty()) {
    return std::unexpected(GpuError{GpuErrorKind::ShaderCompilation,
                                    fmt::format("{}:\n{}", label, compilation.errors)});
  }
  if (error) return std::unexpected(*error);
  return out;
}

}  // namespace grazeling_render::gpu
