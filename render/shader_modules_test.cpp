/*
 * Covers the joining of module texts, the lookups that stop the program, and the compiling of the
 * module lists on the shared GPU context. The compile tests assert that a context exists, so
 * without a GPU they fail and are not skipped. The death tests run the failing lookup in a child
 * process, which leaves the test program itself running.
 */
#include "render/shader_modules.h"

#include <gtest/gtest.h>

#include "render/test_context.h"

namespace grazeling_render {
namespace {

TEST(ShaderModules, TextsAreJoinedEachFollowedByALineFeed) {
  const std::string_view two[] = {"types", "common"};
  EXPECT_EQ(shader_text(two), std::string(shader_source("types")) + "\n" +
                                  std::string(shader_source("common")) + "\n");
  EXPECT_EQ(shader_text({}), "");
}

TEST(ShaderModules, EveryListStartsWithTypesAndCommon) {
  // The arrays have different lengths and so different types; the explicit spans give the braced
  // list one element type.
  for (std::span<const std::string_view> list :
       {std::span<const std::string_view>(kFrameModules), std::span<const std::string_view>(kBakeModules),
        std::span<const std::string_view>(kLiveBakeModules)}) {
    // An ASSERT, because indexing a shorter span below would be undefined.
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0], "types");
    EXPECT_EQ(list[1], "common");
  }
}

TEST(ShaderModulesDeathTest, AnUnknownNameStopsTheProgram) {
  EXPECT_DEATH(shader_source("nope"), "unknown shader file nope");
}

TEST(ShaderModulesDeathTest, ATableNameWithoutItsFileStopsTheProgramSayingWhichFile) {
  // With this one file, "types" is found, "common" passes the name check but has no file, and
  // "nope" already fails the name check.
  const grazeling_core::EmbeddedFile only_types[] = {{"types.wgsl", "struct T { a: f32 }"}};
  EXPECT_EQ(shader_source("types", only_types), "struct T { a: f32 }");
  EXPECT_DEATH(shader_source("common", only_types),
               "shader file common.wgsl is not built into the program");
  EXPECT_DEATH(shader_source("nope", only_types), "unknown shader file nope");
}

TEST(ShaderModules, TheTypesAndCommonModulesCompileTogether) {
  GpuContext* context = test_support::test_context();
  ASSERT_NE(context, nullptr);
  const std::string_view two[] = {"types", "common"};
  auto module = make_shader_module(*context, "types and common", two);
  // The text after << is evaluated only when the check fails, so error() is not called on a module
  // that compiled.
  EXPECT_TRUE(module.has_value()) << module.error().message();
}

TEST(ShaderModules, TheBakeListCompiles) {
  GpuContext* context = test_support::test_context();
  ASSERT_NE(context, nullptr);
  // The list is compiled as one source, so a name declared in two of its modules, or used but
  // declared in none, fails here.
  auto module = make_shader_module(*context, "bake", kBakeModules);
  EXPECT_TRUE(module.has_value()) << module.error().message();
}

TEST(ShaderModules, TheLiveBakeListCompiles) {
  GpuContext* context = test_support::test_context();
  ASSERT_NE(context, nullptr);
  auto module = make_shader_module(*context, "live_bake", kLiveBakeModules);
  EXPECT_TRUE(module.has_value()) << module.error().message();
}

// The frame joins "blade_pack" without "blade": it must need no bake uniforms.
TEST(ShaderModules, TheBladePackCompilesWithoutTheBakeUniforms) {
  GpuContext* context = test_support::test_context();
  ASSERT_NE(context, nullptr);
  const std::string_view three[] = {"types", "common", "blade_pack"};
  auto module = make_shader_module(*context, "blade_pack", three);
  EXPECT_TRUE(module.has_value()) << module.error().message();
}

TEST(ShaderModules, TheFrameListCompiles) {
  GpuContext* context = test_support::test_context();
  ASSERT_NE(context, nullptr);
  auto module = make_shader_module(*context, "frame", kFrameModules);
  EXPECT_TRUE(module.has_value()) << module.error().message();
}

}  // namespace
}  // namespace grazeling_render
