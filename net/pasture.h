#pragma once
// The flock store: the part the shared-pasture client and the pair controller have in common.
// It owns the handle of the room's shared flock, opens it from the room's ".flock" file,
// publishes it to the room and keeps the peers in step, forwards the meadows' frames, and
// writes the file whenever the flock changed. UI thread only; the flock's own lock guards
// what the meadows share.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.h"
#include "core/simulation/flock.h"
#include "net/live_session.h"
#include "net/room_link.h"

namespace grazeling_net::pasture {

using grazeling_core::simulation::Flock;

inline constexpr std::string_view kLogTarget = "grazeling_net::pasture";
inline constexpr std::string_view kFlockKeepKey = "flock1";
inline constexpr std::uint32_t kFlockKeepSeconds = 2592000;
// Even unchanged, the record goes out again after a day, so the relay never lets it lapse.
inline constexpr double kFlockResendS = 86400.0;
inline constexpr double kCheckIntervalS = 45.0;
inline constexpr double kMaxMergeSleepS = 0.25;
inline constexpr double kMergeWakeMarginS = 0.01;
inline constexpr double kFirstSaveRetryS = 1.0;
inline constexpr double kLongestSaveRetryS = 60.0;

// Wakes the UI thread; callable from any thread.
using Waker = std::function<void()>;

// What the store hands the room's link: a payload kept by the relay under a key for its
// lifetime, or passed on once.
using Publish = std::function<void(std::vector<std::uint8_t> payload,
                                   std::optional<live::Keep> keep)>;

struct FlockStore {
  bool timer_started = false;
  double timer_due = 0.0;  // seconds since 1970, valid while timer_started
  std::optional<std::filesystem::path> pastures_folder;
  std::optional<std::filesystem::path> flock_file;
  std::shared_ptr<Flock> flock;
  std::uint64_t saved_changes = 0;
  std::uint8_t scene = 0;  // 0..3 as the user chose it
  // A write that failed is tried again after a back-off (1 s, doubling up to 60 s), or at once
  // when the flock changes again; one warning per run of failures.
  bool save_failing = false;
  double save_retry_s = 0.0;  // the back-off of the last failure, valid while save_failing
  double save_retry_at = 0.0;
  std::uint64_t failed_revision = 0;
  std::shared_ptr<grazeling_core::files::Files> files = grazeling_core::files::platform_files();
};

// The folder's "{room id}.flock" and its temporary sibling "{room id}.tmp".
std::filesystem::path flock_file_path(const std::filesystem::path& folder, std::string_view room_id);
std::filesystem::path flock_temp_path(const std::filesystem::path& flock_file);

// Opens the room's flock from its file (a missing or unreadable file gives an empty flock
// and is left alone) and makes it the store's flock.
void open_flock(FlockStore& store, std::string_view room_id, std::function<void()> on_change);

// The per-tick upkeep. `link` is null while no link runs; `connected` says the relay reported
// the room ready; `others_online` that someone else is in the room; `now` the owner's clock.
void save_flock(FlockStore& store, const Publish* link, bool connected, bool others_online,
                double now, const Waker& waker);

// The same with the room's link, when one runs.
void save_flock_on(FlockStore& store, live::RoomLink* link, bool connected, bool others_online,
                   double now, const Waker& waker);

// Drops the flock and deletes its file.
void close_flock(FlockStore& store);

// What both owners do with the open flock (nothing without one), each under its lock: the
// link stopped or was lost; a payload that may be the flock's own frame (true when it was);
// my own event came back with the relay's time.
void flush_flock(FlockStore& store, bool count);
bool take_flock_frame(FlockStore& store, std::span<const std::uint8_t> payload, double relay_time,
                      double now);
void note_flock_echo(FlockStore& store, double relay_time, double round_trip, double now);

// How long a `flock-merge` thread started at `now` sleeps before it wakes the UI thread for
// a publication due at `due`.
double merge_sleep_seconds(double due, double now);

}  // namespace grazeling_net::pasture
