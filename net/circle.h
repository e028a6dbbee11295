#pragma once
// The shared pasture client: the one object through which the program takes part in a
// shared pasture of up to six people. The UI thread builds it once, owns it and ticks it on
// every wake; the room's relay link, the request threads and the flock's timer reach it only
// through its inbound queue, the shared flock and the shared member-id set.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/circle.h"
#include "core/mood.h"
#include "core/play_event.h"
#include "core/roster.h"
#include "core/simulation/clock.h"
#include "net/channel.h"
#include "net/controller_events.h"
#include "net/circle_invite.h"
#include "net/circle_keep.h"
#include "net/circle_names.h"
#include "net/keyed_store.h"
#include "net/link_slot.h"
#include "net/live_session.h"
#include "net/pasture.h"
#include "net/room_link.h"
#include "net/transport.h"
#include "net/records.h"

namespace grazeling_net::circle {

using grazeling_core::CircleMember;
using grazeling_core::CircleNudge;
using grazeling_core::Mood;
using grazeling_core::Outfit;
using grazeling_core::PlayEvent;
using grazeling_core::PlayEventKind;
using grazeling_core::Roster;
using grazeling_core::simulation::Clock;

inline constexpr std::string_view kLogTarget = "grazeling_net::circle";
inline constexpr std::uint32_t kMemberKeepSeconds = 2592000;
inline constexpr std::uint32_t kNudgeKeepSeconds = 86400;
inline constexpr std::uint32_t kClosedKeepSeconds = 2592000;
inline constexpr std::uint32_t kInfoKeepSeconds = 2592000;
inline constexpr double kNudgeLifetimeS = 86400.0;
inline constexpr std::size_t kMaxPastureMembers = 6;
inline constexpr double kAwayAfterS = 300.0;
inline constexpr double kRepublishUndeliveredS = 20.0;
inline constexpr double kRepublishDeliveredS = 600.0;
inline constexpr auto kSuspendWait = std::chrono::milliseconds(1000);
inline constexpr auto kShutDownWait = std::chrono::milliseconds(1500);
inline constexpr auto kLeaveWait = std::chrono::milliseconds(1500);

struct CircleConfig {
  live::RelayEndpoint endpoint;
  std::string name;
  std::string time_zone = "UTC";
  std::shared_ptr<KeyedStore> keep_store;
  pasture::Waker waker;
  std::shared_ptr<const Clock> clock;
  Mood mood = Mood::Calm;
  live::LinkStarter start_link;
  // The invitation requests: how they are posted, where their random numbers come from, and
  // how their thread is started (the system's error text when it cannot be).
  transport::HttpsPost post = transport::default_post();
  grazeling_core::RandomSource* random = &grazeling_core::os_random_source();
  std::function<std::expected<void, std::string>(std::function<void()>)> start_request;
};

// Starts a detached thread "grazeling-circle" on the body.
std::expected<void, std::string> start_circle_thread(std::function<void()> body);

// The defaults: the production relay, "Me" in the UI language, "UTC", the system clock.
CircleConfig circle_config(std::shared_ptr<KeyedStore> keep_store, pasture::Waker waker);

// One item of the client's inbound queue.
struct CircleInbound {
  struct Invite {
    InviteResult result;
  };
  struct Claim {
    ClaimResult result;
  };
  std::variant<live::LinkItem, Invite, Claim> value;
};

struct CircleEvent {
  using Play = live::PlayReceived;
  using Online = live::OnlineChanged;
  using RosterChanged = live::RosterChanged;
  struct InviteCode {
    std::string code;
    friend bool operator==(const InviteCode&, const InviteCode&) = default;
  };
  struct Joined {
    friend bool operator==(const Joined&, const Joined&) = default;
  };
  struct PairClaimed {
    Pairing pairing;
    friend bool operator==(const PairClaimed&, const PairClaimed&) = default;
  };
  using RequestFailed = live::RequestFailed;
  struct Notice {
    std::string text;
    friend bool operator==(const Notice&, const Notice&) = default;
  };
  using Changed = live::StateChanged;
  std::variant<Play, Online, RosterChanged, InviteCode, Joined, PairClaimed, RequestFailed, Notice,
               Changed>
      value;
  friend bool operator==(const CircleEvent&, const CircleEvent&) = default;
};

class CircleClient {
 public:
  explicit CircleClient(CircleConfig config);
  ~CircleClient();
  CircleClient(const CircleClient&) = delete;
  CircleClient& operator=(const CircleClient&) = delete;

  // Membership.
  void read_circle_keep();
  void write_circle_keep();
  void joined(CircleKeep keep);
  void forget();

  // Invitations.
  void create();
  void invite();
  // A typed code: the message to show at once ("Enter six digits"), or nothing.
  std::optional<std::string> join_with_code(std::string_view text);
  bool request_in_flight() const { return request_in_flight_; }

  // The room's link.
  void start_link();
  void stop_link(std::optional<std::chrono::nanoseconds> wait = std::nullopt);
  void set_paused(bool value);
  void set_asleep(bool value);
  void set_paired(bool value);
  void suspend();
  void shut_down();
  void resume();
  void set_outfit(std::optional<Outfit> outfit);
  void set_mood(Mood mood);
  // A play event for the room; dropped while no link runs.
  void send_event(PlayEvent event);

  // What the others see.
  void publish_roster();
  void publish_me();
  void update_presence(double idle_s);
  void nudge(std::string_view target);
  void leave();
  void rename(std::string_view text);
  std::string status_text() const;
  void refresh_online();

  // Drains the inbound queue, runs the flock's upkeep and returns what happened since the
  // last call.
  std::vector<CircleEvent> tick();

  // What the UI reads.
  bool in_pasture() const { return keep_.has_value(); }
  const std::optional<CircleKeep>& keep() const { return keep_; }
  const std::string& room_id() const { return room_id_; }
  const std::string& name() const { return name_; }
  const std::optional<std::string>& title() const { return title_; }
  const std::optional<std::string>& problem() const { return problem_; }
  const Roster& roster() const { return last_roster_; }
  const live::LinkStatus& link_status() const { return link_status_; }
  const std::set<std::string>& online() const { return online_; }
  const std::optional<CircleMember>& last_published() const { return last_published_; }
  bool delivered() const { return delivered_; }
  // A farewell that could not be written within the leave's wait is still being tried.
  bool farewell_pending() const { return !farewells_.empty(); }
  bool link_running() const { return link_.running(); }
  bool paused() const { return paused_ || asleep_ || paired_; }
  std::uint64_t link_generation() const { return link_.generation(); }
  const std::shared_ptr<MemberIdSet>& member_ids() const { return member_ids_; }
  pasture::FlockStore& flock_store() { return flock_store_; }
  const std::map<std::string, CircleMember>& members() const { return members_; }
  const std::map<std::string, CircleNudge>& nudges() const { return nudges_; }
  const std::vector<CircleNudge>& sent_nudges() const { return sent_nudges_; }

  // What the UI sets.
  void set_time_zone(std::string time_zone) { time_zone_ = std::move(time_zone); }

 private:
  void mark_changed();
  void set_pause_flag(bool& flag, bool value);
  void apply_pause();
  // Starts the room's link unless one runs, paused or not.
  void open_link();
  // Lets go of the links of farewells, warning of each still unsent.
  void end_farewells();
  std::string member_key() const;
  grazeling_core::Presence my_presence() const;
  void publish(std::string text, std::optional<live::Keep> keep);
  void handle_link_event(live::LinkEvent event);
  void handle_invite(InviteResult result);
  void handle_claim(ClaimResult result);
  void start_request(std::function<CircleInbound()> request);
  void handle_record(records::Record record);
  void publish_info();
  void end_pasture();

  pasture::FlockStore flock_store_;
  Sender<CircleInbound> inbound_sender_;
  Receiver<CircleInbound> inbound_;
  live::LinkSlot link_;
  // Links kept only to write a farewell; each is released once it has.
  std::vector<std::unique_ptr<live::RoomLink>> farewells_;
  transport::HttpsPost post_;
  grazeling_core::RandomSource* random_;
  std::function<std::expected<void, std::string>(std::function<void()>)> start_request_;
  live::RelayEndpoint endpoint_;
  std::string room_id_;
  std::string name_;
  std::string time_zone_;
  Roster last_roster_;
  std::vector<CircleEvent> events_;
  std::optional<CircleKeep> keep_;
  live::LinkStatus link_status_;
  std::optional<std::string> title_;
  // The owner as the pasture's info record names it (myself when I created the pasture), and
  // the senders of "closed" records that came before any info record.
  std::optional<std::string> owner_;
  std::set<std::string> closed_by_;
  std::optional<CircleMember> last_published_;
  std::optional<std::string> problem_;
  std::shared_ptr<KeyedStore> keep_store_;
  pasture::Waker waker_;
  std::shared_ptr<const Clock> clock_;
  std::map<std::string, Mood> moods_heard_;
  std::shared_ptr<MemberIdSet> member_ids_ = std::make_shared<MemberIdSet>();
  std::map<std::string, CircleMember> members_;
  std::map<std::string, CircleNudge> nudges_;
  std::vector<CircleNudge> sent_nudges_;
  std::set<std::string> online_;
  std::optional<Outfit> outfit_;
  bool paused_ = false;
  bool asleep_ = false;
  bool paired_ = false;
  bool away_ = false;
  bool delivered_ = true;
  bool request_in_flight_ = false;
  Mood mood_ = Mood::Calm;
};

}  // namespace grazeling_net::circle
