/*
 * Finds WGSL text by module name and joins it into the single source a shader module is compiled
 * from. A failed lookup stops the program, while an error from the device is returned.
 */
#include "render/shader_modules.h"

#include <algorithm>

#include <fmt/format.h>

#include "render/fatal.h"

namespace grazeling_render {

std::string_view shader_source(std::string_view name) {
  return shader_source(name, shaders::embedded_wgsl_modules());
}

std::string_view shader_source(std::string_view name,
                               std::span<const grazeling_core::EmbeddedFile> files) {
  constexpr std::string_view kTarget = "grazeling_render::shaders";
  // Checked before the files, so an unlisted name is reported as unknown whatever `files` holds.
  if (std::find(kShaderModuleNames.begin(), kShaderModuleNames.end(), name) ==
      kShaderModuleNames.end()) {
    stop_program(kTarget, fmt::format("unknown shader file {}", name));
  }
  const std::string file = fmt::format("{}.wgsl", name);
  const std::optional<std::string_view> text = grazeling_core::find_embedded(files, file);
  // The dereference below relies on stop_program not returning.
  if (!text) stop_program(kTarget, fmt::format("shader file {} is not built into the program", file));
  return *text;
}

std::string shader_text(std::span<const std::string_view> names) {
  std::string text;
  for (std::string_view name : names) {
    text += shader_source(name);
    // Keeps a module that ends in a line comment without a line feed from swallowing the next
    // module's first line.
    text += '\n';
  }
  return text;
}

std::expected<gpu::ShaderModule, gpu::GpuError> make_shader_module(
    GpuContext& context, std::string_view label, std::span<const std::string_view> names) {
  return context.device().create_shader_module(label, shader_text(names));
}

}  // namespace grazeling_render
