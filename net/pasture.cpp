/*
 * Keeps a room's flock in step with its file and its peers. open_flock loads the flock, after
 * which save_flock runs on each tick: under the flock's lock it publishes, drains queued frames,
 * arms the wake timer and takes a snapshot, then it writes that snapshot with the lock released.
 * Comparing the flock's revision with saved_changes decides whether a write is needed, so a failed
 * write stays pending for a later tick. Without an open flock the per-tick and forwarding calls do
 * nothing.
 */
#include "net/pasture.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "core/log.h"
#include "core/thread_name.h"
#include "core/simulation/flock_record.h"
#include "core/simulation/pulse.h"

namespace grazeling_net::pasture {
namespace {

namespace sim = grazeling_core::simulation;
namespace files = grazeling_core::files;
namespace log = grazeling_core::log;

// Folders, the temporary file, then the replacing move: a cut at any step leaves the old
// file or the new one whole.
std::expected<void, files::FileError> write_flock_file(files::Files& fs,
                                                       const std::filesystem::path& file,
                                                       const std::vector<std::uint8_t>& bytes) {
  const auto temp = flock_temp_path(file);
  if (file.has_parent_path()) {
    if (auto made = fs.create_folders(file.parent_path()); !made) return made;
  }
  // Only a view of the bytes, so the vector must live until the write returns.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (auto written = fs.write_flushed(temp, text); !written) return written;
  // Reached only after the flushed write succeeded, so a failure before this point leaves the old
  // file untouched.
  return fs.move_replacing(temp, file);
}

// The detached thread owns copies of the waker and the sleep time and touches neither store nor
// flock, so both may be gone when it wakes. The waker itself must still be callable then.
void start_merge_timer(const Waker& waker, double due, double now) {
  const double sleep_s = merge_sleep_seconds(due, now);
  try {
    std::thread([waker, sleep_s] {
      grazeling_core::name_this_thread("flock-merge");
      std::this_thread::sleep_for(std::chrono::duration<double>(sleep_s));
      if (waker) waker();
    }).detach();
  } catch (const std::system_error&) {
    // The publication then waits for the next tick that something else causes.
  }
}

}  // namespace

std::filesystem::path flock_file_path(const std::filesystem::path& folder,
                                      std::string_view room_id) {
  return folder / (std::string(room_id) + ".flock");
}

std::filesystem::path flock_temp_path(const std::filesystem::path& flock_file) {
  auto temp = flock_file;
  // Only the last extension is replaced: "abc.flock" becomes "abc.tmp" in the same folder.
  temp.replace_extension("tmp");
  return temp;
}

// The margin lets the wake land just after the due time, when the publication counts as due. A
// time 0.4 s ahead gives 0.25 + 0.01 = 0.26 s, and a past one gives 0.01 s.
double merge_sleep_seconds(double due, double now) {
  return std::min(std::max(due - now, 0.0), kMaxMergeSleepS) + kMergeWakeMarginS;
}

void open_flock(FlockStore& store, std::string_view room_id, std::function<void()> on_change) {
  // Cleared first, so that a store without a folder does not keep the previous room's path.
  store.flock_file.reset();
  if (store.pastures_folder) store.flock_file = flock_file_path(*store.pastures_folder, room_id);

  std::optional<sim::FlockRecord> saved;
  if (store.flock_file) {
    if (const auto bytes = store.files->read(*store.flock_file)) {
      saved = sim::read_flock_record(std::string_view(*bytes));
    }
  }
  auto flock = sim::new_flock(room_id, std::move(saved));
  {
    // The callback is installed after the saved record went in, so loading is not reported as a
    // change.
    std::lock_guard lock(flock->mutex);
    sim::set_change_callback(*flock, std::move(on_change));
  }
  store.flock = std::move(flock);
  // A freshly opened flock is at revision 0, so it counts as saved and its file is not rewritten
  // before the first change.
  store.saved_changes = 0;
  store.timer_started = false;
  store.save_failing = false;
}

void save_flock(FlockStore& store, const Publish* link, bool connected, bool others_online,
                double now, const Waker& waker) {
  if (!store.flock) return;
  Flock& flock = *store.flock;
  std::optional<std::vector<std::uint8_t>> to_write;
  std::uint64_t revision = 0;
  {
    std::lock_guard lock(flock.mutex);
    if (link != nullptr && connected) {
      // This may set the scene and so change the record, which is why it comes before the record
      // is sent.
      sim::go_live(flock, store.scene);

      const bool due = flock.pending_send && now >= *flock.pending_send;
      if (due || now - flock.last_record_sent > kFlockResendS) {
        // Whichever condition led here, the record going out covers a publication still scheduled,
        // so that one is dropped.
        flock.pending_send.reset();
        flock.last_record_sent = now;
        (*link)(sim::write_flock_record(flock), live::Keep{std::string(kFlockKeepKey),
                                                           kFlockKeepSeconds});
      }

      if (others_online && now - flock.last_check_sent > kCheckIntervalS) {
        flock.last_check_sent = now;
        // The frame lands in the outgoing queue, so this must precede the loop below to leave on
        // the same tick.
        sim::write_pulse_frame(flock, sim::PulseKind::Check, sim::flock_digest(flock), 0,
                               std::nullopt, now);
      }

      while (!flock.outgoing.empty()) {
        auto frame = std::move(flock.outgoing.front());
        flock.outgoing.pop_front();
        (*link)(std::move(frame), std::nullopt);
      }

      // One timer per due time: an unchanged time starts no second thread, while a moved one does,
      // and the earlier thread still wakes once.
      if (flock.pending_send && *flock.pending_send > 0.0 &&
          (!store.timer_started || store.timer_due != *flock.pending_send)) {
        store.timer_started = true;
        store.timer_due = *flock.pending_send;
        start_merge_timer(waker, *flock.pending_send, now);
      }
    }

    // Only the revision that failed is held back; any newer one is tried at once.
    const bool waiting = store.save_failing && flock.revision == store.failed_revision &&
                         now < store.save_retry_at;
    if (flock.revision != store.saved_changes && !waiting) {
      revision = flock.revision;
      if (store.flock_file) {
        to_write = sim::write_flock_record(flock);
      } else {
        // With no file to write, the change counts as saved, or each tick would find it again.
        store.saved_changes = revision;
      }
    }
  }
  if (!to_write) return;

  // The lock is released by now, so the meadows do not wait for the disk.
  if (auto written = write_flock_file(*store.files, *store.flock_file, *to_write); !written) {
    if (!store.save_failing) log::warn(kLogTarget, "Cannot save pasture: {}", written.error().message());
    // Consecutive failures wait 1, 2, 4, 8, 16, 32 and then 60 s. This reads save_failing before
    // it is set below, which tells a first failure from a repeated one.
    store.save_retry_s = store.save_failing
                             ? std::min(store.save_retry_s * 2.0, kLongestSaveRetryS)
                             : kFirstSaveRetryS;
    store.save_failing = true;
    store.save_retry_at = now + store.save_retry_s;
    store.failed_revision = revision;
    return;
  }
  // Records the snapshot's revision, not the current one, so a change made during the write is
  // picked up next tick.
  store.saved_changes = revision;
  store.save_failing = false;
}

void save_flock_on(FlockStore& store, live::RoomLink* link, bool connected, bool others_online,
                   double now, const Waker& waker) {
  if (!link) {
    save_flock(store, nullptr, connected, others_online, now, waker);
    return;
  }
  // Holds the bare link pointer, which is fine because the closure is used only during this call.
  const Publish publish = [link](std::vector<std::uint8_t> payload, std::optional<live::Keep> keep) {
    link->publish(std::move(payload), std::move(keep));
  };
  save_flock(store, &publish, connected, others_online, now, waker);
}

void close_flock(FlockStore& store) {
  store.flock.reset();
  // The path is taken out of the store before the removal, so a second close has nothing to
  // delete.
  if (const auto file = std::exchange(store.flock_file, std::nullopt)) {
    (void)store.files->remove(*file);
  }
}

void flush_flock(FlockStore& store, bool count) {
  if (!store.flock) return;
  std::lock_guard lock(store.flock->mutex);
  sim::flush_pulses(*store.flock, count);
}

bool take_flock_frame(FlockStore& store, std::span<const std::uint8_t> payload, double relay_time,
                      double now) {
  if (!store.flock) return false;
  std::lock_guard lock(store.flock->mutex);
  return sim::read_frame(*store.flock, payload, relay_time, now);
}

void note_flock_echo(FlockStore& store, double relay_time, double round_trip, double now) {
  if (!store.flock) return;
  std::lock_guard lock(store.flock->mutex);
  sim::update_clock_offset(*store.flock, relay_time, round_trip, now);
}

}  // namespace grazeling_net::pasture
