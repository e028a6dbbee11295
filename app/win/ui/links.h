#pragma once
// What the UI uses of the pair controller and the shared-pasture client, one small interface
// each, so that the UI's decisions are tested on recording fakes; the real controllers sit
// behind them in link_adapters.h.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/mood.h"
#include "core/play_event.h"
#include "core/roster.h"
#include "net/circle.h"
#include "net/duo.h"
#include "net/pairing.h"

namespace grazeling_core::simulation {
struct Flock;
}  // namespace grazeling_core::simulation

namespace grazeling::win::ui {

using std::chrono::milliseconds;
using grazeling_net::circle::CircleEvent;
using grazeling_net::duo::DuoEvent;

inline constexpr milliseconds kPairStopWait{800};
inline constexpr milliseconds kPastureStopWait{1500};
// The most the exit waits for stopped links to finish their farewells: a text's write timeout
// and the close reply's read timeout, with room to spare.
inline constexpr milliseconds kRelayThreadsExitWait{2000};

// What both links take from start-up, and what the UI reads of either alike.
class LinkSettings {
 public:
  virtual ~LinkSettings() = default;
  virtual void set_pastures_folder(std::optional<std::filesystem::path> folder) = 0;
  virtual void set_scene_choice(std::uint8_t scene) = 0;
  virtual void set_outfit(grazeling_core::Outfit outfit) = 0;

  virtual const grazeling_core::Roster& roster() const = 0;
  // The ids of the members whose sheep play in the meadows.
  virtual std::set<std::string> member_names() const = 0;
  // The room's shared flock while the link shares one.
  virtual std::shared_ptr<grazeling_core::simulation::Flock> shared_flock() const = 0;
  // Dropped while no link runs.
  virtual void send_command(grazeling_core::PlayEvent event) = 0;
  virtual std::string status_text() const = 0;
  virtual bool request_busy() const = 0;
  virtual std::optional<std::string> link_error() const = 0;
  virtual std::optional<std::string> my_id() const = 0;
  virtual bool link_running() const = 0;
  virtual void publish_me() = 0;
};

class PairLink : public LinkSettings {
 public:
  virtual bool has_pairing() const = 0;
  // Stops the relay link, waiting at most `wait` for its thread; without, drops it at once.
  virtual void stop_link(std::optional<milliseconds> wait) = 0;
  virtual std::vector<DuoEvent> tick() = 0;
  virtual void set_pairing(grazeling_net::pairing::Pairing pairing) = 0;
  virtual void unpair() = 0;
  // A new six-digit pair code from the pairing service, as a later DuoEvent.
  virtual void request_pairing() = 0;
  // The pairing's invite code whatever its expiry, and the code while it has not expired.
  virtual std::optional<std::string> invite_code() const = 0;
  virtual std::optional<std::string> partner_text() const = 0;
  // Absent: the default outfit.
  virtual std::optional<grazeling_core::Outfit> outfit() const = 0;
  virtual grazeling_core::Mood mood() const = 0;
  // Stores the mood; a running link is told it and sends a mood event, and my record is
  // published.
  virtual void set_mood(grazeling_core::Mood mood) = 0;
  virtual void refresh() = 0;
  virtual const std::optional<grazeling_net::pairing::Pairing>& pairing() const = 0;
  // Takes the place of a freshly built link of the same kind, carrying the pause flags, my
  // outfit and the pastures folder over; then loads the fresh link's stored pairing.
  virtual void rebuild(std::unique_ptr<PairLink> fresh) = 0;
  // The pairing the link's store holds, when it reads (start-up, once the folder is set).
  virtual void load_pairing() = 0;
  // The pause flags: locked while the session is locked, asleep while the display is off or
  // the machine suspended. While either is set the link is stopped; otherwise a pairing
  // starts it.
  virtual void set_locked(bool locked) = 0;
  virtual void set_asleep(bool asleep) = 0;
  // Asleep, the link stopped waiting at most 1 s.
  virtual void suspend() = 0;
  // Asleep cleared and the rule applied, changed or not.
  virtual void resume() = 0;
};

enum class PastureFlag : std::uint8_t { Locked, Screen, Pair, Shutdown };

class PastureLink : public LinkSettings {
 public:
  // My name, time zone and mood in place of the client's defaults.
  virtual void set_me(std::string name, std::string zone, grazeling_core::Mood mood) = 0;
  virtual bool in_pasture() const = 0;
  virtual bool owner() const = 0;
  virtual std::optional<std::string> title() const = 0;
  virtual const std::string& name() const = 0;
  // Gives whether the flag changed.
  virtual bool set_pause(PastureFlag flag, bool on) = 0;
  virtual bool pause(PastureFlag flag) const = 0;
  virtual bool any_pause() const = 0;
  virtual void publish_roster() = 0;
  virtual void start_link() = 0;
  virtual void stop_link(std::optional<milliseconds> wait) = 0;
  virtual void read_circle_keep() = 0;
  virtual std::vector<CircleEvent> tick() = 0;
  virtual grazeling_core::Mood mood() const = 0;
  // Stores the mood; a running link is told it and sends a mood event, and my record is
  // published.
  virtual void set_mood(grazeling_core::Mood mood) = 0;
  virtual void create() = 0;
  virtual void invite() = 0;
  virtual void nudge(std::string_view member) = 0;
  // The message to show at once ("Enter six digits"), or nothing.
  virtual std::optional<std::string> join_with_code(std::string_view code) = 0;
  virtual void leave() = 0;
  virtual void rename(std::string_view name) = 0;
  // The screen flag set, my record published asleep and the link stopped waiting at most 1 s.
  virtual void suspend() = 0;
  // The screen flag cleared and the pause rule applied, changed or not.
  virtual void resume() = 0;
  // Away after 300 s idle, published at once; otherwise my record republished when due.
  virtual void update_presence(double idle_seconds) = 0;
};

// Start-up's hold on the pasture while the pair is in use: sets the pair pause flag (the
// pasture then publishes and stops, or starts and publishes its roster, by its own rule);
// then restores the stored membership.
void hold_pasture_for_pair(PastureLink& pasture, bool pair_in_use);

// The pair pause flag follows `hold` as start-up's hold does, without restoring a membership.
void set_pasture_hold(PastureLink& pasture, bool hold);

}  // namespace grazeling::win::ui
