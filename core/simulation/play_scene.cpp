/*
 * Turns play events between members into what their sheep do: walking to each other, staying,
 * being stroked and letting go. A local event is applied at once in the sender's meadow and
 * queued; a flush then passes it to the sender's other meadows and to the outbox, while delivered
 * events go to every meadow given. All of them are applied by one dispatcher, which finds both
 * sheep by owner and accepts the later events of a press only if they match the press stored on
 * the sheep. Meetings carry their own times, and one without an end stays open until it is
 * released or ended.
 */
#include "core/simulation/play_scene.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include "core/simulation/angle.h"
#include "core/simulation/shared_now.h"
#include "core/simulation/view_queries.h"
#include "core/stable_math.h"

namespace grazeling_core::simulation {
namespace {

// An infinite end marks a held meeting. is_open and release_hold test for infinity itself, so a
// merely large number would not do.
constexpr double kForever = std::numeric_limits<double>::infinity();
constexpr float kPi = 3.1415925f;
constexpr float kGreetingGap = 0.608f;   // each side of the middle
constexpr float kVisitGap = 0.923f;      // the visitor stops this far beside the visited
constexpr float kWalkSpeed = 1.75f;      // ground units per second
constexpr float kTurnFreeWalk = 0.45f;   // shorter walks need no turn first
constexpr double kGreetingStayS = 1.28;
constexpr double kVisitStayS = 0.97;
constexpr double kHeldReleaseAfterArriveS = 0.45;
constexpr double kHeldReleaseDelayS = 0.08;
constexpr double kProlongAfterArriveS = 1.02;
constexpr double kProlongS = 0.58;
constexpr double kAttentionS = 1.4;
constexpr double kQuickPressS = 0.32;
constexpr double kQuickTapS = 0.48;
constexpr double kTapBackS = 2.6;
constexpr std::uint8_t kMaxTapCount = 5;
constexpr double kMissingBusyS = 2.6;  // the heart drawn from missed_at

bool same(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a == b; }

bool is_open(const Sheep& s) { return s.meeting && std::isinf(s.meeting->until); }

Meeting meeting_for(const Sheep& s, GroundPoint to, float face, double start, double arrive, double until,
                    float role, bool held, bool greeter, bool bowed) {
  Meeting m;
  m.from = s.pos;
  m.to = to;
  if (bowed) {
    // A bowed walk bends more the further it goes in z, up to a limit: a z difference of 1 gives
    // 0.22, and 2 gives 0.36 instead of 0.44. The sign depends on whether the sheep will face left
    // or right.
    const float side = stable_math::cos(face) < 0.0f ? 1.0f : -1.0f;
    m.arc = side * std::min(std::fabs(to.z - s.pos.z) * 0.22f, 0.36f);
    m.sway = std::min(std::fabs(to.x - s.pos.x) * 0.04f, 0.1f);
  }
  m.start = start;
  m.arrive = arrive;
  m.until = until;
  m.face = face;
  m.role = role;
  m.held = held;
  m.greeter = greeter;
  return m;
}

// The time a sheep needs to turn towards its walk, when it walks far enough to turn.
float turn_time(const Sheep& s, GroundPoint to) {
  const float wx = to.x - s.pos.x;
  const float wz = to.z - s.pos.z;
  if (!(distance(s.pos, to) > kTurnFreeWalk)) return 0.0f;
  const float delta = stable_math::atan2(wz, wx) - s.heading;
  // A quarter turn takes 1.57 / 5 + 0.12 = 0.43 s.
  return std::fabs(wrap_angle(delta)) / 5.0f + 0.12f;
}

// Drops any walking target, so the meeting decides where the sheep goes. The current press is left
// alone, because press_goes_on starts a visit in the middle of one.
void start_meeting(Sheep& s, const std::optional<std::string>& partner, Meeting m) {
  s.target.reset();
  s.state = SheepState::Looking;
  s.timer = 2.0f;
  s.extra_hops = 0;
  s.partner = partner;
  s.turn_pending = true;
  s.meeting = m;
}

// Sets a new end without restarting the walk. With now at 10, a sheep that arrived at 8 stays
// until 10.58, and one that arrives at 12 stays until 13.02. Passing held as false also closes an
// open meeting.
void prolong(Meeting& m, bool held, double now) {
  m.held = held;
  m.until = held ? kForever : std::max(m.arrive + kProlongAfterArriveS, now + kProlongS);
}

void tap_rule(Simulation& meadow, std::size_t f, std::size_t t, const PlayEvent& e) {
  const double now = meadow.scene_time;
  Sheep& T = meadow.sheep[t];
  // An interval sent with the event takes precedence over the gap measured in this meadow's scene
  // time.
  const double dt = e.interval ? *e.interval : now - T.tapped_at;
  // Only taps by the same member count as a row; a tap by someone else starts again at 1.
  const bool in_a_row = dt < kQuickTapS && T.tapped_by == e.from;
  T.tap_count = in_a_row ? static_cast<std::uint8_t>(std::min<int>(T.tap_count + 1, kMaxTapCount)) : 1;
  T.tapped_at = now;
  T.tapped_by = e.from;
  T.tapped_id = e.tap_id;
  Sheep& F = meadow.sheep[f];
  // True when the addressed member tapped the sender's sheep less than 2.6 s ago. Both sheep then
  // meet in the middle; otherwise only the sender's sheep goes visiting.
  const bool tapped_back = F.tapped_by == e.to && now - F.tapped_at < kTapBackS;
  if (e.reply || tapped_back) {
    // The earlier tap is used up, so it can't count as answered a second time.
    F.tapped_by.reset();
    F.tapped_id.reset();
    meet(meadow, f, t, true, false);
  } else {
    meet(meadow, f, t, false, false);
  }
}

void end_press(Simulation& meadow, std::size_t f, std::size_t t, const PlayEvent& e) {
  Sheep& T = meadow.sheep[t];
  // These three values must be read before clear_play, which resets the press and the stroke
  // length. T.play is set here, as apply_play_event has checked it.
  const bool stroked = e.stroking || T.play->stroking;
  const float len = T.stroke_len;
  const bool held = is_open(T);
  clear_play(T);
  if (e.kind == PlayEventKind::Tap) {
    tap_rule(meadow, f, t, e);
  } else if (stroked) {
    // A stroke length of 2 gives 0.45 + 0.24 = 0.69 s; from 5 on it stays at 1.05 s.
    T.content_until = meadow.scene_time + 0.45 + 0.12 * static_cast<double>(std::min(len, 5.0f));
    release_hold(meadow, f, t);
  } else if (e.kind == PlayEventKind::Cancel || held) {
    release_hold(meadow, f, t);
  } else {
    // A rub or launch without a stroke: a short visit.
    meet(meadow, f, t, false, true);
    // The visit above was opened without an end. Releasing it at once makes a newly started one
    // end 0.45 s after arrival.
    release_hold(meadow, f, t);
  }
}

void press_goes_on(Simulation& meadow, std::size_t f, std::size_t t, const PlayEvent& e) {
  const double now = meadow.scene_time;
  Sheep& T = meadow.sheep[t];
  bool quick = false;
  if (e.stroking) {
    // Adds up the distance moved in either direction. It needs the previous event's x, so it has
    // to come before T.play is replaced below.
    T.stroke_len += std::fabs(T.play->x - e.x);
    quick = true;
  } else {
    quick = now - T.play_began_at < kQuickPressS;
  }
  const bool held = is_open(T);
  T.play = e;
  T.play_moved_at = now;
  // For a press begun at 10.0, a move at 10.2 still counts as quick and calls nobody, while one at
  // 10.4 opens the visit. Stroking counts as quick at any time, so it releases a visit that is
  // already open.
  if (!quick && !held) {
    meet(meadow, f, t, false, true);  // the presser's sheep comes over and stays
  } else if (quick && held) {
    release_hold(meadow, f, t);
  }
}

// Both sheep stop what they were doing and pay attention, but only the pressed one stores the
// press. A newer press replaces the stored one, and later events of the old one are then ignored
// unless they share its token and sender.
void press_begins(Simulation& meadow, std::size_t f, std::size_t t, const PlayEvent& e) {
  const double now = meadow.scene_time;
  for (const std::size_t i : {f, t}) {
    Sheep& s = meadow.sheep[i];
    s.extra_hops = 0;
    s.attention_until = std::max(s.attention_until, now + kAttentionS);
    s.turn_pending = true;
    s.target.reset();
    s.state = SheepState::Looking;
    s.timer = 2.0f;
  }
  Sheep& T = meadow.sheep[t];
  T.content_until = 0.0;
  T.play_began_at = now;
  T.play_moved_at = now;
  T.stroke_len = 0.0f;
  T.play = e;
}

void mood_changed(Simulation& meadow, std::size_t f, const PlayEvent& e) {
  Sheep& F = meadow.sheep[f];
  if (e.mood == Mood::Happy && !is_in_play(F)) {
    F.hop_speed = 1.7f;
    F.extra_hops = 1;
  } else if (e.mood == Mood::Missing) {
    // missed_at comes from shared_now, while busy_until below is in scene time; the two are not
    // interchangeable.
    F.missed_at = shared_now(meadow);
    // The heart lasts 2.6 s; the owner must not drop the frame rate while it shows.
    meadow.busy_until = std::max(meadow.busy_until, meadow.scene_time + kMissingBusyS);
  }
}

}  // namespace

RandomSource& random_of(Simulation& meadow) {
  return meadow.random_source != nullptr ? *meadow.random_source : os_random_source();
}

// Sheep that are leaving don't count, so a member whose sheep is on its way out may already be
// found by another one. The result is an index and holds only until the sheep list changes.
std::size_t sheep_of_member(const Simulation& meadow, std::string_view id) {
  for (std::size_t i = 0; i < meadow.sheep.size(); ++i) {
    const Sheep& s = meadow.sheep[i];
    if (s.owner && *s.owner == id && !s.leaving) return i;
  }
  return kNoSheep;
}

// In a greeting both sheep walk to the middle; in a visit a walks to b, which keeps its place. A
// held meeting has no end until release_hold gives it one.
void meet(Simulation& meadow, std::size_t a, std::size_t b, bool greeting, bool held) {
  if (a == b) return;
  Sheep& A = meadow.sheep[a];
  Sheep& B = meadow.sheep[b];
  if (A.leaving || B.leaving) return;
  const double now = meadow.scene_time;

  // If a is already visiting b, only the end moves, so repeated events don't send the sheep off on
  // the same walk again. A greeting always starts anew.
  if (!greeting && same(A.partner, B.owner) && same(B.partner, A.owner) && A.meeting &&
      A.meeting->role == 1.0f && !(A.meeting->until < now)) {
    prolong(*A.meeting, held, now);
    if (B.meeting) prolong(*B.meeting, held, now);
    return;
  }

  // f is 1 when A stands to the left. With A at x = 0 and B at x = 4, a visit takes A to 3.077,
  // and a greeting takes them to 1.392 and 2.608.
  const float f = A.pos.x <= B.pos.x ? 1.0f : -1.0f;
  const GroundPoint mid{(A.pos.x + B.pos.x) / 2.0f, (A.pos.z + B.pos.z) / 2.0f};
  const GroundPoint a_to = greeting ? GroundPoint{mid.x - kGreetingGap * f, mid.z}
                                    : GroundPoint{B.pos.x - kVisitGap * f, B.pos.z};
  const GroundPoint b_to = greeting ? GroundPoint{mid.x + kGreetingGap * f, mid.z} : B.pos;
  const float a_face = f > 0.0f ? 0.045f : 3.0965924f;
  // In a greeting B mirrors A's angle, so they face each other; a visited sheep turns to about a
  // quarter circle instead.
  const float b_face = greeting ? kPi - a_face : 1.5707963f + 0.055f * f;
  // Both sheep share one start and one arrival, set by the longer walk and the slower turn. A
  // distance of 3.5 with the least delay arrives at now + 0.2 + 2.0 + 0.2.
  const float d = std::max(distance(A.pos, a_to), distance(B.pos, b_to));
  const double delay = std::max({0.2f, turn_time(A, a_to), turn_time(B, b_to)});
  const double start = now + delay;
  const double arrive = start + static_cast<double>(d / kWalkSpeed) + 0.2;
  const double until = held ? kForever : arrive + (greeting ? kGreetingStayS : kVisitStayS);

  // Whoever was meeting either member lets go, except the two members' own sheep.
  for (std::size_t i = 0; i < meadow.sheep.size(); ++i) {
    Sheep& s = meadow.sheep[i];
    if (i == a || i == b || s.owner == A.owner || s.owner == B.owner || !s.partner) continue;
    if ((A.owner && *s.partner == *A.owner) || (B.owner && *s.partner == *B.owner)) end_play(s);
  }

  // The role is 0.5 for both in a greeting, 1 for a visitor and -1 for the visited. The check for
  // a running visit above relies on the 1.
  const Meeting am = meeting_for(A, a_to, a_face, start, arrive, until, greeting ? 0.5f : 1.0f, held,
                                 greeting, true);
  const Meeting bm = meeting_for(B, b_to, b_face, start, arrive, until, greeting ? 0.5f : -1.0f, held,
                                 false, greeting);
  const std::optional<std::string> a_owner = A.owner;
  start_meeting(A, B.owner, am);
  start_meeting(B, a_owner, bm);
}

// Only meetings without an end are changed, so a second call does nothing. At scene time 20, an
// arrival at 21 gives an end of 21.45, and one at 15 gives 20.08.
void release_hold(Simulation& meadow, std::size_t a, std::size_t b) {
  const double t = meadow.scene_time + kHeldReleaseDelayS;
  for (const std::size_t i : {a, b}) {
    std::optional<Meeting>& m = meadow.sheep[i].meeting;
    if (m && std::isinf(m->until)) m->until = std::max(m->arrive + kHeldReleaseAfterArriveS, t);
  }
}

void clear_play(Sheep& sheep) {
  sheep.play.reset();
  sheep.stroke_len = 0.0f;
}

// The tap count stays, but without tapped_by the next tap can't continue a row and counts as 1.
// Unlike clear_play, this also ends the meeting.
void end_play(Sheep& sheep) {
  clear_play(sheep);
  sheep.meeting.reset();
  sheep.partner.reset();
  sheep.content_until = 0.0;
  sheep.tapped_by.reset();
}

// Reaches beyond the member's own sheep to those meeting it or being pressed by it. The id must
// not be a view into a string held by one of these sheep, since end_play destroys some of them.
void end_member(Simulation& meadow, std::string_view id) {
  if (meadow.carried && meadow.carried->event.to == id) meadow.carried.reset();
  for (Sheep& s : meadow.sheep) {
    if ((s.owner && *s.owner == id) || (s.partner && *s.partner == id) || (s.play && s.play->from == id)) {
      end_play(s);
    }
  }
}

void apply_play_event(Simulation& meadow, const PlayEvent& e) {
  const std::size_t f = sheep_of_member(meadow, e.from);
  const std::size_t t = sheep_of_member(meadow, e.to);
  // Both members need a sheep here that isn't leaving; otherwise the event has no effect, whatever
  // its kind.
  if (f == kNoSheep || t == kNoSheep) return;
  switch (e.kind) {
    case PlayEventKind::Hello:
    case PlayEventKind::Welcome:
      return;
    case PlayEventKind::Mood:
      mood_changed(meadow, f, e);
      return;
    case PlayEventKind::Down:
      if (f != t) press_begins(meadow, f, t, e);
      return;
    case PlayEventKind::Move:
    case PlayEventKind::Tap:
    case PlayEventKind::Rub:
    case PlayEventKind::Launch:
    case PlayEventKind::Cancel: {
      const Sheep& T = meadow.sheep[t];
      // Events of an earlier press or from another member don't match the stored token and sender,
      // and are dropped.
      if (!T.play || T.play->token != e.token || T.play->from != e.from) return;
      if (e.kind == PlayEventKind::Move) {
        press_goes_on(meadow, f, t, e);
      } else {
        end_press(meadow, f, t, e);
      }
      return;
    }
    case PlayEventKind::Rescue: {
      Sheep& F = meadow.sheep[f];
      // The addressed member holds the sender's sheep.
      if (!F.play || F.play->token != e.token || F.play->from != e.to) return;
      if (meadow.carried && meadow.carried->event.token == e.token) meadow.carried.reset();
      clear_play(F);
      release_hold(meadow, f, t);
      return;
    }
    case PlayEventKind::Ball:
      meet(meadow, f, t, false, false);
      return;
    case PlayEventKind::Bye:
      end_member(meadow, e.from);
      return;
  }
}

void keep_play_event(std::vector<PlayEvent>& queue, PlayEvent event) {
  // A full queue gives up its oldest move first, since a press can do without a position in
  // between but not without its beginning or end. Only when no move is queued does the front entry
  // go. The rest keep their order.
  if (queue.size() >= kPlayQueueBound) {
    auto oldest = std::ranges::find(queue, PlayEventKind::Move, &PlayEvent::kind);
    queue.erase(oldest != queue.end() ? oldest : queue.begin());
  }
  queue.push_back(std::move(event));
}

void queue_play_event(Simulation& meadow, const PlayEvent& event) {
  if (!meadow.member_names.contains(event.to)) return;
  // Applied right away so the sender's own meadow doesn't wait for the flush, which skips this
  // meadow and so doesn't apply the event twice.
  if (meadow.my_id == event.from) apply_play_event(meadow, event);
  keep_play_event(meadow.pending_events, event);
}

void flush_play_events(PlayScene& scene, Meadows meadows) {
  for (Simulation* meadow : meadows) {
    if (meadow->member_names != scene.member_names) meadow->member_names = scene.member_names;
    // Takes the events out and leaves the meadow's queue empty, so the next flush doesn't send
    // them again.
    const std::vector<PlayEvent> events = std::exchange(meadow->pending_events, {});
    for (const PlayEvent& e : events) {
      for (Simulation* other : meadows) {
        if (other != meadow && other->my_id == e.from) apply_play_event(*other, e);
      }
      keep_play_event(scene.outbox, e);
    }
  }
}

void deliver_play_event(PlayScene&, const PlayEvent& event, bool skip, Meadows meadows,
                        const members::MemberTable* roster) {
  if (skip || meadows.empty()) return;
  const bool has_row = roster != nullptr && !roster->rows.empty() &&
                       members::find_member(roster->rows, event.from) != nullptr;
  for (Simulation* meadow : meadows) {
    // A sender may be listed before this meadow has a sheep for them. Without the sync first,
    // apply_play_event would find no sheep and drop the event.
    if (has_row && sheep_of_member(*meadow, event.from) == kNoSheep) members::sync_members(*meadow, *roster);
    apply_play_event(*meadow, event);
  }
}

void set_member_names(PlayScene& scene, const std::set<std::string>& names, Meadows meadows) {
  std::vector<std::string> departed;
  // Must run before the stored names are replaced below. It needs sorted input, which std::set
  // provides.
  std::set_difference(scene.member_names.begin(), scene.member_names.end(), names.begin(), names.end(),
                      std::back_inserter(departed));
  scene.member_names = names;
  for (Simulation* meadow : meadows) meadow->member_names = names;
  for (const std::string& id : departed) {
    for (Simulation* meadow : meadows) end_member(*meadow, id);
  }
}

}  // namespace grazeling_core::simulation
