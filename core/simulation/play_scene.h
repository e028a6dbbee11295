#pragma once
// Play between members' sheep: the meetings a press, tap or stroke sets up in one meadow,
// and the play scene that carries the events between all live meadows of the process and
// out to the peers.
#include <cstddef>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/play_event.h"
#include "core/simulation/members.h"
#include "core/simulation/simulation.h"

namespace grazeling_core::simulation {

// The most events a queue that waits for a link holds: a held sheep sends a "move" every
// 0.05 s, so this is a few seconds of a hold, and far more than a tick hands over.
inline constexpr std::size_t kPlayQueueBound = 64;

// Appends to a queue of kPlayQueueBound events at most: when it is full, the oldest "move"
// goes first (a later one says where the press is now), else the oldest event.
void keep_play_event(std::vector<PlayEvent>& queue, PlayEvent event);

// Owned by the application, one per process.
struct PlayScene {
  std::vector<PlayEvent> outbox;       // made by the local meadows, waiting for the link
  std::set<std::string> member_names;  // as last given to set_member_names
};

// The live meadows, in a fixed order: every screen's meadow, then the main window's.
using Meadows = std::span<Simulation* const>;

// Sheep a (the acting member's) meets sheep b: in a visit a walks up to b, in a greeting
// both walk halfway. `held` keeps the meeting open until released. Indices are valid.
void meet(Simulation& meadow, std::size_t a, std::size_t b, bool greeting, bool held);

// Held-open meetings of a and b end 0.45 s after the arrival, 0.08 s from now at the earliest.
void release_hold(Simulation& meadow, std::size_t a, std::size_t b);

void clear_play(Sheep& sheep);

// Forgets the sheep's play altogether: no play, meeting, partner, contentment or tapper.
void end_play(Sheep& sheep);

// Forgets what member `id` was doing: its hold, presses, meetings and taps. Its sheep stay.
void end_member(Simulation& meadow, std::string_view id);

// One event, by kind; nothing when the sheep of its sender or addressee is missing.
void apply_play_event(Simulation& meadow, const PlayEvent& event);

// The meadow takes an event it made (or the application's "cancel" of a dropped hold):
// dropped when addressed to an unknown member, applied at once when the local member sent
// it, and kept for flush_play_events.
void queue_play_event(Simulation& meadow, const PlayEvent& event);

// Hands each meadow's pending events to the other meadows of the same member and into the
// scene's outbox, after bringing every meadow's member names up to the scene's.
void flush_play_events(PlayScene& scene, Meadows meadows);

// A peer's event for every live meadow; a meadow that lacks the sender's sheep while the
// roster has the sender's row is synchronised with the roster first. Nothing when `skip`.
void deliver_play_event(PlayScene& scene, const PlayEvent& event, bool skip, Meadows meadows,
                        const members::MemberTable* roster);

// The pasture's member ids; play of a member who left ends in every meadow.
void set_member_names(PlayScene& scene, const std::set<std::string>& names, Meadows meadows);

inline constexpr std::size_t kNoSheep = static_cast<std::size_t>(-1);

// The sheep of member `id`: the first not leaving whose owner it is; kNoSheep when none.
std::size_t sheep_of_member(const Simulation& meadow, std::string_view id);

// Where play-event tokens and cast ids come from.
RandomSource& random_of(Simulation& meadow);

}  // namespace grazeling_core::simulation
