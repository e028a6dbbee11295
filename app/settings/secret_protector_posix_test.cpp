#include <gtest/gtest.h>

#include "app/settings/keyed_store.h"
#include "app/settings/secret_protector.h"
#include "app/testing/fake_settings_files.h"

namespace grazeling::settings {
namespace {

// Without a per-user secret store the native build keeps no secrets at all.
TEST(SecretProtectorPosix, RefusesSoNothingIsWritten) {
  const auto protector = platform_secret_protector();
  EXPECT_EQ(protector->protect("secret", "duo.v2"), std::nullopt);
  EXPECT_EQ(protector->unprotect("secret", "duo.v2"), std::nullopt);

  const auto files = std::make_shared<FakeSettingsFiles>();
  const auto settings = load_settings_from("/s/settings.json", files);
  KeyedStore duo(settings, "duo.v2", protector);
  duo.save(R"({"secret":"s"})");
  EXPECT_EQ(duo.load(), std::nullopt);
  EXPECT_FALSE(settings->get("duo.v2").has_value());
}

}  // namespace
}  // namespace grazeling::settings
