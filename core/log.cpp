/*
 * Keeps the process's log sink and carries records to it. A record goes to the capture sink when
 * one is set and otherwise to the installed one, which tests level and target, stamps the elapsed
 * time, formats the line and hands it to its output. The installed sink is published through an
 * atomic state, so readers take no lock to find it. For file output a mutex guards the write, the
 * byte count and the failure mark together.
 */
#include "core/log.h"

#include <array>
#include <cstdio>

#include "core/white_space.h"

namespace grazeling_core::log {
namespace {

// Indexed by the LevelFilter value, so the order must follow that enum; the parser casts the index
// it finds straight back to a filter.
constexpr std::array<std::string_view, 6> kLevelNames = {"off",  "error", "warn",
                                                         "info", "debug", "trace"};
// Indexed by Level, which starts at 1; the empty first entry keeps the others aligned.
constexpr std::array<std::string_view, 6> kLevelTexts = {"", "ERROR", "WARN", "INFO", "DEBUG",
                                                         "TRACE"};
constexpr std::string_view kOwnPrefix = "grazeling";

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

class SteadyClock final : public MonotonicClock {
 public:
  std::chrono::nanoseconds now() const override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  }
};

class StderrOutput final : public LogOutput {
 public:
  // One fwrite per line: the C runtime locks the stream for the call, so lines from different
  // threads do not interleave. A failed write (no console in a GUI process) is ignored.
  void write(std::string_view line) override {
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
};

// The process-wide slot: empty, being set, set.
enum SlotState : int { kEmpty = 0, kSetting = 1, kSet = 2 };
// Moves only forward, so a sink once installed stays for the rest of the process.
std::atomic<int> g_slot_state{kEmpty};
LogSink* g_sink = nullptr;  // published by the release store of kSet; never destroyed
// A copy of the installed sink's maximum, letting a call that will be dropped be turned away
// without touching the sink.
std::atomic<std::uint8_t> g_max_level{static_cast<std::uint8_t>(LevelFilter::Off)};
std::atomic<LogSink*> g_capture{nullptr};

// The acquire load of kSet guarantees that g_sink is seen as written. During kSetting the result
// is null, so a record arriving then is dropped.
LogSink* active_sink() {
  if (LogSink* capture = g_capture.load(std::memory_order_acquire)) return capture;
  if (g_slot_state.load(std::memory_order_acquire) == kSet) return g_sink;
  return nullptr;
}

}  // namespace

std::string_view level_text(Level level) { return kLevelTexts[static_cast<std::size_t>(level)]; }

std::optional<LevelFilter> parse_level_filter(std::string_view utf8_text) {
  const std::string_view word = grazeling_core::trim_white_space(utf8_text);
  for (std::size_t i = 0; i < kLevelNames.size(); ++i) {
    if (equals_ignoring_ascii_case(word, kLevelNames[i])) return static_cast<LevelFilter>(i);
  }
  return std::nullopt;
}

bool is_own_target(std::string_view target) { return target.starts_with(kOwnPrefix); }

bool passes_target(Level level, std::string_view target) {
  return level == Level::Error || level == Level::Warn || is_own_target(target);
}

std::string format_line(double elapsed_s, Level level, std::string_view target,
                        std::string_view message) {
  return fmt::format("{:>9.3f} {:<5} {}: {}\n", elapsed_s, level_text(level), target, message);
}

std::shared_ptr<const MonotonicClock> steady_clock() {
  static const auto clock = std::make_shared<const SteadyClock>();
  return clock;
}

double elapsed_seconds(std::chrono::nanoseconds start, std::chrono::nanoseconds now) {
  if (now <= start) return 0.0;
  const std::int64_t ns = (now - start).count();
  constexpr std::int64_t kNsPerS = 1'000'000'000;
  // Whole seconds and the remainder are converted apart, since a count above 2^53 nanoseconds
  // would lose digits if converted at once. 3 s and 5 ns become 3.0 + 0.000000005.
  return static_cast<double>(ns / kNsPerS) + static_cast<double>(ns % kNsPerS) / 1e9;
}

std::unique_ptr<LogOutput> stderr_output() { return std::make_unique<StderrOutput>(); }

// start_ is read through clock_, which works because clock_ is declared before it in the class;
// the clock must not be null.
LogSink::LogSink(LevelFilter max_level, bool to_file, std::unique_ptr<LogOutput> output,
                 std::shared_ptr<const MonotonicClock> clock)
    : max_level_(max_level),
      to_file_(to_file),
      output_(std::move(output)),
      clock_(std::move(clock)),
      start_(clock_->now()) {}

void LogSink::log(Level level, std::string_view target, std::string_view message) {
  // Both tests are made here as well as in the free enabled(), so direct calls to the sink or to
  // write() are filtered too.
  if (!enabled(level) || !passes_target(level, target)) return;
  const std::string line =
      format_line(elapsed_seconds(start_, clock_->now()), level, target, message);
  if (!to_file_) {
    output_->write(line);
    return;
  }
  std::lock_guard lock(mutex_);
  // The comparison is strict: a count exactly at the cap still lets one more line through, which
  // carries it past.
  if (poisoned_ || written_ > kLogFileCapBytes) return;
  // Counted before the attempt, so a line whose write throws is included.
  written_ += line.size();
  try {
    output_->write(line);
  } catch (...) {
    // A writer that failed half-way may have left a partial line: drop the rest of the run's
    // lines rather than append to it.
    poisoned_ = true;
  }
}

void LogSink::flush() {
  if (!to_file_) return;
  // log() holds this mutex for the whole file write, so acquiring it means that write has ended.
  std::lock_guard lock(mutex_);
}

std::uint64_t LogSink::written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

bool install(std::unique_ptr<LogSink> sink) {
  int expected = kEmpty;
  // A null sink is refused before the slot is touched, leaving it free for a later call. The
  // exchange lets a single caller past, so the plain write to g_sink below has no rival.
  if (!sink || !g_slot_state.compare_exchange_strong(expected, kSetting,
                                                     std::memory_order_acquire)) {
    return false;
  }
  g_sink = sink.release();
  // Stored ahead of kSet: a thread may briefly pass the level test and still find no sink, and
  // then its record is dropped.
  g_max_level.store(static_cast<std::uint8_t>(g_sink->max_level()), std::memory_order_relaxed);
  g_slot_state.store(kSet, std::memory_order_release);
  return true;
}

LevelFilter max_level() {
  // The capture's maximum replaces the installed one, so a Trace capture receives records that an
  // Info sink would refuse.
  if (const LogSink* capture = g_capture.load(std::memory_order_acquire)) {
    return capture->max_level();
  }
  return static_cast<LevelFilter>(g_max_level.load(std::memory_order_relaxed));
}

bool enabled(Level level, std::string_view target) {
  return admits(max_level(), level) && passes_target(level, target);
}

void write(Level level, std::string_view target, std::string_view message) {
  if (LogSink* sink = active_sink()) sink->log(level, target, message);
}

void flush() {
  if (LogSink* sink = active_sink()) sink->flush();
}

namespace detail {
// The slot does not own the sink, which must outlive its stay here; null returns logging to the
// installed one.
void set_capture_sink(LogSink* sink) { g_capture.store(sink, std::memory_order_release); }
}  // namespace detail

}  // namespace grazeling_core::log
