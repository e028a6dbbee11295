// The real file operations of this platform, in a scratch folder.
#include <gtest/gtest.h>

#include "app/settings/settings_files.h"
#include "app/settings/settings_store.h"
#include "app/testing/file_text.h"
#include "app/testing/temp_folder.h"

namespace grazeling::settings {
namespace {

using testing_support::read_text;
using testing_support::write_text;

TEST(SettingsFiles, FirstChangeCreatesFoldersAndLaterOnesReplaceTheFile) {
  testing_support::TempFolder temp;
  const auto path = temp.path() / "Roaming" / "Grazeling" / "settings.json";
  const auto files = platform_settings_files();
  const auto store = load_settings_from(path, files);
  // No close or flush follows: set() itself has to create both folders and write the file before
  // it returns.
  store->set("paused", true);
  EXPECT_EQ(read_text(path), "{\n  \"paused\": true\n}");
  store->set("quality", "smooth");  // the target exists now: the move must replace it
  EXPECT_EQ(read_text(path), "{\n  \"paused\": true,\n  \"quality\": \"smooth\"\n}");
  // The temporary file was moved onto the target, so nothing of it may remain.
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "Roaming" / "Grazeling" /
                                       "settings.json.tmp"));

  // A new store has only the file to go by, so these values must have been read back from disk.
  const auto again = load_settings_from(path, files);
  EXPECT_TRUE(again->paused());
  EXPECT_EQ(again->quality(), Quality::Smooth);
}

TEST(SettingsFiles, AMalformedFileReplacesAnOlderQuarantine) {
  testing_support::TempFolder temp;
  const auto path = temp.path() / "settings.json";
  // Valid JSON, but an array and not an object, which is enough for the loader to refuse it.
  write_text(path, "[1, 2]");
  write_text(temp.path() / "settings.json.bad", "older");
  const auto store = load_settings_from(path, platform_settings_files());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(read_text(temp.path() / "settings.json.bad"), "[1, 2]");
  // The array's elements must not turn up as settings keyed by their index.
  EXPECT_EQ(store->get("0"), std::nullopt);
}

}  // namespace
}  // namespace grazeling::settings
