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
  store->set("paused", true);
  EXPECT_EQ(read_text(path), "{\n  \"paused\": true\n}");
  store->set("quality", "smooth");  // the target exists now: the move must replace it
  EXPECT_EQ(read_text(path), "{\n  \"paused\": true,\n  \"quality\": \"smooth\"\n}");
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "Roaming" / "Grazeling" /
                                       "settings.json.tmp"));

  const auto again = load_settings_from(path, files);
  EXPECT_TRUE(again->paused());
  EXPECT_EQ(again->quality(), Quality::Smooth);
}

TEST(SettingsFiles, AMalformedFileReplacesAnOlderQuarantine) {
  testing_support::TempFolder temp;
  const auto path = temp.path() / "settings.json";
  write_text(path, "[1, 2]");
  write_text(temp.path() / "settings.json.bad", "older");
  const auto store = load_settings_from(path, platform_settings_files());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(read_text(temp.path() / "settings.json.bad"), "[1, 2]");
  EXPECT_EQ(store->get("0"), std::nullopt);
}

TEST(SettingsFiles, ReadTellsMissingFromUnreadable) {
  testing_support::TempFolder temp;
  const auto files = platform_settings_files();
  const auto missing = files->read(temp.path() / "no-folder" / "settings.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, FileError::Kind::Missing);
  EXPECT_EQ(files->read(temp.path() / "settings.json").error().kind, FileError::Kind::Missing);

  // A folder where the file should be cannot be read as one.
  std::filesystem::create_directories(temp.path() / "settings.json");
  const auto folder = files->read(temp.path() / "settings.json");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().kind, FileError::Kind::Other);
  EXPECT_NE(folder.error().message().find("settings.json"), std::string::npos);
  EXPECT_NE(folder.error().message().find("(os error "), std::string::npos);
}

TEST(SettingsFiles, WritesAreWholeAndFlushed) {
  testing_support::TempFolder temp;
  const auto files = platform_settings_files();
  const std::string big(3 << 20, 'x');
  ASSERT_TRUE(files->write_flushed(temp.path() / "f.json.tmp", big));
  ASSERT_TRUE(files->write_flushed(temp.path() / "f.json.tmp", "short"));
  EXPECT_EQ(read_text(temp.path() / "f.json.tmp"), "short");
  ASSERT_TRUE(files->move_replacing(temp.path() / "f.json.tmp", temp.path() / "f.json"));
  EXPECT_EQ(*files->read(temp.path() / "f.json"), "short");
  EXPECT_FALSE(files->move_replacing(temp.path() / "gone", temp.path() / "f.json"));
}

}  // namespace
}  // namespace grazeling::settings
