// The real file operations of this platform, in a scratch folder.
#include <gtest/gtest.h>

#include "core/files.h"
#include "core/testing/file_text.h"
#include "core/testing/temp_folder.h"

namespace grazeling_core::files {
namespace {

using testing::read_text;
using testing::TempFolder;

// A missing folder and a missing file are separate conditions on Windows, with separate error
// codes. Both have to come out as Missing.
TEST(Files, ReadTellsMissingFromUnreadable) {
  TempFolder temp;
  const auto files = platform_files();
  const auto missing = files->read(temp.path() / "no-folder" / "flock.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, FileError::Kind::Missing);
  EXPECT_EQ(files->read(temp.path() / "flock.json").error().kind, FileError::Kind::Missing);

  // A folder where the file should be cannot be read as one.
  std::filesystem::create_directories(temp.path() / "flock.json");
  // Here the path does exist, so the failure must not be reported as Missing, or a caller would
  // take it for a file not yet written.
  const auto folder = files->read(temp.path() / "flock.json");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().kind, FileError::Kind::Other);
  EXPECT_NE(folder.error().message().find("flock.json"), std::string::npos);
  EXPECT_NE(folder.error().message().find("(os error "), std::string::npos);
}

TEST(Files, WritesAreWholeAndFlushed) {
  TempFolder temp;
  const auto files = platform_files();
  // 3 << 20 is 3,145,728 bytes, more than one chunk of the Windows writer, so its loop has to run
  // several times.
  const std::string big(3 << 20, 'x');
  ASSERT_TRUE(files->write_flushed(temp.path() / "f.flock.tmp", big));
  // The second write goes to the same path and is far shorter. If the old content were not cut off
  // first, the read below would find "short" followed by a long run of x.
  ASSERT_TRUE(files->write_flushed(temp.path() / "f.flock.tmp", "short"));
  EXPECT_EQ(read_text(temp.path() / "f.flock.tmp"), "short");
  ASSERT_TRUE(files->move_replacing(temp.path() / "f.flock.tmp", temp.path() / "f.flock"));
  EXPECT_EQ(*files->read(temp.path() / "f.flock"), "short");
  // The source is absent while the target exists, so the move has to fail.
  EXPECT_FALSE(files->move_replacing(temp.path() / "gone", temp.path() / "f.flock"));
}

TEST(Files, RemoveDeletesTheFileAndTellsAMissingOne) {
  TempFolder temp;
  const auto files = platform_files();
  ASSERT_TRUE(files->write_flushed(temp.path() / "a.flock", "x"));
  ASSERT_TRUE(files->remove(temp.path() / "a.flock"));
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "a.flock"));
  // Removing a file twice is an error, but its kind lets a caller treat "already gone" separately
  // from a real failure.
  const auto again = files->remove(temp.path() / "a.flock");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, FileError::Kind::Missing);
}

}  // namespace
}  // namespace grazeling_core::files
