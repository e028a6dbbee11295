/*
 * Sets one variable in the test process to different byte strings and reads it back as text and as
 * a path; the two readers differ on bytes that are not UTF-8.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "core/lang/environment.h"

namespace grazeling_core::lang {
namespace {

constexpr const char* kName = "GRAZELING_LANG_TEST_VALUE";

TEST(ReadProcessEnvironment, ReadsSetMissingAndNonUnicodeValues) {
  ASSERT_EQ(setenv(kName, "ja_JP.UTF-8", 1), 0);
  EXPECT_EQ(read_process_environment(kName), std::optional<std::string>("ja_JP.UTF-8"));
  // Set but empty is a value of its own, distinct from unset.
  ASSERT_EQ(setenv(kName, "", 1), 0);
  EXPECT_EQ(read_process_environment(kName), std::optional<std::string>(""));
  // 0xE9 opens a three-byte UTF-8 sequence, but the string ends there, so the text reader gives
  // nothing.
  ASSERT_EQ(setenv(kName, "caf\xE9", 1), 0);
  EXPECT_EQ(read_process_environment(kName), std::nullopt);
  ASSERT_EQ(unsetenv(kName), 0);
  EXPECT_EQ(read_process_environment(kName), std::nullopt);
}

TEST(ReadProcessEnvironmentPath, TakesTheBytesUnchanged) {
  ASSERT_EQ(setenv(kName, "/tmp/caf\xE9", 1), 0);
  EXPECT_EQ(read_process_environment_path(kName),
            std::optional<std::filesystem::path>("/tmp/caf\xE9"));
  ASSERT_EQ(unsetenv(kName), 0);
  EXPECT_EQ(read_process_environment_path(kName), std::nullopt);
}

}  // namespace
}  // namespace grazeling_core::lang
