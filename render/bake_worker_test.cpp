/*
 * Drives the worker loop with a scripted bake, a hand-moved clock and a sink that records what it
 * is told, so neither a GPU nor real time is involved. The harness supplies the services, counts
 * starts and stores, and moves its clock by a fixed tick at each reading, so durations follow from
 * how often the worker asks. Jobs are queued and the channel closed before the worker runs on the
 * test's own thread, except in the last test, which gives it a thread of its own.
 */
#include "render/bake_worker.h"

#include <gtest/gtest.h>

#include <bit>
#include <thread>
#include <system_error>
#include <vector>

#include "core/log_capture.h"

namespace grazeling_render {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Done {
  std::uint64_t id;
  std::string label;
  std::expected<std::shared_ptr<const BakedPlate>, std::string> result;
};

// Keeps messages and answers in order of arrival. `clock` must point at the harness's clock before
// the worker runs, because progress() dereferences it.
class RecordingSink final : public BakeSink {
 public:
  explicit RecordingSink(std::function<void()> on_progress = {}) : on_progress_(std::move(on_progress)) {}
  void progress() override {
    ++progress_messages;
    // Reads the clock without moving it, so this is the very reading on which the worker decided
    // to send.
    progress_times.push_back(*clock);
    if (on_progress_) on_progress_();
  }
  void done(std::uint64_t id, std::string label,
            std::expected<std::shared_ptr<const BakedPlate>, std::string> result) override {
    answers.push_back({id, std::move(label), std::move(result)});
  }
  int progress_messages = 0;
  std::vector<Clock::time_point> progress_times;
  std::vector<Done> answers;
  const Clock::time_point* clock = nullptr;

 private:
  std::function<void()> on_progress_;
};

// A bake of `steps` steps; `on_step` runs inside each step with its number.
class FakeBake final : public PlateBake {
 public:
  FakeBake(int steps, std::function<std::expected<void, std::string>(int)> on_step)
      : steps_(steps), on_step_(std::move(on_step)) {}
  bool done() const override { return taken_ == steps_; }
  std::expected<void, std::string> step() override {
    // The hook gets 0 for the first step and steps - 1 for the last. A step that fails is not
    // counted as taken.
    if (on_step_) {
      if (auto r = on_step_(taken_); !r) return r;
    }
    ++taken_;
    return {};
  }
  float progress() const override { return static_cast<float>(taken_) / static_cast<float>(steps_); }
  std::uint32_t submissions() const override { return static_cast<std::uint32_t>(taken_); }
  std::uint32_t quota() const override { return 1234; }
  std::expected<BakedPlate, std::string> finish() override { return BakedPlate{}; }

 private:
  int steps_;
  int taken_ = 0;
  std::function<std::expected<void, std::string>(int)> on_step_;
};

// The services capture `this`, so the harness must stay in place until the worker has returned. In
// return, a test may still change a field after services() was called.
struct Harness {
  Clock::time_point clock{};
  Clock::duration tick = 30ms;  // how far each reading of the clock moves it
  int steps = 5;
  std::function<std::expected<void, std::string>(int)> on_step;
  std::optional<std::string> start_failure;
  bool cache_hit = false;
  int stores = 0;
  int starts = 0;

  BakeWorkerServices services() {
    BakeWorkerServices s;
    s.start_bake = [this](const BakeJob&) -> std::expected<std::unique_ptr<PlateBake>, std::string> {
      ++starts;
      if (start_failure) return std::unexpected(*start_failure);
      return std::make_unique<FakeBake>(steps, on_step);
    };
    s.load = [this](const BakeJob&) -> std::optional<BakedPlate> {
      if (!cache_hit) return std::nullopt;
      return BakedPlate{};
    };
    s.store = [this](const BakeJob&, const BakedPlate&) { ++stores; };
    s.now = [this] {
      // Moves first, then returns: with a tick of 30 ms the first reading is 30 ms and the second
      // 60 ms.
      clock += tick;
      return clock;
    };
    return s;
  }
};

// The gpu pointer stays null, which works because neither the worker loop nor the fake services
// look at it.
BakeJob job(std::uint64_t id, bool cancelled = false) {
  BakeJob j;
  j.label = "16x16-golden";
  j.preset = grazeling_core::scene::scene_preset("golden");
  j.cancel = std::make_shared<std::atomic<bool>>(cancelled);
  j.progress = std::make_shared<std::atomic<std::uint32_t>>(kNoBakeProgress);
  j.id = id;
  j.plate_spec = {16, 16, 64, 7};
  return j;
}

void run(Harness& h, RecordingSink& sink, std::vector<BakeJob> jobs) {
  sink.clock = &h.clock;
  BakeJobChannel channel;
  for (BakeJob& j : jobs) ASSERT_TRUE(channel.send(std::move(j)));
  // Closing first lets bake_worker drain the queue and return; with the channel left open this
  // call would wait for more jobs.
  channel.close();
  bake_worker(channel, sink, h.services());
}

TEST(BakeError, DisplaysItsTexts) {
  EXPECT_EQ((BakeError{BakeErrorKind::Cancelled, {}}.message()), "bake cancelled");
  EXPECT_EQ((BakeError{BakeErrorKind::Gpu, "device lost"}.message()),
            "GPU error during the bake: device lost");
}

TEST(BakeWorker, AnswersEveryJobExactlyOnceInOrder) {
  Harness h;
  RecordingSink sink;
  std::vector<BakeJob> jobs;
  jobs.push_back(job(1));
  jobs.push_back(job(2, /*cancelled=*/true));
  jobs.push_back(job(3));
  // Jobs are moved into the channel, but the cell is shared, so this copy of the pointer still
  // shows what the worker wrote.
  const auto progress = jobs[0].progress;
  run(h, sink, std::move(jobs));
  ASSERT_EQ(sink.answers.size(), 3u);
  EXPECT_EQ(sink.answers[0].id, 1u);
  EXPECT_TRUE(sink.answers[0].result.has_value());
  EXPECT_EQ(sink.answers[0].label, "16x16-golden");
  EXPECT_EQ(sink.answers[1].id, 2u);
  EXPECT_EQ(sink.answers[2].id, 3u);
  // Jobs 1 and 3 are baked and stored; job 2 is turned away before it reaches the bake.
  EXPECT_EQ(h.stores, 2);
  EXPECT_EQ(progress->load(), kNoBakeProgress) << "a finished bake leaves no progress to show";
}

TEST(BakeWorker, AStoreThatCannotStartItsWriterStillDeliversEveryPlate) {
  Harness h;
  RecordingSink sink;
  BakeWorkerServices services = h.services();
  services.store = [&h](const BakeJob&, const BakedPlate&) {
    ++h.stores;
    // The error that std::thread's constructor reports when no thread can be started.
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  sink.clock = &h.clock;
  BakeJobChannel channel;
  ASSERT_TRUE(channel.send(job(1)));
  ASSERT_TRUE(channel.send(job(2)));
  channel.close();
  grazeling_core::log::ScopedLogCapture capture;
  bake_worker(channel, sink, services);
  ASSERT_EQ(sink.answers.size(), 2u);
  EXPECT_TRUE(sink.answers[0].result.has_value());
  EXPECT_TRUE(sink.answers[1].result.has_value());
  EXPECT_EQ(h.stores, 2);
  EXPECT_TRUE(capture.contains("bake 16x16: the plate is not stored: "));
}

TEST(BakeWorker, AJobCancelledBeforeItStartsIsAnsweredCancelledQuietly) {
  Harness h;
  RecordingSink sink;
  grazeling_core::log::ScopedLogCapture log;
  BakeJob j = job(7, true);
  // A value other than kNoBakeProgress, so the check below can tell an untouched cell from one
  // that was reset.
  j.progress->store(std::bit_cast<std::uint32_t>(0.25f));
  const auto progress = j.progress;
  run(h, sink, {std::move(j)});
  ASSERT_EQ(sink.answers.size(), 1u);
  ASSERT_FALSE(sink.answers[0].result.has_value());
  EXPECT_EQ(sink.answers[0].result.error(), "cancelled");
  EXPECT_EQ(progress->load(), std::bit_cast<std::uint32_t>(0.25f));
  EXPECT_EQ(sink.progress_messages, 0);
  EXPECT_EQ(h.starts, 0);
  EXPECT_TRUE(log.lines().empty());
}

TEST(BakeWorker, ACancelDuringTheLastStepStillCancelsAndStoresNothing) {
  Harness h;
  BakeJob j = job(4);
  const auto cancel = j.cancel;
  h.on_step = [&](int n) -> std::expected<void, std::string> {
    // With 5 steps the flag goes up inside step number 4, after which the bake counts as done and
    // only the check behind the step can still notice it.
    if (n == h.steps - 1) cancel->store(true);
    return {};
  };
  RecordingSink sink;
  run(h, sink, {std::move(j)});
  ASSERT_EQ(sink.answers.size(), 1u);
  ASSERT_FALSE(sink.answers[0].result.has_value());
  EXPECT_EQ(sink.answers[0].result.error(), "bake cancelled");
  EXPECT_EQ(h.stores, 0);
}

TEST(BakeWorker, ACacheHitSendsNoProgressAndLeavesNoProgressToShow) {
  Harness h;
  h.cache_hit = true;
  RecordingSink sink;
  BakeJob j = job(5);
  const auto progress = j.progress;
  run(h, sink, {std::move(j)});
  ASSERT_EQ(sink.answers.size(), 1u);
  EXPECT_TRUE(sink.answers[0].result.has_value());
  EXPECT_EQ(sink.progress_messages, 0);
  EXPECT_EQ(progress->load(), kNoBakeProgress);
  EXPECT_EQ(h.starts, 0);
  EXPECT_EQ(h.stores, 0);
}

TEST(BakeWorker, ProgressMessagesComeAtMostEveryTenthOfASecond) {
  Harness h;
  h.steps = 40;
  // The interval starts at reading 1 (17 ms) and the first step sees reading 4 (68 ms). The fourth
  // step sees 119 ms, which is 102 ms later, so it sends the first message; from there every sixth
  // step sends one, seven in all.
  h.tick = 17ms;
  BakeJob j = job(6);
  const auto progress = j.progress;
  std::vector<float> seen;
  RecordingSink sink([&] { seen.push_back(std::bit_cast<float>(progress->load())); });
  run(h, sink, {std::move(j)});
  ASSERT_GT(sink.progress_times.size(), 3u);
  for (std::size_t i = 1; i < sink.progress_times.size(); ++i) {
    EXPECT_GT(sink.progress_times[i] - sink.progress_times[i - 1], 100ms);
  }
  // The worker writes the cell before it sends the message, so the hook sees the fraction of the
  // step just taken: 4/40 at first, 40/40 at last.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GT(seen.front(), 0.0f);
  EXPECT_LE(seen.back(), 1.0f);
}

TEST(BakeWorker, GpuFailuresEndTheJobWithTheirText) {
  Harness failing_start;
  failing_start.start_failure = "GPU out of memory";
  RecordingSink first;
  run(failing_start, first, {job(8)});
  ASSERT_EQ(first.answers.size(), 1u);
  EXPECT_EQ(first.answers[0].result.error(), "GPU error during the bake: GPU out of memory");

  Harness failing_step;
  failing_step.on_step = [](int n) -> std::expected<void, std::string> {
    if (n == 2) return std::unexpected(std::string("Error occurred when trying to async map a buffer"));
    return {};
  };
  RecordingSink second;
  // Both jobs fail in their third step; the second answer shows that a failure ends its job and
  // not the worker.
  run(failing_step, second, {job(9), job(10)});
  ASSERT_EQ(second.answers.size(), 2u);
  EXPECT_EQ(second.answers[0].result.error(),
            "GPU error during the bake: Error occurred when trying to async map a buffer");
  EXPECT_EQ(second.answers[1].id, 10u);
  EXPECT_EQ(failing_step.stores, 0);
}

TEST(BakeWorker, LogsTheSetUpAndTheEndOfABake) {
  Harness h;
  RecordingSink sink;
  grazeling_core::log::ScopedLogCapture log;
  run(h, sink, {job(11)});
  // One tick of 30 ms lies between the reading before the start and the one taken for this
  // message.
  EXPECT_TRUE(log.contains("bake 16x16: set up in 0.03s"));
  EXPECT_TRUE(log.contains("bake 16x16, 64 passes: "));
  EXPECT_TRUE(log.contains("5 submissions, 1234 blades per submission at the end"));
}

TEST(BakeWorker, EndsWhenItsChannelIsClosedAndEmpty) {
  Harness h;
  RecordingSink sink;
  sink.clock = &h.clock;
  BakeJobChannel channel;
  const BakeWorkerServices services = h.services();
  // The channel is still open when this worker starts, so it may have to wait for its job, and
  // close() has to let the queued job through.
  std::thread worker([&] { bake_worker(channel, sink, services); });
  ASSERT_TRUE(channel.send(job(12)));
  channel.close();
  // The sink has no lock, so its answers are read only after the worker has ended.
  worker.join();
  ASSERT_EQ(sink.answers.size(), 1u);
  EXPECT_FALSE(channel.send(job(13))) << "a closed channel takes no more jobs";
}

}  // namespace
}  // namespace grazeling_render
