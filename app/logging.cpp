/*
 * Sends the log to one of two places. A level word that parses settles on standard error before
 * the file system is touched; otherwise each step towards the log file can still fall back to
 * standard error at warn.
 */
#include "app/logging.h"

#include <system_error>

namespace grazeling::logging {

namespace log = grazeling_core::log;

std::unique_ptr<log::LogSink> make_log_sink(const env::Environment& environment, LogFiles& files,
                                            std::unique_ptr<log::LogOutput> standard_error,
                                            std::shared_ptr<const log::MonotonicClock> clock) {
  // Moves standard_error out of the enclosing parameter, so it can build just one sink; every call
  // therefore sits in a return statement.
  const auto to_stderr = [&](log::LevelFilter level) {
    return std::make_unique<log::LogSink>(level, false, std::move(standard_error), clock);
  };
  if (const auto text = environment.text(kLogLevelVariable)) {
    if (const auto level = log::parse_level_filter(*text)) return to_stderr(*level);
  }
  const auto local_app_data = environment.path("LOCALAPPDATA");
  if (!local_app_data) return to_stderr(log::LevelFilter::Warn);
  const std::filesystem::path folder = *local_app_data / kLogFolderName;
  if (!files.create_folders(folder)) return to_stderr(log::LevelFilter::Warn);
  auto file = files.create_log_file(folder / kLogFileName);
  if (!file) return to_stderr(log::LevelFilter::Warn);
  return std::make_unique<log::LogSink>(log::LevelFilter::Warn, true, std::move(file), clock);
}

bool create_folders_with_parents(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Judged by ec, since create_directories itself returns false for a folder that already exists,
  // which counts as success here.
  return !ec;
}

void setup_logging() {
  const auto files = platform_log_files();
  log::install(make_log_sink(env::system_environment(), *files, log::stderr_output(),
                             log::steady_clock()));
}

}  // namespace grazeling::logging
