/*
 * Checks that broken WGSL comes back as an error value carrying the compiler's text and position,
 * and that valid WGSL yields a module. The broken cases sit in a table and run through one loop on
 * the shared test device.
 */
#include <gtest/gtest.h>

#include "render/gpu/gpu_test_device.h"

namespace grazeling_render::gpu {
namespace {

struct BadShader {
  const char* name;
  const char* wgsl;
  const char* compiler_says;  // part of the compiler's message
  const char* where;          // "line:column"
};

const BadShader kBadShaders[] = {
    {"unknown identifier", "fn f() -> f32 {\n  return nope;\n}\n", "nope", "2:10"},
    {"wrong constructor arguments",
     "@fragment fn fs() -> @location(0) vec4f { return vec4f(1.0, 2.0); }", "vec4", "1:50"},
    {"syntax error", "fn f( {", "expected", "1:"},
};

TEST(ShaderModule, WgslWithAnErrorIsAnErrorWithTheCompilersMessages) {
  test_support::TestGpu* gpu = test_support::test_gpu();
  ASSERT_NE(gpu, nullptr) << test_support::test_gpu_error();
  for (const BadShader& c : kBadShaders) {
    SCOPED_TRACE(c.name);
    auto module = gpu->device.create_shader_module("broken", c.wgsl);
    // Stops the test here, because reading `error()` from a result that holds a value is
    // undefined.
    ASSERT_FALSE(module.has_value());
    EXPECT_EQ(module.error().kind, GpuErrorKind::ShaderCompilation);
    const std::string& detail = module.error().detail;
    // `rfind` with position 0 can match only at the start, so this is a prefix test for the label
    // line.
    EXPECT_EQ(detail.rfind("broken:\n", 0), 0u) << detail;
    EXPECT_NE(detail.find(c.compiler_says), std::string::npos) << detail;
    EXPECT_NE(detail.find(c.where), std::string::npos) << detail;
  }
}

TEST(ShaderModule, ValidWgslCompiles) {
  test_support::TestGpu* gpu = test_support::test_gpu();
  ASSERT_NE(gpu, nullptr) << test_support::test_gpu_error();
  auto module = gpu->device.create_shader_module(
      "fine", "@compute @workgroup_size(1) fn main() {}\n");
  ASSERT_TRUE(module.has_value()) << module.error().message();
  EXPECT_TRUE(static_cast<bool>(*module));
}

}  // namespace
}  // namespace grazeling_render::gpu
