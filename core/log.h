#pragma once
// The process-wide logger. Every module logs through the free functions below with a target
// (its module path, e.g. "grazeling::win::host::controller") and a level. Until a sink is
// installed (the program does it first thing in main) every call is a cheap no-op, so code under
// unit test may log freely.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace grazeling_core::log {

// The values are the ones a maximum is compared against: a record passes when its value is at
// most the sink's maximum.
enum class Level : std::uint8_t { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// A sink's maximum: a level, or Off (0), which admits nothing.
enum class LevelFilter : std::uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

constexpr bool admits(LevelFilter max_level, Level level) {
  return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(max_level);
}

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_text(Level level);

// The value of the log-level environment variable: "off", "error", "warn", "info", "debug" or
// "trace" in any letter case, surrounded by any Unicode white space. Anything else is nothing.
std::optional<LevelFilter> parse_level_filter(std::string_view utf8_text);

// Targets of the program's own modules all begin with these nine letters (grazeling,
// grazeling_core, grazeling_net, grazeling_render).
bool is_own_target(std::string_view target);

// Errors and warnings pass from every target; lower levels only from the program's own.
bool passes_target(Level level, std::string_view target);

// One line: elapsed seconds right-aligned in 9 columns with 3 decimals, the level text padded
// to 5, the target, ": ", the message and a line feed.
std::string format_line(double elapsed_s, Level level, std::string_view target,
                        std::string_view message);

// A monotonic clock read as a duration since a fixed, arbitrary origin.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual std::chrono::nanoseconds now() const = 0;
};

// The process's steady clock.
std::shared_ptr<const MonotonicClock> steady_clock();

// Seconds from start to now; zero when the clock reads earlier than start.
double elapsed_seconds(std::chrono::nanoseconds start, std::chrono::nanoseconds now);

// Where whole lines go. Failures are the output's to ignore; it never buffers.
class LogOutput {
 public:
  virtual ~LogOutput() = default;
  virtual void write(std::string_view line) = 0;
};

std::unique_ptr<LogOutput> stderr_output();

// A log file stops growing once this many bytes have been handed to it (plus at most one line).
inline constexpr std::uint64_t kLogFileCapBytes = 0x3ffff;

class LogSink {
 public:
  // to_file: the output is the log file, so writes are counted against the cap under the
  // sink's mutex; otherwise the output (standard error) serialises itself.
  LogSink(LevelFilter max_level, bool to_file, std::unique_ptr<LogOutput> output,
          std::shared_ptr<const MonotonicClock> clock);

  LevelFilter max_level() const { return max_level_; }
  bool to_file() const { return to_file_; }
  bool enabled(Level level) const { return admits(max_level_, level); }
  void log(Level level, std::string_view target, std::string_view message);
  // Lines are never buffered here: this only waits for a write in progress.
  void flush();
  std::uint64_t written() const;

 private:
  LevelFilter max_level_;
  bool to_file_;
  std::unique_ptr<LogOutput> output_;
  std::shared_ptr<const MonotonicClock> clock_;
  std::chrono::nanoseconds start_;
  mutable std::mutex mutex_;
  std::uint64_t written_ = 0;  // guarded by mutex_
  bool poisoned_ = false;      // guarded by mutex_: a write failed by throwing
};

// Fills the process-wide slot once. Returns false (and drops the sink) when it is already set.
bool install(std::unique_ptr<LogSink> sink);

// The maximum that call sites test first: Off until a sink is installed.
LevelFilter max_level();

bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string_view message);
void flush();

template <typename... Args>
void emit(Level level, std::string_view target, fmt::format_string<Args...> format,
          Args&&... args) {
  if (!enabled(level, target)) return;
  write(level, target, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  emit(Level::Error, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  emit(Level::Warn, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  emit(Level::Info, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  emit(Level::Debug, target, format, std::forward<Args>(args)...);
}
template <typename... Args>
void trace(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  emit(Level::Trace, target, format, std::forward<Args>(args)...);
}

namespace detail {
// The sink that a ScopedLogCapture (core/log_capture.h) puts in front of the installed one.
void set_capture_sink(LogSink* sink);
}  // namespace detail

}  // namespace grazeling_core::log
