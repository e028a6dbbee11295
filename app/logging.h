#pragma once
// Building the process's log sink from the environment: standard error at the level the
// variable names, else the log file under LOCALAPPDATA at level warn.
#include <filesystem>
#include <memory>
#include <string_view>

#include "app/env.h"
#include "core/log.h"

namespace grazeling::logging {

inline constexpr std::string_view kLogLevelVariable = "GRAZELING_LOG";
inline constexpr std::string_view kLogFolderName = "Grazeling";
inline constexpr std::string_view kLogFileName = "grazeling.log";

// The file system as log set-up needs it.
class LogFiles {
 public:
  virtual ~LogFiles() = default;
  // Creates the folder and any missing parents; true when it exists afterwards.
  virtual bool create_folders(const std::filesystem::path& folder) = 0;
  // Creates the file or truncates it, shared for reading, writing and deletion; nothing on
  // failure.
  virtual std::unique_ptr<grazeling_core::log::LogOutput> create_log_file(
      const std::filesystem::path& file) = 0;
};

// This platform's files.
std::unique_ptr<LogFiles> platform_log_files();

// The folder and any missing parents, through the standard library on every platform; true when
// it exists afterwards.
bool create_folders_with_parents(const std::filesystem::path& folder);

// Never fails: every problem with the file selects standard error at level warn.
std::unique_ptr<grazeling_core::log::LogSink> make_log_sink(
    const env::Environment& environment, LogFiles& files,
    std::unique_ptr<grazeling_core::log::LogOutput> standard_error,
    std::shared_ptr<const grazeling_core::log::MonotonicClock> clock);

// The first thing the program does: builds the sink from the real environment and installs it
// as the process's logger.
void setup_logging();

}  // namespace grazeling::logging
