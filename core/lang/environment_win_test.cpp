/*
 * Sets a variable through the wide Windows call and reads it back through the narrow-named
 * readers, so the conversion of both name and value is exercised. Text must convert to UTF-8,
 * while a path keeps its UTF-16 units.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "core/lang/environment.h"

namespace grazeling_core::lang {
namespace {

constexpr const wchar_t* kName = L"GRAZELING_LANG_TEST_VALUE";

TEST(ReadProcessEnvironment, ReadsSetMissingAndNonUnicodeValues) {
  ASSERT_TRUE(SetEnvironmentVariableW(kName, L"ja_JP.UTF-8"));
  EXPECT_EQ(read_process_environment("GRAZELING_LANG_TEST_VALUE"),
            std::optional<std::string>("ja_JP.UTF-8"));
  ASSERT_TRUE(SetEnvironmentVariableW(kName, L"\u65E5\u672C"));
  EXPECT_EQ(read_process_environment("GRAZELING_LANG_TEST_VALUE"),
            std::optional<std::string>("\xE6\x97\xA5\xE6\x9C\xAC"));
  // 0xD800 is the first half of a surrogate pair, and the terminator follows where the second half
  // belongs, so no UTF-8 form exists.
  const wchar_t lone_surrogate[] = {L'd', L'e', static_cast<wchar_t>(0xD800), L'\0'};
  ASSERT_TRUE(SetEnvironmentVariableW(kName, lone_surrogate));
  EXPECT_EQ(read_process_environment("GRAZELING_LANG_TEST_VALUE"), std::nullopt);
  // A value longer than the first buffer.
  const std::wstring long_value(300, L'x');
  // The reader starts with 64 units. Its first call reports 301, terminator included; the buffer
  // grows to that and the second call returns 300, which fits.
  ASSERT_TRUE(SetEnvironmentVariableW(kName, long_value.c_str()));
  EXPECT_EQ(read_process_environment("GRAZELING_LANG_TEST_VALUE"),
            std::optional<std::string>(std::string(300, 'x')));
  // A null value removes the variable.
  ASSERT_TRUE(SetEnvironmentVariableW(kName, nullptr));
  EXPECT_EQ(read_process_environment("GRAZELING_LANG_TEST_VALUE"), std::nullopt);
}

TEST(ReadProcessEnvironmentPath, TakesTheWideTextUnchanged) {
  // The same kind of lone surrogate that voids a text value must survive in a path.
  const wchar_t folder[] = {L'C', L':', L'\\', L'p', static_cast<wchar_t>(0xD800), L'\0'};
  ASSERT_TRUE(SetEnvironmentVariableW(kName, folder));
  EXPECT_EQ(read_process_environment_path("GRAZELING_LANG_TEST_VALUE"),
            std::optional<std::filesystem::path>(std::filesystem::path(folder)));
  ASSERT_TRUE(SetEnvironmentVariableW(kName, nullptr));
  EXPECT_EQ(read_process_environment_path("GRAZELING_LANG_TEST_VALUE"), std::nullopt);
}

}  // namespace
}  // namespace grazeling_core::lang
