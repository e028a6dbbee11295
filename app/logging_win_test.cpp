/*
 * Exercises the Windows log file and the environment reader against the real system. Both tests
 * change variables of the test process itself, so the values are seen by whatever reads them later
 * in the same process.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "app/env.h"
#include "app/logging.h"
#include "app/testing/temp_folder.h"
#include "app/win/unique_handle.h"

namespace grazeling::logging {
namespace {

namespace log = grazeling_core::log;

TEST(LogFilesWin, TheOpenLogCanBeReadAndDeleted) {
  testing_support::TempFolder temp;
  ASSERT_TRUE(::SetEnvironmentVariableW(L"LOCALAPPDATA", temp.path().c_str()));
  // A word that is no level, so the choice moves on to the file at warn.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"GRAZELING_LOG", L"chatty"));
  const auto files = platform_log_files();
  auto sink = make_log_sink(env::system_environment(), *files, log::stderr_output(),
                            log::steady_clock());
  EXPECT_EQ(sink->max_level(), log::LevelFilter::Warn);
  ASSERT_TRUE(sink->to_file());
  sink->log(log::Level::Warn, "grazeling", "open");
  const auto file = temp.path() / "Grazeling" / "grazeling.log";

  // The sink still holds the file open for writing, so this open must itself share write access or
  // it fails with a sharing violation.
  win::UniqueHandle reader(::CreateFileW(file.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(reader.valid()) << ::GetLastError();
  char buffer[64] = {};
  DWORD got = 0;
  ASSERT_TRUE(::ReadFile(reader.get(), buffer, sizeof buffer, &got, nullptr));
  // Skips the first nine characters, which come before the level and are not checked.
  EXPECT_EQ(std::string(buffer, got).substr(9), " WARN  grazeling: open\n");
  // Leaves the sink's handle as the one the test still holds, so the deletion succeeds only if
  // that handle shares delete access.
  reader.reset();
  EXPECT_TRUE(::DeleteFileW(file.c_str())) << ::GetLastError();
}

TEST(EnvironmentWin, ReadsTextAndPaths) {
  const auto& environment = env::system_environment();
  ASSERT_TRUE(::SetEnvironmentVariableW(L"GRAZELING_TEST_VAR", L" Info "));
  EXPECT_EQ(environment.text("GRAZELING_TEST_VAR"), " Info ");

  // A variable set to nothing reads as an empty string, which differs from the nullopt of a
  // removed one below.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"GRAZELING_TEST_VAR", L""));
  EXPECT_EQ(environment.text("GRAZELING_TEST_VAR"), "");

  // U+00E9 takes two bytes in UTF-8, so 1000 characters must come back as 2000 bytes. The length
  // also shows that long values are not cut.
  const std::wstring long_value(1000, L'\u00e9');
  ASSERT_TRUE(::SetEnvironmentVariableW(L"GRAZELING_TEST_VAR", long_value.c_str()));
  EXPECT_EQ(environment.text("GRAZELING_TEST_VAR")->size(), 2000u);

  // 0xD800 is the first half of a surrogate pair and 'x' cannot complete it, so the value has no
  // valid UTF-8 form. Reading it as text gives nothing, while the path keeps the UTF-16 units
  // unchanged.
  const wchar_t lone_surrogate[] = {L'C', L':', L'\\', 0xD800, L'x', 0};
  ASSERT_TRUE(::SetEnvironmentVariableW(L"GRAZELING_TEST_VAR", lone_surrogate));
  EXPECT_EQ(environment.text("GRAZELING_TEST_VAR"), std::nullopt);
  EXPECT_EQ(environment.path("GRAZELING_TEST_VAR")->native(), std::wstring(lone_surrogate));

  // A null value removes the variable.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"GRAZELING_TEST_VAR", nullptr));
  EXPECT_EQ(environment.text("GRAZELING_TEST_VAR"), std::nullopt);
  EXPECT_EQ(environment.path("GRAZELING_TEST_VAR"), std::nullopt);
  EXPECT_FALSE(environment.temp_folder().empty());
}

}  // namespace
}  // namespace grazeling::logging
