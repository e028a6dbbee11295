/*
 * Covers the parts of the settings code that need real Windows: environment variables, file
 * sharing locks and data protection through DPAPI. The file tests work in a temporary folder and
 * go through load_settings_from with the platform's own file layer, then read the disk directly to
 * see what was left there. The last test joins the pieces, with a keyed store sealing its record
 * through the protector before the settings store writes it.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "app/env.h"
#include "app/settings/keyed_store.h"
#include "app/settings/secret_protector.h"
#include "app/settings/settings_path.h"
#include "app/settings/settings_store.h"
#include "app/testing/file_text.h"
#include "app/testing/temp_folder.h"
#include "app/win/unique_handle.h"
#include "core/log_capture.h"

namespace grazeling::settings {
namespace {

using testing_support::read_text;
using testing_support::write_text;

TEST(SettingsWin, PathFromTheRealEnvironment) {
  // Taken before the variables are set, so the expectations below hold only if each lookup asks
  // the system afresh.
  const auto& environment = env::system_environment();
  ASSERT_TRUE(::SetEnvironmentVariableW(L"GRAZELING_SETTINGS", L"D:\\prefs\\\u00e9t\u00e9.json"));
  EXPECT_EQ(settings_path(environment).native(), L"D:\\prefs\\\u00e9t\u00e9.json");
  // A null value deletes the variable. It must be gone, or it would keep winning over APPDATA in
  // the next check.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"GRAZELING_SETTINGS", nullptr));
  ASSERT_TRUE(::SetEnvironmentVariableW(L"APPDATA", L"C:\\Users\\a\\AppData\\Roaming"));
  EXPECT_EQ(settings_path(environment).native(),
            L"C:\\Users\\a\\AppData\\Roaming\\Grazeling\\settings.json");
}

TEST(SettingsWin, AFileLockedByAnotherProgramIsLeftAlone) {
  testing_support::TempFolder temp;
  const auto path = temp.path() / "settings.json";
  write_text(path, R"({"paused": true})");
  {
    // No sharing at all, as a backup or sync tool may hold it.
    win::UniqueHandle lock(::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(lock.valid());
    grazeling_core::log::ScopedLogCapture capture;
    const auto store = load_settings_from(path, platform_settings_files());
    EXPECT_TRUE(capture.contains("settings: could not read")) << capture.lines().size();
    EXPECT_FALSE(store->paused());
    // The change is accepted in memory only. The checks after the block show that it left neither
    // a new file nor a sibling.
    store->set("interactive", false);
    EXPECT_FALSE(store->interactive());
  }
  // Read only after the block has closed the handle, since with no sharing this open would fail as
  // well.
  EXPECT_EQ(read_text(path), R"({"paused": true})");
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "settings.json.tmp"));
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "settings.json.bad"));
}

TEST(SecretProtectorWin, DpapiRoundTrip) {
  const auto protector = platform_secret_protector();
  const std::string record = R"({"secret":"r00m","access":"acc"})";
  const auto sealed = protector->protect(record, "duo.v2");
  ASSERT_TRUE(sealed);
  EXPECT_EQ(sealed->find("r00m"), std::string::npos);
  EXPECT_EQ(protector->unprotect(*sealed, "duo.v2"), record);
  // The name given when sealing is bound to the result, so a record sealed for one key cannot be
  // opened under another.
  EXPECT_EQ(protector->unprotect(*sealed, "circle.relay.v1"), std::nullopt);

  std::string altered = *sealed;
  // Flips a single bit near the end. Damage must give nullopt and not altered text, and the same
  // holds for the truncated, empty and foreign inputs below.
  altered[altered.size() - 5] = static_cast<char>(altered[altered.size() - 5] ^ 0x01);
  EXPECT_EQ(protector->unprotect(altered, "duo.v2"), std::nullopt);
  EXPECT_EQ(protector->unprotect(sealed->substr(0, sealed->size() / 2), "duo.v2"), std::nullopt);
  EXPECT_EQ(protector->unprotect("", "duo.v2"), std::nullopt);
  EXPECT_EQ(protector->unprotect("not a protected blob", "duo.v2"), std::nullopt);
}

TEST(SecretProtectorWin, KeyedStoreOnDiskHoldsNoSecret) {
  testing_support::TempFolder temp;
  const auto path = temp.path() / "Grazeling" / "settings.json";
  {
    const auto settings = load_settings_from(path, platform_settings_files());
    KeyedStore duo(settings, std::string(kDuoKey), platform_secret_protector());
    duo.save(R"({"secret":"r00m-s3cret","access":"acc-value"})");
  }
  const std::string text = read_text(path);
  // The key stays readable in the file and its value is a text. Only the record inside that text
  // is sealed.
  EXPECT_NE(text.find("\"duo.v2\": \""), std::string::npos) << text;
  EXPECT_EQ(text.find("r00m-s3cret"), std::string::npos) << text;
  EXPECT_EQ(text.find("acc-value"), std::string::npos) << text;

  // A second settings store and keyed store are built from the file, so the record has to survive
  // the disk and not just memory.
  const auto settings = load_settings_from(path, platform_settings_files());
  KeyedStore duo(settings, std::string(kDuoKey), platform_secret_protector());
  // The members come back in sorted order, "access" before "secret", although they were saved the
  // other way round. The text is equivalent, not identical.
  EXPECT_EQ(duo.load(), R"({"access":"acc-value","secret":"r00m-s3cret"})");
}

}  // namespace
}  // namespace grazeling::settings
