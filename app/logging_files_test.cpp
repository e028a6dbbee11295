/*
 * Runs the log set-up against real files in a temporary folder, building a sink twice on the same
 * path to show that the second run starts from an empty file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/logging.h"
#include "app/testing/fake_environment.h"
#include "app/testing/file_text.h"
#include "app/testing/temp_folder.h"

namespace grazeling::logging {
namespace {

namespace log = grazeling_core::log;

using testing_support::read_text;

TEST(LogFiles, RecreatesTheFileUnderNewFolders) {
  testing_support::TempFolder temp;
  const auto local = temp.path() / "deep" / "Local";
  env::FakeEnvironment environment;
  environment.set("LOCALAPPDATA", local.string());
  const auto files = platform_log_files();
  {
    // The inner scope destroys the first sink before the file is padded and opened again.
    auto sink = make_log_sink(environment, *files, log::stderr_output(), log::steady_clock());
    ASSERT_TRUE(sink->to_file());
    sink->log(log::Level::Warn, "grazeling::settings", "first run");
  }
  const auto file = local / "Grazeling" / "grazeling.log";
  // Appends 300 KiB, so a file that was kept or only partly overwritten would fail the size check
  // below.
  std::ofstream(file, std::ios::binary | std::ios::app) << std::string(300 * 1024, 'o');
  ASSERT_GT(std::filesystem::file_size(file), 300u * 1024);

  auto sink = make_log_sink(environment, *files, log::stderr_output(), log::steady_clock());
  ASSERT_TRUE(sink->to_file());
  EXPECT_EQ(std::filesystem::file_size(file), 0u);
  sink->log(log::Level::Error, "wgpu_core", "second run");
  const std::string text = read_text(file);
  // Compares just the end, because the line starts with text that this test does not fix.
  EXPECT_TRUE(text.ends_with(" ERROR wgpu_core: second run\n")) << text;
  EXPECT_EQ(text.find("first run"), std::string::npos);
}

}  // namespace
}  // namespace grazeling::logging
