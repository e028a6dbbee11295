#pragma once
// The embedded WGSL modules and the shader modules assembled from lists of them.
#include <array>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "core/embedded.h"
#include "render/gpu/gpu.h"
#include "render/gpu_context.h"

namespace grazeling_render {

namespace shaders {
// Generated at build time from render/shaders/*.wgsl.
std::span<const grazeling_core::EmbeddedFile> embedded_wgsl_modules();
}  // namespace shaders

// Each name is the file render/shaders/<name>.wgsl built into the program.
inline constexpr std::array<std::string_view, 9> kShaderModuleNames = {
    "types", "common", "blade_pack", "blade", "press", "composite", "live_grass", "live_bake",
    "bake"};

// Module lists, in the order of concatenation.
inline constexpr std::array<std::string_view, 6> kFrameModules = {
    "types", "common", "blade_pack", "press", "composite", "live_grass"};
inline constexpr std::array<std::string_view, 5> kBakeModules = {"types", "common", "blade_pack",
                                                                 "blade", "bake"};
inline constexpr std::array<std::string_view, 5> kLiveBakeModules = {
    "types", "common", "blade_pack", "blade", "live_bake"};

// The WGSL text of one module. A name not in the table stops the program with
// "unknown shader file {name}"; a name in the table whose file is not among the built-in ones
// with "shader file {name}.wgsl is not built into the program".
std::string_view shader_source(std::string_view name);
// The same, looked up in `files` instead of the built-in modules.
std::string_view shader_source(std::string_view name,
                               std::span<const grazeling_core::EmbeddedFile> files);

// The listed modules' texts, each followed by one line feed; empty for an empty list.
std::string shader_text(std::span<const std::string_view> names);

// Compiles the listed modules as one WGSL source. Dawn's run-time checks stay on.
std::expected<gpu::ShaderModule, gpu::GpuError> make_shader_module(
    GpuContext& context, std::string_view label, std::span<const std::string_view> names);

}  // namespace grazeling_render
