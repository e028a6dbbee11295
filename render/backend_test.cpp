/*
 * Checks how the variable's text decides the back ends: a table drives backend_set_from_value
 * directly, one test fixes what primary() contains, and fake readers drive backend_from_env
 * without touching the process environment.
 */
#include "render/backend.h"

#include <gtest/gtest.h>

namespace grazeling_render {
namespace {

using gpu::Backend;
using gpu::BackendSet;

struct Case {
  const char* name;
  std::optional<std::string_view> value;
  BackendSet expected;
};

// All rows run in one test, so the name tells which one failed; a failing row does not stop the
// rest.
const Case kCases[] = {
    {"unset gives Vulkan and Direct3D 12", std::nullopt, BackendSet{Backend::Vulkan, Backend::Dx12}},
    {"vulkan alone", "vulkan", BackendSet{Backend::Vulkan}},
    {"DX12 in capitals is Direct3D 12 alone", "DX12", BackendSet{Backend::Dx12}},
    {"metal alone", "metal", BackendSet{Backend::Metal}},
    {"mixed case Metal", "MeTaL", BackendSet{Backend::Metal}},
    {"a trailing blank is not trimmed", "vulkan ", BackendSet::primary()},
    {"a leading blank is not trimmed", " dx12", BackendSet::primary()},
    {"the empty value selects all primary back ends", "", BackendSet::primary()},
    {"an unknown name selects all primary back ends", "gl", BackendSet::primary()},
    {"VULKAN in capitals", "VULKAN", BackendSet{Backend::Vulkan}},
};

TEST(BackendChoice, TableOfValues) {
  for (const Case& c : kCases) {
    EXPECT_EQ(backend_set_from_value(c.value), c.expected) << c.name;
  }
}

TEST(BackendChoice, PrimaryBackEndsAreTheFourFirst) {
  BackendSet primary = BackendSet::primary();
  // The table compares with primary() itself, so a change to its members would only be noticed
  // here.
  for (Backend b : {Backend::Vulkan, Backend::Metal, Backend::Dx12, Backend::BrowserWebGpu}) {
    EXPECT_TRUE(primary.contains(b)) << gpu::backend_name(b);
  }
  EXPECT_FALSE(primary.contains(Backend::Gl));
  EXPECT_FALSE(primary.contains(Backend::Noop));
}

TEST(BackendChoice, ReadsGrazelingBackendFromTheEnvironment) {
  std::string asked;
  // Keeps the requested name for the check below; the mixed-case answer shows that the text still
  // goes through the lowering.
  auto reader = [&](std::string_view name) -> std::optional<std::string> {
    asked = name;
    return "Vulkan";
  };
  EXPECT_EQ(backend_from_env(reader), BackendSet{Backend::Vulkan});
  EXPECT_EQ(asked, "GRAZELING_BACKEND");
  auto unset = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  EXPECT_EQ(backend_from_env(unset), (BackendSet{Backend::Vulkan, Backend::Dx12}));
}

}  // namespace
}  // namespace grazeling_render
