#pragma once
// The two-person pair: holds the Pairing, stores it under "duo.v2", opens the pair's shared
// flock, runs the relay link of the pair's room, publishes my member record to the partner,
// keeps the partner's sheep, mood and presence, and gathers DuoEvents for the UI. The host
// (who created the code) is "daisy", the side that claimed it "iris". UI thread only.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/circle.h"
#include "core/mood.h"
#include "core/play_event.h"
#include "core/roster.h"
#include "core/simulation/clock.h"
#include "net/channel.h"
#include "net/controller_events.h"
#include "net/keyed_store.h"
#include "net/link_slot.h"
#include "net/live_session.h"
#include "net/pairing.h"
#include "net/pasture.h"
#include "net/room_link.h"
#include "net/transport.h"

namespace grazeling_net::duo {

using grazeling_core::CircleMember;
using grazeling_core::Mood;
using grazeling_core::Outfit;
using grazeling_core::PlayEvent;
using grazeling_core::PlayEventKind;
using grazeling_core::Roster;
using grazeling_core::simulation::Clock;
using pairing::Pairing;
using pairing::RequestError;

inline constexpr std::string_view kLogTarget = "grazeling_net::duo";
inline constexpr std::string_view kHostId = "daisy";
inline constexpr std::string_view kClaimerId = "iris";
inline constexpr std::uint32_t kMemberKeepSeconds = 2592000;
inline constexpr auto kSuspendWait = std::chrono::milliseconds(1000);
inline constexpr auto kExitWait = std::chrono::milliseconds(800);
// A roster that changed only in its stamps is handed on again after this long: the meadows
// show a member whose row is 1500 s old as asleep.
inline constexpr double kRosterRestampS = 600.0;

struct DuoConfig {
  live::RelayEndpoint endpoint;
  std::shared_ptr<KeyedStore> pairing_store;
  pasture::Waker waker;
  std::shared_ptr<const Clock> clock;
  Mood mood = Mood::Calm;
  live::LinkStarter start_link;
  transport::HttpsPost post = transport::default_post();
  // Starts the request thread on the body; the system's error text when it cannot.
  std::function<std::expected<void, std::string>(std::function<void()>)> start_request;
};

// The defaults: the relay link, the system clock, a "grazeling-pair" thread per request.
DuoConfig duo_config(live::RelayEndpoint endpoint, std::shared_ptr<KeyedStore> pairing_store,
                     pasture::Waker waker);

struct DuoInbound {
  struct Result {
    pairing::PairingOutcome outcome;
  };
  std::variant<live::LinkItem, Result> value;
};

struct DuoEvent {
  using Play = live::PlayReceived;
  using Online = live::OnlineChanged;
  using RosterChanged = live::RosterChanged;
  struct Paired {
    std::optional<std::string> code;  // the host's code to enter on the other PC
    friend bool operator==(const Paired&, const Paired&) = default;
  };
  using RequestFailed = live::RequestFailed;
  using Changed = live::StateChanged;
  std::variant<Play, Online, RosterChanged, Paired, RequestFailed, Changed> value;
  friend bool operator==(const DuoEvent&, const DuoEvent&) = default;
};

class DuoController {
 public:
  explicit DuoController(DuoConfig config);
  DuoController(DuoController&&) noexcept;
  DuoController& operator=(DuoController&&) noexcept;
  ~DuoController();

  void stop_link(std::optional<std::chrono::nanoseconds> wait = std::nullopt);
  void set_paused(bool value);
  void set_asleep(bool value);
  void suspend();
  void resume();
  void stop_for_exit();
  void set_outfit(std::optional<Outfit> outfit);
  void set_mood(Mood mood);

  void start_pair();
  void request_pairing(std::optional<std::string> code);
  // False when a complete pairing is held and the new one was dropped.
  bool set_pairing(Pairing pairing);
  void load_pairing();
  void unpair();
  // Takes the fresh controller's configuration and carries this one's flags, outfit and
  // pastures folder over; then loads the stored pairing.
  void rebuild(DuoController fresh);

  void publish_me();
  std::optional<CircleMember> my_member_record() const;
  void start_link();
  // A play event for the partner; dropped while no link runs.
  void send_event(PlayEvent event);
  std::optional<std::string> pending_code() const;
  void sync_partner();
  void refresh();

  std::vector<DuoEvent> tick();
  std::string status_text() const;

  // What the UI reads.
  const std::optional<Pairing>& pairing() const { return pairing_; }
  bool complete() const { return pairing_ && !pairing_->invite; }
  const std::optional<std::string>& my_id() const { return my_id_; }
  std::string partner_id() const;
  const std::vector<CircleMember>& partner() const { return partner_; }
  const Roster& roster() const { return last_roster_; }
  const std::optional<std::string>& problem() const { return problem_; }
  const live::LinkStatus& link_status() const { return link_status_; }
  const std::set<std::string>& online() const { return online_; }
  bool link_running() const { return link_.running(); }
  bool request_in_flight() const { return request_in_flight_; }
  std::uint64_t link_generation() const { return link_.generation(); }
  pasture::FlockStore& flock_store() { return flock_store_; }
  std::string room_id() const;

 private:
  void mark_changed();
  void save_pairing();
  void handle_link_event(live::LinkEvent event);

  pasture::FlockStore flock_store_;
  Sender<DuoInbound> inbound_sender_;
  Receiver<DuoInbound> inbound_;
  live::LinkSlot link_;
  transport::HttpsPost post_;
  std::function<std::expected<void, std::string>(std::function<void()>)> start_request_;
  live::RelayEndpoint endpoint_;
  std::shared_ptr<KeyedStore> pairing_store_;
  pasture::Waker waker_;
  std::shared_ptr<const Clock> clock_;
  std::optional<Pairing> pairing_;
  std::optional<std::string> my_id_;
  std::optional<std::string> my_name_;
  std::vector<CircleMember> partner_;
  Roster last_roster_;
  double last_roster_at_ = 0.0;  // when last_roster_ was pushed
  live::LinkStatus link_status_;
  std::optional<CircleMember> partner_record_;
  std::optional<std::string> problem_;
  std::map<std::string, Mood> moods_heard_;
  std::set<std::string> online_;
  std::optional<Outfit> outfit_;
  Mood mood_ = Mood::Calm;
  bool paused_ = false;
  bool asleep_ = false;
  bool request_in_flight_ = false;
  std::vector<DuoEvent> events_;
};

}  // namespace grazeling_net::duo
