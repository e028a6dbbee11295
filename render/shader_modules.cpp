#include "render/shader_modules.h"

#include <algorithm>

#include <fmt/format.h>

#include "render/fatal.h"

namespace grazeling_render {

std::string_view shader_source(std::string_view name) {
  bool known = std::find(kShaderModuleNames.begin(), kShaderModuleNames.end(), name) !=
               kShaderModuleNames.end();
  std::optional<std::string_view> text;
  if (known) {
    text = grazeling_core::find_embedded(shaders::embedded_wgsl_modules(),
                                         fmt::format("{}.wgsl", name));
  }
  if (!text) stop_program("grazeling_render::shaders", fmt::format("unknown shader file {}", name));
  return *text;
}

std::string shader_text(std::span<const std::string_view> names) {
  std::string text;
  for (std::string_view name : names) {
    text += shader_source(name);
    text += '\n';
  }
  return text;
}

std::expected<gpu::ShaderModule, gpu::GpuError> make_shader_module(
    GpuContext& context, std::string_view label, std::span<const std::string_view> names) {
  return context.device().create_shader_module(label, shader_text(names));
}

}  // namespace grazeling_render
