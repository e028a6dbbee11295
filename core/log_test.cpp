/*
 * Tests the logger from its pure helpers up to the process-wide functions. The sink tests build
 * their own LogSink over a settable clock and an output that records lines in a vector, so they
 * leave the global slot alone. The facade tests then go through the free functions, first with a
 * scoped capture and finally with a real installation, which cannot be undone.
 */
#include "core/log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "core/log_capture.h"

namespace grazeling_core::log {
namespace {

using namespace std::chrono_literals;

class FakeClock final : public MonotonicClock {
 public:
  std::chrono::nanoseconds now() const override { return now_; }
  void set(std::chrono::nanoseconds t) { now_ = t; }

 private:
  // Starting away from zero shows that a sink reports time since its construction and not the raw
  // clock reading.
  std::chrono::nanoseconds now_{5s};
};

class RecordingOutput final : public LogOutput {
 public:
  explicit RecordingOutput(std::vector<std::string>& lines) : lines_(lines) {}
  void write(std::string_view line) override { lines_.emplace_back(line); }

 private:
  // Refers to the caller's vector, so the lines stay readable after the output has been moved into
  // a sink.
  std::vector<std::string>& lines_;
};

// Member order matters: the sink's output refers to lines and its constructor reads the clock, so
// both are declared, and therefore built, before it.
struct SinkFixture {
  explicit SinkFixture(LevelFilter max, bool to_file = true)
      : clock(std::make_shared<FakeClock>()),
        sink(max, to_file, std::make_unique<RecordingOutput>(lines), clock) {}
  std::vector<std::string> lines;
  std::shared_ptr<FakeClock> clock;
  LogSink sink;
};

TEST(LogLevel, ParsesTheVariable) {
  struct Case {
    const char* name;
    std::string_view text;
    std::optional<LevelFilter> want;
  };
  // The no-break and ideographic spaces take several bytes each, so trimming has to work on
  // characters. The word must then match in full: "warning" has seven letters against four in
  // "warn", and the full-width word takes twelve bytes, so neither equals a level name.
  const Case cases[] = {
      {"a level word in mixed case with spaces around", " Info ", LevelFilter::Info},
      {"tabs and line ends are white space", "\tTRACE\r\n", LevelFilter::Trace},
      {"off is a level", "off", LevelFilter::Off},
      {"each word maps to its value", "error", LevelFilter::Error},
      {"warn", "wArN", LevelFilter::Warn},
      {"debug", "DEBUG", LevelFilter::Debug},
      {"no-break and ideographic spaces are trimmed", "\u00a0debug\u3000", LevelFilter::Debug},
      {"a word that is no level", "warning", std::nullopt},
      {"the empty text", "", std::nullopt},
      {"only white space", "  \t", std::nullopt},
      {"white space inside the word", "in fo", std::nullopt},
      {"a number is no level", "2", std::nullopt},
      {"full-width letters do not fold to ASCII", "\uff49\uff4e\uff46\uff4f", std::nullopt},
      {"a stray continuation byte stops trimming", "\x80info", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_level_filter(c.text), c.want) << c.name;
  }
}

TEST(LogLevel, TextsInLines) {
  EXPECT_EQ(level_text(Level::Error), "ERROR");
  EXPECT_EQ(level_text(Level::Warn), "WARN");
  EXPECT_EQ(level_text(Level::Info), "INFO");
  EXPECT_EQ(level_text(Level::Debug), "DEBUG");
  EXPECT_EQ(level_text(Level::Trace), "TRACE");
}

TEST(LogSink, AdmitsByLevelAndTarget) {
  struct Case {
    const char* name;
    LevelFilter max;
    Level level;
    std::string_view target;
    bool written;
  };
  // A record needs both tests to succeed. "grazelin" at Debug passes the level test and fails the
  // target test, while an own target at Off passes the target test and fails the level test.
  const Case cases[] = {
      {"warn admits a platform library's error", LevelFilter::Warn, Level::Error, "wgpu_core",
       true},
      {"warn admits a platform library's warning", LevelFilter::Warn, Level::Warn, "naga", true},
      {"warn drops the host's info", LevelFilter::Warn, Level::Info,
       "grazeling::win::host::controller", false},
      {"info admits the host's info", LevelFilter::Info, Level::Info,
       "grazeling::win::host::controller", true},
      {"info drops a platform library's info", LevelFilter::Info, Level::Info, "wgpu_core",
       false},
      {"trace drops a platform library's trace", LevelFilter::Trace, Level::Trace, "hyper",
       false},
      {"the nine letters alone are an own target", LevelFilter::Debug, Level::Debug, "grazeling",
       true},
      {"eight letters are not", LevelFilter::Debug, Level::Debug, "grazelin", false},
      {"the core library is own", LevelFilter::Trace, Level::Trace, "grazeling_core::terrain",
       true},
      {"the net library is own", LevelFilter::Info, Level::Info, "grazeling_net::live", true},
      {"the renderer is own", LevelFilter::Info, Level::Info, "grazeling_render::baker", true},
      {"the prefix must lead", LevelFilter::Info, Level::Info, "x::grazeling", false},
      {"off admits no error", LevelFilter::Off, Level::Error, "grazeling", false},
      {"error drops warnings", LevelFilter::Error, Level::Warn, "grazeling", false},
      {"debug drops trace", LevelFilter::Debug, Level::Trace, "grazeling", false},
  };
  for (const Case& c : cases) {
    // A new sink for each case keeps the line count at 0 or 1.
    SinkFixture f(c.max);
    f.sink.log(c.level, c.target, "m");
    EXPECT_EQ(f.lines.size(), c.written ? 1u : 0u) << c.name;
    // The sink's enabled() looks at the level alone, so for "wgpu_core" at Info it is true
    // although the line is dropped.
    EXPECT_EQ(f.sink.enabled(c.level), admits(c.max, c.level)) << c.name;
  }
}

TEST(LogLine, Format) {
  EXPECT_EQ(format_line(2.057, Level::Warn, "grazeling::win::host::desktop", "no WorkerW"),
            "    2.057 WARN  grazeling::win::host::desktop: no WorkerW\n");
  EXPECT_EQ(format_line(0.5, Level::Error, "t", "m"), "    0.500 ERROR t: m\n");
  // 12345.6789 rounds to 12345.679, which fills the nine columns exactly and leaves no padding.
  EXPECT_EQ(format_line(12345.6789, Level::Trace, "t", ""), "12345.679 TRACE t: \n");
  // A run longer than the field widens it rather than cutting digits.
  EXPECT_EQ(format_line(1234567.0, Level::Info, "t", "m"), "1234567.000 INFO  t: m\n");
}

TEST(LogLine, ElapsedSinceTheSinkWasBuilt) {
  SinkFixture f(LevelFilter::Trace);  // built at 5 s
  // The clock now reads 6.50025 s; less the 5 s start that is 1.50025 s, printed as 1.500.
  f.clock->set(5s + 1500ms + 250us);
  f.sink.log(Level::Info, "grazeling", "a");
  f.clock->set(4s);  // a clock that reads earlier than the start counts as zero
  f.sink.log(Level::Info, "grazeling", "b");
  ASSERT_EQ(f.lines.size(), 2u);
  EXPECT_EQ(f.lines[0], "    1.500 INFO  grazeling: a\n");
  EXPECT_EQ(f.lines[1], "    0.000 INFO  grazeling: b\n");
  // Checks the unrounded value, because three decimals in a line would hide the 5 ns.
  EXPECT_DOUBLE_EQ(elapsed_seconds(0ns, 3s + 5ns), 3.000000005);
}

// "    5.000 ERROR grazeling: " plus the message plus the line feed.
constexpr std::size_t kLineOverhead = 28;

TEST(LogSink, FileStopsAfterTheCap) {
  SinkFixture f(LevelFilter::Warn);
  // The message is shorter than the cap by the 28 bytes that surround it, so the finished line
  // brings the count exactly to the cap.
  const std::string fill(kLogFileCapBytes - kLineOverhead, 'x');
  f.sink.log(Level::Error, "grazeling", fill);
  EXPECT_EQ(f.sink.written(), kLogFileCapBytes);
  f.sink.log(Level::Error, "grazeling", "still written: the count was at the cap");
  EXPECT_EQ(f.lines.size(), 2u);
  EXPECT_GT(f.sink.written(), kLogFileCapBytes);
  // The count is now past the cap, so errors and warnings alike are refused and the vector stays
  // at two lines.
  f.sink.log(Level::Error, "grazeling", "dropped");
  f.sink.log(Level::Warn, "grazeling", "dropped");
  EXPECT_EQ(f.lines.size(), 2u);
}

TEST(LogSink, OneByteOverTheCapDropsTheNextLine) {
  SinkFixture f(LevelFilter::Warn);
  // One byte longer than the filler in the test above: the count ends at the cap plus one, and the
  // very next line is refused.
  f.sink.log(Level::Error, "grazeling", std::string(kLogFileCapBytes + 1 - kLineOverhead, 'x'));
  f.sink.log(Level::Error, "grazeling", "dropped");
  EXPECT_EQ(f.lines.size(), 1u);
}

TEST(LogSink, StandardErrorHasNoCap) {
  SinkFixture f(LevelFilter::Warn, /*to_file=*/false);
  // The message alone exceeds the cap, yet the next line is still written and the count stays 0,
  // since bytes are counted only for file output.
  f.sink.log(Level::Error, "grazeling", std::string(kLogFileCapBytes + 1, 'x'));
  f.sink.log(Level::Error, "grazeling", "after");
  EXPECT_EQ(f.lines.size(), 2u);
  EXPECT_EQ(f.sink.written(), 0u);
}

class ThrowingOutput final : public LogOutput {
 public:
  explicit ThrowingOutput(int& calls) : calls_(calls) {}
  void write(std::string_view) override {
    // Counts the attempt before throwing, so a failed write is visible to the test.
    ++calls_;
    throw std::runtime_error("disk gone");
  }

 private:
  int& calls_;
};

TEST(LogSink, AWriterThatFailedInTheLockDropsLaterLines) {
  int calls = 0;
  LogSink sink(LevelFilter::Warn, true, std::make_unique<ThrowingOutput>(calls),
               std::make_shared<FakeClock>());
  // The exception is caught inside log() and marks the sink as failed; if it escaped, the test
  // would end here.
  sink.log(Level::Error, "grazeling", "first");
  sink.log(Level::Error, "grazeling", "second");
  // The second line was turned away before it reached the output, so the single call is the first
  // one.
  EXPECT_EQ(calls, 1);
}

// Holds a pointer to a counter, so that formatting a const argument can still leave a trace the
// test can read.
struct Counted {
  int* formatted;
};

}  // namespace
}  // namespace grazeling_core::log

// The specialization belongs to fmt's namespace, so the enclosing namespaces are closed above and
// reopened below. It must come before the first call that formats a Counted. Parsing of the format
// spec is inherited from the string_view formatter.
template <>
struct fmt::formatter<grazeling_core::log::Counted> : fmt::formatter<std::string_view> {
  auto format(const grazeling_core::log::Counted& c, fmt::format_context& ctx) const {
    ++*c.formatted;
    return fmt::formatter<std::string_view>::format("counted", ctx);
  }
};

namespace grazeling_core::log {
namespace {

TEST(LogFacade, FormatsOnlyWhatPasses) {
  ScopedLogCapture capture(LevelFilter::Warn);
  int formatted = 0;
  // These three fail at the Warn maximum, so emit() returns before fmt::format runs and the
  // counter stays at 0.
  info("grazeling::settings", "{}", Counted{&formatted});
  debug("grazeling::settings", "{}", Counted{&formatted});
  info("wgpu_core", "{}", Counted{&formatted});
  EXPECT_EQ(formatted, 0);
  warn("grazeling::settings", "a {} b {}", Counted{&formatted}, 7);
  error("wgpu_core", "{}", Counted{&formatted});
  // The two records that pass hold one Counted each, and each is formatted once: the sink receives
  // finished text.
  EXPECT_EQ(formatted, 2);
  ASSERT_EQ(capture.lines().size(), 2u);
  EXPECT_EQ(capture.lines()[0], "    0.000 WARN  grazeling::settings: a counted b 7\n");
  EXPECT_TRUE(capture.contains("ERROR wgpu_core: counted"));
}

TEST(LogFacade, HarmlessUntilInstalledThenInstalledOnce) {
  // Nothing else in these tests fills the process-wide slot.
  EXPECT_EQ(max_level(), LevelFilter::Off);
  EXPECT_FALSE(enabled(Level::Error, "grazeling"));
  // With the maximum at Off this returns before formatting, and flush() finds no sink to act on.
  error("grazeling", "goes nowhere");
  flush();

  std::vector<std::string> first;
  std::vector<std::string> second;
  EXPECT_TRUE(install(std::make_unique<LogSink>(
      LevelFilter::Info, true, std::make_unique<RecordingOutput>(first), steady_clock())));
  // The slot is taken, so the Trace sink is refused and the maximum stays at Info, as the next
  // check shows.
  EXPECT_FALSE(install(std::make_unique<LogSink>(
      LevelFilter::Trace, true, std::make_unique<RecordingOutput>(second), steady_clock())));
  EXPECT_EQ(max_level(), LevelFilter::Info);
  EXPECT_TRUE(enabled(Level::Info, "grazeling_net::live"));
  EXPECT_FALSE(enabled(Level::Debug, "grazeling_net::live"));
  EXPECT_FALSE(enabled(Level::Info, "rustls"));
  info("grazeling_net::live", "ready {}", 1);
  trace("grazeling_net::live", "dropped");
  flush();
  ASSERT_EQ(first.size(), 1u);
  // The real steady clock makes the elapsed time vary, so only the end of the line is compared.
  EXPECT_TRUE(first[0].ends_with(" INFO  grazeling_net::live: ready 1\n")) << first[0];
  EXPECT_TRUE(second.empty());

  {
    // The default maximum is Trace, so a record that the installed Info sink would refuse is
    // accepted while the capture lives.
    ScopedLogCapture capture;
    trace("grazeling", "to the capture");
    EXPECT_EQ(capture.lines().size(), 1u);
  }
  // Leaving the block removed the capture: the installed maximum applies again, and the captured
  // line did not reach the installed sink as well.
  EXPECT_EQ(max_level(), LevelFilter::Info);
  EXPECT_EQ(first.size(), 1u);
}

}  // namespace
}  // namespace grazeling_core::log
