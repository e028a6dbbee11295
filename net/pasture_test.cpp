/*
 * Drives the flock store tick by tick with a made-up clock and checks what it publishes, what it
 * writes and when it wakes. The fixture collects published payloads in sent, counts change
 * callbacks in changes and counts wakes in a WakeCounter. Tests use a real temporary folder, or
 * swap in FakeFiles before opening when they need to count or fail single file steps. Only the
 * merge timer runs in real time, so its test measures with the steady clock.
 */
#include "net/pasture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/log_capture.h"
#include "core/simulation/flock_record.h"
#include "core/simulation/pulse.h"
#include "core/testing/fake_files.h"
#include "core/testing/file_text.h"
#include "core/testing/temp_folder.h"

namespace grazeling_net::pasture {
namespace {

namespace sim = grazeling_core::simulation;
using grazeling_core::testing::FakeFiles;
using grazeling_core::testing::read_text;
using grazeling_core::testing::TempFolder;
using grazeling_core::testing::write_text;

constexpr std::string_view kRoom = "5d1c0bd83d6ab9fc0a3b1b2f3e50a56e9c2f0e5a1c3b7d9e2f4a6c8e0b1d3f5a";
// Passed as the owner's clock, so intervals of a day can be tested without waiting.
constexpr double kNow = 1767139200.0;

struct Sent {
  std::vector<std::uint8_t> payload;
  std::optional<live::Keep> keep;
};

// Counts wakes and lets a test wait for them.
struct WakeCounter {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
  // The waker runs on the timer's detached thread and points back here, so the counter has to
  // outlive any timer still sleeping.
  Waker waker() {
    return [this] {
      std::lock_guard lock(mutex);
      ++count;
      changed.notify_all();
    };
  }
  // Returns the count once n is reached or the limit has passed. With a limit of 0 it simply reads
  // the current count.
  int wait_for(int n, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, limit, [&] { return count >= n; });
    return count;
  }
};

class FlockStoreTest : public ::testing::Test {
 protected:
  // The subfolder is not created here, so the first save has to make it.
  FlockStoreTest() { store.pastures_folder = temp.path() / "pastures"; }

  std::filesystem::path file() const { return flock_file_path(temp.path() / "pastures", kRoom); }
  void open() { open_flock(store, kRoom, [this] { ++changes; }); }
  // Being disconnected also means no link here. A test that wants a link missing while connected
  // calls save_flock itself.
  void tick(double now, bool connected = true, bool others = false) {
    save_flock(store, connected ? &publish : nullptr, connected, others, now, wakes.waker());
  }
  std::vector<Sent> kept(std::string_view key) const {
    std::vector<Sent> out;
    for (const auto& s : sent) {
      if (s.keep && s.keep->key == key) out.push_back(s);
    }
    return out;
  }
  // Counts the payloads passed on once, such as pulse frames, as opposed to the kept flock record.
  std::size_t unkept() const {
    std::size_t n = 0;
    for (const auto& s : sent) n += !s.keep;
    return n;
  }
  void place_one() {
    std::lock_guard lock(store.flock->mutex);
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(sim::place_sheep(*store.flock, 1.0f, -20.0f));
  }

  TempFolder temp;
  FlockStore store;
  std::vector<Sent> sent;
  Publish publish = [this](std::vector<std::uint8_t> payload, std::optional<live::Keep> keep) {
    sent.push_back({std::move(payload), std::move(keep)});
  };
  WakeCounter wakes;
  int changes = 0;
};

TEST_F(FlockStoreTest, MissingAndGarbageFilesOpenEmptyAndStayUntilTheFirstChange) {
  open();
  EXPECT_TRUE(store.flock->record.entries.empty());
  // Revision and saved_changes are both 0, so there is nothing to write.
  tick(kNow, false);
  EXPECT_FALSE(std::filesystem::exists(file()));

  std::filesystem::create_directories(file().parent_path());
  write_text(file(), "FL\x01 not a record");
  open();
  EXPECT_TRUE(store.flock->record.entries.empty());
  tick(kNow, false);
  EXPECT_EQ(read_text(file()), "FL\x01 not a record");

  place_one();
  // Exactly one: neither the two opens nor the ticks before the placement reported a change.
  EXPECT_EQ(changes, 1);
  tick(kNow, false);
  const auto saved = sim::read_flock_record(std::string_view(read_text(file())));
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, store.flock->record);
  EXPECT_FALSE(std::filesystem::exists(flock_temp_path(file())));
  EXPECT_EQ(flock_temp_path(file()).filename(), std::string(kRoom) + ".tmp");

  // Reopening reads back what was saved.
  const auto before = store.flock->record;
  open();
  EXPECT_EQ(store.flock->record, before);
}

TEST_F(FlockStoreTest, WithoutAPasturesFolderNothingTouchesTheDisk) {
  auto fake = std::make_shared<FakeFiles>();
  // Replaced before open, because opening already reads through it.
  store.files = fake;
  store.pastures_folder.reset();
  open();
  place_one();
  tick(kNow);
  // Nothing was written, yet the change must count as saved.
  EXPECT_EQ(store.saved_changes, store.flock->revision);
  close_flock(store);
  // The log is also read after the close, so that one must not try to delete anything either.
  EXPECT_TRUE(fake->log.empty());
  EXPECT_FALSE(store.flock);
}

TEST_F(FlockStoreTest, TheFirstConnectedTickPublishesAndTheNextWaitsADay) {
  open();
  tick(kNow);
  ASSERT_EQ(kept("flock1").size(), 1u);
  EXPECT_EQ(kept("flock1")[0].keep->seconds, 2592000u);
  EXPECT_EQ(sim::read_flock_record(std::span(kept("flock1")[0].payload)),
            store.flock->record);
  EXPECT_TRUE(store.flock->live);
  EXPECT_EQ(store.flock->live_count, 1u);

  tick(kNow + 1);
  // Exactly 86400 s after the last send is not yet enough, since the comparison is strict. Half a
  // second more is.
  tick(kNow + 86400);
  EXPECT_EQ(kept("flock1").size(), 1u);
  tick(kNow + 86400.5);
  EXPECT_EQ(kept("flock1").size(), 2u);
}

TEST_F(FlockStoreTest, LinkUpSetsTheStoresSceneOnAFlockWithoutOne) {
  store.scene = 2;
  open();
  tick(kNow);
  EXPECT_EQ(store.flock->record.mode, 2);
  EXPECT_NE(store.flock->record.mode_stamp, 0u);
  // Setting the scene counts as a change, so this same tick also writes the file that is read back
  // below.
  EXPECT_EQ(store.flock->revision, 1u);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(sim::read_flock_record(std::string_view(read_text(file()))), store.flock->record);

  close_flock(store);  // the saved scene would come back otherwise
  // 4 is outside the range 0 to 3, so linking up leaves the flock without a scene and unchanged.
  store.scene = 4;
  open();
  tick(kNow);
  EXPECT_EQ(store.flock->record.mode_stamp, 0u);
  EXPECT_EQ(store.flock->revision, 0u);
}

TEST_F(FlockStoreTest, CheckPulsesGoOutOnlyWithOthersOnlineAtLeast45SecondsApart) {
  open();
  tick(kNow, true, false);
  // More than 45 s have passed, but nobody else is there to compare with.
  tick(kNow + 100, true, false);
  EXPECT_EQ(unkept(), 0u);

  tick(kNow + 200, true, true);
  ASSERT_EQ(unkept(), 1u);
  const auto& frame = sent.back().payload;
  // Guards the subtraction below, which would wrap around for a shorter frame.
  ASSERT_GE(frame.size(), 3u);
  EXPECT_EQ(std::string(frame.begin(), frame.begin() + 2), "FP");
  const auto pulse = sim::read_pulse_text(
      std::string_view(reinterpret_cast<const char*>(frame.data()) + 3, frame.size() - 3));
  ASSERT_TRUE(pulse);
  EXPECT_EQ(pulse->kind, sim::PulseKind::Check);
  EXPECT_EQ(pulse->key, sim::flock_digest(*store.flock));

  // Exactly 45 s after the pulse at +200, which is not yet more than the interval.
  tick(kNow + 245, true, true);
  EXPECT_EQ(unkept(), 1u);
  tick(kNow + 245.5, true, true);
  EXPECT_EQ(unkept(), 2u);
}

TEST_F(FlockStoreTest, FramesWaitWhileNotConnectedAndLeaveUnkeptOnceConnected) {
  open();
  tick(kNow);
  {
    std::lock_guard lock(store.flock->mutex);
    store.flock->outgoing.push_back({'F', 'P', 1, 'a'});
    store.flock->outgoing.push_back({'F', 'P', 1, 'b'});
  }
  tick(kNow + 1, false);
  EXPECT_EQ(store.flock->outgoing.size(), 2u);
  EXPECT_EQ(unkept(), 0u);
  // Connected but without a link: the frames must stay queued here too, not be dropped.
  save_flock(store, nullptr, true, false, kNow + 2, wakes.waker());
  EXPECT_EQ(store.flock->outgoing.size(), 2u);

  tick(kNow + 3);
  EXPECT_TRUE(store.flock->outgoing.empty());
  ASSERT_EQ(unkept(), 2u);
  // Frames leave in the order they were queued.
  EXPECT_EQ(sent[sent.size() - 2].payload.back(), 'a');
  EXPECT_EQ(sent.back().payload.back(), 'b');
}

TEST(FlockMergeTimer, SleepsUntilTheDueTimeAtMostAQuarterSecondPlusAMargin) {
  struct Case {
    const char* name;
    double due;
    double expected;
  };
  const Case cases[] = {
      {"due 0.05 s ahead", kNow + 0.05, 0.06},
      {"due 0.4 s ahead is capped", kNow + 0.4, 0.26},
      {"due in the past wakes at once", kNow - 3, 0.01},
  };
  for (const auto& c : cases) {
    // Around kNow neighbouring doubles lie about 2.4e-7 apart, so due - now is not exact and the
    // tolerance must be wider than that.
    EXPECT_NEAR(merge_sleep_seconds(c.due, kNow), c.expected, 1e-6) << c.name;
  }
}

TEST_F(FlockStoreTest, ADuePublicationStartsOneWakeForItsDueTime) {
  open();
  const double now = kNow + 10;
  // With the first record out of the way, only pending_send decides about the next publication.
  tick(now);  // the link-up publication
  {
    std::lock_guard lock(store.flock->mutex);
    store.flock->pending_send = now + 0.05;
  }
  const auto start = std::chrono::steady_clock::now();
  tick(now);
  tick(now);  // same due time: no second timer
  EXPECT_EQ(wakes.wait_for(1, std::chrono::seconds(5)), 1);
  // 0.05 s to go plus the 0.01 s margin. Only the lower bound is strict, so a slow machine does
  // not fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
  // Gives a wrongly started second thread time to show up before the count is read again.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(wakes.wait_for(1, std::chrono::milliseconds(0)), 1);

  // Far ahead: one wake after the capped sleep.
  {
    std::lock_guard lock(store.flock->mutex);
    // Differs from the remembered due time, so a new timer starts.
    store.flock->pending_send = now + 0.4;
  }
  const auto far = std::chrono::steady_clock::now();
  tick(now);
  EXPECT_EQ(wakes.wait_for(2, std::chrono::seconds(5)), 2);
  EXPECT_GE(std::chrono::steady_clock::now() - far, std::chrono::milliseconds(260));
  // The due time is the same as before, so even after the capped wake no further thread is
  // started.
  tick(now);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(wakes.wait_for(2, std::chrono::milliseconds(0)), 2);

  // Once its time has come the publication goes out and no timer is left to start.
  tick(now + 0.4);
  // The link-up publication and this one.
  EXPECT_EQ(kept("flock1").size(), 2u);
  EXPECT_FALSE(store.flock->pending_send);
}

TEST_F(FlockStoreTest, CloseDeletesTheFileAndTheRoomStartsAfresh) {
  open();
  place_one();
  tick(kNow, false);
  ASSERT_TRUE(std::filesystem::exists(file()));
  close_flock(store);
  EXPECT_FALSE(store.flock);
  EXPECT_FALSE(std::filesystem::exists(file()));
  // The first close took the path out of the store, so no removal is attempted.
  close_flock(store);  // nothing left to delete: no harm
  open();
  EXPECT_TRUE(store.flock->record.entries.empty());
}

TEST_F(FlockStoreTest, AFailedRenameWarnsOnceAndIsRetriedAfterABackOff) {
  open();
  place_one();
  // The folder is not empty, so it cannot simply be replaced. Writing the temporary file works and
  // only the move fails.
  std::filesystem::create_directories(file() / "in-the-way");  // a folder where the file goes
  grazeling_core::log::ScopedLogCapture capture;
  tick(kNow, false);
  // The first failure set the next try to exactly kNow + 1, and a retry time that has been reached
  // no longer waits. This tick therefore fails again and doubles the back-off to 2 s, without a
  // second warning.
  tick(kNow + 1, false);
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("grazeling_net::pasture: Cannot save pasture: move "), std::string::npos)
      << lines[0];
  EXPECT_EQ(store.saved_changes, 0u);

  std::filesystem::remove_all(file());
  tick(kNow + 2, false);  // the second failure put the next try at kNow + 3
  EXPECT_EQ(store.saved_changes, 0u);
  tick(kNow + 3, false);
  EXPECT_EQ(store.saved_changes, store.flock->revision);
  EXPECT_EQ(sim::read_flock_record(std::string_view(read_text(file()))), store.flock->record);
  // Recovering adds no line to the log.
  EXPECT_EQ(capture.lines().size(), 1u);
}

TEST_F(FlockStoreTest, AFailingWriteBacksOffUpToAMinuteAndTriesAtOnceOnAChange) {
  auto fake = std::make_shared<FakeFiles>();
  store.files = fake;
  open();
  place_one();
  fake->failing = {"write"};
  grazeling_core::log::ScopedLogCapture capture;
  // Ticks many times a second for ten minutes: tries at 0, 1, 3, 7, 15, 31, 63, then a
  // minute apart.
  std::vector<double> tries;
  for (int k = 0; k <= 6000; ++k) {
    const double now = kNow + k * 0.1;
    const int before = fake->writes();
    tick(now, false);
    if (fake->writes() > before) tries.push_back(now - kNow);
  }
  const std::vector<double> first = {0, 1, 3, 7, 15, 31, 63, 123, 183};
  ASSERT_GE(tries.size(), first.size());
  // A try can slip to the next tick through rounding of k * 0.1, so a little more than one tick is
  // allowed.
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_NEAR(tries[i], first[i], 0.15) << i;
  // Six tries from 0 to 31, then nine from 63 to 543 at 60 s apart. The next would come at 603,
  // after the loop ends.
  EXPECT_EQ(tries.size(), 15u);
  EXPECT_EQ(capture.lines().size(), 1u);

  // A change is written at once, whatever the back-off.
  const int before = fake->writes();
  place_one();
  // The back-off still runs until about 603, so it is the new revision that lets this write
  // through.
  tick(kNow + 600.05, false);
  EXPECT_EQ(fake->writes(), before + 1);
  fake->failing.clear();
  // The write just before failed and started another wait, so a further change is needed to be
  // written at once.
  place_one();
  tick(kNow + 600.1, false);
  EXPECT_EQ(store.saved_changes, store.flock->revision);
}

TEST_F(FlockStoreTest, AWriteCutAtAnyStepLeavesAWholeFile) {
  auto fake = std::make_shared<FakeFiles>();
  store.files = fake;
  open();
  place_one();
  tick(kNow, false);
  std::string last_whole = fake->files.at(file());

  double now = kNow;
  for (const char* step : {"create folder", "write", "move"}) {
    // Each round needs a new revision, or the tick would have nothing to write and no step to
    // fail.
    place_one();
    fake->failing = {step};
    tick(now, false);
    // Whichever step fails, the file still holds the previous record in full.
    EXPECT_EQ(fake->files.at(file()), last_whole) << step;
    EXPECT_NE(store.saved_changes, store.flock->revision) << step;
    fake->failing.clear();
    // The success at the end of each round resets the back-off, so each failure is the first of
    // its run and waits 1 s. This lands exactly on the retry time, which is enough.
    now += kFirstSaveRetryS;
    tick(now, false);
    last_whole = fake->files.at(file());
    EXPECT_EQ(sim::read_flock_record(std::string_view(last_whole)), store.flock->record) << step;
    EXPECT_EQ(store.saved_changes, store.flock->revision) << step;
  }
}

}  // namespace
}  // namespace grazeling_net::pasture
