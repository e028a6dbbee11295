#pragma once
// The whole state of one meadow and its parts. A Simulation belongs to one thread (the
// UI thread); the only state it shares is the Flock it may be linked to. Sheep, clouds
// and tufts stay in creation order, and that order decides ties everywhere.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "core/circle.h"
#include "core/guests.h"
#include "core/mood.h"
#include "core/os_random.h"
#include "core/play_event.h"
#include "core/scene.h"
#include "core/simulation/clock.h"
#include "core/simulation/random.h"
#include "core/uuid.h"
#include "core/vec.h"

namespace grazeling_core::simulation {

// The shared flock of a pasture or pair, behind its own lock.
struct Flock;

// One circle of a cloud, in cloud units relative to the cloud's origin (y up is negative).
struct Puff {
  float x = 0.0f;
  float y = 0.0f;
  float radius = 0.0f;       // shown
  float rest_radius = 0.0f;  // full size
  float goal_radius = 0.0f;  // what radius springs to; lowered by plucking
  float radius_speed = 0.0f;
  float wobble = 0.0f;  // -1..1
  friend bool operator==(const Puff&, const Puff&) = default;
};

struct Cloud {
  std::vector<Puff> puffs;
  std::uint64_t id = 0;
  float x = 0.0f;  // screen position of the origin, pixels
  float y = 0.0f;
  float speed = 0.0f;  // cloud units per second, negative to the left
  float phase = 0.0f;  // 0..1
  float size = 0.0f;   // 15..52
  float glow = 0.0f;   // hover highlight 0..1
  float ripeness = 1.0f;  // pullable above 0.6
  float push = 0.0f;      // extra drift from gusts, decaying
  friend bool operator==(const Cloud&, const Cloud&) = default;
};

// A cloud can be pulled while its ripeness is above this.
inline constexpr float kPullableRipeness = 0.6f;

// One grazing spot of the shared flock.
struct FlockSlot {
  std::uint64_t id = 0;  // 0..55
  GroundPoint centre;
  std::uint64_t seed = 0;
  float offset = 0.0f;  // 0..1
  float roam = 0.0f;    // 0.25..1.22, radius of wandering
  bool flag = false;
  friend bool operator==(const FlockSlot&, const FlockSlot&) = default;
};

// A meeting of two sheep; both carry their own copy.
struct Meeting {
  GroundPoint from;
  GroundPoint to;
  float arc = 0.0f;
  float sway = 0.0f;
  double start = 0.0;
  double arrive = 0.0;
  double until = 0.0;  // +infinity while held open
  float face = 0.0f;
  float role = 0.0f;  // 1 visitor, -1 visited, 0.5 either side of a greeting
  bool held = false;
  bool greeter = false;
  friend bool operator==(const Meeting&, const Meeting&) = default;
};

// Sleepiness, then the factors that tint the wool by mood.
struct MoodLook {
  float sleepiness = 0.0f;
  float red = 1.0f;
  float green = 1.0f;
  float blue = 1.0f;
  friend bool operator==(const MoodLook&, const MoodLook&) = default;
};

enum class SheepState : std::uint8_t {
  Idle = 0,
  Walking = 1,
  Looking = 2,
  Fleeing = 3,
  SteppingAside = 4,
  FacingGuest = 5,
};

// The shared state code 0..4 (a mood); this value means none.
inline constexpr std::uint8_t kNoStateCode = 5;

struct Sheep {
  std::optional<double> entrance;  // scene time a rebuilt sheep drops into place
  std::optional<std::uint64_t> follows_guest;
  std::optional<double> missed_at;  // shared time the sheep began to miss its member
  std::optional<PlayEvent> play;    // a member's press on this sheep: its last "down" or "move"
  std::optional<Meeting> meeting;
  Vec4 greet_pose;   // meeting pose for the frame builder; zero when idle
  Vec2 greet_sway;
  float greet_blend = 0.0f;

  // Play with other members.
  std::optional<std::string> partner;    // owner of the sheep this one meets
  std::optional<std::string> tapped_by;  // member who tapped it last
  std::optional<std::string> tapped_id;  // tap id of that tap
  double tapped_at = 0.0;
  std::uint8_t tap_count = 0;  // 1..5 quick taps in a row
  double play_began_at = 0.0;
  double play_moved_at = 0.0;
  float stroke_len = 0.0f;
  double content_until = 0.0;  // 0 = none
  double attention_until = 0.0;
  bool turn_pending = false;

  std::optional<std::string> owner;  // member id; absent for the meadow's own sheep
  std::optional<FlockSlot> slot;     // its id is the sheep's flock id
  std::uint64_t id = 0;
  GroundPoint pos;
  double look_since = -100.0;
  double born_at = -100.0;
  std::optional<std::int64_t> period;
  std::optional<GroundPoint> target;
  std::optional<GroundPoint> face_guest;
  float heading = 0.0f;
  float timer = 0.0f;
  float graze = 0.0f;
  float walk_phase = 0.0f;  // grows by 9.5 per unit walked
  float walk = 0.0f;
  float born = 0.0f;  // 0..1 appearance after creation
  float lift = 0.0f;  // removed at 1
  float hop = 0.0f;
  float hop_speed = 0.0f;
  float squash = 1.0f;
  float squash_speed = 0.0f;
  float look_dir = 0.0f;  // -1..1
  float quirk = 0.0f;     // 0..1, drawn at creation
  MoodLook mood_look;
  Vec3 appearance{1.0f, 1.0f, 1.0f};  // the member's colour
  std::int32_t extra_hops = 0;
  bool leaving = false;
  SheepState state = SheepState::Idle;
  std::uint8_t state_code = kNoStateCode;
};

// A piece of cloud between cloud, pointer and ground; the variant's index is its kind.
struct TuftTugged {};   // 0: still attached, stretched by the pointer
struct TuftCarried {};  // 1: broken off, follows the pointer
struct TuftReturning {  // 2
  std::uint64_t cloud = 0;
};
struct TuftFalling {  // 3
  Vec3 ground;
  float start_scale = 0.0f;
  float progress = 0.0f;
  Vec2 start;  // on screen
};
struct TuftFading {  // 4
  float progress = 0.0f;
};
using TuftState = std::variant<TuftTugged, TuftCarried, TuftReturning, TuftFalling, TuftFading>;

struct Tuft {
  TuftState state;
  std::uint64_t serial = 0;
  Vec2 pos;       // screen
  Vec2 velocity;  // screen
  std::uint64_t cloud = 0;
  Vec2 attach;  // offset from the cloud origin, cloud units
  std::uint64_t puff = 0;
  float size = 0.0f;
  float wobble = 0.0f;
  float phase = 0.0f;
  float alpha = 1.0f;
  float scale = 0.0f;
  bool remote = false;  // announced by a peer; makes no local sheep
  bool merge = false;   // becomes part of its cloud again on return
};

// A puff left by a departing sheep.
struct Poof {
  Vec2 pos;
  Vec2 start;
  GroundPoint ground;
  float size = 0.0f;
  float age = 0.0f;
  float random = 0.0f;
  float quirk = 0.0f;
  float blur = 0.0f;  // pixels
};

// The press in progress on a member's sheep.
struct Hold {
  PlayEvent event;  // "down" at first, then "move"
  Vec2 origin;      // pointer position when the press began, pixels
  double started = 0.0;
  double last_sent = 0.0;
  float scale = 18.0f;  // width of the held sheep on screen when the press began, at least 18
  bool stroking = false;
  bool moved = false;  // the pointer moved since the last sent "move"
};

enum class HoverKind : std::uint8_t { Cloud = 1, Sheep = 2, Nothing = 3 };

struct Hover {
  HoverKind kind = HoverKind::Nothing;
  std::uint64_t id = 0;
  friend bool operator==(const Hover&, const Hover&) = default;
};

struct GreetingFlash {
  GroundPoint point;
  double at = 0.0;  // scene time
};

// A member's home spot of the period before the current one.
struct PreviousSpot {
  std::uint8_t presence = 0;
  std::int64_t period = 0;
  GroundPoint spot;
};

struct MemberPathEntry {
  std::uint8_t presence = 0;
  std::int64_t period = 0;  // -1 while asleep
  GroundPoint spot;
};

// Requests of the meadow for the application, drained by its owner.
struct NudgeRequest {
  std::string member;
  friend bool operator==(const NudgeRequest&, const NudgeRequest&) = default;
};
struct MoodRequest {
  Mood mood = Mood::Calm;
  friend bool operator==(const MoodRequest&, const MoodRequest&) = default;
};
using OutgoingRequest = std::variant<NudgeRequest, MoodRequest>;

// Read by the frame builder: (1.36, 0.39, 0.35), or (1.0, 0.24, 1.0) off the pasture.
struct FrameTuning {
  float t0 = 1.36f;
  float t1 = 0.39f;
  float t2 = 0.35f;
};

struct Simulation {
  // Shared flock layout and bookkeeping.
  bool flock_synced = false;
  std::uint64_t seen_clear_stamp = 0;
  std::vector<FlockSlot> slots;
  std::vector<float> cloud_lanes;
  std::unordered_map<std::string, PreviousSpot> previous_spots;
  double shared_time = 0.0;
  std::uint64_t seen_live_count = 0;
  std::uint64_t seen_revision = 0;
  std::uint64_t seen_pause_count = 0;
  double settle_until = 0.0;
  std::uint64_t seen_pulse = 0;
  double busy_until = 0.0;
  std::optional<Uuid> own_cast_token;

  // Pointer and play.
  std::optional<std::uint64_t> pull;         // serial of the tuft being pulled
  std::optional<std::uint64_t> held_sheep;   // id of the sheep under a held press
  std::optional<std::uint64_t> picked_sheep;
  std::optional<double> last_member_pass;    // shared time
  std::optional<double> clock_override;
  std::optional<Hold> carried;
  Hover hover;
  guests::Guests guests;
  std::optional<std::string> last_tap_to;
  double last_tap_at = 0.0;

  scene::ScenePreset preset;
  std::unordered_map<std::string, MemberPathEntry> member_paths;
  std::unordered_set<std::string> nudges_seen;
  std::shared_ptr<const Clock> clock;
  // Where play-event tokens and cast ids come from: the operating system's source by
  // default; a test may point it at its own source, which must outlive the meadow.
  RandomSource* random_source = nullptr;
  scene::SceneLook look;
  std::optional<GreetingFlash> greeting_flash;

  std::vector<Cloud> clouds;
  std::vector<Sheep> sheep;
  std::vector<Tuft> tufts;
  std::vector<Poof> poofs;

  // Members.
  std::vector<CircleMember> roster;
  std::vector<CircleNudge> nudges;
  std::optional<std::string> my_id;
  std::vector<std::string> nudge_names;
  std::vector<OutgoingRequest> outgoing;
  std::shared_ptr<Flock> flock;
  std::optional<Outfit> my_outfit;
  std::vector<PlayEvent> pending_events;

  Vec2 viewport;  // width, height in pixels
  std::uint64_t rng = 0;
  double scene_time = 0.0;
  std::uint64_t next_id = 1;  // last id handed out; the first id is 2
  std::uint64_t tuft_serial = 0;
  std::set<std::string> member_names;
  GroundPoint pointer_ground{0.0f, -1000.0f};
  std::uint64_t sheep_limit = 36;
  double pointer_changed_at = -100.0;
  bool pointer_present = false;
  Vec2 pointer;
  std::optional<GroundPoint> pointer_prev_ground;
  float pointer_speed = 0.0f;
  float pointer_speed_raw = 0.0f;
  float hold_time = 0.0f;
  float horizon = 1.0f;  // highest terrain point on screen as a share of the height
  FrameTuning frame_tuning;
  bool ring_attached = false;
};

// Pixels per scene unit: a hundredth of the viewport's height.
inline float scene_scale(const Simulation& meadow) { return meadow.viewport.y / 100.0f; }

// next_random on the meadow's own generator.
inline float next_random(Simulation& meadow) { return next_random(meadow.rng); }

}  // namespace grazeling_core::simulation
