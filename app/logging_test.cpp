/*
 * Checks the choice of log destination and level without touching a disk. In-memory outputs stand
 * in for standard error and the log file, and a fake LogFiles records the paths asked for and
 * fails on demand. Each test sets variables and failure flags on a fixture, builds the sink
 * through the real make_log_sink, then looks at the sink or at what the fakes recorded.
 */
#include "app/logging.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/testing/fake_environment.h"

namespace grazeling::logging {
namespace {

namespace log = grazeling_core::log;

// Appends each written line to a vector it only refers to, so the lines can still be read although
// the sink owns this output. The vector must outlive the sink.
class LinesOutput final : public log::LogOutput {
 public:
  explicit LinesOutput(std::vector<std::string>& lines) : lines_(lines) {}
  void write(std::string_view line) override { lines_.emplace_back(line); }

 private:
  std::vector<std::string>& lines_;
};

class FakeLogFiles final : public LogFiles {
 public:
  bool folder_fails = false;
  bool file_fails = false;
  std::vector<std::filesystem::path> folders;
  std::vector<std::filesystem::path> files;
  std::vector<std::string> file_lines;

  bool create_folders(const std::filesystem::path& folder) override {
    // Recorded before the outcome is decided, so a failed attempt leaves its path behind as well.
    folders.push_back(folder);
    return !folder_fails;
  }
  std::unique_ptr<log::LogOutput> create_log_file(const std::filesystem::path& file) override {
    files.push_back(file);
    if (file_fails) return nullptr;
    return std::make_unique<LinesOutput>(file_lines);
  }
};

// Owns everything the built sink writes into, so a sink must not outlive its fixture. The flags
// and variables have to be set before build, which reads them at once.
struct SetupFixture {
  env::FakeEnvironment environment;
  FakeLogFiles files;
  std::vector<std::string> stderr_lines;

  std::unique_ptr<log::LogSink> build() {
    return make_log_sink(environment, files, std::make_unique<LinesOutput>(stderr_lines),
                         log::steady_clock());
  }
};

TEST(LogSetup, ChoosesDestinationAndLevel) {
  struct Case {
    const char* name;
    std::optional<std::string> level_var;
    // Makes level_var be stored as a value that cannot be read as text. The row using it holds
    // "trace", which would select standard error if it were parsed, so ending up at the file shows
    // that it was not.
    bool undecodable_level_var;
    std::optional<std::string> local_app_data;
    bool folder_fails;
    bool file_fails;
    bool want_file;
    log::LevelFilter want_level;
  };
  const Case cases[] = {
      {"a level word with spaces selects standard error", " Info ", false, "C:/Users/a/Local",
       false, false, false, log::LevelFilter::Info},
      {"off selects standard error and logs nothing", "off", false, "C:/L", false, false, false,
       log::LevelFilter::Off},
      {"a word that is no level uses the file at warn", "verbose", false, "C:/L", false, false,
       true, log::LevelFilter::Warn},
      {"unset uses the file at warn", std::nullopt, false, "C:/L", false, false, true,
       log::LevelFilter::Warn},
      {"a value that is no Unicode counts as unset", "trace", true, "C:/L", false, false, true,
       log::LevelFilter::Warn},
      {"no LOCALAPPDATA: standard error at warn", std::nullopt, false, std::nullopt, false, false,
       false, log::LevelFilter::Warn},
      {"a folder that cannot be made: standard error at warn", std::nullopt, false, "C:/L", true,
       false, false, log::LevelFilter::Warn},
      {"a file that cannot be made: standard error at warn", std::nullopt, false, "C:/L", false,
       true, false, log::LevelFilter::Warn},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each row keeps variables and recorded lines from leaking into the next.
    SetupFixture s;
    if (c.level_var) {
      if (c.undecodable_level_var) {
        s.environment.set_undecodable(std::string(kLogLevelVariable), *c.level_var);
      } else {
        s.environment.set(std::string(kLogLevelVariable), *c.level_var);
      }
    }
    if (c.local_app_data) s.environment.set("LOCALAPPDATA", *c.local_app_data);
    s.files.folder_fails = c.folder_fails;
    s.files.file_fails = c.file_fails;
    const auto sink = s.build();
    EXPECT_EQ(sink->to_file(), c.want_file) << c.name;
    EXPECT_EQ(sink->max_level(), c.want_level) << c.name;
    sink->log(log::Level::Error, "grazeling", "x");
    // Off must drop even an Error line, so that row expects both vectors to stay empty; every
    // other row expects one line in exactly one of them.
    const bool logs = c.want_level != log::LevelFilter::Off;
    EXPECT_EQ(s.files.file_lines.size(), c.want_file && logs ? 1u : 0u) << c.name;
    EXPECT_EQ(s.stderr_lines.size(), !c.want_file && logs ? 1u : 0u) << c.name;
  }
}

// LOCALAPPDATA is set too, so the file would be reachable; the empty records show that the level
// word is decided first.
TEST(LogSetup, AValidLevelTouchesNoFile) {
  SetupFixture s;
  s.environment.set("GRAZELING_LOG", "debug").set("LOCALAPPDATA", "C:/L");
  // The sink is dropped at once, as the paths were already recorded while it was built.
  s.build();
  EXPECT_TRUE(s.files.folders.empty());
  EXPECT_TRUE(s.files.files.empty());
}

TEST(LogSetup, TheFileIsGrazelingLogInTheGrazelingFolder) {
  SetupFixture s;
  s.environment.set("LOCALAPPDATA", "/home/a/AppData/Local");
  s.build();
  ASSERT_EQ(s.files.folders.size(), 1u);
  EXPECT_EQ(s.files.folders[0], std::filesystem::path("/home/a/AppData/Local") / "Grazeling");
  ASSERT_EQ(s.files.files.size(), 1u);
  EXPECT_EQ(s.files.files[0],
            std::filesystem::path("/home/a/AppData/Local") / "Grazeling" / "grazeling.log");
}

}  // namespace
}  // namespace grazeling::logging
