#pragma once
// Members' sheep: one per member of the shared pasture in every meadow, coloured and
// placed by the member id alone, so that every peer shows them alike; and what the
// desktop ring does with a picked sheep.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/circle.h"
#include "core/mood.h"
#include "core/roster.h"
#include "core/simulation/simulation.h"
#include "core/vec.h"

namespace grazeling_core::simulation::members {

// What the pasture client or the pair controller hands to every meadow.
struct MemberTable {
  std::vector<CircleMember> rows;  // the local member's included
  std::vector<CircleNudge> nudges;
  std::optional<std::string> my_id;
  std::shared_ptr<Flock> flock;
  std::optional<Outfit> my_outfit;
  std::uint64_t generation = 0;  // counts the replacements

  // Drops the old contents for `contents` (whose generation is ignored) and counts one more.
  void replace(MemberTable contents);
};

// The table of a link's roster: its rows, nudges, my id and shared flock.
MemberTable member_table(const Roster& roster);

// Brings the meadow in line with the table: a changed flock link rebuilds it; every row
// gets its sheep, the partner's sheep sleeps or drops in with the partner's presence, sheep
// of members who left leave, and fresh nudges send the nudger's sheep over.
void sync_members(Simulation& meadow, const MemberTable& table);

// sync_members once per table generation; `seen` is the caller's per meadow.
void sync_members_if_changed(const MemberTable& table, Simulation& meadow, std::optional<std::uint64_t>& seen);

// A colour of the member palette for each id: different ones for the first six in
// ascending order, by hash.
std::map<std::string, Vec3> member_colours(const std::vector<std::string>& ids);

// A ground point every reference view sees, near (depth 13.5..19.5) or far (26..38).
GroundPoint hashed_spot(std::string_view id, bool far);

// Where a member's sheep rests in period `seed` (-1: none, the base spot itself).
GroundPoint home_spot(std::string_view id, bool far, std::int64_t seed, bool linked);

bool is_seen_everywhere(GroundPoint p);

// The next point for the sheep at `index` on its way to `target`, 1.35 beside the nearest
// member's sheep that stands in the way.
GroundPoint detour_target(const std::vector<Sheep>& sheep, std::size_t index, GroundPoint target);

// The desktop ring's mood for the picked sheep: an own sheep shares it with the flock, a
// member's sheep asks the application; either way the sheep shows it.
void apply_sheep_action(Simulation& meadow, Mood mood);

// Sends the picked own sheep back to the clouds; a picked member's sheep stays.
void send_picked_back(Simulation& meadow);

bool selected_is_member(const Simulation& meadow);

const CircleMember* find_member(const std::vector<CircleMember>& rows, std::string_view id);

// A member's period at shared time `t`: -1 while asleep, else it counts every 34 s
// (active) or 55 s (away) from a moment of the member's own.
std::int64_t member_period(std::string_view id, Presence presence, double t);

// Asleep when the row is older than 1500 s at shared time `t`, else the row's presence.
Presence effective_presence(const CircleMember& row, double t);

// The pair's two sheep ids.
bool is_partner_id(std::string_view id);

}  // namespace grazeling_core::simulation::members
